/*
 * Drives the project-opening dialog through real mouse, key and wheel events, and checks both what
 * it shows and what it leaves in its TOpenProject logic object. The fixture builds the logic over
 * the shared State and Prompt, then builds the form over that logic, and destroys the form before
 * the base tear-down. Helpers reach child widgets by object name, read one grid column through the
 * grid's model, and can rewrite the System/Projname.db table so a test controls how many projects
 * exist. Each test shows the form, acts on it, then checks the query text, the current row and
 * OpenRec.
 */
#include "GuiFixture.h"

#include "app/OpenProjectFrm.h"
#include "components/MySortGrid.h"
#include "db/format/ParadoxTable.h"
#include "varnel-sample/SampleProject.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

namespace {

class OpenProjectFrmTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The form is given Logic by reference, so Logic must exist first; Form is declared after
        // Logic and is also released first.
        Logic = std::make_unique<TOpenProject>(State, Prompt);
        Form = std::make_unique<TOpenProjectFrm>(*Logic, Prompt);
    }
    void TearDown() override {
        // Released before the base tear-down so the form is gone while the fixture's environment
        // still exists; Logic lives until the fixture is destroyed.
        Form.reset();
        GuiTest::TearDown();
    }

    template <class T> T* Child(const char* name) { return Named<T>(*Form, name); }
    TMySortGrid* Grid() { return Child<TMySortGrid>("dbGridProjects"); }
    // Reads the display text of every row in one column straight from the model, so the result
    // follows the query order whatever is scrolled into view.
    QStringList GridColumn(int column) {
        QStringList texts;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            texts << Grid()->model()->index(row, column).data().toString();
        return texts;
    }
    // Replaces the project list by `count` projects (without folders) and a
    // reserved library.
    void WriteProjectList(int count) {
        // The sample table is removed and then recreated. ASSERT_TRUE here returns only from this
        // void helper, so a failed removal stops the writing but not the calling test.
        const QString file = Space + "/System/Projname.db";
        ASSERT_TRUE(QFile::remove(file));
        // The first record is the reserved library, flagged 1, which the listing query excludes;
        // only the `count` numbered projects can show.
        TParadoxWriter writer(file.toStdString(),
                              NumberFields({SampleField("LongName", TFieldType::Alpha, 40),
                                            SampleField("ShortName", TFieldType::Alpha, 40),
                                            SampleField("Modified", TFieldType::Timestamp, 8),
                                            SampleField("ReservedLibrary", TFieldType::Short, 2)}),
                              0, 1252, TFileEnv::Default());
        writer.Append(
            {QString("Standard Library"), QString("STDLIB"), std::monostate{}, qint64(1)});
        // Titles are zero-padded to three digits so text order equals number order, e.g. i=7 gives
        // "Project 007" with short name "P7". The minutes wrap at 60 so every time stays valid for
        // up to 40 rows and beyond.
        for (int i = 0; i < count; ++i)
            writer.Append({QString("Project %1").arg(i, 3, 10, QLatin1Char('0')),
                           QString("P%1").arg(i), QDateTime(QDate(2026, 1, 1), QTime(9, i % 60)),
                           qint64(0)});
        writer.Commit();
    }
    // Always reads the title from column 0 of the current row, whichever column holds the current
    // index.
    QString CurrentTitle() { return Grid()->currentIndex().siblingAtColumn(0).data().toString(); }

    std::unique_ptr<TOpenProject> Logic;
    std::unique_ptr<TOpenProjectFrm> Form;
};

} // namespace

TEST_F(OpenProjectFrmTest, ShowsTheProjectListWithTheLastProjectSelected) {
    // Stored in a different letter case from the listed title; the form is still expected to
    // select that project.
    Logic->LastProject = "RIVERSIDE clinic fit-out";
    Form->show();
    EXPECT_EQ(Form->windowTitle(), "Select Project to Open");
    EXPECT_EQ(Form->size(), QSize(600, 600));
    EXPECT_EQ(Child<QPushButton>("btnOk")->text(), "&Open");
    EXPECT_EQ(Child<QPushButton>("btnCancel")->text(), "&Cancel");
    EXPECT_FALSE(Child<QPushButton>("btnAddPath")->isEnabled());
    EXPECT_EQ(Child<QComboBox>("cbDirPath")->toolTip(), "Other projects spaces");
    EXPECT_EQ(Child<QComboBox>("wwDBLookupCombo")->toolTip(), "Incremental title search");
    QAbstractItemModel* model = Grid()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Project Title");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Folder");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Last Modified");
    // The reserved library is not listed.
    EXPECT_EQ(GridColumn(0), (QStringList{"Worked Example", "Riverside Clinic Fit-out"}));
    EXPECT_EQ(GridColumn(1), (QStringList{"WORKEX", "RIVERSIDE"}));
    EXPECT_EQ(CurrentTitle(), "Riverside Clinic Fit-out");
    EXPECT_TRUE(Child<QPushButton>("btnOk")->isEnabled());
    // Focus reaches the grid only after the show events are processed, so it is polled for up to
    // two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), Grid(), 2000);
    // The current project space is the selected entry of the box.
    auto* spaces = Child<QComboBox>("cbDirPath");
    EXPECT_EQ(spaces->currentText(), Space);
    // The current space is also expected to be the last item of the box.
    EXPECT_EQ(spaces->itemText(spaces->count() - 1), Space);

    // The keyboard moves the list; Enter opens the current project.
    QTest::keyClick(Grid(), Qt::Key_Up);
    EXPECT_EQ(CurrentTitle(), "Worked Example");
    // Return accepts the dialog, stores the chosen short name in OpenRec and leaves the project
    // query closed.
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_TRUE(Logic->OpenRec.Selected);
    EXPECT_EQ(Logic->OpenRec.ShortName, "WORKEX");
    EXPECT_FALSE(Logic->qryProjects().Active());
}

TEST_F(OpenProjectFrmTest, TitleClicksSortBothWaysAndKeepTheEarlierKeys) {
    Form->show();
    QHeaderView* header = Grid()->horizontalHeader();
    // Clicks 5 pixels inside the section's left edge at half the header's height, so the click
    // lands within that section.
    const auto click = [&](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // The fixed part of the query; each header click appends its own ORDER BY clause after this
    // trailing space.
    const QString base = "Select * from Projname where not(Projname.reservedlibrary =1) ";
    click(0);
    EXPECT_EQ(Logic->qryProjects().SQLText(), base + "ORDER BY LONGNAME ASC");
    EXPECT_EQ(GridColumn(0), (QStringList{"Riverside Clinic Fit-out", "Worked Example"}));
    EXPECT_EQ(Grid()->SortedColumn(), 0);
    EXPECT_FALSE(Grid()->DescendingArrow());
    // A second click on the same column only flips its direction.
    click(0);
    EXPECT_EQ(GridColumn(0), (QStringList{"Worked Example", "Riverside Clinic Fit-out"}));
    EXPECT_TRUE(Grid()->DescendingArrow());
    // A new column becomes the first key, ascending, and the previous key follows in its last
    // direction: titles were descending, so the clause is SHORTNAME ASC, LONGNAME DESC, with a
    // trailing space this time.
    click(1);
    EXPECT_EQ(Logic->qryProjects().SQLText(), base + "ORDER BY SHORTNAME ASC, LONGNAME DESC ");
    EXPECT_EQ(GridColumn(1), (QStringList{"RIVERSIDE", "WORKEX"}));
    EXPECT_EQ(Grid()->SortedColumn(), 1);
    // The current record is the first after a sort.
    EXPECT_EQ(CurrentTitle(), "Riverside Clinic Fit-out");
    // The order survives the next showing.
    Form->reject();
    Form->show();
    EXPECT_EQ(GridColumn(1), (QStringList{"RIVERSIDE", "WORKEX"}));
}

TEST_F(OpenProjectFrmTest, IncrementalSearchMovesTheListToTheTitleFound) {
    Form->show();
    QLineEdit* search = Child<QComboBox>("wwDBLookupCombo")->lineEdit();
    // "ri" completes to the first matching title regardless of case; the typed prefix takes the
    // title's case and the completed tail stays selected, so the next key replaces it.
    QTest::keyClicks(search, "ri");
    EXPECT_EQ(CurrentTitle(), "Riverside Clinic Fit-out");
    EXPECT_EQ(search->text(), "Riverside Clinic Fit-out");
    EXPECT_EQ(search->selectedText(), "verside Clinic Fit-out");
    // A deletion does not complete again.
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(search->text(), "Ri");
    // With everything selected, "W" replaces the text and completes to the other title.
    search->selectAll();
    QTest::keyClicks(search, "W");
    EXPECT_EQ(CurrentTitle(), "Worked Example");
    EXPECT_EQ(search->text(), "Worked Example");
    // Nothing found: the list stays.
    QTest::keyClick(search, Qt::Key_End);
    // With the cursor at the end nothing is selected, so "x" is appended; "Worked Examplex"
    // matches no title and the current row stays where it was.
    QTest::keyClicks(search, "x");
    EXPECT_EQ(search->text(), "Worked Examplex");
    EXPECT_EQ(CurrentTitle(), "Worked Example");
}

TEST_F(OpenProjectFrmTest, TheProjectSpaceBoxWarnsUntilItNamesAProjectSpace) {
    const QString other = Temp.filePath("other");
    WriteSampleSpace(other.toStdString(), std::nullopt);
    // The sample registry lists its own space; the other one is added.
    QString registry = QString::fromUtf8(ReadTestFile(Space + "/Registry.reg"));
    // A PATH2 entry for the second space is inserted ahead of PATH1 in the sample registry file,
    // so the box lists two spaces.
    registry.replace("\"PATH1\"=", "\"PATH2\"=\"" + other + "\"\r\n\"PATH1\"=");
    WriteTestFile(Space + "/Registry.reg", registry.toUtf8());
    State.Ostrane.ProjectOpen = true;
    Form->show();
    auto* box = Child<QComboBox>("cbDirPath");
    ASSERT_EQ(box->count(), 2);

    // Every keystroke is a change: warned, and the box returns to DataPath.
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    // One key gives exactly one expected warning; afterwards the box and DataPath are back at the
    // current space and the open project stays open.
    Prompt.ExpectMessage("x/System;/Projects does not exist.", TMsgType::Warning, TMsgButtons::Ok);
    QTest::keyClicks(box->lineEdit(), "x");
    EXPECT_EQ(box->currentText(), Space);
    EXPECT_EQ(State.Ostrane.DataPath, Space);
    EXPECT_TRUE(State.Ostrane.ProjectOpen);

    // Picking the other entry switches at once; the list shows its projects.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(State.Ostrane.DataPath, other);
    EXPECT_FALSE(State.Ostrane.ProjectOpen);
    EXPECT_EQ(Logic->qryProjects().DatabaseName(), other + "/System");
    EXPECT_EQ(GridColumn(0).size(), 2);

    // Cancel: no project is open and nothing was chosen.
    QTest::keyClick(Grid(), Qt::Key_Escape);
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_FALSE(State.Ostrane.ProjectOpen);
    EXPECT_FALSE(Logic->OpenRec.Selected);
    EXPECT_FALSE(Logic->qryProjects().Active());
}

TEST_F(OpenProjectFrmTest, AProjectWithoutItsFolderOpensNothingSilently) {
    // With the chosen project's folder deleted, Ok must still end Execute with a value, unselected
    // and without a title, and with no prompt queued.
    ASSERT_TRUE(QDir(ProjectFolder("WORKEX")).removeRecursively());
    // Execute blocks until the dialog closes, so the click is scheduled to run once the dialog
    // shows.
    WhenShown(Form.get(),
              [this] { QTest::mouseClick(Child<QPushButton>("btnOk"), Qt::LeftButton); });
    const std::optional<TOpenRec> choice = Form->Execute();
    ASSERT_TRUE(choice.has_value());
    EXPECT_FALSE(choice->Selected);
    EXPECT_TRUE(choice->LongName.isEmpty());
}

TEST_F(OpenProjectFrmTest, AnEmptyListDisablesOpen) {
    WriteProjectList(0);
    Form->show();
    EXPECT_FALSE(Child<QPushButton>("btnOk")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), Grid(), 2000);
    EXPECT_EQ(Grid()->model()->rowCount(), 0);
    // A double-click (or Enter) without a row chooses nothing.
    Grid()->doubleClicked(QModelIndex());
    EXPECT_FALSE(Logic->OpenRec.Selected);
}

TEST_F(OpenProjectFrmTest, EveryFourthVisibleRowIsTintedAndTheWheelScrollsOneRow) {
    WriteProjectList(40);
    Form->show();
    QTRY_VERIFY_WITH_TIMEOUT(Grid()->isVisible(), 2000);
    const QColor tint = QApplication::palette().color(QPalette::ToolTipBase);
    // Colours are sampled from a grab of the viewport, counting visible rows from the top row, so
    // the tint check follows scrolling rather than record numbers.
    const auto rowColour = [this](int visibleRow) {
        const QImage image = Grid()->viewport()->grab().toImage();
        // The sample point is 3 pixels below the row's top and 3 right of column 1's left edge,
        // inside the cell and clear of the grid lines.
        const int y = Grid()->rowViewportPosition(Grid()->rowAt(0) + visibleRow) + 3;
        return QColor(image.pixel(Grid()->columnViewportPosition(1) + 3, y));
    };
    // Row 0 carries the selection highlight, which is why the white checks start at visible row 1.
    Grid()->selectRow(0);
    for (int row : {1, 2, 4, 6})
        EXPECT_EQ(rowColour(row), QColor(Qt::white)) << row;
    EXPECT_EQ(rowColour(3), tint);
    EXPECT_EQ(rowColour(7), tint);
    // The rows do not all fit: the scroll bar shows.
    EXPECT_EQ(Grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // One notch down scrolls one row and leaves the current record; the tint
    // stays on every fourth visible row.
    QWheelEvent down(QPointF(10, 10), Grid()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid()->viewport(), &down);
    EXPECT_EQ(Grid()->rowAt(0), 1);
    EXPECT_EQ(Logic->qryProjects().RecNo(), 1);
    EXPECT_EQ(rowColour(3), tint);
    EXPECT_EQ(rowColour(2), QColor(Qt::white));
    // Up twice: back at the top, and no further.
    QWheelEvent up(QPointF(10, 10), Grid()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                   QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid()->viewport(), &up);
    EXPECT_EQ(Grid()->rowAt(0), 0);
}
