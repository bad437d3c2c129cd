#pragma once

#include "db/IndexedTable.h"

#include <QString>

#include <memory>
#include <vector>

class TTableHold;

// A table in an SQLite database file. Its rows are read in full when it
// opens, in the active index's order (see TIndexedTable); its index
// definitions are the file's own (CREATE INDEX), so any SQLite tool sees
// them, and an index's key compression is kept in the file's
// varnel_index_options table. An open table holds the database file's shared
// hold (TTableHold); changing indexes or fields needs it exclusively. Each
// SQLite connection lasts one call, so no other descriptor of the file is
// closed while SQLite holds its own locks (closing one would drop them). Rows
// are read-only here.
class TSqliteTable : public TIndexedTable {
public:
    TSqliteTable();
    ~TSqliteTable() override;

    const QString& DatabaseFile() const { return FDatabaseFile; }
    void SetDatabaseFile(const QString& file);
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& name);

    // The table's columns as the file declares them (INTEGER, REAL, TEXT or
    // VARCHAR(n), BLOB, ...), read also while the table is closed.
    std::vector<TFieldDef> FieldDefs() const;
    // The primary key (named ""), then the indexes made by CREATE INDEX in
    // the order they were made: unique, descending when their columns are,
    // case-insensitive when they collate NOCASE.
    std::vector<TIndexDef> IndexDefs() const override;
    void DeleteIndex(const QString& name) override;
    // Makes the closed table's columns `fields` (rebuilding it when they
    // differ: values of the columns kept by name are copied) and its indexes
    // `indexes` (an index missing from them is dropped, a new or changed one
    // made; the primary key stays as it is), in one transaction. Raises
    // EDBEngineError(ExclusiveOpen) while another table object has the table
    // open, General with SQLite's message when the file refuses a change;
    // nothing is changed then.
    void Restructure(const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes);

    QString DisplayName() const override;

protected:
    void DoOpen(std::vector<TFieldDef>& fields) override;
    void DoClose() override;
    int SourceRowCount() const override;
    TValue SourceValue(int row, int field) const override;

private:
    class TConnection;
    std::unique_ptr<TConnection> Connect() const;

    QString FDatabaseFile;
    QString FTableName;
    std::vector<std::vector<TValue>> FRows;
    std::unique_ptr<TTableHold> FHold;
};
