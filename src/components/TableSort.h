#pragma once

#include "db/Table.h"
#include "db/sql/SqliteTable.h"

#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

// Raised when an index cannot be added to or deleted from a table because
// another session has the table open.
class EExclusiveTableOpen : public std::runtime_error {
public:
    EExclusiveTableOpen();
};

// For a detail table (MasterFields set and a MasterSource): the names of the
// first N fields of its active index, ";" separated, N being the number of
// master fields. Empty for any other table.
QString MasterIndexFields(const TIndexedTable& table);

// True when `masterIndexFields` (see MasterIndexFields) already orders the
// rows by `field` within the master link: it equals the field or holds it
// followed or preceded by ";".
bool OrderedByMasterLink(const QString& masterIndexFields, const QString& field);

// True when a local table of driver `driver` cannot be sorted through an
// index: a text table; a Paradox table without a primary index; a dBASE
// table whose field is wider than 100 or that is the detail of a link.
bool LocalSortRefused(const QString& driver, bool hasPrimaryIndex, int fieldSize, bool linked);

// The index that a sort asks for: its fields (";" separated) and options.
struct TSortIndexKey {
    QString Fields;
    bool Linked = false; // the fields begin with the master link's fields
    bool CaseInsensitive = false;
    bool Descending = false;
};

// The name of the index made for `key` on a local table of driver `driver`.
// A case-sensitive ascending sort of a Paradox table that is no detail uses
// the field list itself; otherwise "SG", "_<field number>" per field (none at
// all when `fieldNo` gives -1 for any field), "_NC" or "_C", "_D" or "_A",
// cut to 25 characters for a detail table and to 10 for any other.
QString LocalSortIndexName(const QString& driver, const TSortIndexKey& key,
                           const std::function<int(const QString&)>& fieldNo);

// The name of the index made for `key` on an SQLite table, `field` being the
// sorted field: a case-sensitive ascending sort of a table that is no detail
// uses the field list itself; otherwise "SG" + field + "_NC" or "_C" + "_D" or
// "_A", cut to 25 characters.
QString DatabaseSortIndexName(const QString& field, const TSortIndexKey& key);

// The outcome of looking for an index: Found when one is named `name` (the
// name is taken) or fits; Exact when `Def` fits the key: its fields are the
// key's fields or begin with them and its descending and case options are
// the key's.
struct TIndexMatch {
    bool Found = false;
    bool Exact = false;
    TIndexDef Def;
};
TIndexMatch FindSortIndex(const std::vector<TIndexDef>& defs, const QString& name,
                          const TSortIndexKey& key);

// Orders the open table `table` by field `fieldName` through an index: one
// that fits is made the active index; otherwise one is added (in place of
// an index of ours that holds the name) and made active. False when the
// table or the field is refused (LocalSortRefused) or the name belongs to a
// primary or unique index; nothing then changes. True at once for a field
// the master link orders by. Raises EExclusiveTableOpen when another session
// has the table open while an index is to be added or deleted, and passes
// other errors on; the table is open again and its controls enabled in any case.
bool SortTableOnIndex(TTable& table, const QString& fieldName, bool ascending, bool caseSensitive);

// As SortTableOnIndex, for a table in an SQLite database: no table kind is
// refused, and a missing index is added by restructuring the table with its
// edited index definitions (key compression by duplicate bytes). A failed
// restructure is shown through `showMessage` as "Trapped an error attempting
// to sort.\r\n" and its message, and the sort goes on: making the new
// index the active one then raises the engine's error for an unknown index,
// the table staying open in its old order.
bool SortSqliteTableOnIndex(TSqliteTable& table, const QString& fieldName, bool ascending,
                            bool caseSensitive,
                            const std::function<void(const QString&)>& showMessage);
