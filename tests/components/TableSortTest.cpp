/*
 * Tests the sort-by-column support. Pure functions name a sort index, pick an existing index that
 * fits, refuse tables or fields that cannot be indexed and recognise a field already ordered by a
 * master link; SortTableOnIndex and the sorting grid are then run against real tables.
 * TableSortTest writes a keyed Paradox table "parts" into a temporary folder in each SetUp, and
 * TearDown closes the table before the session. The grid fixtures show a TMySortGrid, click its
 * header sections and give it a TScriptedPrompt whose expected messages must all be consumed. The
 * SQLite fixture builds its database with the sqlite3 shell, so indexes are checked from outside
 * the program, and the last test runs a second process that holds the table open.
 */
#include "components/TableSort.h"
#include "components/MySortGrid.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/TableKind.h"
#include "db/format/DBEngineError.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/ScriptedPrompt.h"
#include "varnel-sample/SampleProject.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Traced on the first case, field F3 gives number 3, so the name is SG_ plus the number, then _NC
// for case-insensitive (_C otherwise), then _A or _D for the direction: SG_3_NC_A. Local names not
// on a link are cut to ten characters, so SG_123_NC_ is exactly ten and loses the direction
// letter, while linked and SQLite names are cut to 25.
TEST(TableSortNames, FollowTheTableKindTheLinkAndTheDirection) {
    // Field numbers by name; "Gone" is no field of the table.
    const auto fieldNo = [](const QString& name) {
        // Strips the leading letter: "F123".mid(1) is "123", field 123.
        return name == "Gone" ? -1 : name.mid(1).toInt();
    };
    // Driver: a local table's driver; none for an SQLite table, whose names
    // come from the clicked field (Field).
    struct TCase {
        const char* Driver;
        const char* Field;
        const char* Fields;
        bool Linked;
        bool CaseInsensitive;
        bool Descending;
        const char* Name;
    };
    const TCase cases[] = {
        {"PARADOX", "", "F3", false, true, false, "SG_3_NC_A"},
        {"PARADOX", "", "F3", false, true, true, "SG_3_NC_D"},
        {"DBASE", "", "F3", false, false, false, "SG_3_C_A"},
        {"DBASE", "", "F3", false, false, true, "SG_3_C_D"},
        // A case-sensitive ascending Paradox index is named by its fields.
        {"PARADOX", "", "F3", false, false, false, "F3"},
        // Cut to ten: both directions of field 123 share one name.
        {"PARADOX", "", "F123", false, true, false, "SG_123_NC_"},
        {"PARADOX", "", "F123", false, true, true, "SG_123_NC_"},
        // A detail table's index starts with the link's fields; cut to 25.
        {"PARADOX", "", "F2;F3", true, false, false, "SG_2_3_C_A"},
        {"PARADOX", "", "F100;F101;F102;F103;F104", true, true, false, "SG_100_101_102_103_104_NC"},
        // An unknown field leaves out every number.
        {"PARADOX", "", "Gone;F3", true, true, true, "SG_NC_D"},
        // SQLite tables: the field's name, cut to 25 linked or not.
        {nullptr, "LongName", "LongName", false, true, false, "SGLongName_NC_A"},
        {nullptr, "LongName", "LongName", false, false, true, "SGLongName_C_D"},
        {nullptr, "LongName", "LongName", false, false, false, "LongName"},
        {nullptr, "LongName", "Grp;LongName", true, false, false, "SGLongName_C_A"},
        {nullptr, "ADescriptionOfTheWork", "ADescriptionOfTheWork", false, true, true,
         "SGADescriptionOfTheWork_N"},
    };
    for (const TCase& c : cases) {
        TSortIndexKey key;
        key.Fields = c.Fields;
        key.Linked = c.Linked;
        key.CaseInsensitive = c.CaseInsensitive;
        key.Descending = c.Descending;
        // A null Driver selects the SQLite naming, which uses the clicked field's name instead of
        // field numbers; e.g. SG + ADescriptionOfTheWork (21 letters) + _N reaches the
        // 25-character cut, and the rest is dropped.
        const QString name = c.Driver ? LocalSortIndexName(c.Driver, key, fieldNo)
                                      : DatabaseSortIndexName(c.Field, key);
        EXPECT_EQ(name, QString(c.Name)) << c.Fields;
    }
}

// There are four existing definitions: an unnamed one on Id, ByName on Name then Id, SG_3_NC_D on
// Name alone, and SG_2_NC_A on Code. A fit needs the sort's fields at the start of the index's
// fields and a matching direction and case setting. When none fits but an index already holds the
// generated name, Found is true, Exact is false and Def is that index, so the caller learns which
// index holds the name.
TEST(TableSortSearch, ReusesAFittingIndexAndReportsATakenName) {
    TIndexDef primary{"", {"Id"}, true, true, false, false};
    TIndexDef byName{"ByName", {"Name", "Id"}, false, false, false, true};
    TIndexDef byNameDown{"SG_3_NC_D", {"Name"}, false, false, true, true};
    TIndexDef unique{"SG_2_NC_A", {"Code"}, false, true, false, false};
    const std::vector<TIndexDef> defs{primary, byName, byNameDown, unique};
    struct TCase {
        const char* Name;
        const char* Fields;
        bool CaseInsensitive;
        bool Descending;
        bool Found;
        bool Exact;
        const char* Def;
    };
    const TCase cases[] = {
        // An index whose fields begin with the sort's fields fits.
        {"SG_3_NC_A", "Name", true, false, true, true, "ByName"},
        {"SG_3_NC_D", "Name", true, true, true, true, "SG_3_NC_D"},
        // The primary index fits a case-sensitive ascending sort on the key.
        {"Id", "Id", false, false, true, true, ""},
        // A field name that merely begins another one does not fit.
        {"SG_9_NC_A", "Nam", true, false, false, false, ""},
        // Taken name, nothing fits: the name's owner is remembered.
        {"SG_2_NC_A", "Code", true, false, true, false, "SG_2_NC_A"},
        {"SG_3_NC_D", "Name", false, true, true, false, "SG_3_NC_D"},
    };
    for (const TCase& c : cases) {
        TSortIndexKey key;
        key.Fields = c.Fields;
        key.CaseInsensitive = c.CaseInsensitive;
        key.Descending = c.Descending;
        const TIndexMatch match = FindSortIndex(defs, c.Name, key);
        EXPECT_EQ(match.Found, c.Found) << c.Name;
        EXPECT_EQ(match.Exact, c.Exact) << c.Name;
        if (c.Found) {
            EXPECT_EQ(match.Def.Name, QString(c.Def)) << c.Name;
        }
    }
}

// A dBASE table of no records with fields of the given character widths.
void WriteDbase(const QString& file, const std::vector<int>& widths) {
    // A 32-byte file header comes first, then one 32-byte descriptor per field and a 0x0D
    // terminator: two fields give 32 + 64 + 1 = 97 header bytes, stored little-endian in bytes 8
    // and 9. Byte 0 marks a dBASE III table, and the record count in bytes 4 to 7 stays zero. Each
    // descriptor holds its name from byte 0, type C at byte 11 and its one-byte width at byte 16.
    QByteArray bytes(32, '\0');
    const int headerSize = 32 + 32 * static_cast<int>(widths.size()) + 1;
    bytes[0] = 0x03;
    bytes[8] = static_cast<char>(headerSize & 0xFF);
    bytes[9] = static_cast<char>(headerSize >> 8);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        QByteArray field(32, '\0');
        const QByteArray name = "F" + QByteArray::number(static_cast<int>(i) + 1);
        field.replace(0, name.size(), name);
        field[11] = 'C';
        field[16] = static_cast<char>(widths[i]);
        bytes += field;
    }
    bytes += '\x0D';
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

TEST(TableSortRefusals, TextTablesPlainParadoxTablesAndWideOrLinkedDbaseFields) {
    QTemporaryDir dir;
    // Field widths 100 and 101 straddle the dBASE limit that the cases below expect.
    WriteDbase(dir.filePath("costs.dbf"), {100, 101});
    // rates gets a .sch schema beside its .txt, which makes it a text table; notes has none.
    for (const char* name : {"rates.txt", "rates.sch", "notes.txt"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    const std::filesystem::path folder = dir.path().toStdString();
    EXPECT_EQ(TableDriverName(folder, "COSTS"), "DBASE");
    EXPECT_EQ(TableDriverName(folder, "rates.txt"), "ASCIIDRV");
    EXPECT_EQ(TableDriverName(folder, "notes"), ""); // no schema: no table
    const auto fields = ReadDbaseFields(folder / "costs.dbf");
    ASSERT_EQ(fields.size(), 2U);
    EXPECT_EQ(fields[1].Name, "F2");

    struct TCase {
        QString Driver;
        bool Primary;
        int Size;
        bool Linked;
        bool Refused;
    };
    // Expected results: the text table is refused, a Paradox table only without a primary key, and
    // a dBASE field when wider than 100 or on a link; a keyed Paradox table is accepted even at
    // size 255 on a link.
    const TCase cases[] = {
        {"ASCIIDRV", true, 10, false, true},
        {"PARADOX", false, 10, false, true},
        {"PARADOX", true, 255, true, false},
        {"DBASE", false, fields[0].Size, false, false},
        {"DBASE", false, fields[1].Size, false, true},
        {"DBASE", false, fields[0].Size, true, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LocalSortRefused(c.Driver, c.Primary, c.Size, c.Linked), c.Refused)
            << c.Driver.toStdString() << " " << c.Size;
}

// The link's fields are separated by semicolons, and any one of them counts; an empty link matches
// nothing.
TEST(TableSortMasterLink, AFieldOfTheLinkIsAlreadyInOrder) {
    EXPECT_TRUE(OrderedByMasterLink("Grp", "Grp"));
    EXPECT_TRUE(OrderedByMasterLink("Grp;Sub", "Grp"));
    EXPECT_TRUE(OrderedByMasterLink("Grp;Sub", "Sub"));
    EXPECT_FALSE(OrderedByMasterLink("Grp;Sub", "Name"));
    EXPECT_FALSE(OrderedByMasterLink("", "Grp"));
}

// A folder with the keyed table "parts": Id (key), Code, Name, Grp.
class TableSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Rewritten for every test, so each one starts from the same three rows and only the
        // primary index.
        WriteParts("parts.db", 1);
    }
    void TearDown() override {
        Table.Close();
        Session().Close();
    }
    // keys 1 makes Id the key, and 0 writes the plain table that the refusal test needs; the rows
    // are out of name order, with ids 1 to 3 holding gamma, alpha and Beta.
    void WriteParts(const char* name, int keys) {
        TParadoxWriter writer(Dir.filePath(name).toStdString(),
                              NumberFields({SampleField("Id", TFieldType::Long, 4),
                                            SampleField("Code", TFieldType::Alpha, 8),
                                            SampleField("Name", TFieldType::Alpha, 20),
                                            SampleField("Grp", TFieldType::Long, 4)}),
                              keys, 1252, TFileEnv::Default());
        writer.Append({qint64(1), QString("C1"), QString("gamma"), qint64(2)});
        writer.Append({qint64(2), QString("C2"), QString("alpha"), qint64(1)});
        writer.Append({qint64(3), QString("C3"), QString("Beta"), qint64(1)});
        writer.Commit();
    }
    void Open(const char* name = "parts.db") {
        Table.SetDatabaseName(Dir.path());
        Table.SetTableName(name);
        Table.Open();
    }
    QStringList Names() {
        QStringList names;
        for (int row = 0; row < Table.RecordCount(); ++row)
            names << ValueToText(Table.ValueAt(row, 2));
        return names;
    }
    QStringList IndexNames() {
        QStringList names;
        for (const TIndexDef& def : Table.IndexDefs())
            names << def.Name;
        return names;
    }
    // SHA-256 of a file in the folder, used to prove that a step wrote nothing to it.
    QByteArray Digest(const QString& name) {
        QFile file(Dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    QTemporaryDir Dir;
    TTable Table;
};

TEST_F(TableSortTest, ACreatedIndexOrdersTheRowsStaysBesideTheTableAndIsReused) {
    const QByteArray tableBytes = Digest("parts.db");
    Open();
    // After the field come two flags, ascending and then case-sensitive, as the resulting names
    // and orders show.
    ASSERT_TRUE(SortTableOnIndex(Table, "Name", true, false));
    EXPECT_EQ(Table.IndexName(), "SG_3_NC_A");
    EXPECT_EQ(Names(), QStringList({"alpha", "Beta", "gamma"}));
    ASSERT_TRUE(SortTableOnIndex(Table, "Name", false, false));
    EXPECT_EQ(Names(), QStringList({"gamma", "Beta", "alpha"}));
    // Case-sensitive ascending: an index named by its field, upper case first.
    ASSERT_TRUE(SortTableOnIndex(Table, "Name", true, true));
    EXPECT_EQ(Table.IndexName(), "Name");
    EXPECT_EQ(Names(), QStringList({"Beta", "alpha", "gamma"}));

    // Another table object opened later has them; a sort reuses one without
    // writing anything.
    Table.Close();
    Open();
    // Reopened, the table lists the primary index and all three created ones, in creation order.
    EXPECT_EQ(IndexNames(), QStringList({"", "SG_3_NC_A", "SG_3_NC_D", "Name"}));
    // The index file beside parts.db, located by IndexSidecarFile; its digest proves that the
    // reused sort writes nothing.
    const QString sidecar = QString::fromStdString(
        IndexSidecarFile(Dir.filePath("parts.db").toStdString()).filename().string());
    const QByteArray indexBytes = Digest(sidecar);
    ASSERT_TRUE(SortTableOnIndex(Table, "Name", false, false));
    EXPECT_EQ(Table.IndexName(), "SG_3_NC_D");
    EXPECT_EQ(Names(), QStringList({"gamma", "Beta", "alpha"}));
    EXPECT_EQ(Digest(sidecar), indexBytes);
    // The primary index serves the key field.
    ASSERT_TRUE(SortTableOnIndex(Table, "Id", true, true));
    EXPECT_EQ(Table.IndexName(), "");
    EXPECT_EQ(Names(), QStringList({"gamma", "alpha", "Beta"}));
    // The table's own file is never written.
    EXPECT_EQ(Digest("parts.db"), tableBytes);
}

// F123 gets 10, 9 and 8 in rows 0 to 2, while every other field holds the row number. Both
// directions map to the same ten-character name, so each sort must replace that one index, leaving
// exactly the primary index and one created index with the current direction.
TEST_F(TableSortTest, EachChangeOfDirectionReplacesTheIndexOfTheSharedCutName) {
    std::vector<TFieldDef> fields;
    for (int i = 1; i <= 123; ++i)
        fields.push_back(SampleField(qPrintable(QString("F%1").arg(i)), TFieldType::Long, 4));
    {
        TParadoxWriter writer(Dir.filePath("wide.db").toStdString(), NumberFields(fields), 1, 1252,
                              TFileEnv::Default());
        for (int row = 0; row < 3; ++row) {
            std::vector<TValue> values(123, TValue(qint64(row)));
            values[122] = qint64(10 - row);
            writer.Append(values);
        }
        writer.Commit();
    }
    Open("wide.db");
    for (const bool ascending : {true, false, true}) {
        ASSERT_TRUE(SortTableOnIndex(Table, "F123", ascending, false));
        const auto defs = Table.IndexDefs();
        ASSERT_EQ(defs.size(), 2U);
        EXPECT_EQ(defs[1].Name, "SG_123_NC_");
        EXPECT_EQ(defs[1].Descending, !ascending);
        // Ascending puts row 2's 8 first, and descending puts row 0's 10 first.
        EXPECT_EQ(ValueToText(Table.ValueAt(0, 122)), ascending ? "8" : "10");
    }
}

TEST_F(TableSortTest, RefusedTablesAndTakenPrimaryOrUniqueNamesChangeNothing) {
    // Without a key the Paradox table is refused, and no index is made.
    WriteParts("plain.db", 0);
    Open("plain.db");
    EXPECT_FALSE(SortTableOnIndex(Table, "Name", true, false));
    EXPECT_EQ(IndexNames(), QStringList());
    Table.Close();

    Open();
    Table.Close();
    // Puts the generated name SG_3_NC_A on an index over Code with the same flags as SG_2_NC_A in
    // the search test, so sorting on Name finds the name taken and must give up without touching
    // it.
    Table.AddIndex({"SG_3_NC_A", {"Code"}, false, true, false, false});
    Open();
    EXPECT_FALSE(SortTableOnIndex(Table, "Name", true, false));
    // Failure leaves the table open on its primary index, with the definitions unchanged.
    EXPECT_TRUE(Table.Active());
    EXPECT_EQ(Table.IndexName(), "");
    EXPECT_EQ(IndexNames(), QStringList({"", "SG_3_NC_A"}));
}

TEST_F(TableSortTest, AFieldOfTheMasterLinkSortsWithoutAnyChange) {
    TTable master;
    Open();
    // Links Id to a master table that is never opened here; only the link fields matter.
    Table.SetMasterSource(&master);
    Table.SetMasterFields("Id");
    // Id is a link field, so the rows are already in link order and need no index: the primary
    // index stays current and nothing is created.
    EXPECT_TRUE(SortTableOnIndex(Table, "Id", false, false));
    EXPECT_EQ(Table.IndexName(), "");
    EXPECT_EQ(IndexNames(), QStringList({""}));
    // Any other field is sorted within the link: the index starts with the key.
    ASSERT_TRUE(SortTableOnIndex(Table, "Name", false, false));
    const auto defs = Table.IndexDefs();
    ASSERT_EQ(defs.size(), 2U);
    // Fields 1 and 3 (Id, Name), case-insensitive, descending.
    EXPECT_EQ(defs[1].Name, "SG_1_3_NC_D");
    EXPECT_EQ(defs[1].Fields, QStringList({"Id", "Name"}));
}

// The grid over a table, shown offscreen, clicked on its titles.
class TableSortGridTest : public TableSortTest {
protected:
    // Shows the grid over Table with Id, Name and Code as model columns 0 to 2, and waits until it
    // is exposed so that clicks reach the header.
    void ShowGrid() {
        Grid.Prompt = &Prompt;
        Grid.SetDataSet(&Table, {{"Id", "Id", 4}, {"Name", "Name", 10}, {"Code", "Code", 6}});
        Grid.resize(400, 200);
        Grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    }
    // Clicks 5 pixels inside the section's left edge, at half the header's height.
    void ClickTitle(int section) {
        QHeaderView* header = Grid.horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }
    // Reads a column through the grid's model, in the order the grid shows.
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < Grid.Model().rowCount(); ++row)
            texts << Grid.Model().index(row, column).data().toString();
        return texts;
    }

    TScriptedPrompt Prompt;
    TMySortGrid Grid;
};

// A second click on the same title reverses the sort; a click on another title sorts that column
// ascending.
TEST_F(TableSortGridTest, TitleClicksSortBothWaysWithTheArrowFollowing) {
    Open();
    ShowGrid();
    ClickTitle(1);
    EXPECT_EQ(Grid.SortedColumn(), 1);
    EXPECT_FALSE(Grid.DescendingArrow());
    EXPECT_EQ(Column(1), QStringList({"alpha", "Beta", "gamma"}));
    ClickTitle(1);
    EXPECT_EQ(Grid.SortedColumn(), 1);
    EXPECT_TRUE(Grid.DescendingArrow());
    EXPECT_EQ(Column(1), QStringList({"gamma", "Beta", "alpha"}));
    ClickTitle(2);
    EXPECT_EQ(Grid.SortedColumn(), 2);
    EXPECT_EQ(Column(2), QStringList({"C1", "C2", "C3"}));
}

// The grid over a table of an SQLite database made by the sqlite3 shell.
class SqliteSortGridTest : public TableSortGridTest {
protected:
    // The base SetUp still writes parts.db; this fixture then builds its own SQLite file and
    // points the grid at it instead.
    void SetUp() override {
        TableSortGridTest::SetUp();
        File = Dir.filePath("costs.sqlite");
        Shell(
            "CREATE TABLE parts (Id INTEGER PRIMARY KEY, LongName VARCHAR(20), Code TEXT);"
            "INSERT INTO parts VALUES (1, 'gamma', 'C1'), (2, 'alpha', 'C2'), (3, 'Beta', 'C3');");
        Sqlite.SetDatabaseFile(File);
        Sqlite.SetTableName("parts");
        Sqlite.Open();
        Grid.Prompt = &Prompt;
        Grid.SetDataSet(&Sqlite);
        Grid.resize(400, 200);
        Grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    }
    void TearDown() override {
        // The grid outlives this fixture's table.
        Grid.SetDataSet(nullptr);
        Sqlite.Close();
        TableSortGridTest::TearDown();
    }
    // Runs sqlite3 on the database file with one SQL argument and fails the test on a non-zero
    // exit, showing the shell's error text. Returns trimmed standard output, one row per line with
    // | between columns.
    QString Shell(const QString& sql) {
        const TProgramResult result =
            RunProgram("sqlite3", {File, sql}, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(result.Exit, 0) << result.Err.toStdString();
        return result.Out.trimmed();
    }

    QString File;
    TSqliteTable Sqlite;
};

TEST_F(SqliteSortGridTest, TitleClicksMakeIndexesThatAnySqliteToolSees) {
    // Column 1 is LongName, in the table's own column order.
    ClickTitle(1);
    EXPECT_EQ(Grid.SortedColumn(), 1);
    EXPECT_FALSE(Grid.DescendingArrow());
    EXPECT_EQ(Column(1), QStringList({"alpha", "Beta", "gamma"}));
    ClickTitle(1);
    EXPECT_EQ(Grid.SortedColumn(), 1);
    EXPECT_TRUE(Grid.DescendingArrow());
    EXPECT_EQ(Column(1), QStringList({"gamma", "Beta", "alpha"}));
    EXPECT_EQ(Shell("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'parts' "
                    "ORDER BY name"),
              "SGLongName_NC_A\nSGLongName_NC_D");
    // Each created index also gets a row in varnel_index_options, read here as name|option.
    EXPECT_EQ(Shell("SELECT * FROM varnel_index_options ORDER BY 1"),
              "SGLongName_NC_A|duplicate-byte\nSGLongName_NC_D|duplicate-byte");
    // Back to ascending: the index is found again, nothing is made.
    ClickTitle(1);
    EXPECT_EQ(Sqlite.IndexName(), "SGLongName_NC_A");
    EXPECT_EQ(Sqlite.IndexDefs().size(), 3U);
}

TEST_F(SqliteSortGridTest, AFailedRestructureIsShownAndTheTableStaysOpen) {
    // Index names are the database's: another table's index holds the name.
    Shell("CREATE TABLE other (x); CREATE INDEX SGLongName_NC_A ON other (x);");
    const QString where = File + ":parts";
    // The click hits the taken name. The prompt must first see an information message built from
    // the database error, with CR LF after the fixed text, and then a standard error naming the
    // index.
    Prompt.ExpectMessage("Trapped an error attempting to sort.\r\n" + where +
                             ": index SGLongName_NC_A already exists",
                         TMsgType::Information, TMsgButtons::Ok);
    Prompt.ExpectStandardError("Index does not exist: SGLongName_NC_A (" + where + ")");
    ClickTitle(1);
    EXPECT_EQ(Prompt.Pending(), 0U);
    // The grid does not mark column 1 as sorted, and the rows keep their stored order.
    EXPECT_EQ(Grid.SortedColumn(), -300);
    EXPECT_TRUE(Sqlite.Active());
    EXPECT_EQ(Column(1), QStringList({"gamma", "alpha", "Beta"}));
}

// Runs only when VARNEL_SORT_CHILD names a folder: it opens parts there and stays until the parent
// releases it, which keeps the table open in a second session.
TEST(TableSortChild, HoldsTheTableOpen) {
    const QString folder = qEnvironmentVariable("VARNEL_SORT_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of "
                        "AnIndexCannotBeMadeWhileAnotherSessionHasTheTableOpen";
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("parts");
    table.Open();
    ASSERT_TRUE(TChildProcess::HoldUntilReleased(folder));
}

TEST_F(TableSortGridTest, AnIndexCannotBeMadeWhileAnotherSessionHasTheTableOpen) {
    // Starts the child test with VARNEL_SORT_CHILD set to this fixture's folder and waits until it
    // reports the table open.
    TChildProcess child("TableSortChild.HoldsTheTableOpen", "VARNEL_SORT_CHILD", Dir.path());
    ASSERT_TRUE(child.WaitReady());
    Open();
    ShowGrid();
    // The click must raise exactly the exclusive-open error as a standard error, and the table
    // stays open and unsorted.
    Prompt.ExpectStandardError(EExclusiveTableOpen().what());
    ClickTitle(1);
    EXPECT_EQ(Prompt.Pending(), 0U);
    EXPECT_EQ(Grid.SortedColumn(), -300);
    EXPECT_TRUE(Table.Active());
    EXPECT_EQ(Column(1), QStringList({"gamma", "alpha", "Beta"}));
    // Once released, the child must exit with code 0, which frees the table.
    EXPECT_EQ(child.Finish(), 0);

    // Once the other session is gone the next click sorts (the other way:
    // the failed click's direction is remembered).
    ClickTitle(1);
    EXPECT_EQ(Grid.SortedColumn(), 1);
    EXPECT_EQ(Column(1), QStringList({"gamma", "Beta", "alpha"}));
}

} // namespace
