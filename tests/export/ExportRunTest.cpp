/*
 * Runs the export of the sample worked example, or of TExportFixture's tables, through
 * ExportRunTest, and checks the import files byte for byte along with the log, the view's events
 * and progress, and the backups folder. Each failure case breaks one thing: an unreadable table, a
 * missing product table, an inbox or work table that cannot be used, a refused name, or a file
 * that cannot be staged. Each then checks that nothing reaches the inbox and that the log ends in
 * NothingSent. Further tests cover task grouping, the work table's fill, printing, dry runs and a
 * full export and write-back on the in-memory file layer.
 */
#include "ExportFixture.h"
#include "ExportRunFixture.h"

#include "db/BatchMove.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/format/MemFileEnv.h"
#include "db/sql/SqlEngine.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/WriteBack.h"
#include "export/ExportQueries.h"
#include "export/ExportRun.h"
#include "export/ExportView.h"
#include "export/ImportFile.h"
#include "settings/AppRec.h"
#include "settings/ImportNames.h"
#include "settings/OstraneRec.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedPrompt.h"
#include "support/StatusTexts.h"
#include "support/TestFiles.h"
#include "varnel-sample/SampleSpace.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace {

// ASSERT_TRUE returns only from this helper, so a failed open marks the test failed while the
// caller carries on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Expected file bytes come from ImportFileBytes, so each test states plain lines and compares
// whole files.
QByteArray Crlf(const QStringList& lines) {
    return ImportFileBytes(lines);
}

// The engine's own text for the error `sql` raises in `folder`.
QString EngineError(const QString& folder, const QString& sql) {
    // Opens the query and hands back the exception's text. A query that opens gives "<no error>",
    // which matches no expected message and so fails the test that relied on it.
    TQuery query;
    query.SetDatabaseName(folder);
    query.SetSQL(sql);
    try {
        query.Open();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<no error>");
}

// Keeps button, log and caption calls in Events and progress calls apart in Progress, so each
// sequence can be compared whole.
struct TRecordingView : TExportView {
    QStringList Events;
    void SetCaption(const QString& caption) override { Events << "caption " + caption; }
    void SetButtonsEnabled(bool enabled) override {
        Events << (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    void ClearLog() override { Events << QStringLiteral("clear"); }
    void SetProgressMaximum(int maximum) override {
        Progress << QStringLiteral("max %1").arg(maximum);
    }
    void SetProgressPosition(int position) override { Progress << QString::number(position); }
    QStringList Progress;
};

// The header comes first, then the job line; file() drops the header when ShowHeader is off. The
// sub-job and task hours below add up to this line's 66.750.
const QStringList JobLines{QStringLiteral("JOB_NUMBER,MATERIAL_VALUE,TIME_QTY,TIME_RATE"),
                           QStringLiteral("1207,4750.400,66.750,48.48")};
const QStringList SubJobLines{QStringLiteral("JOB_NUMBER,SUBJOB,TIME_QTY"),
                              QStringLiteral("1207,A100: Foundation,20.500"),
                              QStringLiteral("1207,B200: Framing,46.250")};
// A100's tasks give 12.5 + 8 = 20.5 and B200's give 40 + 6.25 = 46.25, the sub-job figures above.
// Laborer has no export text, so its name stands as its task ID. The spaces in the header are part
// of the expected bytes.
const QStringList PhaseTaskLines{
    QStringLiteral("JOB_NUMBER,SUBJOB, TIME_QTY,TASK, TASK_ID"),
    QStringLiteral("1207,A100: Foundation,12.500,Excavator operator,EXC"),
    QStringLiteral("1207,A100: Foundation,8.000,Laborer,Laborer"),
    QStringLiteral("1207,B200: Framing,40.000,Carpenter,CARP"),
    QStringLiteral("1207,B200: Framing,6.250,Laborer,Laborer")};
// There is one sub-job, 00, for the whole job: Laborer's two phases merge to 8 + 6.25 = 14.25, and
// the three lines add up to 66.75.
const QStringList CombinedTaskLines{QStringLiteral("JOB_NUMBER,SUBJOB, TIME_QTY,TASK, TASK_ID"),
                                    QStringLiteral("1207,00,40.000,Carpenter,CARP"),
                                    QStringLiteral("1207,00,12.500,Excavator operator,EXC"),
                                    QStringLiteral("1207,00,14.250,Laborer,Laborer")};

// The last log line of every run below that fails.
const QString NothingSent =
    QStringLiteral("Export failed: nothing was sent. The inbox and its backups are as they were.");

struct TLayout {
    bool AsPhases;
    bool ShowHeader;
};

// Runs the worked example once for each TLayout listed in INSTANTIATE_TEST_SUITE_P.
class WorkedExample : public ExportRunTest, public ::testing::WithParamInterface<TLayout> {};

TEST_P(WorkedExample, FilesAndLogByteForByte) {
    App.AsPhases = GetParam().AsPhases;
    App.ShowHeader = GetParam().ShowHeader;
    // Takes the lines by value, so removing the header never changes the shared constants.
    const auto file = [&](QStringList lines) {
        if (!App.ShowHeader) {
            lines.removeFirst();
        }
        return lines;
    };
    TRecordingView view;
    ASSERT_TRUE(RunExport(&view));
    EXPECT_TRUE(ExportOk);
    EXPECT_TRUE(Ostrane.ProjectOpen);
    // A run that succeeds leaves tmpHVN.db in MyTemp; the failing runs below expect it gone.
    EXPECT_TRUE(WorkTableLeft);

    QStringList log = Head();
    // Item counts are the data lines, header excluded: 1 job line, 2 sub-jobs, and either 4 phase
    // tasks or 3 combined tasks.
    log << Section(QStringLiteral("Job"), file(JobLines), 1);
    std::map<QString, QByteArray> expected{{QStringLiteral("Job.csv"), Crlf(file(JobLines))}};
    if (App.AsPhases) {
        log << Section(QStringLiteral("SubJobs"), file(SubJobLines), 2)
            << Section(QStringLiteral("Tasks"), file(PhaseTaskLines), 4);
        expected[QStringLiteral("SubJobs.csv")] = Crlf(file(SubJobLines));
        expected[QStringLiteral("Tasks.csv")] = Crlf(file(PhaseTaskLines));
    } else {
        log << Section(QStringLiteral("Tasks"), file(CombinedTaskLines), 3);
        expected[QStringLiteral("Tasks.csv")] = Crlf(file(CombinedTaskLines));
    }
    EXPECT_EQ(Log, log);
    EXPECT_EQ(FilesBelow(App.Inbox), expected);
    // The backups folder exists after the first run too, even with nothing in it.
    EXPECT_TRUE(QFileInfo(Inbox(QStringLiteral("backups"))).isDir());
    EXPECT_EQ(Prompt.Shown(), QStringList());
    EXPECT_EQ(view.Events, (QStringList{QStringLiteral("disabled"), QStringLiteral("clear"),
                                        QStringLiteral("caption Exporting - Main Street Offices"),
                                        QStringLiteral("enabled")}));
    // The run starts with an empty bar; the builders that read many rows
    // drive it from 1 to their count.
    const QStringList progress =
        App.AsPhases
            ? QStringList{"max 0", "0", "max 2", "1", "1", "2", "max 4", "1", "1", "2", "3", "4"}
            : QStringList{"max 0", "0", "max 3", "1", "1", "2", "3"};
    // In the phase layout the maxima 2 and 4 equal the sub-job and task line counts; in the
    // combined layout 3 equals the task line count.
    EXPECT_EQ(view.Progress, progress);
}

// All four combinations of the two switches.
INSTANTIATE_TEST_SUITE_P(Layouts, WorkedExample,
                         ::testing::Values(TLayout{true, true}, TLayout{true, false},
                                           TLayout{false, true}, TLayout{false, false}));

// CollapseTasks 0 groups the tasks by library and 1 by category. Any other value, 7 or -1 here,
// adds a note to the log and groups by category.
TEST_F(ExportRunTest, TaskGroupings) {
    struct TCase {
        int CollapseTasks;
        QStringList Tasks;
        QString Note;
    };
    // At 0, every labour product lies in library Labour, whose export text is LAB, giving 12.5 + 8
    // + 40 + 6.25 = 66.75. At 1, Carpentry holds the carpenter's 40, and Site work gets 12.5 + 8 +
    // 6.25 = 26.75.
    const TCase cases[] = {
        {0, {"1207,00,66.750,Labour,LAB"}, {}},
        // Carpentry has no export text; Site work sums the operator and the laborer.
        {1, {"1207,00,40.000,Carpentry,Carpentry", "1207,00,26.750,Site work,SITE"}, {}},
        {7,
         {"1207,00,40.000,Carpentry,Carpentry", "1207,00,26.750,Site work,SITE"},
         QStringLiteral("Task grouping 7 is unknown: tasks are grouped by category")},
        {-1,
         {"1207,00,40.000,Carpentry,Carpentry", "1207,00,26.750,Site work,SITE"},
         QStringLiteral("Task grouping -1 is unknown: tasks are grouped by category")},
    };
    // Tables of our own, in which two labour tasks share a category.
    Ostrane.ProjectPath = FDir.filePath(QStringLiteral("grouping"));
    ASSERT_TRUE(QDir().mkpath(Ostrane.ProjectPath));
    TExportFixture().Write(Ostrane.ProjectPath);
    App.AsPhases = false;
    App.ShowHeader = false;
    for (const TCase& c : cases) {
        App.CollapseTasks = c.CollapseTasks;
        ASSERT_TRUE(RunExport());
        EXPECT_TRUE(ExportOk);
        // The same inbox serves every case, so each run replaces Tasks.csv and the check reads the
        // current grouping's file.
        EXPECT_EQ(ReadBytes(Inbox(QStringLiteral("Tasks.csv"))), Crlf(c.Tasks)) << c.CollapseTasks;
        // The job line does not depend on the grouping: 4750.4 of material, 66.75 hours and
        // 3236.25 / 66.75 ≈ 48.48 an hour.
        EXPECT_EQ(ReadBytes(Inbox(QStringLiteral("Job.csv"))),
                  Crlf({QStringLiteral("1207,4750.400,66.750,48.48")}));
        QStringList head = Head();
        if (!c.Note.isEmpty()) {
            head << c.Note;
        }
        // A note, when there is one, sits right after the head and before the Job section.
        EXPECT_EQ(Log.mid(0, head.size()), head);
        EXPECT_EQ(Log.value(head.size()), QStringLiteral("Job"));
    }
    // DEBUG.LOG lies in ExePath because FHome points VARNEL_HOME there; the last case's note must
    // reach it.
    EXPECT_TRUE(ReadBytes(App.ExePath + QStringLiteral("/DEBUG.LOG"))
                    .contains("Task grouping -1 is unknown: tasks are grouped by category"));
}

// For each grouping level, the expected bytes come from the plain copy filled row by row, and the
// run's own work table must equal them.
TEST_F(ExportRunTest, WorkTableIsTheCopyWithEmptyExportTextsFilledIn) {
    // Export texts are empty for the carpentry category and the laborer.
    UseFixtureProject();
    const std::pair<int, QString> levels[] = {
        {0, ExportQueries::MoveLib}, {1, ExportQueries::MoveCat}, {2, ExportQueries::MoveTask}};
    for (const auto& [level, sql] : levels) {
        // An error here would make the expected bytes those of a half-filled table.
        const auto [expected, error] = FilledRecordByRecord(sql);
        ASSERT_EQ(error, QString());
        App.CollapseTasks = level;
        TExportRun run(App, Ostrane, Prompt);
        // The expected bytes are read before the run, which rewrites the same tmpHVN.db.
        ASSERT_TRUE(run.Run());
        EXPECT_TRUE(run.ExportOk);
        EXPECT_EQ(ReadBytes(WorkTable()), expected) << level;
    }
}

TEST_F(ExportRunTest, TaskNameWiderThanTheExportTextKeepsWhatFits) {
    // A description of 40 characters without an export text, whose column is
    // 20 wide: the export text is the description's first 20 characters, as
    // filling the rows one by one gives it, and every file is written.
    UseFixtureProject({{{101, "Excavator operator", "", "L0", 1},
                        {102, "General site laborer for excavation work", "", "L0", 1},
                        {103, "Carpenter", "CARP", "L1", 2},
                        {201, "Ready-mix", "RMX", "M", 3}}});
    const auto [expected, error] = FilledRecordByRecord(ExportQueries::MoveTask);
    ASSERT_EQ(error, QString());
    App.AsPhases = false;
    App.ShowHeader = false;

    TExportRun run(App, Ostrane, Prompt);
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.ExportOk);
    EXPECT_EQ(ReadBytes(WorkTable()), expected);
    // Combined and without a header: Carpenter has 40, the operator 12.5 with the description as
    // task ID, and the laborer 8 + 6.25 = 14.25 with the 20 characters "General site laborer" as
    // task ID.
    EXPECT_EQ(
        ReadBytes(Inbox(QStringLiteral("Tasks.csv"))),
        Crlf({"1207,00,40.000,Carpenter,CARP",
              "1207,00,12.500,Excavator operator,Excavator operator",
              "1207,00,14.250,General site laborer for excavation work,General site laborer"}));
}

// PrintLog sends the log lines joined by line breaks, under "Export Log" followed by the project
// title.
TEST_F(ExportRunTest, PrintsTheLogUnderTheProjectTitle) {
    TExportRun run(App, Ostrane, Prompt);
    ASSERT_TRUE(run.Run());
    Prompt.ExpectPrint(QStringLiteral("Export Log Main Street Offices"));
    run.PrintLog();
    ASSERT_EQ(Prompt.PrintedJobs().size(), 1u);
    EXPECT_EQ(Prompt.PrintedJobs()[0].Text, run.Log().join(QLatin1Char('\n')));
    // The second print fails with this error, which goes to standard error and leaves the log as
    // it was.
    Prompt.ExpectPrint(QStringLiteral("Export Log Main Street Offices"),
                       QStringLiteral("No default printer"));
    Prompt.ExpectStandardError(QStringLiteral("No default printer"));
    const QStringList log = run.Log();
    run.PrintLog();
    EXPECT_EQ(run.Log(), log);
}

// Each run moves the inbox's top-level files into backups/, replacing what was there, and then
// writes its own: three files and three backups make 6.
TEST_F(ExportRunTest, BackupsHoldThePreviousRun) {
    const auto runAs = [&](const char* jobNumber) {
        App.JobNumber = QString::fromLatin1(jobNumber);
        ASSERT_TRUE(RunExport());
        ASSERT_TRUE(ExportOk);
    };
    runAs("1");
    const std::map<QString, QByteArray> first = FilesBelow(App.Inbox);
    runAs("2");
    const std::map<QString, QByteArray> second = FilesBelow(App.Inbox);
    std::map<QString, QByteArray> expected;
    for (const auto& [name, bytes] : first) {
        expected[QStringLiteral("backups/") + name] = bytes;
    }
    for (const auto& [name, bytes] : second) {
        if (!name.startsWith(QStringLiteral("backups/"))) {
            expected[name] = bytes;
        }
    }
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(second, expected);
    // Different job numbers make the two Job.csv files differ, which shows the backups hold the
    // earlier run and not a copy of the new one.
    EXPECT_NE(first.at(QStringLiteral("Job.csv")), second.at(QStringLiteral("Job.csv")));

    runAs("3");
    const std::map<QString, QByteArray> third = FilesBelow(App.Inbox);
    for (const auto& [name, bytes] : second) {
        if (!name.startsWith(QStringLiteral("backups/"))) {
            EXPECT_EQ(third.at(QStringLiteral("backups/") + name), bytes) << name.toStdString();
        }
    }
    EXPECT_EQ(third.size(), 6u);

    // Sub-jobs off: the sub-jobs file of the run before goes to the backups
    // and no new one is written.
    App.AsPhases = false;
    runAs("4");
    const std::map<QString, QByteArray> fourth = FilesBelow(App.Inbox);
    EXPECT_EQ(fourth.count(QStringLiteral("SubJobs.csv")), 0u);
    EXPECT_EQ(fourth.at(QStringLiteral("backups/SubJobs.csv")),
              third.at(QStringLiteral("SubJobs.csv")));
    // That is Job.csv and Tasks.csv of run 4 plus the three backups of run 3.
    EXPECT_EQ(fourth.size(), 5u);
    // One more run leaves no sub-jobs file anywhere.
    runAs("5");
    // That is the two files of run 5 plus the two of run 4 in backups.
    EXPECT_EQ(FilesBelow(App.Inbox).size(), 4u);
    EXPECT_FALSE(QFileInfo::exists(Inbox(QStringLiteral("backups/SubJobs.csv"))));
}

// ostr_cst.db becomes 3000 bytes the engine cannot read, and the old Job.csv in the inbox shows
// whether anything was sent.
TEST_F(ExportRunTest, UnreadableProjectTable) {
    WriteBytes(Project + QStringLiteral("/ostr_cst.db"), QByteArray(3000, 'x'));
    ASSERT_TRUE(QDir().mkpath(App.Inbox));
    WriteBytes(Inbox(QStringLiteral("Job.csv")), "old job\r\n");
    // The engine's own error texts are taken beforehand, so the expected prompts need not
    // hard-code them: the move error comes as information, and each table open error as a warning.
    const QString moveError = EngineError(Project, ExportQueries::MoveTask);
    const QString materialError = EngineError(Project, ExportQueries::MaterialPhase);
    const QString workError = EngineError(App.MyTemp, ExportQueries::Phases);
    Prompt.ExpectMessage(moveError, TMsgType::Information, TMsgButtons::Ok);
    Prompt.ExpectMessage(QStringLiteral("Table open error @ \r\n\r\n") + materialError,
                         TMsgType::Warning, TMsgButtons::Ok);
    Prompt.ExpectMessage(QStringLiteral("Table open error @ \r\n\r\n") + workError,
                         TMsgType::Warning, TMsgButtons::Ok);
    Prompt.ExpectMessage(QStringLiteral("Table open error @ \r\n\r\n") +
                             EngineError(App.MyTemp, ExportQueries::LaborPhase),
                         TMsgType::Warning, TMsgButtons::Ok);
    const auto projectBefore = FilesBelow(Project);

    TRecordingView view;
    EXPECT_FALSE(RunExport(&view));
    EXPECT_FALSE(ExportOk);
    // A failed table closes the project, unlike the inbox failures below, which leave it open.
    EXPECT_FALSE(Ostrane.ProjectOpen);
    EXPECT_EQ(Log, Head() << NothingSent);
    // Nothing was sent: the previous job file is where it was.
    EXPECT_EQ(FilesBelow(App.Inbox),
              (std::map<QString, QByteArray>{{QStringLiteral("Job.csv"), "old job\r\n"}}));
    // The failed run leaves the project folder byte for byte as it was.
    EXPECT_EQ(FilesBelow(Project), projectBefore);
    EXPECT_FALSE(WorkTableLeft);
    EXPECT_EQ(view.Events.last(), QStringLiteral("enabled"));
}

TEST_F(ExportRunTest, MissingWorkTable) {
    // Without product.db no move query runs, so no work table comes to be;
    // the material query still does, and the job's labour query then finds
    // no work table.
    ASSERT_TRUE(QFile::remove(Project + QStringLiteral("/product.db")));
    App.AsPhases = false;
    Prompt.ExpectMessage(EngineError(Project, ExportQueries::MoveTask), TMsgType::Information,
                         TMsgButtons::Ok);
    // The same work-table error is expected twice, as two warnings.
    const QString workError = EngineError(App.MyTemp, ExportQueries::Labor);
    Prompt.ExpectMessage(QStringLiteral("Table open error @ \r\n\r\n") + workError,
                         TMsgType::Warning, TMsgButtons::Ok);
    Prompt.ExpectMessage(QStringLiteral("Table open error @ \r\n\r\n") + workError,
                         TMsgType::Warning, TMsgButtons::Ok);

    EXPECT_FALSE(RunExport());
    EXPECT_FALSE(ExportOk);
    EXPECT_FALSE(Ostrane.ProjectOpen);
    EXPECT_EQ(Log, Head() << NothingSent);
    // A failed run creates no inbox when there was none.
    EXPECT_FALSE(QFileInfo::exists(App.Inbox));
    EXPECT_FALSE(WorkTableLeft);
}

// An inbox that cannot be made or written ends the run with nothing sent, and
// the inbox chosen stays the inbox: the files never go where the time-tracking
// system does not look.
TEST_F(ExportRunTest, InboxThatCannotBeUsedEndsTheRun) {
    // A plain file where a folder is needed makes the first case's inbox impossible to create.
    WriteBytes(FDir.filePath(QStringLiteral("plainfile")), "x");
    struct TCase {
        QString Inbox;
        QString Error;
    };
    // /proc takes no new file, not even from root.
    const TCase cases[] = {
        {FDir.filePath(QStringLiteral("plainfile/inbox")),
         QStringLiteral("Cannot create the folder \"%1\".")
             .arg(FDir.filePath(QStringLiteral("plainfile/inbox")))},
        {QStringLiteral("/proc"), QStringLiteral("Cannot create the folder \"/proc/backups\".")},
    };
    for (const TCase& c : cases) {
        App.Inbox = c.Inbox;
        Prompt.ExpectStandardError(c.Error);
        const auto exeBefore = FilesBelow(App.ExePath);
        TRecordingView view;
        EXPECT_FALSE(RunExport(&view));
        EXPECT_FALSE(ExportOk);
        EXPECT_TRUE(Ostrane.ProjectOpen);
        // The log holds the head, the folder error and NothingSent, and nothing else.
        EXPECT_EQ(Log, Head() << c.Error << NothingSent);
        EXPECT_EQ(App.Inbox, c.Inbox);
        // ExePath is unchanged, so no inbox was made elsewhere under the program folder.
        EXPECT_EQ(FilesBelow(App.ExePath), exeBefore);
        EXPECT_EQ(view.Events.last(), QStringLiteral("enabled"));
    }
    // The plain file in the way keeps its one byte.
    EXPECT_EQ(ReadBytes(FDir.filePath(QStringLiteral("plainfile"))), QByteArray("x"));
}

// A job number or file names that would break the import files are refused
// before any work, with the reason; the inbox keeps the previous generation.
TEST_F(ExportRunTest, NamesThatWouldBreakTheFilesAreRefused) {
    // A first run fills the inbox; every refused case must leave this generation as it is.
    ASSERT_TRUE(RunExport());
    const auto inboxBefore = FilesBelow(App.Inbox);
    struct TCase {
        QString JobNumber;
        QString JobFile;
        QString SubJobsFile;
        const char* Reason;
    };
    const TCase cases[] = {
        {QStringLiteral("J,41 \"x\""), "Job", "SubJobs", "comma"},
        {QStringLiteral("J41 \"x\""), "Job", "SubJobs", "double quote"},
        {QString(), "Job", "SubJobs", "empty"},
        {QStringLiteral("12\n07"), "Job", "SubJobs", "line break"},
        {QString::fromUtf8("12\u6f2207"), "Job", "SubJobs", "code page"},
        {QStringLiteral("1207"), "Job.csv", "SubJobs", "ends in \".csv\""},
        {QStringLiteral("1207"), "Job", "sub/jobs", "path separator"},
        {QStringLiteral("1207"), "Job", "job", "both named"},
    };
    for (const TCase& c : cases) {
        App.JobNumber = c.JobNumber;
        App.JobFile = c.JobFile;
        App.SubJobsFile = c.SubJobsFile;
        // Each case breaks one rule. The job number is checked first and, when it passes, the file
        // names; the Reason text must appear in the problem, so each case is known to hit the rule
        // it targets.
        const QString problem = JobNumberProblem(c.JobNumber).isEmpty()
                                    ? ImportFileNamesProblem(c.JobFile, c.SubJobsFile, "Tasks")
                                    : JobNumberProblem(c.JobNumber);
        ASSERT_TRUE(problem.contains(QLatin1String(c.Reason))) << c.Reason << problem.toStdString();
        Prompt.ExpectMessage(problem, TMsgType::Warning, TMsgButtons::Ok);
        EXPECT_FALSE(RunExport());
        EXPECT_FALSE(ExportOk);
        EXPECT_EQ(Log, Head() << problem << NothingSent);
        EXPECT_EQ(FilesBelow(App.Inbox), inboxBefore) << problem.toStdString();
    }
}

// A send that fails after every file was built (here the tasks file cannot be
// staged) leaves the inbox and backups as they were and says so.
TEST_F(ExportRunTest, ASendThatFailsLeavesBothGenerationsAsTheyWere) {
    // Two runs leave both current files and backups in the inbox.
    ASSERT_TRUE(RunExport());
    App.JobNumber = QStringLiteral("1208");
    ASSERT_TRUE(RunExport());
    // A folder named Tasks.csv.new stops the tasks file from being staged after every file was
    // built.
    ASSERT_TRUE(QDir().mkpath(Inbox(QStringLiteral("Tasks.csv.new"))));
    const auto before = FilesBelow(App.Inbox);
    App.JobNumber = QStringLiteral("1209");
    Prompt.ExpectStandardError(
        QStringLiteral("Cannot create file \"%1\". Is a directory").arg(Inbox("Tasks.csv.new")));
    TRecordingView view;
    EXPECT_FALSE(RunExport(&view));
    EXPECT_FALSE(ExportOk);
    EXPECT_EQ(FilesBelow(App.Inbox), before);
    EXPECT_EQ(Log.last(), NothingSent);
    EXPECT_EQ(view.Events.last(), QStringLiteral("enabled"));
    // The progress bar ends back at 0.
    EXPECT_EQ(view.Progress.last(), QStringLiteral("0"));
}

// DeleteTable fails on a non-empty folder at the work table's path. The test gets its error text
// from the same call, and the run must stop with it before sending anything.
TEST_F(ExportRunTest, OldWorkTableThatCannotBeDeletedEndsTheRun) {
    // A folder that is not empty stands where the old work table lies.
    ASSERT_TRUE(QDir().mkpath(WorkTable()));
    WriteBytes(WorkTable() + QStringLiteral("/keep"), "x");
    ASSERT_TRUE(QDir().mkpath(App.Inbox));
    WriteBytes(Inbox(QStringLiteral("Job.csv")), "old job\r\n");
    QString deleteError;
    try {
        TTable table;
        table.SetDatabaseName(App.MyTemp);
        table.SetTableName(QStringLiteral("tmpHVN.db"));
        table.DeleteTable();
    } catch (const std::exception& error) {
        deleteError = QString::fromStdString(error.what());
    }
    ASSERT_FALSE(deleteError.isEmpty());
    Prompt.ExpectStandardError(deleteError);

    EXPECT_FALSE(RunExport());
    EXPECT_FALSE(ExportOk);
    EXPECT_EQ(Log, Head() << deleteError << NothingSent);
    // Nothing was sent: the old file is where it was.
    EXPECT_EQ(FilesBelow(App.Inbox),
              (std::map<QString, QByteArray>{{QStringLiteral("Job.csv"), "old job\r\n"}}));
}

TEST_F(ExportRunTest, DryRunLogsEverythingAndChangesNothing) {
    // A real run comes first, giving the log and inbox to compare against.
    ASSERT_TRUE(RunExport());
    const auto inboxBefore = FilesBelow(App.Inbox);
    const auto tempBefore = FilesBelow(App.MyTemp);
    const QStringList realLog = Log;

    // The job number is the same as the real run's, so the logs can match line for line.
    App.JobNumber = QStringLiteral("1207");
    ASSERT_TRUE(RunExport(nullptr, true));
    EXPECT_TRUE(ExportOk);
    EXPECT_EQ(Log, realLog);
    EXPECT_EQ(FilesBelow(App.Inbox), inboxBefore);
    EXPECT_FALSE(WorkTableLeft);
    // MyTemp ends empty, even of the work table the real run left there; tempBefore's size only
    // labels a failure.
    EXPECT_TRUE(FilesBelow(App.MyTemp).empty()) << tempBefore.size();

    // A dry run creates no inbox either.
    App.Inbox = FDir.filePath(QStringLiteral("none/inbox"));
    // The inbox here lies under a folder that does not exist yet.
    ASSERT_TRUE(RunExport(nullptr, true));
    EXPECT_TRUE(ExportOk);
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("none"))));
}

// The whole export and write-back of the worked example on the in-memory
// file layer: the import files hold the bytes an export on disk sends, the
// line items are marked in memory, and nothing of the project on disk changes.
TEST_F(ExportRunTest, TheExportAndTheWriteBackRunOnTheInMemoryFileLayer) {
    ASSERT_TRUE(RunExport());
    const auto sentOnDisk = FilesBelow(App.Inbox);
    ASSERT_TRUE(QDir(App.Inbox).removeRecursively());
    const auto project = FilesBelow(Project);
    // Every project file is copied into the image under its full path, so the in-memory layer sees
    // the project where the disk has it.
    TFileImage files;
    for (const auto& [name, bytes] : project)
        files[(Project + QLatin1Char('/') + name).toStdString()] = {bytes.begin(), bytes.end()};
    TMemFileEnv memory(files);
    TWriteBackResult written;
    {
        // The engine is cleared on each switch, so no table read through the other file layer is
        // reused.
        Session().SetFileEnv(memory);
        Session().SqlEngine().Clear();
        const bool exported = RunExport();
        TStatusTexts status;
        TWriteBack writeBack(status, Prompt, FDir.filePath(QStringLiteral("journals")));
        writeBack.IncRefLog = true;
        // The write-back runs over phases 12 and 15, the export list, and must report 5 written.
        written = writeBack.DoLogging({12, 15}, Project);
        // The default layer is restored before the assert below, because a failing ASSERT_TRUE
        // returns at once and would otherwise leave the session on the in-memory layer.
        Session().SetFileEnv(TFileEnv::Default());
        Session().SqlEngine().Clear();
        ASSERT_TRUE(exported);
    }
    EXPECT_TRUE(written.Ok()) << written.Error.toStdString();
    EXPECT_EQ(written.Written, 5);
    // The files sent in memory must equal the ones sent on disk, backups aside.
    for (const auto& [name, bytes] : sentOnDisk) {
        if (name.startsWith(QStringLiteral("backups/")))
            continue;
        const auto inMemory = memory.Contents(Inbox(name).toStdString());
        ASSERT_TRUE(inMemory) << name.toStdString();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(inMemory->data()),
                             static_cast<qsizetype>(inMemory->size())),
                  bytes)
            << name.toStdString();
    }
    // The disk inbox, removed above, stays empty.
    EXPECT_EQ(FilesBelow(App.Inbox), (std::map<QString, QByteArray>{}));
    EXPECT_EQ(FilesBelow(Project), project);
    const auto items = memory.Contents((Project + QStringLiteral("/ostr_prd.db")).toStdString());
    ASSERT_TRUE(items);
    // ostr_prd.db in memory differs from the disk copy, because the write-back marked the line
    // items there.
    EXPECT_NE(QByteArray(reinterpret_cast<const char*>(items->data()),
                         static_cast<qsizetype>(items->size())),
              project.at(QStringLiteral("ostr_prd.db")));
}

} // namespace
