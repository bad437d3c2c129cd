/*
 * Starts and stops one run of the windowed program. Start first makes sure a project space exists,
 * offering the set-up dialog when none is found. It then builds the main window, the two logic
 * objects and the dialogs, hands the dialogs to the main window and shows it. The dialogs are Qt
 * children of the main window but are owned by the unique_ptrs here, which is why Stop releases
 * them before the main window and releases the logic objects last.
 */
#include "app/VarnelProgram.h"

#include "app/AboutFrm.h"
#include "app/ExportHVNFrm.h"
#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/PreferencesFrm.h"
#include "app/SetupFrm.h"
#include "app/VarnelMainFrm.h"
#include "platform/DebugLog.h"
#include "platform/ProgramPaths.h"
#include "platform/Prompt.h"
#include "platform/RegistryStore.h"
#include "settings/ProjectSpace.h"

#include <QDir>

TVarnelProgram::TVarnelProgram(TPrompt& prompt) : FPrompt(prompt) {}

TVarnelProgram::~TVarnelProgram() {
    Stop();
}

bool TVarnelProgram::Start(const QStringList& params) {
    const QString store = TRegistryStore::DefaultPath();
    // The set-up dialog exists before the main window, so it is shown with no parent and only
    // adopted further down.
    FSetup = std::make_unique<TSetupFrm>(FPrompt, ExePath(), store);
    if (FoundProjectSpace(store, ExePath()).isEmpty()) {
        // The lambda runs inside ShowDialog; a false answer from ShowDialog ends Start before any
        // log line or window is made.
        const std::function<std::optional<QString>()> run = [&] {
            return FSetup->Execute(
                QStringLiteral("Varnel reads the projects of Ostrane from its project space: a "
                               "folder that holds System, with the project list, and Projects. "
                               "Neither the data path of the registry %1 nor the program folder "
                               "%2 is one. Choose where the projects are:")
                    .arg(QDir::toNativeSeparators(store), QDir::toNativeSeparators(ExePath())));
        };
        if (!ShowDialog(FPrompt, QStringLiteral("TSetupFrm"), run))
            return false;
    }
    DebugLog(QStringLiteral(">>---Varnel Loading"));
    FMain = std::make_unique<TVarnelMainFrm>(FState, FPrompt, params);
    FOpenLogic = std::make_unique<TOpenProject>(FState, FPrompt);
    FPreferencesLogic = std::make_unique<TPreferences>(FState, FPrompt);
    // Each dialog takes the main window as its Qt parent, so the main window must be made first.
    FLogin = std::make_unique<TLoginFrm>(FMain.get());
    FOpenProject = std::make_unique<TOpenProjectFrm>(*FOpenLogic, FPrompt, FMain.get());
    FPreferences = std::make_unique<TPreferencesFrm>(*FPreferencesLogic, FMain.get());
    FExport = std::make_unique<TExportHVNFrm>(FState, FPrompt, FMain.get());
    FAbout = std::make_unique<TAboutFrm>(FState, FMain.get());
    // The window flags are passed on because a plain setParent resets them, which would turn the
    // dialog into an embedded child widget.
    FSetup->setParent(FMain.get(), FSetup->windowFlags());
    FMain->SetDialogs({FLogin.get(), FOpenProject.get(), FPreferences.get(), FExport.get(),
                       FAbout.get(), FSetup.get()});
    DebugLog(QStringLiteral(">>---Varnel Run"));
    FMain->show();
    return true;
}

void TVarnelProgram::Stop() {
    if (!FMain)
        return;
    // A window the user closed has saved the settings already.
    if (FMain->isVisible())
        FMain->close();
    // Resetting the children first matters: if FMain went first, Qt would delete them as its
    // children and these unique_ptrs would then delete them again.
    FAbout.reset();
    FSetup.reset();
    FExport.reset();
    FPreferences.reset();
    FOpenProject.reset();
    FLogin.reset();
    FMain.reset();
    // The open-project and preferences dialogs hold references to these logic objects, so the
    // logic objects are released after them.
    FPreferencesLogic.reset();
    FOpenLogic.reset();
}
