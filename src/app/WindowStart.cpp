/*
 * Settles what the windowed program must decide before its QApplication exists.
 * AnswerHelpOrVersion needs no display at all. TDisplayGuard installs HoldOrEnd, which buffers
 * Qt's messages in the file-wide Held list and turns a fatal one into a single line and exit
 * status 1. Release restores the earlier handler and replays the held messages in their order.
 */
#include "app/WindowStart.h"

#include "platform/VersionInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const UsageText =
    "Usage:\n"
    "  varnel [TITLE]\n"
    "  varnel --help | --version\n"
    "\n"
    "Opens the window of Varnel on the project space of its registry. With TITLE\n"
    "the project of that title opens at once; without it the login and the\n"
    "project selection come first. Qt's own options (-platform NAME, -style NAME,\n"
    "...) are taken too.\n"
    "\n"
    "varnel-cli lists the projects and runs the export without a window.\n";

// The category is copied because the context's pointer is only valid during the handler call.
struct THeld {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};

std::vector<THeld> Held;

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        Held.push_back({type, QByteArray(context.category), text});
        return;
    }
    // The only fatal message while the QApplication is made is the platform's:
    // it found no display it could connect to.
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr,
                 "varnel: cannot open the window: no display can be reached (%s); "
                 "varnel-cli works without one\n",
                 display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY=" + display).constData());
    // _Exit runs no destructors or atexit handlers, so the half-made QApplication is skipped and
    // the held messages are dropped.
    std::_Exit(1);
}

} // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char* argv[]) {
    // Only exact matches count, and the first one wins: "varnel Proj --version" prints the
    // version, while "--helpx" is ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(UsageText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("varnel %s\n", VersionInfo().FileVersion.toLocal8Bit().constData());
            return 0;
        }
    }
    return std::nullopt;
}

TDisplayGuard::TDisplayGuard() : FPrevious(qInstallMessageHandler(HoldOrEnd)) {}

TDisplayGuard::~TDisplayGuard() {
    Release();
}

void TDisplayGuard::Release() {
    if (!FHolding)
        return;
    // The flag is cleared first, so the destructor's call after an explicit Release does nothing.
    FHolding = false;
    qInstallMessageHandler(FPrevious);
    for (const THeld& message : Held) {
        // The rebuilt context carries only the category; the file, line and function of the
        // original are gone.
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.constData());
        // qt_message_output goes through the current handler, which is why the previous handler is
        // restored before the replay.
        qt_message_output(message.Type, context, message.Text);
    }
    Held.clear();
}
