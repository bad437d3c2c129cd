#pragma once

#include "db/IndexedTable.h"
#include "db/format/FileLock.h"
#include "db/format/ParadoxTable.h"

#include <QStringList>

#include <functional>
#include <memory>

// Where the secondary indexes of `table` (a .db file) are kept: a JSON file
// of ours beside it, "<table file>.indexes.json". The format's own index
// files are never written.
std::filesystem::path IndexSidecarFile(const std::filesystem::path& table);

// Locks the record at byte `offset` of `table` against every program working
// on the folder: its lock byte in the table file (RecordLockOffset), held by a
// handle of its own for as long as the returned handle lives. Nothing is
// written into the folder, and the lock goes with the program that held it.
// Raises EDBEngineError(Locked) naming `displayName` when another program
// holds it, EDBEngineError(ReadOnly) when the table cannot be opened for
// writing.
std::unique_ptr<TOpenFile> LockRecord(const std::filesystem::path& table, qint64 offset,
                                      const QString& displayName);

// A Paradox table opened directly by its file name in a folder. Records are
// read in the order of the active index (see TIndexedTable); the table's own
// order is key order for a keyed table. An open table holds the table's
// shared hold (TTableHold), so that another session cannot change its
// indexes meanwhile. Single records are
// edited in place: Edit locks the record against other programs, Post writes
// only the changed fields.
class TTable : public TIndexedTable {
public:
    TTable();
    ~TTable() override;

    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& folder);
    // The file name, with or without ".db", in any letter case.
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& name);
    // True when the table file exists.
    bool Exists() const;
    // The table's file, its name matched in any letter case. Raises
    // EDBEngineError(NotFound) when there is none.
    std::filesystem::path ResolvedFile() const;

    // Opens the table's record in edit state after re-reading it from the file.
    // Raises EDBEngineError(Locked) when another program has the record in edit.
    void Edit() override;
    // Writes the fields set since Edit. Raises EDBEngineError(Locked) when the
    // record was changed by another program since it was read, and the engine
    // errors of the writer (key fields, exclusive use); the record then stays
    // in edit state so the caller may cancel.
    void Post() override;
    void Cancel() override;

    // Finds the record whose key fields equal `key` (one value per key field,
    // converted to the key's types) through the primary index
    // and makes it current (true), or leaves the cursor and returns false.
    // Raises EDBEngineError(NotFound) for a table without a key.
    bool FindKey(const std::vector<TValue>& key);
    int KeyFieldCount() const;
    // The primary index (first KeyFieldCount fields, named "") when the table
    // is keyed, then the secondary indexes kept in IndexSidecarFile.
    std::vector<TIndexDef> IndexDefs() const override;
    // Adds a secondary index (not primary) to the sidecar / deletes one by
    // name. The table must be closed: both need the exclusive hold and raise
    // EDBEngineError(ExclusiveOpen) while any table object, in this program
    // or another, has the table open. Raise EDBEngineError(KeyViolation) for
    // a name in use, NotFound for an unknown name or field, General for the
    // primary index and when the sidecar cannot be written.
    void AddIndex(const TIndexDef& index);
    void DeleteIndex(const QString& name) override;

    // The engine's driver name of the table's kind, told by its files
    // (TableDriverName).
    QString DriverName() const;

    // Deletes the (closed) table with all its companion files.
    void DeleteTable();

    QString DisplayName() const override;
    // The current record as last read (by Open, Edit or Post): its bytes,
    // each field's bytes and its place in the file. Valid until the cursor
    // moves or the record is read again.
    TRecordView CurrentRecord() const;

protected:
    void DoOpen(std::vector<TFieldDef>& fields) override;
    void DoClose() override;
    int SourceRowCount() const override;
    TValue SourceValue(int row, int field) const override;
    // A text keeps the characters that fit a text (A) field; a memo keeps all of it.
    TValue FitValue(int field, const TValue& value) const override;

private:
    struct TRow {
        TRecordPos Pos;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TIndexDef> ReadIndexDefs(const TParadoxTable& paradox) const;
    // Orders FSourceRows by the active index.
    void SortRows();
    void ChangeSecondaryIndexes(const std::function<void(std::vector<TIndexDef>&)>& change);
    // The current record; raises when there is none.
    const TRow& CurrentRow() const;
    void ReleaseLock();

    QString FDatabaseName;
    QString FTableName;
    std::filesystem::path FFile;
    std::unique_ptr<TParadoxTable> FParadox;
    std::vector<TRow> FSourceRows;
    std::unique_ptr<TOpenFile> FRecordLock;
    std::unique_ptr<TTableHold> FHold;
};
