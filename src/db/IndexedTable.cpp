/*
 * Keeps the table's read order, either an index name or a list of fields, and turns it into an
 * index definition. SetOrder stores the new order and, on an open table, reopens it so rows are
 * read again in that order. When the reopen raises, the old name and fields are put back and the
 * table is reopened before the error is passed on.
 */
#include "db/IndexedTable.h"

#include "db/format/DBEngineError.h"

#include <utility>

void TIndexedTable::SetOrder(const QString& indexName, const QString& fieldNames) {
    // std::exchange keeps the previous values so the catch block can restore them.
    const QString oldName = std::exchange(FIndexName, indexName);
    const QString oldFields = std::exchange(FIndexFieldNames, fieldNames);
    if (!Active())
        return;
    Close();
    try {
        Open();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        Open();
        throw;
    }
}

void TIndexedTable::SetIndexName(const QString& name) {
    SetOrder(name, {});
}

void TIndexedTable::SetIndexFieldNames(const QString& names) {
    SetOrder({}, names);
}

// A field list wins over a name. For example "Code;Name" orders by Code, then Name, with the
// default (ascending, case-sensitive) options. A name is matched without regard to case. An empty
// name that matches no index gives no fields, which means the table's own order.
TIndexDef TIndexedTable::ActiveIndex() const {
    if (!FIndexFieldNames.isEmpty()) {
        TIndexDef order;
        order.Fields = FIndexFieldNames.split(QLatin1Char(';'));
        return order;
    }
    for (const TIndexDef& def : IndexDefs())
        if (def.Name.compare(FIndexName, Qt::CaseInsensitive) == 0)
            return def;
    if (FIndexName.isEmpty())
        return {};
    throw EDBEngineError(
        DBErrorCode::NotFound,
        QStringLiteral("Index does not exist: %1 (%2)").arg(FIndexName, DisplayName()));
}
