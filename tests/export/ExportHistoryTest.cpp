#include "ExportRunFixture.h"

#include "db/Session.h"
#include "db/sql/SqlEngine.h"
#include "db/sql/SqliteDatabase.h"
#include "export/ExportHistory.h"
#include "export/ImportFile.h"
#include "settings/ImportNames.h"
#include "support/ChildProcess.h"
#include "support/StatusTexts.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class ExportHistoryTest : public ExportRunTest {
protected:
    QString Folder() const { return TExportHistory::Folder(App.ExePath); }
    std::vector<THistoryRun> Runs() const { return TExportHistory(Folder()).Runs(Project); }
    const QString HistoryFault =
        QStringLiteral("The files were sent, but the export history could not keep the run\r\n");
};

// A run that sent files is kept with the totals of its job line, each phase's
// labour and the digests of exactly the files in the inbox; a dry run or a
// failed run is not kept.
TEST_F(ExportHistoryTest, ARunIsKeptWithItsTotalsAndTheDigestsOfTheFilesSent) {
    ASSERT_TRUE(RunExport(nullptr, true));
    ASSERT_TRUE(RunExport());
    const QStringList sentLog = Log;
    App.JobNumber = QStringLiteral("12,07"); // refused before any work
    Prompt.ExpectMessage(JobNumberProblem(App.JobNumber), TMsgType::Warning, TMsgButtons::Ok);
    ASSERT_FALSE(RunExport());

    const std::vector<THistoryRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    const THistoryRun& run = runs.front();
    EXPECT_EQ(run.Title, QStringLiteral("Main Street Offices"));
    EXPECT_EQ(run.JobNumber, QStringLiteral("1207"));
    EXPECT_TRUE(run.SubJobs);
    EXPECT_TRUE(run.Header);
    EXPECT_EQ(run.TaskLevel, 2);
    EXPECT_EQ(run.Bases, (QStringList{"Job", "SubJobs", "Tasks"}));
    EXPECT_DOUBLE_EQ(run.LaborHours, 66.75);
    EXPECT_NEAR(run.LaborCost / run.LaborHours, 48.48, 0.005); // the job line's rate
    EXPECT_DOUBLE_EQ(run.MaterialValue, 4750.4);
    ASSERT_EQ(run.Phases.size(), 2u);
    EXPECT_EQ(run.Phases[0].PhaseId, 12);
    EXPECT_EQ(run.Phases[0].Name, QStringLiteral("A100"));
    EXPECT_DOUBLE_EQ(run.Phases[0].LaborHours, 20.5); // the sub-jobs file's lines
    EXPECT_DOUBLE_EQ(run.Phases[1].LaborHours, 46.25);
    EXPECT_NEAR(run.Phases[0].LaborCost + run.Phases[1].LaborCost, run.LaborCost, 1e-9);
    EXPECT_EQ(run.Log, sentLog.join(QLatin1Char('\n')));
    EXPECT_EQ(run.WriteBackText(), QStringLiteral("-"));

    const auto inbox = FilesBelow(App.Inbox);
    ASSERT_EQ(run.Files.size(), 3u);
    for (const THistoryFile& file : run.Files) {
        const QByteArray& sent = inbox.at(file.Base + QStringLiteral(".csv"));
        EXPECT_EQ(file.Size, sent.size());
        EXPECT_EQ(file.Sha256, Sha256(sent)) << file.Base.toStdString();
    }
    for (const TImportFile& kept : TExportHistory(Folder()).Files(run))
        EXPECT_EQ(kept.Bytes, inbox.at(kept.Base + QStringLiteral(".csv")));
}

// Sending a run again brings back its exact bytes, moves the current files to
// the backups and is kept as a run of its own; No sends nothing, and a kept
// file that was changed is refused with nothing sent.
TEST_F(ExportHistoryTest, SendAgainBringsBackTheExactBytes) {
    ASSERT_TRUE(RunExport());
    const auto first = FilesBelow(App.Inbox);
    App.JobNumber = QStringLiteral("2");
    App.AsPhases = false;
    ASSERT_TRUE(RunExport());
    const auto second = FilesBelow(App.Inbox);
    TExportHistory history(Folder());
    const std::vector<THistoryRun> runs = history.Runs(Project);
    ASSERT_EQ(runs.size(), 2u);
    const THistoryRun& oldest = runs.back();
    TStatusTexts status;
    const QDateTime now(QDate(2026, 3, 4), QTime(9, 30));
    const QString question =
        QStringLiteral("Send the files of the export of %1 again? The files now in the inbox "
                       "move to its backups folder.")
            .arg(oldest.When.toString(QStringLiteral("yyyy-MM-dd hh:mm")));

    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    EXPECT_FALSE(SendAgain(history, oldest, App, "estimator", now, Prompt, status));
    EXPECT_EQ(FilesBelow(App.Inbox), second);

    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    EXPECT_TRUE(SendAgain(history, oldest, App, "estimator", now, Prompt, status));
    std::map<QString, QByteArray> expected;
    for (const auto& [name, bytes] : first)
        if (!name.startsWith(QStringLiteral("backups/")))
            expected[name] = bytes;
    for (const auto& [name, bytes] : second)
        if (!name.startsWith(QStringLiteral("backups/")))
            expected[QStringLiteral("backups/") + name] = bytes;
    EXPECT_EQ(FilesBelow(App.Inbox), expected);
    EXPECT_EQ(status.Texts,
              QStringList{QStringLiteral("Export of %1 sent again to %2")
                              .arg(oldest.When.toString("yyyy-MM-dd hh:mm"), App.Inbox)});
    const std::vector<THistoryRun> after = history.Runs(Project);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.front().SentAgainFrom, oldest.Id);
    EXPECT_EQ(after.front().When, now);
    EXPECT_EQ(after.front().User, QStringLiteral("estimator"));
    EXPECT_EQ(after.front().JobNumber, oldest.JobNumber);

    // A kept file changed since: refused, nothing sent.
    const QString kept = Folder() + QStringLiteral("/runs/%1/Job.csv").arg(oldest.Id);
    WriteTestFile(kept, ReadTestFile(kept) + "x");
    const auto before = FilesBelow(App.Inbox);
    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes)
        .ExpectMessage(QStringLiteral("Nothing was sent: the inbox and its backups are as they "
                                      "were.\r\n") +
                           kept +
                           QStringLiteral(" is not the file the export sent: it has been changed "
                                          "or damaged"),
                       TMsgType::Error, TMsgButtons::Ok);
    EXPECT_FALSE(SendAgain(history, oldest, App, "estimator", now, Prompt, status));
    EXPECT_EQ(FilesBelow(App.Inbox), before);
    EXPECT_EQ(history.Runs(Project).size(), 3u);
}

// With the import files' names changed since the run, its files go back
// under the names it sent, and the current files under the new names go to
// the backups: the inbox holds one generation.
TEST_F(ExportHistoryTest, SendAgainAfterTheNamesChangedLeavesOneGeneration) {
    ASSERT_TRUE(RunExport());
    const auto first = FilesBelow(App.Inbox);
    App.JobFile = QStringLiteral("HJob");
    App.SubJobsFile = QStringLiteral("HSub");
    App.TasksFile = QStringLiteral("HTask");
    ASSERT_TRUE(RunExport());
    TExportHistory history(Folder());
    const THistoryRun oldest = history.Runs(Project).back();
    TStatusTexts status;
    Prompt.ExpectMessage(QStringLiteral("Send the files of the export of %1 again? The files now "
                                        "in the inbox move to its backups folder.")
                             .arg(oldest.When.toString(QStringLiteral("yyyy-MM-dd hh:mm"))),
                         TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    ASSERT_TRUE(
        SendAgain(history, oldest, App, "estimator", QDateTime::currentDateTime(), Prompt, status));
    QStringList inInbox;
    for (const auto& [name, bytes] : FilesBelow(App.Inbox)) {
        if (name.startsWith(QStringLiteral("backups/")))
            continue;
        inInbox << name;
        EXPECT_EQ(bytes, first.at(name)) << name.toStdString();
    }
    EXPECT_EQ(inInbox, (QStringList{"Job.csv", "SubJobs.csv", "Tasks.csv"}));
    for (const char* moved : {"HJob.csv", "HSub.csv", "HTask.csv"})
        EXPECT_TRUE(QFileInfo::exists(Inbox(QStringLiteral("backups/") + QLatin1String(moved))))
            << moved;
}

// The newest KeptRuns runs of a project are kept; the 51st drops the oldest,
// files and all, and leaves the runs of another project alone.
TEST_F(ExportHistoryTest, TheFiftyFirstRunDropsTheOldest) {
    TExportHistory history(Folder());
    const auto record = [&](const QString& project) {
        THistoryRun run;
        run.ProjectPath = project;
        run.When = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
        run.Bases = QStringList{"Job"};
        return history.Record(run, {{QStringLiteral("Job"), QByteArray("job\r\n")}});
    };
    const qint64 other = record(QStringLiteral("/elsewhere"));
    const qint64 oldest = record(Project);
    for (int i = 1; i < TExportHistory::KeptRuns; ++i)
        record(Project);
    EXPECT_EQ(history.Runs(Project).size(), std::size_t{TExportHistory::KeptRuns});
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/runs/%1/Job.csv").arg(oldest)));

    const qint64 newest = record(Project);
    const std::vector<THistoryRun> runs = history.Runs(Project);
    ASSERT_EQ(runs.size(), std::size_t{TExportHistory::KeptRuns});
    EXPECT_EQ(runs.front().Id, newest);
    EXPECT_EQ(runs.back().Id, oldest + 1);
    EXPECT_FALSE(history.Run(oldest));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/runs/%1").arg(oldest)));
    EXPECT_EQ(history.Runs(QStringLiteral("/elsewhere")).size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/runs/%1/Job.csv").arg(other)));
}

// A history that is damaged, held by another process or cannot be created
// never stops an export: the files are sent and the fault is shown once.
TEST_F(ExportHistoryTest, AHistoryThatCannotKeepTheRunNeverFailsTheExport) {
    const QString file = Folder() + QStringLiteral("/history.sqlite");
    const struct {
        const char* Name;
        std::function<void()> Break;
        QString Reason;
    } cases[] = {
        {"damaged",
         [&] {
             ASSERT_TRUE(QDir().mkpath(Folder()));
             WriteTestFile(file, QByteArray(4096, 'x'));
         },
         file + QStringLiteral(": file is not a database")},
        {"not a folder", [&] { WriteTestFile(Folder(), "x"); },
         QStringLiteral("The history folder %1 cannot be created").arg(Folder())},
        {"held by another process", [&] { TExportHistory{Folder()}; },
         file + QStringLiteral(": database is locked")},
    };
    for (const auto& fault : cases) {
        SCOPED_TRACE(fault.Name);
        QDir(Folder()).removeRecursively();
        QFile::remove(Folder());
        QDir(App.Inbox).removeRecursively();
        fault.Break();
        std::optional<TChildProcess> holder;
        if (fault.Reason.endsWith(QStringLiteral("locked"))) {
            holder.emplace(QStringLiteral("HistoryWriterChild.HoldsTheHistory"),
                           "VARNEL_TEST_HISTORY", Folder());
            ASSERT_TRUE(holder->WaitReady());
        }
        Prompt.ExpectMessage(HistoryFault + fault.Reason, TMsgType::Warning, TMsgButtons::Ok);
        EXPECT_TRUE(RunExport());
        EXPECT_TRUE(ExportOk);
        EXPECT_EQ(FilesBelow(App.Inbox).size(), 3u);
        EXPECT_EQ(Prompt.Pending(), 0u);
        if (holder) {
            EXPECT_EQ(holder->Finish(), 0);
        }
    }
}

// The second process of the test above: holds the history's write lock.
TEST(HistoryWriterChild, HoldsTheHistory) {
    const QString folder = qEnvironmentVariable("VARNEL_TEST_HISTORY");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of "
                        "AHistoryThatCannotKeepTheRunNeverFailsTheExport";
    TSqliteDatabase db(folder + QStringLiteral("/history.sqlite"));
    TSqliteTransaction held(db);
    db.Query(QStringLiteral("DELETE FROM Runs"));
    EXPECT_TRUE(TChildProcess::HoldUntilReleased(folder));
}

// A grey phase whose labour changed since it was sent is marked, with both
// totals; an untouched one and one just sent again are not.
TEST_F(ExportHistoryTest, APhaseEditedSinceItsExportIsMarkedChanged) {
    TPhaseChecklist checklist;
    checklist.Fill(Project);
    ASSERT_EQ(checklist.Items().size(), 2u);
    checklist.MarkDonePhases(App.ExportList);
    MarkChangedPhases(checklist, Folder(), Project); // no history yet: nothing read
    EXPECT_FALSE(QFileInfo::exists(Folder()));
    ASSERT_TRUE(RunExport());
    // The tables are as they were sent: nothing of them is read again.
    Session().SqlEngine().Clear();
    const int loads = Session().SqlEngine().LoadCount();
    MarkChangedPhases(checklist, Folder(), Project);
    EXPECT_EQ(Session().SqlEngine().LoadCount(), loads);
    for (const TPhaseItem& item : checklist.Items())
        EXPECT_EQ(item.ChangedSince, QString()) << item.Name.toStdString();

    // One more hour on a labour cost line of a line item of phase 12.
    TTable items;
    items.SetDatabaseName(Project);
    items.SetTableName(QStringLiteral("ostr_prd.db"));
    items.Open();
    ASSERT_TRUE(items.Locate(QStringLiteral("Link_Phs"), TValue(qint64{12})));
    const qint64 item = items.FieldByName(QStringLiteral("Link_OstranePrd")).AsInteger();
    items.Close();
    TTable costs;
    costs.SetDatabaseName(Project);
    costs.SetTableName(QStringLiteral("ostr_cst.db"));
    costs.Open();
    bool edited = false;
    for (costs.First(); !costs.Eof() && !edited; costs.Next()) {
        if (costs.FieldByName(QStringLiteral("Link_OstranePrd")).AsInteger() == item &&
            costs.FieldByName(QStringLiteral("GrpType")).AsString() == QStringLiteral("L")) {
            costs.Edit();
            costs.FieldByName(QStringLiteral("Qty"))
                .SetValue(TValue(costs.FieldByName(QStringLiteral("Qty")).AsFloat() + 1));
            costs.Post();
            edited = true;
        }
    }
    costs.Close();
    ASSERT_TRUE(edited);

    MarkChangedPhases(checklist, Folder(), Project);
    const THistoryRun run = Runs().front();
    const QString sent = run.When.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    EXPECT_EQ(checklist.Items()[0].ChangedSince,
              QStringLiteral("Changed since it was sent on %1: labour 20.500 h, %2 then, "
                             "21.500 h, %3 now")
                  .arg(sent)
                  .arg(run.Phases[0].LaborCost, 0, 'f', 2)
                  .arg(PhaseLabor(Project, {"12"}).front().LaborCost, 0, 'f', 2));
    EXPECT_EQ(checklist.Items()[1].ChangedSince, QString());
    // Unticked phases are never marked; a phase ticked and sent is no longer.
    checklist.Items()[0].State = TPhaseState::Ticked;
    checklist.SaveDonePhases();
    EXPECT_EQ(checklist.Items()[0].ChangedSince, QString());
}

} // namespace
