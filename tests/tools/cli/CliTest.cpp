/*
 * Runs the varnel-cli program as a child process against a sample project space written into a
 * temporary folder. Each test checks the exit status, the standard output and error, the files
 * sent to the inbox, the INI file and, in some tests, database tables read back with TTable. The
 * fixture's Run sets environment variables that point the program at the test's home folder, its
 * registry store and a private temporary folder. One test also starts a second process of this
 * test binary, which holds a writer lock on the line items while the export runs.
 */
#include "db/Table.h"
#include "db/format/FileLock.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TestFiles.h"
#include "varnel-sample/SampleSpace.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Every file below `folder` with its bytes, DEBUG.LOG left out.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    // Keys are full paths, not paths relative to the folder as in FilesBelow, so a snapshot's
    // entries can be read back directly from their keys.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith("/DEBUG.LOG"))
            files[path] = ReadTestFile(path);
    }
    return files;
}

// Every line, the last included, ends in CR LF, e.g. {"a", "b"} gives "a\r\nb\r\n"; this is the
// form the exported files take.
QByteArray Crlf(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// The expected Job.csv, header first; TIME_QTY 66.750 is the sum of the two subjobs, 20.500 +
// 46.250.
const QStringList JobLines = {"JOB_NUMBER,MATERIAL_VALUE,TIME_QTY,TIME_RATE",
                              "1207,4750.400,66.750,48.48"};
// Each subjob's TIME_QTY is the sum of its task rows, e.g. A100 20.500 = 12.500 + 8.000.
const QStringList SubJobLines = {"JOB_NUMBER,SUBJOB,TIME_QTY", "1207,A100: Foundation,20.500",
                                 "1207,B200: Framing,46.250"};
// The spaces before TIME_QTY and TASK_ID are part of the expected bytes.
const QStringList PhaseTaskLines = {"JOB_NUMBER,SUBJOB, TIME_QTY,TASK, TASK_ID",
                                    "1207,A100: Foundation,12.500,Excavator operator,EXC",
                                    "1207,A100: Foundation,8.000,Laborer,Laborer",
                                    "1207,B200: Framing,40.000,Carpenter,CARP",
                                    "1207,B200: Framing,6.250,Laborer,Laborer"};
// With subjobs collapsed, every row has subjob "00" and a task's hours are summed over phases,
// e.g. Laborer 8.000 + 6.250 = 14.250.
const QStringList CombinedTaskLines = {
    "JOB_NUMBER,SUBJOB, TIME_QTY,TASK, TASK_ID", "1207,00,40.000,Carpenter,CARP",
    "1207,00,12.500,Excavator operator,EXC", "1207,00,14.250,Laborer,Laborer"};

// A sample project space and a program folder whose registry points at it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(Temp.isValid());
        Space = Temp.filePath("space");
        Home = Temp.filePath("home");
        // Home starts empty, so FolderEntries(Home) can show that a command wrote nothing; the
        // inbox is only named, not created.
        ASSERT_TRUE(QDir().mkpath(Home));
        WriteSampleSpace(Space.toStdString(), std::nullopt);
        Inbox = Home + "/HVNInbox";
    }

    // `registry`: the registry store, by default the sample space's own.
    TProgramResult Run(const QStringList& args, const QString& registry = {}) const {
        // Starts from the system environment so everything else the program needs is still there.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("VARNEL_HOME", Home);
        // An empty `registry` selects the sample space's own store.
        env.insert("VARNEL_REGISTRY", registry.isEmpty() ? Space + "/Registry.reg" : registry);
        env.insert("TMPDIR", Temp.filePath("tmp"));
        // With Temp and TEMP removed, TMPDIR is the only variable naming a temporary folder, and
        // it points inside the test's folder.
        env.remove("Temp");
        env.remove("TEMP");
        // Made on every call so the folder TMPDIR names exists before the program starts.
        QDir().mkpath(Temp.filePath("tmp"));
        return RunProgram(VARNEL_CLI, args, env);
    }

    // Replaces the whole INI, so a test sees only the options it writes.
    void WriteIni(const QString& text) const { WriteTestFile(Home + "/Varnel.INI", text.toUtf8()); }
    QString Ini() const { return QString::fromUtf8(ReadTestFile(Home + "/Varnel.INI")); }

    QTemporaryDir Temp;
    QString Space;
    QString Home;
    QString Inbox;
};

// Without a project space every command that needs one says how to set one
// up and writes nothing; set-data-path and import-registry set it up.
TEST_F(CliTest, AProjectSpaceIsSetUpByCommandBeforeAnyProjectIsRead) {
    // A store in the empty home that does not exist yet, so no project space is set up at first.
    const QString store = Home + "/Registry.reg";
    for (const QStringList& args :
         {QStringList{"projects"}, QStringList{"phases", "Worked Example"},
          QStringList{"export", "Worked Example", "--all"}}) {
        const TProgramResult result = Run(args, store);
        EXPECT_EQ(result.Exit, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(result.Err.contains("no project space of Ostrane is set up"));
        EXPECT_TRUE(result.Err.contains("varnel-cli set-data-path DIR"));
        EXPECT_TRUE(result.Err.contains("varnel-cli import-registry FILE [--data-path DIR]"));
        // Home stays empty, so a refused command created neither the store nor the INI.
        EXPECT_EQ(FolderEntries(Home), QStringList());
    }

    // The System subfolder itself is refused, because it lacks the System and Projects folders
    // below it.
    TProgramResult result = Run({"set-data-path", Space + "/System"}, store);
    EXPECT_EQ(result.Exit, 1);
    EXPECT_EQ(result.Err, "varnel-cli: " + Space +
                              "/System is not a project space of Ostrane: it lacks the folder "
                              "System with the project list and the folder Projects.\n");
    result = Run({"set-data-path", Space}, store);
    EXPECT_EQ(result.Exit, 0) << result.Err.toStdString();
    EXPECT_EQ(result.Out, "Project space: " + Space + "\n");
    result = Run({"projects"}, store);
    EXPECT_EQ(result.Exit, 0);
    EXPECT_TRUE(result.Out.startsWith("Worked Example\tWORKEX\t"));

    // An export of the estimating system's machine: its drive-letter data
    // path is no folder here until --data-path names the one that stands
    // for it.
    const QString exported = Temp.filePath("machine.reg");
    // Turns the store into one from another machine: every occurrence of the space's path becomes
    // a drive-letter path. The doubled backslashes of the file, F:\\Ostrane\\Data, appear single
    // in the message.
    WriteTestFile(exported, QString::fromUtf8(ReadTestFile(Space + "/Registry.reg"))
                                .replace(Space, "F:\\\\Ostrane\\\\Data")
                                .toUtf8());
    const QString other = Temp.filePath("other");
    WriteSampleSpace(other.toStdString(), std::nullopt);
    result = Run({"import-registry", exported}, store);
    EXPECT_EQ(result.Exit, 1);
    EXPECT_TRUE(result.Err.startsWith("varnel-cli: the export's data path is no project space "
                                      "here: F:\\Ostrane\\Data is not a folder."));
    EXPECT_TRUE(result.Err.contains("--data-path DIR"));
    // --data-path names the folder that stands for the drive-letter path, and the imported store
    // then points there.
    result = Run({"import-registry", exported, "--data-path", other}, store);
    EXPECT_EQ(result.Exit, 0) << result.Err.toStdString();
    EXPECT_EQ(result.Out, "Project space: " + other + "\n");
    // Status 2 is the usage-error status, as in ExitStatusAndMessages.
    EXPECT_EQ(Run({"phases", "--data-path", other}, store).Exit, 2);
}

// With the estimating engine's lock files in the project folder (here in
// lower case) the write-back and the undo write nothing and exit 1, unless
// --ignore-engine-locks is given.
TEST_F(CliTest, TheEnginesLockFilesStopTheWriteBackAndTheUndoUnlessIgnored) {
    // Turns the write-back on, so the lock check has something to refuse.
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\n");
    const QString db = Space + "/Projects/WORKEX/ostr_prd.db";
    const QByteArray before = ReadTestFile(db);
    // A lower-case lock file name, which the program still recognises.
    WriteTestFile(Space + "/Projects/WORKEX/pdoxusrs.lck", "");
    const QString refused = "varnel-cli: not written; --ignore-engine-locks writes all the same\n";

    TProgramResult r = Run({"export", "Worked Example", "--all", "--write-back"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.contains("Ostrane may have this project open: its lock files are in " +
                               Space + "/Projects/WORKEX:\r\n    pdoxusrs.lck, last changed "));
    EXPECT_TRUE(r.Err.contains(refused));
    EXPECT_TRUE(r.Err.endsWith("no line item written back (cancelled)\n")) << r.Err.toStdString();
    // A refused write-back leaves the line-item table byte for byte unchanged.
    EXPECT_EQ(ReadTestFile(db), before);

    r = Run({"export", "Worked Example", "--all", "--write-back", "--ignore-engine-locks"});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    const QByteArray written = ReadTestFile(db);
    EXPECT_NE(written, before);

    // The lock file is still present, so the undo is refused as well.
    r = Run({"undo-write-back", "Worked Example"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.endsWith(refused)) << r.Err.toStdString();
    EXPECT_EQ(ReadTestFile(db), written);
    EXPECT_EQ(Run({"undo-write-back", "Worked Example", "--ignore-engine-locks"}).Exit, 0);
    EXPECT_EQ(ReadTestFile(db), before);
    // Status 2: phases does not take this option.
    EXPECT_EQ(Run({"phases", "Worked Example", "--ignore-engine-locks"}).Exit, 2);
}

} // namespace

TEST_F(CliTest, ListsProjectsAndPhases) {
    const TProgramResult projects = Run({"projects"});
    EXPECT_EQ(projects.Exit, 0) << projects.Err.toStdString();
    // Tab-separated title, folder and last change, one project per line.
    EXPECT_EQ(projects.Out, "Worked Example\tWORKEX\t2026-03-02 09:15:00\n"
                            "Riverside Clinic Fit-out\tRIVERSIDE\t2026-02-17 16:40:00\n");

    // The saved MRU_PHASE makes phase 15 list as exported while phase 12 shows "-"; the middle
    // column includes the line count.
    WriteIni("[WORKEX]\nMRU_PHASE=15\n");
    const TProgramResult phases = Run({"phases", "worked EXAMPLE"});
    EXPECT_EQ(phases.Exit, 0) << phases.Err.toStdString();
    EXPECT_EQ(phases.Out, "12\tA100 - Foundation (3) lines\t-\n"
                          "15\tB200 - Framing (2) lines\texported\n");
    EXPECT_EQ(phases.Err, "");
}

TEST_F(CliTest, WorkedExampleByteForByte) {
    const struct {
        bool SubJobs;
        bool Header;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("subjobs %1 header %2").arg(c.SubJobs).arg(c.Header).toStdString());
        // Home is cleared for each case, so the INI and inbox of the previous case carry nothing
        // over.
        ASSERT_TRUE(QDir(Home).removeRecursively() && QDir().mkpath(Home));
        const TProgramResult r =
            Run({"export", "Worked Example", "--all", "--job", "1207", "--tasks", "task",
                 c.SubJobs ? "--subjobs" : "--no-subjobs", c.Header ? "--header" : "--no-header"});
        ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
        const auto body = [&](const QStringList& lines) {
            // Without the header the first line of each expected list is dropped.
            return Crlf(c.Header ? lines : lines.mid(1));
        };
        EXPECT_EQ(ReadTestFile(Inbox + "/Job.csv"), body(JobLines));
        EXPECT_EQ(ReadTestFile(Inbox + "/Tasks.csv"),
                  body(c.SubJobs ? PhaseTaskLines : CombinedTaskLines));
        EXPECT_EQ(QFile::exists(Inbox + "/SubJobs.csv"), c.SubJobs);
        if (c.SubJobs) {
            EXPECT_EQ(ReadTestFile(Inbox + "/SubJobs.csv"), body(SubJobLines));
        }
        // The job folder name comes from --job.
        EXPECT_EQ(r.Err, "Project exported to " + Inbox + "/1207\n");

        // The log: head lines, then one section per file.
        QStringList log = r.Out.split('\n');
        // Splitting on '\n' leaves an empty last element after the final line break, hence the ""
        // appended at 514.
        ASSERT_GT(log.size(), 3);
        EXPECT_TRUE(log[0].startsWith("Horvane Export - ")) << log[0].toStdString();
        QStringList expected = {"Worked Example", ""};
        const auto section = [&](const QString& base, const QStringList& lines) {
            // The count leaves out the header whether or not it is written, e.g. JobLines' 2 lines
            // give "1 Items found".
            expected << base << (c.Header ? lines : lines.mid(1)) << ""
                     << QString("%1 Items found").arg(lines.size() - 1)
                     << "** Exported to: " + Inbox + "/" + base + ".csv"
                     << "";
        };
        section("Job", JobLines);
        if (c.SubJobs)
            section("SubJobs", SubJobLines);
        section("Tasks", c.SubJobs ? PhaseTaskLines : CombinedTaskLines);
        expected << ""; // after the last line break
        EXPECT_EQ(log.mid(1), expected);

        // The options were for this run only; the job number and phases are kept.
        const QString ini = Ini();
        // The same values are expected in every case, so the command-line options were not saved;
        // the job number and both exported phases were.
        EXPECT_TRUE(ini.contains("AsPhases=0")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("CollapseTasks=1"));
        EXPECT_TRUE(ini.contains("showHeader=0"));
        EXPECT_TRUE(ini.contains("[WORKEX]\nJOBNUMBER=1207\nMRU_PHASE=12,15"));
    }
}

// The project list says WORKEX; the space was copied from a system whose
// folder names ignore case.
TEST_F(CliTest, ExportsFromASpaceWhoseFoldersAreSpelledOtherwise) {
    // Folder names are changed only in case, while the project list still names WORKEX.
    ASSERT_TRUE(QDir(Space).rename("System", "SYSTEM"));
    ASSERT_TRUE(QDir(Space).rename("Projects", "projects"));
    ASSERT_TRUE(QDir(Space + "/projects").rename("WORKEX", "Workex"));
    const TProgramResult projects = Run({"projects"});
    EXPECT_EQ(projects.Exit, 0) << projects.Err.toStdString();
    EXPECT_TRUE(projects.Out.startsWith("Worked Example\tWORKEX\t")) << projects.Out.toStdString();

    const TProgramResult r = Run({"export", "Worked Example", "--all", "--job", "1207", "--tasks",
                                  "task", "--subjobs", "--header"});
    ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_EQ(ReadTestFile(Inbox + "/Job.csv"), Crlf(JobLines));
    EXPECT_EQ(ReadTestFile(Inbox + "/Tasks.csv"), Crlf(PhaseTaskLines));
}

TEST_F(CliTest, DryRunBuildsTheLogAndWritesNothing) {
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\n");
    const auto homeBefore = Snapshot(Home);
    const auto spaceBefore = Snapshot(Space);
    const TProgramResult dry =
        Run({"export", "Worked Example", "--phase", "b200", "--phase", "A100", "--job", "1207",
             "--header", "--tasks", "task", "--subjobs", "--write-back", "--dry-run"});
    EXPECT_EQ(dry.Exit, 0) << dry.Err.toStdString();
    EXPECT_EQ(Snapshot(Home), homeBefore);
    EXPECT_EQ(Snapshot(Space), spaceBefore);
    // Not even the inbox folder is created.
    EXPECT_FALSE(QFile::exists(Inbox));
    // The question is shown and answered No: a dry run writes nothing back.
    EXPECT_EQ(dry.Err, "Write logging to Ostrane Milestone Reviewed/Reference for Phases(2)?\n"
                       "Project exported to " +
                           Inbox + "/1207\n");

    const TProgramResult real = Run({"export", "Worked Example", "--all", "--job", "1207",
                                     "--header", "--tasks", "task", "--subjobs"});
    EXPECT_EQ(real.Exit, 0) << real.Err.toStdString();
    EXPECT_EQ(dry.Out, real.Out);
}

TEST_F(CliTest, WriteBackMarksTheExportedPhase) {
    // INCREFLOG=1 adds the Reference logging line to the output.
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\nINCREFLOG=1\n");
    const TProgramResult r = Run({"export", "Worked Example", "--phase", "A100", "--write-back"});
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    // Without --job and without a saved job number the job folder is 9999; "1\\3" in the literal
    // is printed as 1\3.
    EXPECT_EQ(r.Err, "Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?\n"
                     "Logging item 1\\3\nLogging item 2\\3\nLogging item 3\\3\n"
                     "HV logging to M3\nHV logging to Reference\n"
                     "Project exported to " +
                         Inbox + "/9999, 3 line items written back\n");
    TTable items;
    items.SetDatabaseName(Space + "/Projects/WORKEX");
    items.SetTableName("ostr_prd.db");
    items.Open();
    // Only items of phase 12 (A100) are marked; every other item keeps M3 0 and no "Horvane: "
    // reference.
    for (items.First(); !items.Eof(); items.Next()) {
        const bool exported = items.FieldByName("Link_Phs").AsInteger() == 12;
        EXPECT_EQ(items.FieldByName("M3").AsInteger(), exported ? 1 : 0);
        EXPECT_EQ(items.FieldByName("REFERENCE").AsString().startsWith("Horvane: "), exported);
    }
}

// On a terminal the write-back and the undo show their progress, line items
// done of all, on a line that the next text replaces; through a pipe (every
// other test) nothing of it appears.
TEST_F(CliTest, ATerminalShowsTheProgressAsDoneOfAll) {
    // Run bypasses the pipe, so the program is started here with the same home and registry
    // variables.
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\n");
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HOME", Home);
    env.insert("VARNEL_REGISTRY", Space + "/Registry.reg");
    // script gives the command a terminal and copies what it shows.
    for (const QString& command : {QStringLiteral("export 'Worked Example' --all --write-back"),
                                   QStringLiteral("undo-write-back 'Worked Example'")}) {
        // script's -q, -e and -c run the command quietly on a pseudo-terminal and return its exit
        // status; the typescript goes to /dev/null.
        const TProgramResult r = RunProgram(
            "script", {"-qec", QStringLiteral(VARNEL_CLI) + " " + command, "/dev/null"}, env);
        EXPECT_EQ(r.Exit, 0) << r.Out.toStdString();
        // "\r\033[K" returns the cursor to the start of the line and erases it before the new
        // count is written.
        EXPECT_TRUE(r.Out.contains("\r\033[K5/5")) << r.Out.toStdString();
        // Either intermediate count is accepted.
        EXPECT_TRUE(r.Out.contains("\r\033[K4/5") || r.Out.contains("\r\033[K1/5"))
            << r.Out.toStdString();
    }
}

TEST_F(CliTest, ListsAndUndoesAWriteBack) {
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\nINCREFLOG=1\n");
    const QString db = Space + "/Projects/WORKEX/ostr_prd.db";
    const QByteArray before = ReadTestFile(db);
    ASSERT_EQ(Run({"export", "Worked Example", "--all", "--write-back"}).Exit, 0);
    ASSERT_NE(ReadTestFile(db), before);

    const TProgramResult list = Run({"write-backs", "Worked Example"});
    EXPECT_EQ(list.Exit, 0) << list.Err.toStdString();
    // One write-back: timestamp, phases 12,15 and 5 records.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t12,15\t5\n$")
                    .match(list.Out)
                    .hasMatch())
        << list.Out.toStdString();
    // The first 16 characters, "YYYY-MM-DD HH:MM", are the form the undo messages use.
    const QString date = list.Out.left(16);
    const TProgramResult undo = Run({"undo-write-back", "Worked Example"});
    EXPECT_EQ(undo.Exit, 0) << undo.Err.toStdString();
    EXPECT_EQ(undo.Err, "Undo the write-back of Worked Example of " + date +
                            " on 5 records?\nRestoring item 1\\5\nRestoring item 2\\5\n"
                            "Restoring item 3\\5\nRestoring item 4\\5\nRestoring item 5\\5\n"
                            "Write-back of " +
                            date + " undone: 5 records restored\n");
    EXPECT_EQ(ReadTestFile(db), before);
    // After the undo no write-back is listed any more.
    EXPECT_EQ(Run({"write-backs", "Worked Example"}).Out, "");
}

// The history lists every export that sent files with its write-back and
// whether it was undone; send-again sends a run's files again as a run of its
// own; a phase whose labour changed since it was sent lists as changed.
TEST_F(CliTest, TheHistoryListsTheRunsAndSendsOneAgain) {
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\nINCREFLOG=1\n");
    // Run 1: every phase is sent without a write-back.
    ASSERT_EQ(Run({"export", "Worked Example", "--all", "--job", "1207", "--header", "--tasks",
                   "task", "--subjobs"})
                  .Exit,
              0);
    // The files of run 1, to compare with the files send-again produces.
    const auto first = Snapshot(Inbox);
    ASSERT_EQ(Run({"export", "Worked Example", "--phase", "A100", "--write-back"}).Exit, 0);
    // The dry run and the undo add no run of their own; the undo marks run 2 as undone.
    ASSERT_EQ(Run({"export", "Worked Example", "--all", "--dry-run"}).Exit, 0);
    ASSERT_EQ(Run({"undo-write-back", "Worked Example"}).Exit, 0);

    TProgramResult list = Run({"history", "Worked Example"});
    EXPECT_EQ(list.Exit, 0) << list.Err.toStdString();
    const QString stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
    // Newest run first; run 2 covers phase 12 only, run 1 both phases.
    const QRegularExpression runs(
        "^2\t" + stamp +
        "\testimator\t1207\t12\t20\\.500\t1217\\.50\t1500\\.00\t"
        "3 line items, undone\t-\n"
        "1\t" +
        stamp + "\testimator\t1207\t12,15\t66\\.750\t3236\\.25\t4750\\.40\t-\t-\n$");
    EXPECT_TRUE(runs.match(list.Out).hasMatch()) << list.Out.toStdString();

    const TProgramResult again = Run({"send-again", "Worked Example", "1"});
    EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
    for (const auto& [path, bytes] : first) {
        // Files below a backups folder are not compared.
        if (!path.contains("/backups/")) {
            EXPECT_EQ(ReadTestFile(path), bytes) << path.toStdString();
        }
    }
    list = Run({"history", "Worked Example"});
    EXPECT_TRUE(list.Out.startsWith("3\t")) << list.Out.toStdString();
    // The new run 3 is listed first, and its last field names run 1, the run it sent again.
    EXPECT_TRUE(list.Out.section('\n', 0, 0).endsWith("\t-\t1")) << list.Out.toStdString();
    // A run number that does not exist is a usage error.
    EXPECT_EQ(Run({"send-again", "Worked Example", "9"}).Exit, 2);

    // One more hour of labour on a line item of phase 15.
    EXPECT_EQ(Run({"phases", "Worked Example"}).Out.count("\texported\n"), 2);
    TTable costs;
    costs.SetDatabaseName(Space + "/Projects/WORKEX");
    costs.SetTableName("ostr_cst.db");
    costs.Open();
    TTable items;
    items.SetDatabaseName(Space + "/Projects/WORKEX");
    items.SetTableName("ostr_prd.db");
    items.Open();
    bool edited = false;
    // Finds the first labour cost row (GrpType "L") whose line item, located by Link_OstranePrd,
    // belongs to phase 15, and adds one hour to its Qty.
    for (costs.First(); !costs.Eof() && !edited; costs.Next()) {
        if (costs.FieldByName("GrpType").AsString() != "L" ||
            !items.Locate("Link_OstranePrd", costs.FieldByName("Link_OstranePrd").AsInteger()) ||
            items.FieldByName("Link_Phs").AsInteger() != 15)
            continue;
        costs.Edit();
        costs.FieldByName("Qty").SetValue(costs.FieldByName("Qty").AsFloat() + 1);
        costs.Post();
        edited = true;
    }
    ASSERT_TRUE(edited);
    // Both tables are closed before the program is started on the same project.
    costs.Close();
    items.Close();
    const TProgramResult phases = Run({"phases", "Worked Example"});
    // Phase 12 is still exported; phase 15 now lists as changed.
    EXPECT_TRUE(
        phases.Out.contains(QRegularExpression("^12\t[^\n]*\texported\n15\t[^\n]*\tchanged\n$")))
        << phases.Out.toStdString();
}

TEST_F(CliTest, ExitStatusAndMessages) {
    const struct {
        QStringList Args;
        int Exit;
        QString ErrStart;
    } cases[] = {
        {{"export", "No Such Project", "--all"},
         2,
         "varnel-cli: unknown project: No Such Project\n"},
        {{"export", "Worked Example", "--phase", "Z999"}, 2, "varnel-cli: unknown phase: Z999\n"},
        {{"export", "Worked Example", "--tasks", "phase"}, 2, "varnel-cli: --tasks takes"},
        {{"export", "Worked Example", "--bogus"}, 2, "varnel-cli: Unknown option 'bogus'."},
        {{"phases"}, 2, "varnel-cli: phases takes one project title"},
        {{"projects", "--all"}, 2, "varnel-cli: --all is an option of export only"},
        {{"launch"}, 2, "varnel-cli: unknown command: launch"},
        {{"undo-write-back"}, 2, "varnel-cli: undo-write-back takes one project title"},
        {{"write-backs", "No Such Project"}, 2, "varnel-cli: unknown project: No Such Project\n"},
        {{"undo-write-back", "Worked Example"}, 1, "No write-back of Worked Example to undo\n"},
        {{"export", "Worked Example", "--all", "--job", "J,41 \"x\""},
         2,
         "varnel-cli: --job: The job number holds a comma"},
        {{"export", "Worked Example", "--all", "--job", ""},
         2,
         "varnel-cli: --job: The job number is empty"},
        {{"export", "Worked Example"},
         1,
         "No items selected\r\n - grey checkmarks are complete\r\n - white boxes are "
         "unselected\n"},
    };
    // Every error case writes nothing to standard output and creates no inbox.
    for (const auto& c : cases) {
        const TProgramResult r = Run(c.Args);
        EXPECT_EQ(r.Exit, c.Exit) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith(c.ErrStart))
            << c.Args.join(' ').toStdString() << ": " << r.Err.toStdString();
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_FALSE(QFile::exists(Inbox));

    const TProgramResult help = Run({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_TRUE(help.Out.startsWith("Usage:\n  varnel-cli projects\n"));
    const TProgramResult version = Run({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out, "varnel-cli 1.0.0\n");
}

// Removing every file of the cost table makes the export fail in a later step.
TEST_F(CliTest, AFailedExportExitsWithOne) {
    // Without the cost lines the work table cannot be built.
    for (const QString& name : QDir(Space + "/Projects/WORKEX").entryList({"ostr_cst.*"}))
        ASSERT_TRUE(QFile::remove(Space + "/Projects/WORKEX/" + name));
    const TProgramResult r = Run({"export", "Worked Example", "--all"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.endsWith("Project export Aborted\n")) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Inbox + "/Job.csv"));
    // The failed step closed the project, so no project section is saved,
    // and no phase counts as exported.
    EXPECT_FALSE(Ini().contains("[WORKEX]")) << Ini().toStdString();
    EXPECT_FALSE(Run({"phases", "Worked Example"}).Out.contains("exported"));
}

TEST(CliWriterChild, HoldsTheLineItemsForAWriteBack) {
    const QString folder = qEnvironmentVariable("VARNEL_TEST_WRITER");
    // The test does nothing when started as an ordinary test.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of AWriteBackThatFailsExitsWithOne";
    // Holds the line-item table as a writer until the parent process releases it.
    const TTableWriterHold hold((folder + "/ostr_prd.db").toStdString(), TFileEnv::Default());
    EXPECT_TRUE(TChildProcess::HoldUntilReleased(folder));
}

// While another program writes back into the project, the export is sent but
// the write-back is refused before it writes anything: exit status 1, and the
// phases count as exported.
TEST_F(CliTest, AWriteBackThatFailsExitsWithOne) {
    WriteIni("[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\n");
    const QString project = Space + "/Projects/WORKEX";
    const QByteArray before = ReadTestFile(project + "/ostr_prd.db");
    // Starts this test binary again, running only the child test, with VARNEL_TEST_WRITER set to
    // the project folder.
    TChildProcess other("CliWriterChild.HoldsTheLineItemsForAWriteBack", "VARNEL_TEST_WRITER",
                        project);
    // The lock is held before the export starts.
    ASSERT_TRUE(other.WaitReady());
    const TProgramResult r = Run({"export", "Worked Example", "--all", "--write-back"});
    // The message names the holder by the child's process id.
    const qint64 pid = other.Pid();
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("another program is writing into the table "
                                              "(cli_tests, process %1)")
                                   .arg(pid)))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("No line item was written.")) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.endsWith("/9999, no line item written back (failed)\n"))
        << r.Err.toStdString();
    // The line-item table is unchanged, yet the files were sent.
    EXPECT_EQ(ReadTestFile(project + "/ostr_prd.db"), before);
    EXPECT_TRUE(QFile::exists(Inbox + "/Job.csv"));
    // Both phases still count as exported, although their write-back failed.
    EXPECT_EQ(Run({"phases", "Worked Example"}).Out.count("\texported\n"), 2);
}
