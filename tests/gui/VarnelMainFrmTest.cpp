#include "GuiFixture.h"

#include "app/MainLayout.h"
#include "app/VarnelMainFrm.h"
#include "app/VarnelProgram.h"
#include "estimating/Preferences.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

namespace {

// The main window and its dialogs as the program creates them, over the
// sample project space.
class VarnelMainFrmTest : public GuiTest {
protected:
    void TearDown() override {
        Close();
        GuiTest::TearDown();
    }

    // Starts the program with `params`; waits for the first activation.
    void Start(const QStringList& params) {
        const int shown = Count("Varnel Stat panel= LOG=");
        Program = std::make_unique<TVarnelProgram>(Prompt);
        Program->Start(params);
        Main = &Program->MainFrm();
        // The first activation ends with the LOG panel of FormRepaint.
        QTRY_VERIFY_WITH_TIMEOUT(Count("Varnel Stat panel= LOG=") > shown, 5000);
    }
    void Close() {
        if (Program)
            Program->Stop();
        Program.reset();
        Main = nullptr;
    }

    template <class T> T* Child(const char* name) { return Named<T>(*Main, name); }
    QListWidget* Checklist() { return Child<QListWidget>("CheckListPhase"); }
    QString Panel(int i) {
        return Child<QLabel>(qPrintable(QString("pnlStatus%1").arg(i)))->text();
    }
    QAction* Action(const char* name) { return Child<QAction>(name); }
    int Page() { return Child<QStackedWidget>("NotebookMain")->currentIndex(); }
    // Clicks the check box of check-list row `row`.
    void ClickBox(int row) {
        QListWidget* list = Checklist();
        const QRect item = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(item.left() + 8, item.center().y()));
    }
    int Count(const QString& text) const {
        int count = 0;
        for (const QString& line : LogLines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }
    int LogIndex(const QString& text) {
        const QStringList lines = LogLines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    }

    std::unique_ptr<TVarnelProgram> Program;
    TVarnelMainFrm* Main = nullptr;
};

} // namespace

TEST(MainLayout, TitlesPanelsColumnsAndRecentProjects) {
    EXPECT_EQ(MainWindowTitle(true, "C:\\Estimates\\Projects\\TOWER", "Office Tower"),
              "Varnel - [C:] Office Tower");
    EXPECT_EQ(MainWindowTitle(true, "\\\\server\\share\\Projects\\TOWER", "Office Tower"),
              "Varnel - [\\\\server\\share] Office Tower");
    EXPECT_EQ(MainWindowTitle(true, "/srv/space/Projects/TOWER", "Office Tower"),
              "Varnel - [/] Office Tower");
    EXPECT_EQ(MainWindowTitle(false, "C:\\x", "Office Tower"),
              "Varnel Builder - <no project active>");

    EXPECT_EQ(StatusPanelWidths(1000), (std::array<int, 3>{600, 150, 100}));
    EXPECT_EQ(StatusPanelWidths(999), (std::array<int, 3>{599, 149, 99}));

    // 607 pixels, six columns, indicator, column lines, a 3-D border, a 16-pixel bar.
    const TGridFrame frame{607, 16, true, true, true};
    EXPECT_EQ(AdjustColumnWidths({100, 100, 100, 100, 50, 50}, frame),
              (std::vector<int>{111, 111, 111, 111, 61, 61}));
    EXPECT_EQ(AdjustColumnWidths({100, 100, 100, 100, 100, 100}, frame),
              (std::vector<int>{94, 94, 94, 94, 94, 94}));
    EXPECT_EQ(AdjustColumnWidths({}, frame), std::vector<int>{});

    const TMruItem empty = MruItem("&3 ", "", false);
    EXPECT_EQ(empty.Caption, "&3 No Project");
    EXPECT_FALSE(empty.Visible);
    const TMruItem gone = MruItem("&2 ", "Harbour Warehouse", false);
    EXPECT_TRUE(gone.Visible);
    EXPECT_FALSE(gone.Enabled);
    EXPECT_EQ(MruTitle("&1 " + QString(120, 'x')), QString(100, 'x'));
}

TEST_F(VarnelMainFrmTest, StartsWithACommandLineTitleAndShutsDownInOrder) {
    Start({"worked example"});
    EXPECT_EQ(Prompt.Shown(), QStringList{}); // no dialog at all
    EXPECT_EQ(Main->windowTitle(), "Varnel - [/] Worked Example");
    EXPECT_EQ(Page(), 1);
    // The start-up's log lines, in order.
    const int loading = LogIndex(">>---Varnel Loading");
    const int created = LogIndex("Main formCreate done.");
    const int run = LogIndex(">>---Varnel Run");
    const int activating = LogIndex(">>---Activating  Varnel: ");
    const int temp = LogIndex("myTemp             = " + AppRec.MyTemp);
    const int param = LogIndex("Command param 1 = worked example");
    const int opened = LogIndex("Project Open       = Worked Example");
    EXPECT_GE(loading, 0);
    EXPECT_LT(loading, created);
    EXPECT_LT(created, run);
    EXPECT_LT(run, activating);
    EXPECT_LT(activating, temp);
    EXPECT_LT(temp, param);
    EXPECT_LT(param, opened);
    EXPECT_EQ(Checklist()->count(), 2);
    EXPECT_EQ(Checklist()->item(0)->text(), "A100 - Foundation (3) lines");
    EXPECT_EQ(Panel(0), "Select Phase");
    EXPECT_EQ(Panel(2), "LOG=OFF");

    // Shutdown: MyTemp loses its plain files, keeps hidden ones.
    const QString myTemp = AppRec.MyTemp;
    WriteTestFile(myTemp + "/plain.tmp", "x");
    WriteTestFile(myTemp + "/.hidden", "x");
    Close();
    EXPECT_FALSE(QFile::exists(myTemp + "/plain.tmp"));
    EXPECT_TRUE(QFile::exists(myTemp + "/.hidden"));
    EXPECT_LT(LogIndex("Flushed myTemp " + myTemp), LogIndex("----<<Form Destroy done."));
    // The open project's section was saved.
    EXPECT_EQ(TIniFile(Home + "/Varnel.INI").ReadString("WORKEX", "JOBNUMBER", ""), "9999");
}

TEST_F(VarnelMainFrmTest, TicksByMouseAndSpaceRefreshTheGridAndTheSummary) {
    // Phase ids of the clinic; the first one was exported before.
    Start({"Riverside Clinic Fit-out"});
    ASSERT_GT(Checklist()->count(), 3);
    // A phase with an empty description and one whose items have no quantity.
    EXPECT_FALSE(Checklist()->findItems("B150 -  (10) lines", Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(Checklist()
                     ->findItems("Z900 - Allowances (unmeasured) (0) lines", Qt::MatchExactly)
                     .isEmpty());
    const qint64 firstId = Checklist()->item(0)->data(Qt::UserRole).toLongLong();
    Close();
    TIniFile ini(Home + "/Varnel.INI");
    ini.WriteString("RIVERSIDE", "MRU_PHASE", QString("%1,99").arg(firstId));
    ini.UpdateFile();
    Start({"Riverside Clinic Fit-out"});
    EXPECT_EQ(Checklist()->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Checklist()->item(1)->checkState(), Qt::Unchecked);
    auto* grid = Child<QTableView>("DBGridItems");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(Action("tbExportHVN")->isEnabled());

    // Unticked, grey, ticked: two clicks on the box tick the second phase.
    ClickBox(1);
    EXPECT_EQ(Checklist()->item(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    ClickBox(1);
    EXPECT_EQ(Checklist()->item(1)->checkState(), Qt::Checked);
    const int rows = grid->model()->rowCount();
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(Panel(0).startsWith(QString::number(rows) + " Line items Direct="));
    EXPECT_TRUE(Action("tbExportHVN")->isEnabled());

    // The space bar on the third phase cycles it too.
    Checklist()->setCurrentRow(2);
    Checklist()->setFocus();
    QTest::keyClick(Checklist(), Qt::Key_Space);
    QTest::keyClick(Checklist(), Qt::Key_Space);
    EXPECT_EQ(Checklist()->item(2)->checkState(), Qt::Checked);
    EXPECT_GT(grid->model()->rowCount(), rows);

    // Select All ticks grey phases too; Clear All then unticks everything.
    Action("tbSelectAll")->trigger();
    EXPECT_EQ(Checklist()->item(0)->checkState(), Qt::Checked);
    Action("tbClearAll")->trigger();
    EXPECT_EQ(Checklist()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(Panel(0), "Project Riverside Clinic Fit-out Active, select for export.");
}

TEST_F(VarnelMainFrmTest, RecentProjectsAndAProjectWhoseTablesCannotBeOpened) {
    Start({"Worked Example"});
    // MRU1 and MRU2 are here, MRU3 is not, MRU4 and MRU5 are empty.
    Child<QMenu>("mnuFile")->aboutToShow();
    EXPECT_EQ(Action("File1")->text(), "&1 Worked Example");
    EXPECT_TRUE(Action("File1")->isEnabled());
    EXPECT_FALSE(Action("File3")->isEnabled());
    EXPECT_TRUE(Action("File3")->isVisible());
    EXPECT_FALSE(Action("File4")->isVisible());

    // The clinic's phase table is gone: warned, back to the splash page.
    ASSERT_TRUE(QFile::remove(ProjectFolder("RIVERSIDE") + "/Phase.db") ||
                QFile::remove(ProjectFolder("RIVERSIDE") + "/phase.db"));
    Prompt.ExpectMessage("Table open error @ " + ProjectFolder("RIVERSIDE") +
                             "\r\n\r\n Check path in Edit|Preferences",
                         TMsgType::Warning, TMsgButtons::Ok);
    Action("File2")->trigger();
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Main->windowTitle(), "Varnel Builder - <no project active>");
    EXPECT_FALSE(Action("tbSelectAll")->isEnabled());

    // A status text for a panel that does not exist is still logged.
    Main->ShowStatus(7, "nowhere");
    EXPECT_TRUE(Logged("Varnel Stat panel= nowhere"));
}

TEST_F(VarnelMainFrmTest, TheCsvTabListsTheInboxImportFilesAndDeletesOnConfirmation) {
    const QString inbox = Home + "/HVNInbox";
    ASSERT_TRUE(QDir().mkpath(inbox));
    WriteTestFile(inbox + "/HVNJob.csv", "job");
    WriteTestFile(inbox + "/HVNTasks.csv", "tasks");
    WriteTestFile(inbox + "/notes.txt", "not an import file");
    Start({"Worked Example"});
    EXPECT_EQ(Child<QLabel>("pnlFileHeader")->text(), inbox);
    auto* view = Child<QTreeView>("Shell_ListView");
    const auto names = [view] {
        QStringList shown;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            shown << view->model()->index(row, 0, root).data().toString();
        shown.sort();
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{"HVNJob.csv", "HVNTasks.csv"}), 5000);

    // Delete through the context menu, confirmed.
    Child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    const QModelIndex job = view->model()->index(0, 0, view->rootIndex());
    view->selectionModel()->select(job,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString name = job.data().toString();
    Prompt.ExpectMessage("Delete " + name + "?", TMsgType::Confirmation, TMsgButtons::YesNo,
                         TMsgAnswer::Yes);
    QTimer::singleShot(50, [] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_D);
    });
    view->customContextMenuRequested(view->visualRect(job).center());
    EXPECT_FALSE(QFile::exists(inbox + "/" + name));
    EXPECT_TRUE(QFile::exists(inbox + "/notes.txt"));
}

TEST_F(VarnelMainFrmTest, TheMenusShowThePreferencesAndTheAboutBox) {
    Start({"Worked Example"});
    const int repaints = Count("Varnel Stat panel= LOG=");
    Prompt.ExpectDialog<TPreferenceValues>("TPreferencesFrm", std::nullopt)
        .ExpectDialog<bool>("TAboutFrm", true);
    Action("mnuEditPref")->trigger();
    // Cancelled: the window shows its state again.
    EXPECT_EQ(Count("Varnel Stat panel= LOG="), repaints + 1);
    EXPECT_EQ(Page(), 1);
    Action("mnuAbout")->trigger();
}
