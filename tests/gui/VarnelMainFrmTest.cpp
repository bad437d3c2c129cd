#include "GuiFixture.h"

#include "app/MainLayout.h"
#include "app/VarnelMainFrm.h"
#include "app/VarnelProgram.h"
#include "db/Table.h"
#include "estimating/Preferences.h"
#include "export/ExportHistory.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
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
    // Narrow columns get their titles' widths from the roomiest others.
    EXPECT_EQ(KeepTitlesWhole({100, 40, 50}, {30, 60, 40}), (std::vector<int>{80, 60, 50}));
    EXPECT_EQ(KeepTitlesWhole({60, 45, 45}, {20, 50, 50}), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(KeepTitlesWhole({50, 40}, {60, 60}), (std::vector<int>{60, 60}));
    EXPECT_EQ(KeepTitlesWhole({50, 40}, {}), (std::vector<int>{50, 40}));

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
    const int temp = LogIndex("myTemp             = " + Program->State().App.MyTemp);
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
    const QString myTemp = Program->State().App.MyTemp;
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
    // The summary in full, against the phase's labour summed from the
    // line-item table itself: two decimals, no group separator.
    const qint64 ticked = Checklist()->item(1)->data(Qt::UserRole).toLongLong();
    TTable items;
    items.SetDatabaseName(ProjectFolder("RIVERSIDE"));
    items.SetTableName("ostr_prd.db");
    items.Open();
    int count = 0;
    double labour1 = 0;
    double labour2 = 0;
    for (items.First(); !items.Eof(); items.Next())
        if (items.FieldByName("Link_Phs").AsInteger() == ticked) {
            ++count;
            labour1 += items.FieldByName("LabQty1").AsFloat();
            labour2 += items.FieldByName("LabQty2").AsFloat();
        }
    EXPECT_EQ(count, rows);
    EXPECT_EQ(Panel(0), QString("%1 Line items %2=%3; %4=%5")
                            .arg(rows)
                            .arg(Program->State().Ostrane.Labels.Labor1)
                            .arg(labour1, 0, 'f', 2)
                            .arg(Program->State().Ostrane.Labels.Labor2)
                            .arg(labour2, 0, 'f', 2));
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

// Every control and command of the window by keyboard alone: the focus
// chain, the menus' mnemonics and the commands' shortcuts.
TEST_F(VarnelMainFrmTest, TheKeyboardAloneReachesEveryControlAndCommand) {
    Start({"Riverside Clinic Fit-out"});
    // Off screen, a closed menu gives the window no activation back.
    const auto activate = [this] {
        Main->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Main->isActiveWindow(), 5000);
    };
    activate();
    // An opened project has the focus in its check list.
    EXPECT_EQ(QApplication::focusWidget(), Checklist());
    QStringList menus;
    for (QAction* menu : Main->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Phases", "&Help"}));
    QStringList phases;
    for (QAction* item : Child<QMenu>("mnuPhases")->actions())
        phases << item->text() + "\t" + item->shortcut().toString();
    EXPECT_EQ(phases, (QStringList{"&Export Horvane\tCtrl+E", "\t", "Select &All\tCtrl+A",
                                   "&Clear All\tCtrl+Shift+A"}));

    // Tab visits every control of the "Phases" tab and comes back.
    auto* job = Child<QLineEdit>("EditJobNo");
    job->setFocus();
    QStringList chain;
    for (int i = 0; i < 10 && (chain.isEmpty() || QApplication::focusWidget() != job); ++i) {
        chain << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char* name : {"EditJobNo", "CheckBoxAsPhases", "CheckListPhase", "DBGridItems"})
        EXPECT_TRUE(chain.contains(name)) << name << " not in " << chain.join(' ').toStdString();
    EXPECT_TRUE(Child<QTabWidget>("PageControl1")->tabBar()->focusPolicy() & Qt::TabFocus);

    // Alt+H opens the Help menu instead of typing into the job number.
    job->setFocus();
    QTest::keyClick(job, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(job->text(), "9999");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Child<QMenu>("mnuHelp"), 2000);
    Prompt.ExpectDialog<bool>("TAboutFrm", true);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    EXPECT_EQ(Prompt.Pending(), 0u);
    activate();

    // In the check list: Space ticks, Ctrl+A ticks all, Ctrl+Shift+A clears.
    QListWidget* list = Checklist();
    list->setFocus();
    const auto states = [list] {
        QList<Qt::CheckState> all;
        for (int row = 0; row < list->count(); ++row)
            all << list->item(row)->checkState();
        return all;
    };
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(states(), QList<Qt::CheckState>(list->count(), Qt::Checked));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(states(), QList<Qt::CheckState>(list->count(), Qt::Unchecked));
    // Ctrl+A in the job number selects its text and ticks nothing.
    QTest::keyClick(job, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(job->selectedText(), "9999");
    EXPECT_EQ(states(), QList<Qt::CheckState>(list->count(), Qt::Unchecked));

    // Alt+P, A: Select All from the menu; Ctrl+E exports.
    QTest::keyClick(list, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Child<QMenu>("mnuPhases"), 2000);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
    EXPECT_EQ(states(), QList<Qt::CheckState>(list->count(), Qt::Checked));
    activate();
    Prompt.ExpectDialog<bool>("TExportHVNFrm", false);
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Prompt.Pending(), 0u);
    // The job number box, where Ctrl+E would end the line, leaves it to the
    // export, as the number is typed just before.
    job->setFocus();
    Prompt.ExpectDialog<bool>("TExportHVNFrm", false);
    QTest::keyClick(job, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Prompt.Pending(), 0u);

    // On the "CSV files" tab, reached from the tab bar, Ctrl+A is the file
    // list's and leaves the phases alone.
    Action("tbClearAll")->trigger();
    QTabBar* tabs = Child<QTabWidget>("PageControl1")->tabBar();
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), 1);
    QTest::keyClick(tabs, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QTreeView>("Shell_ListView"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(states(), QList<Qt::CheckState>(list->count(), Qt::Unchecked));
}

// A phase exported before shows a grey tick: the tick's shape in a lighter
// colour, not the style's filled square; the tooltip explains the states.
TEST_F(VarnelMainFrmTest, TheGreyStateIsAGreyTickAndTheListExplainsItsStates) {
    Start({"Riverside Clinic Fit-out"});
    QListWidget* list = Checklist();
    EXPECT_EQ(list->toolTip(),
              "White box: not selected\nTick: selected for export\nGrey tick: exported before");
    const Qt::CheckState shown[] = {Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked};
    for (int row = 0; row < 3; ++row)
        list->item(row)->setCheckState(shown[row]);
    list->setCurrentItem(nullptr);
    list->clearSelection();
    const QImage shot = list->viewport()->grab().toImage();
    const auto box = [list, &shot](int row) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(list->item(row));
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(row)->text();
        return shot.copy(
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list));
    };
    const QImage empty = box(0);
    // The pixels where a mark differs from the empty box, and the darkest of them.
    struct TMark {
        QSet<QPair<int, int>> Pixels;
        int Darkest = 255;
    };
    const auto mark = [&empty](const QImage& image) {
        TMark found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != empty.pixel(x, y)) {
                    found.Pixels.insert({x, y});
                    found.Darkest = std::min(found.Darkest, qGray(image.pixel(x, y)));
                }
        return found;
    };
    const TMark grey = mark(box(1));
    const TMark tick = mark(box(2));
    ASSERT_GT(tick.Pixels.size(), 10);
    // The same shape (its soft edge aside)...
    const qsizetype common = QSet(grey.Pixels).intersect(tick.Pixels).size();
    EXPECT_GE(common * 10, tick.Pixels.size() * 9);
    EXPECT_GE(common * 10, grey.Pixels.size() * 9);
    // ...clearly lighter.
    EXPECT_GE(grey.Darkest, tick.Darkest + 40);
}

// A grey phase whose labour differs from that of its last sending shows a
// mark and a tip with both, its text as it was; File > Export History shows
// the open project's runs.
TEST_F(VarnelMainFrmTest, APhaseChangedSinceItWasSentIsMarkedAndTheHistoryOpens) {
    {
        THistoryRun run;
        run.ProjectPath = ProjectFolder("WORKEX");
        run.When = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        run.Bases = QStringList{"Job"};
        // Phase 15 as the project holds it now, phase 12 with an hour less.
        run.Phases = {{12, "A100", 19.5, 900}, {15, "B200", 46.25, 2018.75}};
        TExportHistory(TExportHistory::Folder(Home)).Record(run, {{"Job", "job\r\n"}});
    }
    TIniFile ini(Home + "/Varnel.INI");
    ini.WriteString("WORKEX", "MRU_PHASE", "12,15");
    ini.UpdateFile();
    Start({"Worked Example"});
    QListWidgetItem* changed = Checklist()->item(0);
    EXPECT_EQ(changed->text(), "A100 - Foundation (3) lines");
    EXPECT_EQ(changed->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(changed->icon().isNull());
    EXPECT_EQ(changed->toolTip(), "Changed since it was sent on 2026-03-02 10:00: labour 19.500 h, "
                                  "900.00 then, 20.500 h, 1217.50 now");
    EXPECT_EQ(changed->data(Qt::AccessibleDescriptionRole).toString(), changed->toolTip());
    EXPECT_TRUE(Checklist()->item(1)->icon().isNull());
    EXPECT_EQ(Checklist()->item(1)->toolTip(), QString());

    ASSERT_TRUE(Action("mnuFileExportHistory")->isEnabled());
    Prompt.ExpectDialog("TExportHistoryFrm", std::optional<bool>(false));
    Action("mnuFileExportHistory")->trigger();
}

// After Ok in Preferences the check list is read again, without ticks: the
// grid and the export button follow it.
TEST_F(VarnelMainFrmTest, OkInPreferencesEmptiesTheGridWithTheTicks) {
    Start({"Riverside Clinic Fit-out"});
    Checklist()->item(1)->setCheckState(Qt::Checked);
    auto* grid = Child<QTableView>("DBGridItems");
    ASSERT_GT(grid->model()->rowCount(), 0);
    ASSERT_TRUE(Action("tbExportHVN")->isEnabled());
    Prompt.ExpectDialog<TPreferenceValues>("TPreferencesFrm",
                                           TPreferences::Load(Program->State().App));
    Action("mnuEditPref")->trigger();
    EXPECT_NE(Checklist()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(Action("tbExportHVN")->isEnabled());
}

// Centred on the screen at start; the status date whole at the default width;
// the tool bar's shading one over the whole bar, however little is repainted.
TEST_F(VarnelMainFrmTest, StartsCentredWithTheWholeDateAndOneShadingOverTheToolBar) {
    Start({"Worked Example"});
    // Within the frame's few pixels (the X test checks it exactly).
    EXPECT_LE((Main->geometry().center() - Main->screen()->availableGeometry().center())
                  .manhattanLength(),
              4);
    ASSERT_EQ(Main->width(), 900);
    Main->ShowStatus(3, "Wednesday, September 30, 2026"); // the longest date
    auto* date = Child<QLabel>("pnlStatus3");
    QTRY_VERIFY_WITH_TIMEOUT(date->width() >= date->sizeHint().width(), 2000);
    EXPECT_LE(Child<QLabel>("pnlStatus0")->width(), StatusPanelWidths(900)[0]);

    auto* bar = Child<QToolBar>("ToolBar");
    const QImage whole = bar->grab().toImage();
    QImage part(whole.size(), whole.format());
    part.fill(Qt::black);
    const QRect lower(0, bar->height() / 2, bar->width(), bar->height() - bar->height() / 2);
    bar->render(&part, lower.topLeft(), QRegion(lower));
    const int x = bar->width() - 3; // right of the buttons
    for (int y = lower.top(); y <= lower.bottom(); ++y)
        EXPECT_EQ(QColor(part.pixel(x, y)), QColor(whole.pixel(x, y))) << "row " << y;
}

// The grid's columns are fitted from the widths they have: one the user
// widened stays wider than the others by as much, at a resize and a tick.
TEST_F(VarnelMainFrmTest, AColumnTheUserWidenedKeepsItsWidthAtResizeAndAtEveryTick) {
    Start({"Riverside Clinic Fit-out"});
    Checklist()->item(1)->setCheckState(Qt::Checked);
    QHeaderView* header = Child<QTableView>("DBGridItems")->horizontalHeader();
    const auto lead = [header] { return header->sectionSize(1) - header->sectionSize(0); };
    // As dragging the column's edge does.
    header->resizeSection(1, header->sectionSize(1) + 60);
    const int widened = lead();
    Main->resize(1000, 650);
    QTRY_COMPARE_WITH_TIMEOUT(Main->width(), 1000, 2000);
    QApplication::processEvents();
    EXPECT_EQ(lead(), widened);
    Checklist()->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(lead(), widened);
}
