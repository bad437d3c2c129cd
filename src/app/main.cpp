// varnel: the windowed program. Creates the main window and its dialogs in
// their fixed order, runs the event loop, and destroys them in reverse order.

#include "app/ExportHVNFrm.h"
#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/QtPrompt.h"
#include "app/VarnelMainFrm.h"
#include "estimating/ErrorText.h"
#include "platform/DebugLog.h"
#include "platform/VersionInfo.h"

#include <QApplication>

#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(VersionInfo().FileVersion);
    TQtPrompt prompt;
    DebugLog(QStringLiteral(">>---Varnel Loading"));
    try {
        auto main = std::make_unique<TVarnelMainFrm>(prompt, QApplication::arguments().mid(1));
        TOpenProject openLogic(prompt);
        auto login = std::make_unique<TLoginFrm>(main.get());
        auto openProject = std::make_unique<TOpenProjectFrm>(openLogic, prompt, main.get());
        // The preferences dialog takes its place here.
        auto exportWindow = std::make_unique<TExportHVNFrm>(prompt, main.get());
        // The about box takes its place here.
        main->SetDialogs(login.get(), openProject.get(), exportWindow.get());
        DebugLog(QStringLiteral(">>---Varnel Run"));
        main->show();
        const int status = QApplication::exec();
        exportWindow.reset();
        openProject.reset();
        login.reset();
        main.reset();
        return status;
    } catch (const std::exception& error) {
        // Only the main window's creation (reading the registry and the
        // settings) raises here; every command of the window is guarded.
        const QString text = ErrorText(error);
        DebugLog(text);
        std::cerr << text.toLocal8Bit().constData() << '\n';
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            prompt.StandardError(text);
        return 1;
    }
}
