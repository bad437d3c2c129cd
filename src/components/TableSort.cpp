/*
 * Sorts a table by one field through an index. A key is derived first; for a detail table it is
 * prefixed with the master link's index fields. An index name is then derived from the key.
 * FindSortIndex looks among the index definitions for one that fits or that already holds the
 * name. SortThroughIndex then either activates the index it found or, with the table closed,
 * replaces or adds one. Local tables add the index directly, while SQLite tables restructure.
 * Controls stay disabled for the whole operation, so observers see a single change.
 */
#include "components/TableSort.h"

#include "db/format/DBEngineError.h"

#include <algorithm>

EExclusiveTableOpen::EExclusiveTableOpen()
    : std::runtime_error(
          "Could not open the source table exclusively to create/delete an index. \r\n"
          "Please make sure this table is not currently open within another session (e.g. "
          "design-time)") {}

QString MasterIndexFields(const TIndexedTable& table) {
    if (table.MasterFields().isEmpty() || !table.MasterSource())
        return {};
    // The number of master fields is the number of separators plus one: "CustNo;Branch" gives 2.
    // mid takes only as many active index fields as there are.
    const qsizetype count = table.MasterFields().count(QLatin1Char(';')) + 1;
    return table.ActiveIndexFields().mid(0, count).join(QLatin1Char(';'));
}

bool OrderedByMasterLink(const QString& masterIndexFields, const QString& field) {
    // For example, with "CustNo;OrderNo", the field "OrderNo" matches through ";OrderNo" and
    // "CustNo" matches through "CustNo;".
    return !masterIndexFields.isEmpty() &&
           (masterIndexFields == field || masterIndexFields.contains(field + ";") ||
            masterIndexFields.contains(";" + field));
}

bool LocalSortRefused(const QString& driver, bool hasPrimaryIndex, int fieldSize, bool linked) {
    return driver == "ASCIIDRV" || (driver == "PARADOX" && !hasPrimaryIndex) ||
           (driver == "DBASE" && (fieldSize > 100 || linked));
}

QString LocalSortIndexName(const QString& driver, const TSortIndexKey& key,
                           const std::function<int(const QString&)>& fieldNo) {
    // This plain case takes the field list itself as the index name. Every other case builds an
    // "SG" name.
    if (driver == "PARADOX" && !key.Linked && !key.CaseInsensitive && !key.Descending)
        return key.Fields;
    QString numbers;
    for (const QString& field : key.Fields.split(QLatin1Char(';'))) {
        const int number = fieldNo(field);
        if (number < 0) {
            // If any field has no number, the name carries no numbers at all. A case-insensitive
            // ascending key then gives "SG_NC_A".
            numbers.clear();
            break;
        }
        numbers += "_" + QString::number(number);
    }
    const QString name =
        "SG" + numbers + (key.CaseInsensitive ? "_NC" : "_C") + (key.Descending ? "_D" : "_A");
    // Take a detail key "CustNo;Name" with field numbers 1 and 3, sorted descending and
    // case-sensitive. It gives "SG_1_3_C_D", which is 10 characters.
    return name.left(key.Linked ? 25 : 10);
}

QString DatabaseSortIndexName(const QString& field, const TSortIndexKey& key) {
    if (!key.Linked && !key.CaseInsensitive && !key.Descending)
        return key.Fields;
    // For example, the field "LastName" sorted case-insensitive and descending gives
    // "SGLastName_NC_D".
    return ("SG" + field + (key.CaseInsensitive ? "_NC" : "_C") + (key.Descending ? "_D" : "_A"))
        .left(25);
}

TIndexMatch FindSortIndex(const std::vector<TIndexDef>& defs, const QString& name,
                          const TSortIndexKey& key) {
    TIndexMatch match;
    // A name match is recorded but the search goes on, so a later index with the same name
    // replaces it. The first definition that fits ends the search and takes precedence. For
    // example, the key "Name" fits an index on ["Name", "Id"] through the "Name;" prefix.
    for (const TIndexDef& def : defs) {
        if (def.Name == name) {
            match.Found = true;
            match.Def = def;
        }
        const QString fields = def.Fields.join(QLatin1Char(';'));
        if ((fields == key.Fields || fields.startsWith(key.Fields + ";")) &&
            def.Descending == key.Descending && def.CaseInsensitive == key.CaseInsensitive) {
            match.Found = match.Exact = true;
            match.Def = def;
            break;
        }
    }
    return match;
}

namespace {

// Enables the table's controls when it goes.
struct TEnableControls {
    TIndexedTable& Table;
    // Runs on every return and on every throw, so each DisableControls in SortThroughIndex is
    // paired with an EnableControls.
    ~TEnableControls() { Table.EnableControls(); }
};

enum class TSortOutcome { Refused, Reused, Added };

// Makes the index `match` found the active one, or, with the table closed,
// deletes an index of ours holding the name (never a primary or unique one:
// Refused) and calls addIndex. The table is open again afterwards in every
// case; an engine error 10243 becomes EExclusiveTableOpen.
TSortOutcome SortThroughIndex(TIndexedTable& table, const TIndexMatch& match,
                              const std::function<void()>& addIndex) {
    // While disabled, the change notices sent by Close and Open are suppressed, so observers see
    // only the outer pair.
    table.DisableControls();
    const TEnableControls enable{table};
    // A fitting index is activated on the open table, with no close and no index change.
    if (match.Exact) {
        table.SetIndexName(match.Def.Name);
        return TSortOutcome::Reused;
    }
    // Indexes are deleted and added only while the table is closed. The engine reports error 10243
    // when another session prevents this.
    table.Close();
    TSortOutcome outcome = TSortOutcome::Refused;
    try {
        // When the name belongs to a primary or unique index, nothing is deleted or added and the
        // outcome stays Refused.
        if (!match.Found || !(match.Def.Primary || match.Def.Unique)) {
            if (match.Found) {
                // The active index name is cleared before that index is deleted.
                table.SetIndexName({});
                table.DeleteIndex(match.Def.Name);
            }
            addIndex();
            outcome = TSortOutcome::Added;
        }
    } catch (const EDBEngineError& error) {
        // The table is reopened before any error propagates, so the caller always gets it back
        // open.
        table.Open();
        if (error.ErrorCode() == DBErrorCode::ExclusiveOpen)
            throw EExclusiveTableOpen();
        throw;
    } catch (...) {
        table.Open();
        throw;
    }
    table.Open();
    return outcome;
}

TSortIndexKey SortKey(const TIndexedTable& table, const QString& fieldName, bool ascending,
                      bool caseInsensitive) {
    TSortIndexKey key;
    // Linked uses the same test as MasterIndexFields, so key.Fields gains a prefix exactly when
    // that function returns one.
    key.Linked = !table.MasterFields().isEmpty() && table.MasterSource();
    // For example, with the master field "CustNo" and the active index "CustNo;OrderNo", sorting
    // by "Date" gives the key "CustNo;Date".
    key.Fields = key.Linked ? MasterIndexFields(table) + ";" + fieldName : fieldName;
    key.CaseInsensitive = caseInsensitive;
    key.Descending = !ascending;
    return key;
}

} // namespace

bool SortTableOnIndex(TTable& table, const QString& fieldName, bool ascending, bool caseSensitive) {
    if (OrderedByMasterLink(MasterIndexFields(table), fieldName))
        return true;
    const QString driver = table.DriverName();
    // The definitions are read once while the table is open. They serve both the primary-index
    // test and the index search.
    const std::vector<TIndexDef> defs = table.IndexDefs();
    const bool hasPrimary =
        std::any_of(defs.begin(), defs.end(), [](const TIndexDef& def) { return def.Primary; });
    const TSortIndexKey key =
        SortKey(table, fieldName, ascending, driver == "PARADOX" && !caseSensitive);
    // The size is that of the sorted field. FieldByName raises an error if the field is not there.
    if (LocalSortRefused(driver, hasPrimary, table.FieldByName(fieldName).Size(), key.Linked))
        return false;
    const QString name = LocalSortIndexName(driver, key, [&table](const QString& field) {
        const TField* found = table.FindField(field);
        return found ? found->FieldNo() : -1;
    });
    // Runs with the table closed. The new index is made active as soon as it is added.
    return SortThroughIndex(table, FindSortIndex(defs, name, key), [&] {
               TIndexDef index;
               index.Name = name;
               index.Fields = key.Fields.split(QLatin1Char(';'));
               index.CaseInsensitive = key.CaseInsensitive;
               index.Descending = key.Descending;
               table.AddIndex(index);
               table.SetIndexName(name);
           }) != TSortOutcome::Refused;
}

bool SortSqliteTableOnIndex(TSqliteTable& table, const QString& fieldName, bool ascending,
                            bool caseSensitive,
                            const std::function<void(const QString&)>& showMessage) {
    if (OrderedByMasterLink(MasterIndexFields(table), fieldName))
        return true;
    // Unlike the local path, the case option follows caseSensitive for every SQLite table.
    const TSortIndexKey key = SortKey(table, fieldName, ascending, !caseSensitive);
    const QString name = DatabaseSortIndexName(fieldName, key);
    const TSortOutcome outcome =
        SortThroughIndex(table, FindSortIndex(table.IndexDefs(), name, key), [&] {
            // The table is restructured with its current fields and its index list plus the new
            // index.
            const std::vector<TFieldDef> fields = table.FieldDefs();
            std::vector<TIndexDef> indexes = table.IndexDefs();
            TIndexDef index;
            index.Name = name;
            index.Fields = key.Fields.split(QLatin1Char(';'));
            index.CaseInsensitive = key.CaseInsensitive;
            index.Descending = key.Descending;
            index.DuplicateByteCompression = true;
            indexes.push_back(index);
            try {
                table.Restructure(fields, indexes);
            } catch (const std::exception& error) {
                showMessage("Trapped an error attempting to sort.\r\n" +
                            QString::fromUtf8(error.what()));
                // The error is reported and cancelled but not rethrown, so SortThroughIndex still
                // reports Added.
                table.Cancel();
            }
        });
    if (outcome == TSortOutcome::Added)
        table.SetIndexName(name);
    return outcome != TSortOutcome::Refused;
}
