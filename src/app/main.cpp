// varnel: the windowed program.

#include "app/QtPrompt.h"
#include "app/VarnelProgram.h"
#include "app/WindowStart.h"
#include "estimating/ErrorText.h"
#include "platform/DebugLog.h"
#include "platform/Processes.h"
#include "platform/VersionInfo.h"

#include <QApplication>

#include <exception>
#include <iostream>
#include <optional>

int main(int argc, char* argv[]) {
    ReportFileSizeLimitAsError();
    if (const std::optional<int> status = AnswerHelpOrVersion(argc, argv))
        return *status;
    TDisplayGuard displayGuard;
    QApplication app(argc, argv);
    displayGuard.Release();
    // The name only: a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(VersionInfo().FileVersion);
    TQtPrompt prompt;
    TVarnelProgram program(prompt);
    try {
        // A first start whose set-up the user cancelled ends here.
        if (!program.Start(QApplication::arguments().mid(1)))
            return 0;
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
    const int status = QApplication::exec();
    program.Stop();
    return status;
}
