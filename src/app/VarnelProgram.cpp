#include "app/VarnelProgram.h"

#include "app/ExportHVNFrm.h"
#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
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
    FLogin = std::make_unique<TLoginFrm>(FMain.get());
    FOpenProject = std::make_unique<TOpenProjectFrm>(*FOpenLogic, FPrompt, FMain.get());
    // The preferences dialog takes its place here.
    FExport = std::make_unique<TExportHVNFrm>(FPrompt, FMain.get());
    // The about box takes its place here.
    FMain->SetDialogs(FLogin.get(), FOpenProject.get(), FExport.get());
    DebugLog(QStringLiteral(">>---Varnel Run"));
    FMain->show();
}

void TVarnelProgram::Stop() {
    if (!FMain)
        return;
    // A window the user closed has saved the settings already.
    if (FMain->isVisible())
        FMain->close();
    FExport.reset();
    FOpenProject.reset();
    FLogin.reset();
    FMain.reset();
    FOpenLogic.reset();
}
