// The programs as a user of the installed package meets them: on a machine
// without a display, run from a bin folder, and completed by bash.
#include "support/RunProgram.h"
#include "support/TestFiles.h"
#include "varnel-sample/SampleSpace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Window = VARNEL_APP;
const QString Cli = VARNEL_CLI;
const QString Table = VARNEL_TABLE;
const QString Sample = VARNEL_SAMPLE;

// The environment of a machine without a display: no X, no Wayland, no
// platform chosen for Qt; the program folder and the registry in `temp`.
QProcessEnvironment HeadlessEnv(const QTemporaryDir& temp) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("VARNEL_HOME", temp.filePath("home"));
    env.insert("VARNEL_REGISTRY", temp.filePath("space/Registry.reg"));
    return env;
}

TEST(InstalledPrograms, AnswerHelpAndVersionWithoutADisplay) {
    const struct {
        QString Program;
        QString Name;
        QString Usage; // a piece of the usage that only this program prints
    } cases[] = {
        {Window, "varnel", "varnel [TITLE]"},
        {Cli, "varnel-cli", "varnel-cli projects"},
        {Table, "varnel-table", "varnel-table --schema FILE"},
        {Sample, "varnel-sample", "--line-items <N>"},
    };
    QTemporaryDir temp;
    const QProcessEnvironment env = HeadlessEnv(temp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const TProgramResult help = RunProgram(c.Program, {"--help"}, env);
        EXPECT_EQ(help.Exit, 0);
        EXPECT_TRUE(help.Out.contains(c.Usage)) << help.Out.toStdString();
        EXPECT_EQ(help.Err, "");
        const TProgramResult version = RunProgram(c.Program, {"--version"}, env);
        EXPECT_EQ(version.Exit, 0);
        EXPECT_EQ(version.Out, c.Name + " " VARNEL_VERSION "\n");
        EXPECT_EQ(version.Err, "");
    }
}

TEST(InstalledPrograms, TheWindowWithoutADisplaySaysSoInOneLine) {
    const struct {
        const char* Label;
        QString Display; // empty: not set
        QString Reason;
    } cases[] = {
        {"no display set", "", "DISPLAY is not set"},
        // Display 5999 listens on TCP port 11999, which nothing here serves.
        {"a display that does not answer", "127.0.0.1:5999", "DISPLAY=127.0.0.1:5999"},
    };
    QTemporaryDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        QProcessEnvironment env = HeadlessEnv(temp);
        if (!c.Display.isEmpty())
            env.insert("DISPLAY", c.Display);
        for (const QStringList& args : {QStringList(), QStringList{"Worked Example"}}) {
            const TProgramResult r = RunProgram(Window, args, env);
            EXPECT_EQ(r.Exit, 1);
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(r.Err, "varnel: cannot open the window: no display can be reached (" +
                                 c.Reason + "); varnel-cli works without one\n");
        }
    }
}

// A program in a folder named bin keeps its settings, log and inbox in the
// data folder even where it could write beside itself (root may write into
// /usr/bin); one in any other writable folder keeps them beside itself.
TEST(InstalledPrograms, KeepTheirFilesInTheDataFolderWhenInABinFolder) {
    const struct {
        const char* Folder;
        const char* ProgramFolder; // where the files are to go
    } cases[] = {
        {"usr/bin", "xdg/varnel"},
        {"unpacked", "unpacked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        QTemporaryDir temp;
        WriteSampleSpace(temp.filePath("space").toStdString(), std::nullopt);
        const QString folder = temp.filePath(c.Folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString program = folder + "/varnel-cli";
        ASSERT_TRUE(QFile::copy(Cli, program));
        QProcessEnvironment env = HeadlessEnv(temp);
        env.remove("VARNEL_HOME");
        env.insert("XDG_DATA_HOME", temp.filePath("xdg"));
        const TProgramResult r = RunProgram(program, {"export", "Worked Example", "--all"}, env);
        EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
        const QStringList written = FolderEntries(temp.filePath(c.ProgramFolder));
        for (const char* name : {"DEBUG.LOG", "HVNInbox", "Varnel.INI"})
            EXPECT_TRUE(written.contains(name)) << name;
        if (QString(c.Folder) == "usr/bin") {
            EXPECT_EQ(FolderEntries(folder).join(' ').toStdString(), "varnel-cli");
        }
    }
}

// The completion's candidates for the command line `words`, the last being the
// word completed, as bash asks for them. Titles and phases come from the
// varnel-cli of the build, over the sample project space.
QStringList Completions(const QTemporaryDir& temp, const QStringList& words) {
    QProcessEnvironment env = HeadlessEnv(temp);
    env.insert("PATH", QFileInfo(Cli).absolutePath() + ":" + env.value("PATH"));
    // compopt complains outside of an interactive completion; the candidates
    // are what counts here.
    const QString script = "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                           "_varnel_cli 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const TProgramResult r =
        RunProgram("bash", QStringList{"-c", script, VARNEL_COMPLETION} + words, env);
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    return r.Out.split('\n', Qt::SkipEmptyParts);
}

TEST(InstalledPrograms, BashCompletesCommandsOptionsTitlesAndPhases) {
    const QStringList both = {"Worked Example", "Riverside Clinic Fit-out"};
    const struct {
        QStringList Words;
        QStringList Expected;
    } cases[] = {
        {{"varnel-cli", "exp"}, {"export"}},
        {{"varnel-cli", "s"}, {"send-again", "set-data-path"}},
        {{"varnel-cli", "send-again", "Wor"}, {"Worked Example"}},
        // No export yet: no run to send again.
        {{"varnel-cli", "send-again", "Worked\\ Example", ""}, {}},
        {{"varnel-cli", "import-registry", "machine.reg", "--"}, {"--data-path"}},
        {{"varnel-cli", "--v"}, {"--version"}},
        {{"varnel-cli", "phases", ""}, both},
        {{"varnel-cli", "projects", ""}, {}},
        // A title as typed so far: bare, in either quotes, with a backslash.
        {{"varnel-cli", "export", "Wor"}, {"Worked Example"}},
        {{"varnel-cli", "export", "\"Riv"}, {"Riverside Clinic Fit-out"}},
        {{"varnel-cli", "write-backs", "'Wor"}, {"Worked Example"}},
        {{"varnel-cli", "export", "Worked\\ E"}, {"Worked Example"}},
        {{"varnel-cli", "export", "--all", "R"}, {"Riverside Clinic Fit-out"}},
        {{"varnel-cli", "export", "Worked\\ Example", "--no"}, {"--no-subjobs", "--no-header"}},
        {{"varnel-cli", "export", "\"Worked Example\"", "--tasks", "c"}, {"category"}},
        {{"varnel-cli", "export", "\"Worked Example\"", "--phase", ""}, {"A100", "B200"}},
        {{"varnel-cli", "export", "--phase", "A100", "'Worked Example'", "--phase", "B"}, {"B200"}},
        {{"varnel-cli", "export", "\"Worked Example\"", "--job", ""}, {}},
    };
    QTemporaryDir temp;
    WriteSampleSpace(temp.filePath("space").toStdString(), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words.join(' ').toStdString());
        EXPECT_EQ(Completions(temp, c.Words).join('|').toStdString(),
                  c.Expected.join('|').toStdString());
    }
}

} // namespace
