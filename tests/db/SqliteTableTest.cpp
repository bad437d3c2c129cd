/*
 * Checks the SQLite-backed table against a database file that the sqlite3 shell builds before each
 * test, with three rows and two named indexes. The file's own indexes must come back as index
 * definitions with their options and must order the rows when selected. Restructuring and index
 * deletion must apply only while no other table object has the file open. Shell is also used
 * afterwards to read the file directly and see what a change actually wrote.
 */
#include "db/sql/SqliteTable.h"
#include "DbTestTables.h"
#include "db/Field.h"
#include "db/format/DBEngineError.h"
#include "support/EngineErrorCode.h"
#include "support/RunProgram.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A database file made by the sqlite3 shell, as any SQLite tool would make it.
class SqliteTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        File = Dir.filePath("costs.sqlite");
        Shell("CREATE TABLE parts (Id INTEGER PRIMARY KEY, Code VARCHAR(8), Name TEXT);"
              "INSERT INTO parts VALUES (1, 'C1', 'gamma'), (2, 'C2', 'alpha'), (3, 'C3', 'Beta');"
              "CREATE UNIQUE INDEX ByCode ON parts (Code DESC);"
              "CREATE INDEX ByName ON parts (Name COLLATE NOCASE, Code COLLATE NOCASE);");
        Table.SetDatabaseFile(File);
        Table.SetTableName("parts");
    }
    // Runs one SQL text against the file in the sqlite3 shell and expects exit code 0. It returns
    // the trimmed output, one row per line with columns joined by '|'.
    QString Shell(const QString& sql) {
        const TProgramResult result =
            RunProgram("sqlite3", {File, sql}, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(result.Exit, 0) << result.Err.toStdString();
        return result.Out.trimmed();
    }
    // Reads the Name column (field index 2) of every row, in the table's current order.
    QStringList Names() {
        QStringList names;
        for (int row = 0; row < Table.RecordCount(); ++row)
            names << ValueToText(Table.ValueAt(row, 2));
        return names;
    }
    QTemporaryDir Dir;
    QString File;
    TSqliteTable Table;
};

TEST_F(SqliteTableTest, TheFilesOwnIndexesWithTheirOptionsOrderTheRows) {
    const auto defs = Table.IndexDefs();
    ASSERT_EQ(defs.size(), 3U);
    // The first definition is the primary key that SQLite derives from the INTEGER PRIMARY KEY
    // column. ByCode is descending and case-sensitive, and ByName is case-insensitive because of
    // its NOCASE collations.
    EXPECT_TRUE(defs[0].Primary);
    EXPECT_EQ(defs[0].Fields, QStringList{"Id"});
    EXPECT_EQ(defs[1].Name, "ByCode");
    EXPECT_TRUE(defs[1].Unique);
    EXPECT_TRUE(defs[1].Descending);
    EXPECT_FALSE(defs[1].CaseInsensitive);
    EXPECT_EQ(defs[2].Fields, QStringList({"Name", "Code"}));
    EXPECT_TRUE(defs[2].CaseInsensitive);
    EXPECT_FALSE(defs[2].Unique);

    Table.SetIndexName("ByName");
    Table.Open();
    // NOCASE ordering places Beta between alpha and gamma.
    EXPECT_EQ(Names(), QStringList({"alpha", "Beta", "gamma"}));
    Table.SetIndexName("ByCode");
    // Switching index on an open table reorders it at once: Code descending gives C3, C2, C1.
    EXPECT_EQ(Names(), QStringList({"Beta", "alpha", "gamma"}));
    // An unknown index name throws NotFound and leaves the table open in its previous order.
    EXPECT_EQ(EngineErrorCode([&] { Table.SetIndexName("NoSuch"); }), DBErrorCode::NotFound);
    EXPECT_TRUE(Table.Active());
    EXPECT_EQ(Table.IndexName(), "ByCode");
}

TEST_F(SqliteTableTest, RestructureAppliesEditedFieldsAndIndexesWhileNoOneHasTheTableOpen) {
    TSqliteTable reader;
    reader.SetDatabaseFile(File);
    reader.SetTableName("parts");
    reader.Open();
    std::vector<TFieldDef> fields = Table.FieldDefs();
    std::vector<TIndexDef> indexes = Table.IndexDefs();
    // While reader is open, both Restructure and DeleteIndex throw ExclusiveOpen. Once it closes,
    // the same calls go through.
    EXPECT_EQ(EngineErrorCode([&] { Table.Restructure(fields, indexes); }),
              DBErrorCode::ExclusiveOpen);
    EXPECT_EQ(EngineErrorCode([&] { Table.DeleteIndex("ByName"); }), DBErrorCode::ExclusiveOpen);
    reader.Close();

    // A new column, ByCode gone, ByName made descending and compressed.
    TFieldDef price;
    price.Name = "Price";
    price.Type = TFieldType::Number;
    fields.push_back(price);
    // Erasing ByCode moves ByName to indexes[1].
    indexes.erase(indexes.begin() + 1);
    indexes[1].Descending = true;
    indexes[1].DuplicateByteCompression = true;
    Table.Restructure(fields, indexes);
    // Existing rows keep their values, and the new Price column is NULL in every row.
    EXPECT_EQ(Shell("SELECT Id, Code, Name, Price IS NULL FROM parts ORDER BY Id"),
              "1|C1|gamma|1\n2|C2|alpha|1\n3|C3|Beta|1");
    EXPECT_EQ(Shell("SELECT sql FROM sqlite_master WHERE name = 'ByName'"),
              "CREATE INDEX \"ByName\" ON \"parts\" (\"Name\" COLLATE NOCASE DESC, \"Code\" "
              "COLLATE NOCASE DESC)");
    const auto defs = Table.IndexDefs();
    ASSERT_EQ(defs.size(), 2U);
    EXPECT_TRUE(defs[0].Primary);
    EXPECT_TRUE(defs[1].Descending);
    EXPECT_TRUE(defs[1].DuplicateByteCompression);

    // The index name matches regardless of case.
    Table.DeleteIndex("byname");
    EXPECT_EQ(Table.IndexDefs().size(), 1U);
    EXPECT_EQ(EngineErrorCode([&] { Table.DeleteIndex("ByName"); }), DBErrorCode::NotFound);
    // A change the file refuses leaves it as it was.
    indexes[1].Name = "parts";
    EXPECT_EQ(EngineErrorCode([&] { Table.Restructure(fields, indexes); }), DBErrorCode::General);
    EXPECT_EQ(Table.IndexDefs().size(), 1U);
}

} // namespace
