#pragma once

#include "estimating/OpenProject.h"
#include "settings/ProgramState.h"

#include <QStringList>

#include <memory>

class TAboutFrm;
class TExportHVNFrm;
class TLoginFrm;
class TOpenProjectFrm;
class TPreferences;
class TPreferencesFrm;
class TSetupFrm;
class TPrompt;
class TVarnelMainFrm;

// The program state of one run of the program and its windows, created in
// their fixed order and destroyed in the reverse order: the main window, the
// login, the project selection, the preferences, the export window, the
// about box. Between Start and Stop the caller runs the event loop.
class TVarnelProgram {
public:
    explicit TVarnelProgram(TPrompt& prompt);
    ~TVarnelProgram();
    TVarnelProgram(const TVarnelProgram&) = delete;
    TVarnelProgram& operator=(const TVarnelProgram&) = delete;

    // When no project space can be found (ProjectSpace.h), first shows the
    // set-up dialog; when that is cancelled, returns false having created and
    // written nothing. Then logs ">>---Varnel Loading", creates the windows
    // (the main window reads the settings and may raise what reading them
    // raises), logs ">>---Varnel Run", shows the main window and returns
    // true; its first activation follows from the event loop. `params`: the
    // command-line parameters.
    bool Start(const QStringList& params);
    // Destroys the windows in reverse order (the main window last). Does
    // nothing when they are gone.
    void Stop();

    TProgramState& State() { return FState; }
    TVarnelMainFrm& MainFrm() { return *FMain; }
    TLoginFrm& LoginFrm() { return *FLogin; }
    TOpenProjectFrm& OpenProjectFrm() { return *FOpenProject; }
    TPreferencesFrm& PreferencesFrm() { return *FPreferences; }
    TExportHVNFrm& ExportHVNFrm() { return *FExport; }
    TAboutFrm& AboutFrm() { return *FAbout; }
    TSetupFrm& SetupFrm() { return *FSetup; }

private:
    TPrompt& FPrompt;
    TProgramState FState;
    std::unique_ptr<TOpenProject> FOpenLogic;
    std::unique_ptr<TPreferences> FPreferencesLogic;
    std::unique_ptr<TVarnelMainFrm> FMain;
    std::unique_ptr<TLoginFrm> FLogin;
    std::unique_ptr<TOpenProjectFrm> FOpenProject;
    std::unique_ptr<TPreferencesFrm> FPreferences;
    std::unique_ptr<TExportHVNFrm> FExport;
    std::unique_ptr<TAboutFrm> FAbout;
    std::unique_ptr<TSetupFrm> FSetup;
};
