/*
 * Exercises the Paradox table dataset on a test project written into a temporary folder before
 * each test. It covers filtered reading, editing and posting, key lookups, secondary index
 * changes, record locks between table objects and between processes, and batch copies that pxlib
 * must read back. OpenItems opens the item table with its filter switched on. Most tests edit
 * through one table object and then reopen to see what reached the file. TearDown closes the
 * session and drops its connections so that no open file carries over into the next test.
 */
#include "DbTestTables.h"
#include "LocalSql.h"
#include "support/EngineErrorCode.h"

#include "db/BatchMove.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/format/DBEngineError.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

namespace {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        Folder = FDir.path();
        WriteTestProject(Folder.toStdString());
    }
    void TearDown() override {
        Session().Close();
        Session().DropConnections();
    }

    // With an empty filter, all eight records of the item table are visible.
    void OpenItems(TTable& t, const QString& filter = {}) {
        t.SetDatabaseName(Folder);
        t.SetTableName("OSTR_PRD.db");
        t.SetFilter(filter);
        t.SetFiltered(true);
        t.Open();
    }

    QTemporaryDir FDir;
    QString Folder;
};

// The filter Link_Phs=12 leaves four of the eight records. Each of them gets M3 and Reference
// written and posted, and then an unfiltered reopen checks that exactly those four changed.
TEST_F(TableTest, FilteredReadingAndWriteBackOfMilestoneAndReference) {
    TTable t;
    OpenItems(t, "Link_Phs=12");
    EXPECT_EQ(t.RecordCount(), 4);
    QStringList ids;
    for (t.First(); !t.Eof(); t.Next()) {
        ids << t.FieldByName("Link_OstranePrd").AsString();
        t.Edit();
        t.FieldByName("M3").SetValue(qint64{1});
        t.FieldByName("Reference").SetAsString("Exported 2026-12-11");
        EXPECT_EQ(t.FieldByName("M3").AsInteger(), 1); // the edit buffer is what is read
        t.Post();
    }
    EXPECT_EQ(ids, (QStringList{"1", "2", "7", "8"}));

    // A cancelled edit leaves the record as it was.
    t.First();
    t.Edit();
    t.FieldByName("M4").SetValue(qint64{1});
    t.Cancel();
    EXPECT_TRUE(t.FieldByName("M4").IsNull());
    t.Close();

    // Without the filter, only phase 12 records hold the posted values. M4 stays blank everywhere
    // because its one edit was cancelled.
    TTable check;
    OpenItems(check);
    EXPECT_EQ(check.RecordCount(), 8);
    for (check.First(); !check.Eof(); check.Next()) {
        const bool exported = check.FieldByName("Link_Phs").AsInteger() == 12;
        SCOPED_TRACE(check.FieldByName("Link_OstranePrd").AsInteger());
        EXPECT_EQ(check.FieldByName("M3").IsNull(), !exported);
        EXPECT_EQ(check.FieldByName("REFERENCE").AsString(), exported ? "Exported 2026-12-11" : "");
        EXPECT_TRUE(check.FieldByName("M4").IsNull());
    }
    // The query sees the posted values.
    TQuery q;
    q.SetDatabaseName(Folder);
    // A query opened on the same folder reads the file as posted, so it counts the four records.
    q.SetSQL("SELECT COUNT(*) AS N FROM OSTR_PRD WHERE M3 = 1");
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 4);
}

// A text longer than a text (A) field keeps the characters that fit, in the
// edit buffer and in the file; other values that do not fit are refused.
TEST_F(TableTest, AnAssignedTextKeepsTheCharactersThatFitTheField) {
    // The expectations show that REFERENCE holds sixty characters. The extra "cut off" is dropped
    // as soon as it is assigned, before Post.
    const QString sixty = QString(30, 'a') + QString(30, 'b');
    TTable t;
    OpenItems(t, "Link_Phs=12");
    t.Edit();
    t.FieldByName("REFERENCE").SetAsString(sixty + "cut off");
    EXPECT_EQ(t.FieldByName("REFERENCE").AsString(), sixty);
    t.Post();
    t.Next();
    t.Edit();
    // The second record gets exactly sixty characters, to show that a text of full length is
    // stored whole.
    t.FieldByName("REFERENCE").SetAsString(sixty);
    t.Post();
    t.Close();

    TTable check;
    OpenItems(check, "Link_Phs=12");
    EXPECT_EQ(check.FieldByName("REFERENCE").AsString(), sixty);
    check.Next();
    EXPECT_EQ(check.FieldByName("REFERENCE").AsString(), sixty);
    check.Edit();
    // qint64{1} << 40 is 1099511627776, which M1 refuses with an engine error instead of cutting
    // it down. Cancel then leaves the record unchanged.
    EXPECT_THROW(check.FieldByName("M1").SetValue(qint64{1} << 40), EDBEngineError);
    check.Cancel();
}

// FindKey searches the primary key Link_OstranePrd, but only among the records the filter lets
// through. Key 5 exists yet stays hidden. A miss leaves the cursor where it was, as Link_prod
// still reading 201 after key 500 shows. A table with no index throws NotFound from FindKey.
TEST_F(TableTest, FindKeyLocateAndIndexDefinitions) {
    TTable t;
    OpenItems(t, "(Link_Phs=12) OR (Link_Phs=15)");
    EXPECT_TRUE(t.FindKey({qint64{7}}));
    EXPECT_EQ(t.FieldByName("Link_loc").AsInteger(), 9);
    // RecNo reports 5 for the record with key 7 in the filtered view.
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_TRUE(t.FindKey({QString("3")})); // converted to the key's type
    EXPECT_EQ(t.FieldByName("Link_prod").AsInteger(), 201);
    EXPECT_FALSE(t.FindKey({qint64{5}})); // exists, but the filter hides it
    EXPECT_FALSE(t.FindKey({qint64{500}}));
    EXPECT_EQ(t.FieldByName("Link_prod").AsInteger(), 201);
    // Locate searches a field that is not a key, over the visible records.
    EXPECT_TRUE(t.Locate("Link_prod", qint64{999}));
    EXPECT_EQ(t.FieldByName("Link_OstranePrd").AsInteger(), 8);
    ASSERT_EQ(t.IndexDefs().size(), 1u);
    EXPECT_TRUE(t.IndexDefs()[0].Primary);
    EXPECT_EQ(t.IndexDefs()[0].Fields, QStringList{"Link_OstranePrd"});

    TTable costs;
    costs.SetDatabaseName(Folder);
    costs.SetTableName("ostr_cst");
    costs.Open();
    EXPECT_TRUE(costs.IndexDefs().empty());
    try {
        costs.FindKey({qint64{1}});
        ADD_FAILURE() << "FindKey on a table without key";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBErrorCode::NotFound);
    }
}

// Each misuse throws an engine error with its own code: a missing file, moving on a closed table,
// editing an empty result, assigning outside Edit, an unknown field name, a text that is not a
// number, and editing a query.
TEST_F(TableTest, ErrorsOfUseAreEngineErrors) {
    TTable t;
    t.SetDatabaseName(Folder);
    t.SetTableName("missing.db");
    EXPECT_EQ(EngineErrorCode([&] { t.Open(); }), DBErrorCode::NotFound);
    EXPECT_EQ(EngineErrorCode([&] { t.First(); }), DBErrorCode::ClosedDataset);
    OpenItems(t, "Link_Phs=31");
    // No item belongs to phase 31, so the filtered table is empty and at Eof straight away.
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(EngineErrorCode([&] { t.Edit(); }), DBErrorCode::General); // empty
    // Clearing the filter brings back every record while the table stays open.
    t.SetFilter("");
    EXPECT_EQ(EngineErrorCode([&] { t.FieldByName("M1").SetValue(qint64{1}); }),
              DBErrorCode::General); // not in edit
    EXPECT_EQ(EngineErrorCode([&] { t.FieldByName("NoSuch"); }), DBErrorCode::NotFound);
    // A filter that names an unknown field is refused when it is set. The earlier empty filter
    // stays in force, so all eight records remain.
    EXPECT_EQ(EngineErrorCode([&] { t.SetFilter("NoSuch = 1"); }), DBErrorCode::NotFound);
    EXPECT_EQ(t.RecordCount(), 8); // the old filter stays
    t.Edit();
    EXPECT_EQ(EngineErrorCode([&] { t.FieldByName("M1").SetAsString("many"); }),
              DBErrorCode::General);
    t.Cancel();

    TQuery q;
    q.SetDatabaseName(Folder);
    q.SetSQL("SELECT * FROM phase");
    q.Open();
    // Query results cannot be edited.
    EXPECT_EQ(EngineErrorCode([&] { q.Edit(); }), DBErrorCode::ReadOnly);
}

// AddIndex and DeleteIndex need the file to themselves, yet an open reader can still edit and
// post. Adding an index leaves the table file's bytes unchanged, because the index list is kept in
// the sidecar file named by IndexSidecarFile. Duplicate adds, unknown fields and unknown index
// names fail with their own codes.
TEST_F(TableTest, SecondaryIndexesChangeOnlyWhileNoOtherTableHasTheFileOpen) {
    TTable reader;
    OpenItems(reader);
    TTable t;
    t.SetDatabaseName(Folder);
    t.SetTableName("ostr_prd");
    // The field names are written in a case different from the table's. IndexDefs later reports
    // them as the table spells them.
    const TIndexDef byProduct{"ByProd", {"link_prod", "Qty"}, false, false, true, false};
    EXPECT_EQ(EngineErrorCode([&] { t.AddIndex(byProduct); }), DBErrorCode::ExclusiveOpen);
    // An open reader does not keep a writer out.
    reader.Edit();
    reader.FieldByName("REFERENCE").SetAsString("read");
    reader.Post();
    reader.Close();

    const QByteArray tableBytes = ReadTestFile(Folder + "/ostr_prd.db");
    t.AddIndex(byProduct);
    EXPECT_EQ(EngineErrorCode([&] { t.AddIndex(byProduct); }), DBErrorCode::KeyViolation);
    EXPECT_EQ(EngineErrorCode([&] {
                  t.AddIndex({"X", {"NoSuch"}, false, false, false, false});
              }),
              DBErrorCode::NotFound);
    EXPECT_EQ(EngineErrorCode([&] { t.DeleteIndex("NoSuch"); }), DBErrorCode::NotFound);
    EXPECT_EQ(ReadTestFile(Folder + "/ostr_prd.db"), tableBytes);

    // Read in the index's order: descending products, ties in table order.
    t.SetIndexName("byprod");
    t.Open();
    ASSERT_EQ(t.IndexDefs().size(), 2u);
    EXPECT_EQ(t.IndexDefs()[1].Fields, QStringList({"Link_prod", "Qty"}));
    // The highest product, 999, comes first in the index's descending order.
    EXPECT_EQ(t.FieldByName("Link_prod").AsInteger(), 999);
    // An unknown field is refused; the table stays open in its order.
    EXPECT_EQ(EngineErrorCode([&] { t.SetIndexFieldNames("Link_Phs;NoSuch"); }),
              DBErrorCode::NotFound);
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.IndexName(), "byprod");
    t.Close();

    // A damaged index list is reported, not taken for none.
    const std::filesystem::path sidecar = IndexSidecarFile((Folder + "/ostr_prd.db").toStdString());
    // A sidecar entry with a number for its name makes IndexDefs throw Corrupt. DeleteTable still
    // removes the sidecar together with the table.
    WriteTestFile(QString::fromStdString(sidecar.string()), "[{\"name\": 1}]");
    EXPECT_EQ(EngineErrorCode([&] { t.IndexDefs(); }), DBErrorCode::Corrupt);
    t.DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(sidecar));
}

// Post must notice that the record on disk no longer matches what Edit read. It throws Locked,
// keeps the table in Edit and writes nothing, so a reopen reads the other writer's text.
TEST_F(TableTest, PostFailsWhenTheRecordChangedOnDisk) {
    TTable t;
    OpenItems(t);
    t.Edit();
    t.FieldByName("REFERENCE").SetAsString("ours");
    // Another writer that does not take the record lock changes the record.
    TTable other;
    OpenItems(other);
    // Finds the file position of the record with key 1 through a separate low-level open of the
    // table file.
    const TRecordPos pos = [&] {
        TRecordPos p;
        const auto table = TParadoxTable::Open(FDir.filePath("ostr_prd.db").toStdString(), 1252,
                                               TFileEnv::Default());
        table->FindKey({qint64{1}}, [&p](const TRecordView& r) { p = r.Position(); });
        return p;
    }();
    // Copies that record's raw bytes. UpdateRecordInPlace needs them, together with the position,
    // to write the new value of field 15 straight into the file.
    std::vector<std::uint8_t> bytes;
    TParadoxTable::Open(FDir.filePath("ostr_prd.db").toStdString(), 1252, TFileEnv::Default())
        ->ReadAt(pos, [&bytes](const TRecordView& r) {
            bytes.assign(r.Bytes().begin(), r.Bytes().end());
        });
    UpdateRecordInPlace(FDir.filePath("ostr_prd.db").toStdString(), pos, bytes,
                        {{15, QString("theirs")}}, TFileEnv::Default());
    try {
        t.Post();
        ADD_FAILURE() << "post over a changed record";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBErrorCode::Locked);
    }
    EXPECT_EQ(t.State(), TDataSetState::Edit);
    t.Cancel();
    t.Close();
    OpenItems(t);
    EXPECT_EQ(t.FieldByName("REFERENCE").AsString(), "theirs");
}

// The child half of TwoProgramsEditTheSameRecord, run in a second process.
TEST(TableLockChild, HoldsAnEditUntilTold) {
    const QString folder = qEnvironmentVariable("VARNEL_DB_LOCK_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of TwoProgramsEditTheSameRecord";
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("ostr_prd.db");
    t.Open();
    t.Edit();
    t.FieldByName("REFERENCE").SetAsString("child");
    ASSERT_TRUE(TChildProcess::HoldUntilReleased(folder));
    t.Post();
}

TEST_F(TableTest, TwoProgramsEditTheSameRecord) {
    // Starts this test binary again, running only the child test, with the project folder in
    // VARNEL_DB_LOCK_CHILD.
    TChildProcess child("TableLockChild.HoldsAnEditUntilTold", "VARNEL_DB_LOCK_CHILD", Folder);
    // Waits until the child signals that it is ready, so its lock is in place before the parent
    // tries to edit.
    ASSERT_TRUE(child.WaitReady());

    TTable t;
    OpenItems(t);
    try {
        t.Edit();
        t.FieldByName("REFERENCE").SetAsString("parent");
        t.Post();
        ADD_FAILURE() << "edited a record that the other program holds";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBErrorCode::Locked);
        // The refusal names another user in its message, not only in its code.
        EXPECT_TRUE(e.Message().contains("locked by another user")) << e.what();
    }
    // Another record of the same table is free.
    t.Next();
    t.Edit();
    t.FieldByName("REFERENCE").SetAsString("parent");
    t.Post();

    // Finish releases the child so that it posts, then returns its exit code; 0 means the child
    // test passed.
    EXPECT_EQ(child.Finish(), 0);

    t.Close();
    OpenItems(t);
    EXPECT_EQ(Rows(t).size(), 8);
    t.First();
    EXPECT_EQ(t.FieldByName("REFERENCE").AsString(), "child");
    // Qty and LabQty1 keep their values, so each program changed only REFERENCE in its own record.
    EXPECT_EQ(t.FieldByName("Qty").AsFloat(), 10.0);
    t.Next();
    EXPECT_EQ(t.FieldByName("REFERENCE").AsString(), "parent");
    EXPECT_EQ(t.FieldByName("LabQty1").AsFloat(), 1.5);
    // Now that the child is done the first record can be edited here.
    t.First();
    t.Edit();
    t.Cancel();
}

// A record in edit is locked in the table file itself: a second table object
// cannot take it into edit, and nothing appears in the project folder.
TEST_F(TableTest, ARecordLockLeavesNothingInTheFolder) {
    // The folder listing taken before the edit is compared after the lock is taken and again after
    // it is released. A lock file or temporary file in the folder would therefore show up.
    const QStringList before = FolderEntries(Folder);
    TTable t;
    OpenItems(t);
    t.Edit();
    TTable other;
    OpenItems(other);
    try {
        other.Edit();
        ADD_FAILURE() << "the record was not locked";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBErrorCode::Locked);
    }
    EXPECT_EQ(FolderEntries(Folder), before);
    t.Cancel();
    // Once t cancels, its lock is released and other can take the same record into Edit.
    other.Edit();
    other.Cancel();
    EXPECT_EQ(FolderEntries(Folder), before);
}

// A text the record hook puts into a text column keeps what fits the column;
// what the hook leaves alone is copied as it is.
TEST_F(TableTest, BatchCopyHookTextsKeepTheCharactersThatFit) {
    TTable items;
    OpenItems(items, "Link_Phs=12");
    const QString folder = FDir.filePath("out");
    QDir().mkpath(folder);
    TTable dest;
    dest.SetDatabaseName(folder);
    dest.SetTableName("copy");
    TBatchMove batch;
    batch.SetSource(&items);
    batch.SetDestination(&dest);
    // FieldNo counts from 1 and the hook's value vector from 0, hence the minus one.
    const std::size_t reference =
        static_cast<std::size_t>(items.FieldByName("REFERENCE").FieldNo() - 1);
    const QString sixty = QString(60, 'r');
    batch.SetRecordHook([&](std::vector<TValue>& values) {
        // values[0] is Link_OstranePrd, so only item 2 is changed. Its 67-character text keeps its
        // first sixty characters in the copy.
        if (std::get<qint64>(values[0]) == 2)
            values[reference] = sixty + "cut off";
    });
    // Execute returns the number of records copied, which is the four items of phase 12.
    EXPECT_EQ(batch.Execute(), 4);

    dest.Open();
    QStringList references;
    for (dest.First(); !dest.Eof(); dest.Next())
        references << dest.FieldByName("Link_OstranePrd").AsString() + "=" +
                          dest.FieldByName("REFERENCE").AsString();
    EXPECT_EQ(references, (QStringList{"1=", "2=" + sixty, "7=", "8="}));
}

// The copy of a filtered query must be a Paradox file that pxlib opens independently. It must have
// the query's field names, type codes and sizes, and hold the copied values.
TEST_F(TableTest, FilteredBatchCopyIsAParadoxTableThatPxlibReads) {
    TQuery items;
    items.SetDatabaseName(Folder);
    items.SetSQL(LocalSql::Items());
    items.SetFilter("(PhaseID=12) OR (PhaseID=20)");
    items.SetFiltered(true);
    const QString out = FDir.filePath("out");
    QDir().mkpath(out);
    TTable dest;
    dest.SetDatabaseName(out);
    dest.SetTableName("copy");
    TBatchMove batch;
    batch.SetSource(&items);
    batch.SetDestination(&dest);
    // The filter on phases 12 and 20 lets three rows through.
    EXPECT_EQ(batch.Execute(), 3);
    EXPECT_FALSE(items.Active()); // opened for the copy only

    // Reopening the query with the same filter gives the rows the copy should hold.
    items.Open();
    const QStringList expected = Rows(items);
    dest.Open();
    EXPECT_EQ(Rows(dest), expected);

    pxdoc_t* px = PX_new();
    ASSERT_EQ(PX_open_file(px, (out + "/copy.db").toLocal8Bit().constData()), 0);
    ASSERT_EQ(PX_get_num_fields(px), items.FieldCount());
    EXPECT_EQ(PX_get_num_records(px), 3);
    for (int i = 0; i < items.FieldCount(); ++i) {
        const pxfield_t* f = PX_get_field(px, i);
        const TField& field = items.Fields(i);
        EXPECT_EQ(QString::fromLatin1(f->px_fname), field.FieldName());
        // The numeric value of DataType is compared with pxlib's type byte, so the two codes must
        // agree.
        EXPECT_EQ(static_cast<unsigned char>(f->px_ftype),
                  static_cast<unsigned char>(field.DataType()));
        EXPECT_EQ(f->px_flen, field.Size()) << field.FieldName().toStdString();
    }
    pxval_t** record = PX_retrieve_record(px, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(QString::fromLatin1(record[0]->value.str.val, record[0]->value.str.len), "Walls");
    EXPECT_EQ(record[7]->value.lval, 2);
    EXPECT_DOUBLE_EQ(record[5]->value.dval, 1.5);
    // pxlib allocates each value, and the text of each non-null alpha value, through the
    // document's allocator. They are freed field by field through px->free before the record array
    // itself.
    for (int i = 0; i < PX_get_num_fields(px); ++i) {
        if (!record[i]->isnull && record[i]->type == pxfAlpha)
            px->free(px, record[i]->value.str.val);
        px->free(px, record[i]);
    }
    px->free(px, record);
    PX_close(px);
    PX_delete(px);
}

} // namespace
