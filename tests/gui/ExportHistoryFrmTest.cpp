#include "GuiFixture.h"

#include "app/ExportHistoryFrm.h"
#include "export/ExportHistory.h"
#include "settings/AppRec.h"
#include "support/StatusTexts.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The dialog over a history of two runs of one project (and one of another).
class ExportHistoryFrmTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        Folder = TExportHistory::Folder(Home);
        Inbox = Home + "/HVNInbox";
        TExportHistory history(Folder);
        const auto record = [&](const QString& project, double hours, const QByteArray& job,
                                int minute) {
            THistoryRun run;
            run.ProjectPath = project;
            run.When = QDateTime(QDate(2026, 3, 2), QTime(10, minute));
            run.User = "estimator";
            run.JobNumber = "1207";
            run.Bases = QStringList{"Job", "SubJobs", "Tasks"};
            run.LaborHours = hours;
            run.LaborCost = 10 * hours;
            run.Phases = {{12, "A100", hours, 10 * hours}};
            // The oldest run sent 200 more phases.
            for (qint64 id = 100; minute == 1 && id < 300; ++id)
                run.Phases.push_back({id, QString("P%1").arg(id), 0, 0});
            run.Log = "Horvane Export - log of " + QString::number(minute);
            history.Record(run, {{"Job", job}, {"Tasks", "tasks\r\n"}});
        };
        record(Project, 9, "job 9\r\n", 1);
        record(Project, 10, "job 10\r\n", 2);
        record("/another/project", 11, "job 11\r\n", 3);
        App.Inbox = Inbox;
        App.JobFile = "Job";
        App.SubJobsFile = "SubJobs";
        App.TasksFile = "Tasks";
        Form.Load(Folder, Project, App, "estimator");
        Form.Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(9, 30)); };
        Grid = Named<QTableView>(Form, "dbGridHistory");
        Details = Named<QPlainTextEdit>(Form, "memoRunDetails");
    }

    QString Cell(int row, int column) const {
        return Grid->model()->index(row, column).data().toString();
    }

    const QString Project = "/projects/WORKEX";
    QString Folder;
    QString Inbox;
    TAppRec App;
    TStatusTexts Status;
    TExportHistoryFrm Form{Prompt, Status};
    QTableView* Grid = nullptr;
    QPlainTextEdit* Details = nullptr;
};

// The project's runs, newest first; the details follow the chosen row, by
// mouse and by keyboard; a click on a title sorts by the values, not by
// their texts.
TEST_F(ExportHistoryFrmTest, ListsTheProjectsRunsNewestFirstWithTheChosenOnesDetails) {
    Form.show();
    ASSERT_EQ(Grid->model()->rowCount(), 2);
    EXPECT_EQ(Grid->model()->headerData(1, Qt::Horizontal).toString(), "Sent");
    EXPECT_EQ(Cell(0, 0), "2");
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(0, 4), "A100");
    EXPECT_EQ(Cell(0, 5), "10.000");
    EXPECT_EQ(Cell(0, 6), "100.00");
    EXPECT_EQ(Cell(0, 8), "-");
    EXPECT_EQ(Grid->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "2");
    EXPECT_TRUE(Details->toPlainText().startsWith("Run 2, sent 2026-03-02 10:02:00 by estimator"));
    EXPECT_TRUE(Details->toPlainText().endsWith("Horvane Export - log of 2"));
    EXPECT_TRUE(Details->toPlainText().contains("  A100 (12): 10.000 h, 100.00"));

    Grid->setFocus();
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_TRUE(Details->toPlainText().startsWith("Run 1, sent 2026-03-02 10:01:00"));
    EXPECT_EQ(Form.ChosenRun()->Id, 1);

    // The phases' names take no more than their share, whatever their number.
    EXPECT_LE(Grid->columnWidth(4), Grid->fontMetrics().averageCharWidth() * 24);

    // Hours 9 and 10: by text "10" would come first.
    Grid->sortByColumn(5, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(1, 0), "2");
}

// Send Again asks, then puts the chosen run's exact bytes into the inbox and
// shows the new run at the top; No sends nothing.
TEST_F(ExportHistoryFrmTest, SendAgainAsksAndSendsTheChosenRunsFiles) {
    Form.show();
    auto* send = Named<QPushButton>(Form, "btnSendAgain");
    Grid->setCurrentIndex(Grid->model()->index(1, 0));
    const QString question = "Send the files of the export of 2026-03-02 10:01 again? The files "
                             "now in the inbox move to its backups folder.";
    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(Inbox));

    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(FilesBelow(Inbox), (std::map<QString, QByteArray>{{"Job.csv", "job 9\r\n"},
                                                                {"Tasks.csv", "tasks\r\n"}}));
    EXPECT_EQ(Status.Texts, QStringList{"Export of 2026-03-02 10:01 sent again to " + Inbox});
    ASSERT_EQ(Grid->model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), "4");
    EXPECT_EQ(Cell(0, 9), "1");
    EXPECT_TRUE(Details->toPlainText().contains("The files of run 1 sent again"));

    Soon([this] { QTest::mouseClick(Named<QPushButton>(Form, "btnClose"), Qt::LeftButton); });
    EXPECT_TRUE(Form.Execute());
}

} // namespace
