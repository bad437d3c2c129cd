#include "app/VarnelProgram.h"

#include "app/AboutFrm.h"
#include "app/ExportHVNFrm.h"
#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/PreferencesFrm.h"
#include "app/VarnelMainFrm.h"
#include "platform/DebugLog.h"

TVarnelProgram::TVarnelProgram(TPrompt& prompt) : FPrompt(prompt) {}

TVarnelProgram::~TVarnelProgram() {
    Stop();
}

void TVarnelProgram::Start(const QStringList& params) {
    DebugLog(QStringLiteral(">>---Varnel Loading"));
    FMain = std::make_unique<TVarnelMainFrm>(FPrompt, params);
    FOpenLogic = std::make_unique<TOpenProject>(FPrompt);
    FPreferencesLogic = std::make_unique<TPreferences>(FPrompt);
    FLogin = std::make_unique<TLoginFrm>(FMain.get());
    FOpenProject = std::make_unique<TOpenProjectFrm>(*FOpenLogic, FPrompt, FMain.get());
    FPreferences = std::make_unique<TPreferencesFrm>(*FPreferencesLogic, FMain.get());
    FExport = std::make_unique<TExportHVNFrm>(FPrompt, FMain.get());
    FAbout = std::make_unique<TAboutFrm>(FMain.get());
    FMain->SetDialogs(
        {FLogin.get(), FOpenProject.get(), FPreferences.get(), FExport.get(), FAbout.get()});
    DebugLog(QStringLiteral(">>---Varnel Run"));
    FMain->show();
}

void TVarnelProgram::Stop() {
    if (!FMain)
        return;
    // A window the user closed has saved the settings already.
    if (FMain->isVisible())
        FMain->close();
    FAbout.reset();
    FExport.reset();
    FPreferences.reset();
    FOpenProject.reset();
    FLogin.reset();
    FMain.reset();
    FPreferencesLogic.reset();
    FOpenLogic.reset();
}
