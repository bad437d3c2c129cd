#pragma once

#include "db/DataSet.h"

#include <QStringList>

#include <vector>

// An index of a table: its name ("" for the primary index), its fields and options.
struct TIndexDef {
    QString Name;
    QStringList Fields;
    bool Primary = false;
    bool Unique = false;
    bool Descending = false;
    bool CaseInsensitive = false;
    // Keys that repeat the leading bytes of the key before them store only the rest.
    bool DuplicateByteCompression = false;
};

// A table whose rows are read in the order of its active index: IndexName
// names one of IndexDefs, IndexFieldNames lists fields to order by
// (ascending, case-sensitive); with neither, the primary index's order, or
// the table's own order when it has none. What the table kinds share.
class TIndexedTable : public TDataSet {
public:
    // The table's indexes, read from its files also while it is closed; the
    // primary index (named "") first when there is one.
    virtual std::vector<TIndexDef> IndexDefs() const = 0;
    // Deletes the index `name` from the closed table. Raises
    // EDBEngineError(ExclusiveOpen) while another table object, in this
    // program or another, has the table open, NotFound for an unknown name.
    virtual void DeleteIndex(const QString& name) = 0;

    // Setting either clears the other; an open table is read again in the
    // new order, from its first record. Opening raises
    // EDBEngineError(NotFound) for an unknown index or field, and so does
    // setting one on an open table, which then keeps its old order.
    const QString& IndexName() const { return FIndexName; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    // The fields of the active index.
    QStringList ActiveIndexFields() const { return ActiveIndex().Fields; }

    // The link of a detail table to its master: the master's fields, ";"
    // separated, that match the first fields of the active index.
    const QString& MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString& fields) { FMasterFields = fields; }
    TDataSet* MasterSource() const { return FMasterSource; }
    void SetMasterSource(TDataSet* master) { FMasterSource = master; }

protected:
    // The index the rows are read in: its fields and options (no fields: the
    // table's own order). Raises EDBEngineError(NotFound) for an unknown index.
    TIndexDef ActiveIndex() const;

private:
    void SetOrder(const QString& indexName, const QString& fieldNames);

    QString FIndexName;
    QString FIndexFieldNames;
    QString FMasterFields;
    TDataSet* FMasterSource = nullptr;
};
