// Every program, run as a user runs it, ends with its documented exit status
// and a message on standard error for input it cannot use, and never aborts.
#include "support/RunProgram.h"
#include "support/TestFiles.h"
#include "varnel-sample/SampleSpace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sample project space, a program folder and a temporary folder of their
// own, and the environment that points the programs at them.
struct TWorld {
    TWorld() {
        WriteSampleSpace(Space.toStdString(), std::nullopt);
        QDir().mkpath(Home);
        QDir().mkpath(Tmp);
        QDir().mkpath(Runtime);
        QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Env.insert("VARNEL_HOME", Home);
        Env.insert("VARNEL_REGISTRY", Registry);
        Env.insert("TMPDIR", Tmp);
        Env.remove("Temp");
        Env.remove("TEMP");
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        Env.insert("XDG_RUNTIME_DIR", Runtime);
    }

    // The registry with `pattern` replaced by `text`.
    void EditRegistry(const QString& pattern, const QString& text) const {
        QString content = QString::fromUtf8(ReadTestFile(Registry));
        content.replace(QRegularExpression(pattern), text);
        WriteTestFile(Registry, content.toUtf8());
    }

    QTemporaryDir Temp;
    QString Space = Temp.filePath("space");
    QString Home = Temp.filePath("home");
    QString Tmp = Temp.filePath("tmp");
    QString Runtime = Temp.filePath("runtime");
    QString Registry = Space + "/Registry.reg";
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
};

const QString Cli = VARNEL_CLI;
const QString Window = VARNEL_APP;
const QString Table = VARNEL_TABLE;
const QString Sample = VARNEL_SAMPLE;

TEST(ProgramErrors, EndWithTheirStatusAndAMessage) {
    const QString badHeader = "%1/Registry.reg is not a registry file: its first line is neither "
                              "\"Windows Registry Editor Version 5.00\" nor \"REGEDIT4\"\n";
    const QString notText = "Invalid data type for 'DATAPATH'\n";
    const QString iniFolder = "Unable to write to %2/Varnel.INI\n";
    const struct {
        const char* Label;
        QString Program;
        QStringList Args;
        std::function<void(TWorld&)> Break;
        int Exit;
        QString Err; // %1 stands for the project space, %2 for the program folder
    } cases[] = {
        // The registry and the settings are read before any command runs.
        {"registry without its header line",
         Cli,
         {"projects"},
         [](TWorld& w) { w.EditRegistry("^Windows Registry Editor Version 5.00", "REGEDIT5"); },
         1,
         badHeader},
        {"the data path as a number",
         Cli,
         {"export", "Worked Example", "--all"},
         [](TWorld& w) {
             w.EditRegistry("\"DATAPATH\"=\"[^\"]*\"", "\"DATAPATH\"=dword:00000001");
         },
         1,
         notText},
        {"a folder where the registry file should be",
         Cli,
         {"phases", "Worked Example"},
         [](TWorld& w) { w.Env.insert("VARNEL_REGISTRY", w.Space); },
         1,
         "Unable to read %1\n"},
        {"a file where the temporary folder should be",
         Cli,
         {"projects"},
         [](TWorld& w) { w.Env.insert("TMPDIR", w.Registry); },
         1,
         "No private temporary folder at %1/Registry.reg/varnel-cli or "
         "%1/Registry.reg/varnel-cli-0\n"},
        // The export runs; only saving the settings fails.
        {"a folder where the settings file should be",
         Cli,
         {"export", "Worked Example", "--all"},
         [](TWorld& w) { QDir().mkpath(w.Home + "/Varnel.INI"); },
         1,
         "Project exported to %2/HVNInbox/9999\n" + iniFolder},
        {"settings file of bytes that are no text",
         Cli,
         {"phases", "Worked Example"},
         [](TWorld& w) {
             WriteTestFile(w.Home + "/Varnel.INI",
                           QByteArray("[WORKEX\0\xff\xfe]\n\x80=\x81\n", 14));
         },
         0,
         ""},
        {"project list table missing",
         Cli,
         {"projects"},
         [](TWorld& w) { QFile::remove(w.Space + "/System/Projname.db"); },
         1,
         "Error - OpenActivate \r\n%1/System\r\nTable does not exist: %1/System/Projname\n"},
        // The windowed program shows the standard error box; off screen it
        // writes the text to standard error only.
        {"window: registry without its header line",
         Window,
         {},
         [](TWorld& w) { w.EditRegistry("^Windows Registry Editor Version 5.00", "REGEDIT5"); },
         1,
         badHeader},
        {"window: the data path as a number",
         Window,
         {},
         [](TWorld& w) {
             w.EditRegistry("\"DATAPATH\"=\"[^\"]*\"", "\"DATAPATH\"=dword:00000001");
         },
         1,
         notText},
        {"table: missing table",
         Table,
         {"%1/System/Nothing.db"},
         {},
         1,
         "%1/System/Nothing.db: table not found\n"},
        {"table: query of a missing table",
         Table,
         {"--sql", "%1/System", "select * from \"Nothing.db\""},
         {},
         1,
         "Table does not exist: %1/System/Nothing.db\n"},
        // A file-size limit stands in for a full disk: the write fails and is
        // reported, rather than the limit's signal ending the program.
        {"sample: no room for its files",
         "/bin/sh",
         {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", Sample, "%2/more"},
         {},
         1,
         "varnel-sample: %2/more/Projects/WORKEX/phase.db: write failed: File too large\n"},
        {"sample: output folder in use",
         Sample,
         {"%1"},
         {},
         1,
         "varnel-sample: %1 exists and is not an empty folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TWorld world;
        ASSERT_TRUE(world.Temp.isValid());
        if (c.Break)
            c.Break(world);
        const auto fill = [&](QString text) {
            return text.replace("%1", world.Space).replace("%2", world.Home);
        };
        QStringList args;
        for (const QString& arg : c.Args)
            args << fill(arg);
        const TProgramResult r = RunProgram(c.Program, args, world.Env);
        EXPECT_EQ(r.Exit, c.Exit) << r.Err.toStdString();
        EXPECT_EQ(r.Err.toStdString(), fill(c.Err).toStdString());
    }
}

} // namespace
