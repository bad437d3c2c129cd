#include "components/DataSetModel.h"
#include "components/MySortGrid.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/format/ParadoxTable.h"
#include "varnel-sample/SampleProject.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A folder with one table "items": a number, a text, a date-time and a memo,
// `rows` records.
class ComponentsTest : public ::testing::Test {
protected:
    void WriteItems(int rows) {
        TParadoxWriter writer(Dir.filePath("items.db").toStdString(),
                              NumberFields({SampleField("Num", TFieldType::Long, 4),
                                            SampleField("Name", TFieldType::Alpha, 20),
                                            SampleField("Stamp", TFieldType::Timestamp, 8),
                                            SampleField("Notes", TFieldType::Memo, 11)}),
                              0, 1252, TFileEnv::Default());
        for (int i = 0; i < rows; ++i)
            writer.Append({qint64(i), QString("item %1").arg(rows - i),
                           QDateTime(QDate(2026, 3, 1), QTime(i % 2 ? 13 : 0, 0), Qt::UTC),
                           QString("note")});
        writer.Commit();
        Query.SetDatabaseName(Dir.path());
        Query.SetSQL("select * from items");
    }
    void TearDown() override {
        Query.Close();
        Session().DropConnections();
    }

    QTemporaryDir Dir;
    TQuery Query;
};

} // namespace

TEST_F(ComponentsTest, TheModelReadsRowsByPositionAndFollowsTheDataSet) {
    WriteItems(5);
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(&Query);
    EXPECT_EQ(model.rowCount(), 0);
    QSignalSpy moved(&model, &TDataSetModel::CurrentRowChanged);
    Query.Open();
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name");
    // Reading a row does not move the current record.
    EXPECT_EQ(model.index(3, 1).data().toString(), "item 2");
    EXPECT_EQ(Query.RecNo(), 1);
    // Texts in the grid's formats (C locale): midnight shows the date only.
    EXPECT_EQ(model.index(0, 2).data().toString(), "1 Mar 2026");
    EXPECT_EQ(model.index(1, 2).data().toString(), "1 Mar 2026 13:00:00");
    EXPECT_EQ(model.index(0, 3).data().toString(), "(Memo)");
    EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    // Moves are reported; the indicator follows the current record.
    Query.Locate("Name", TValue(QString("item 3")));
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QString(u'\u25B8'));
    EXPECT_TRUE(model.headerData(0, Qt::Vertical).toString().isEmpty());

    // Refiltering and closing reset the model.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    Query.SetFilter("Num > 2");
    Query.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 1).data().toString(), "item 2");
    Query.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(reset.count(), 2);

    // Columns from descriptions: titles and a missing field shows blank.
    model.SetColumns({{"Name", "Title", 20}, {"Gone", "Missing", 5}});
    Query.Open();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_FALSE(model.index(0, 1).data().isValid());
}

TEST_F(ComponentsTest, TheGridRefusesMemoColumnsAndShowsTheScrollBarOnlyWhenNeeded) {
    WriteItems(3);
    TMySortGrid grid;
    grid.SetDataSet(
        &Query,
        {{"Num", "Num", 4}, {"Name", "Name", 10}, {"Stamp", "Stamp", 10}, {"Notes", "Notes", 5}});
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    Query.Open();
    grid.TitleButtonClick("Name");
    EXPECT_EQ(grid.SortedColumn(), 1);
    EXPECT_EQ(grid.Model().index(0, 1).data().toString(), "item 1");
    // The memo is refused: no sort, the arrow is gone, the text kept.
    const QString sorted = Query.SQLText();
    grid.TitleButtonClick("Notes");
    EXPECT_EQ(grid.SortedColumn(), -300);
    EXPECT_EQ(Query.SQLText(), sorted);

    // Three rows fit: no vertical scroll bar; the last column fills the width.
    grid.viewport()->repaint();
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    grid.FillFullWidth = true;
    grid.viewport()->repaint();
    QHeaderView* header = grid.horizontalHeader();
    EXPECT_EQ(header->sectionViewportPosition(3) + header->sectionSize(3),
              grid.viewport()->width());
    // Narrower than before its first stretch it never becomes.
    const int before = header->sectionSize(3);
    grid.resize(200, 300);
    grid.viewport()->repaint();
    EXPECT_GE(header->sectionSize(3), 0);
    EXPECT_LE(header->sectionSize(3), before);

    // A grid without a dataset paints nothing and sorts nothing.
    TMySortGrid empty;
    EXPECT_FALSE(empty.SortOnColumn(0, true, false));
}
