#include "GuiFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>
#include <vector>

namespace {

// A window as the X server lists it: its id, its name (WM_NAME) and where it is.
struct TXWindow {
    QString Id;
    QString Name;
    QRect Geometry;
};

// The real program on a virtual X display of its own (Xvfb, the xcb
// platform), over the sample project space; its windows are read back from
// the X server, not from Qt.
class WindowCaptionsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "no X server: Xvfb is not installed (scripts/install-deps.sh)";
        Xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        // Xvfb writes its display number once it accepts clients.
        QString number;
        const QDeadlineTimer deadline(20000);
        while (Xvfb.waitForReadyRead(int(deadline.remainingTime())) || Xvfb.canReadLine()) {
            number = QString::fromLatin1(Xvfb.readLine()).trimmed();
            if (!number.isEmpty() || deadline.hasExpired())
                break;
        }
        if (number.isEmpty())
            GTEST_SKIP() << "no X server could be started: "
                         << Xvfb.readAllStandardError().toStdString();
        Display = ":" + number;
    }
    void TearDown() override {
        for (QProcess* process : {&Program, &Xvfb}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished();
        }
        GuiTest::TearDown();
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", Display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }
    // Runs an X client program on the display and returns what it printed.
    QString XTool(const QString& tool, const QStringList& args) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(tool, args);
        EXPECT_TRUE(process.waitForFinished(20000)) << tool.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Every named, mapped window of the display.
    std::vector<TXWindow> Windows() const {
        // 0x400007 "Caption": ("varnel" "varnel")  900x600+62+84  +62+84
        static const QRegularExpression line(
            R"re(^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
        std::vector<TXWindow> windows;
        for (const QString& text : XTool("xwininfo", {"-root", "-tree"}).split('\n')) {
            const auto match = line.match(text);
            if (!match.hasMatch())
                continue;
            const QString id = match.captured(1);
            if (!XTool("xwininfo", {"-id", id}).contains("Map State: IsViewable"))
                continue;
            windows.push_back({id, match.captured(2),
                               QRect(match.captured(5).toInt(), match.captured(6).toInt(),
                                     match.captured(3).toInt(), match.captured(4).toInt())});
        }
        return windows;
    }
    // Starts the program with `params` and waits (bounded) for a window
    // named `caption`; returns it.
    std::optional<TXWindow> StartAndWaitFor(const QStringList& params, const QString& caption) {
        Program.setProcessEnvironment(Environment());
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(VARNEL_GUI, params);
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && Program.state() != QProcess::NotRunning) {
            for (const TXWindow& window : Windows())
                if (window.Name == caption)
                    return window;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "no window named " << caption.toStdString();
        return std::nullopt;
    }

    QProcess Xvfb;
    QProcess Program;
    QString Display;
};

// The captions the X server holds are the windows' own captions, with no
// program name added; the main window starts centred on the screen.
TEST_F(WindowCaptionsTest, TheXServerShowsTheCaptionsAsTheyAreAndTheWindowCentred) {
    const QString title = "Varnel - [/] Worked Example";
    const auto main = StartAndWaitFor({"Worked Example"}, title);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Geometry.center(), QRect(0, 0, 1024, 768).center());
    // The UTF-8 name that window managers show holds the same text.
    EXPECT_EQ(XTool("xprop", {"-id", main->Id, "_NET_WM_NAME"}).trimmed(),
              "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"");
    QStringList shown;
    for (const TXWindow& window : Windows())
        shown << window.Name;
    EXPECT_EQ(shown, QStringList{title});
}

} // namespace
