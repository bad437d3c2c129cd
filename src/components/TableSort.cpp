#include "components/TableSort.h"

#include "db/format/DBEngineError.h"

#include <algorithm>

EExclusiveTableOpen::EExclusiveTableOpen()
    : std::runtime_error(
          "Could not open the source table exclusively to create/delete an index. \r\n"
          "Please make sure this table is not currently open within another session (e.g. "
          "design-time)") {}

QString MasterIndexFields(const TTable& table) {
    if (table.MasterFields().isEmpty() || !table.MasterSource())
        return {};
    const qsizetype count = table.MasterFields().count(QLatin1Char(';')) + 1;
    return table.ActiveIndexFields().mid(0, count).join(QLatin1Char(';'));
}

bool OrderedByMasterLink(const QString& masterIndexFields, const QString& field) {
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
    if (driver == "PARADOX" && !key.Linked && !key.CaseInsensitive && !key.Descending)
        return key.Fields;
    QString numbers;
    for (const QString& field : key.Fields.split(QLatin1Char(';'))) {
        const int number = fieldNo(field);
        if (number < 0) {
            numbers.clear();
            break;
        }
        numbers += "_" + QString::number(number);
    }
    const QString name =
        "SG" + numbers + (key.CaseInsensitive ? "_NC" : "_C") + (key.Descending ? "_D" : "_A");
    return name.left(key.Linked ? 25 : 10);
}

TIndexMatch FindSortIndex(const std::vector<TIndexDef>& defs, const QString& name,
                          const TSortIndexKey& key) {
    TIndexMatch match;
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
    TTable& Table;
    ~TEnableControls() { Table.EnableControls(); }
};

// Makes `name` an index of `key` on the closed table and the active one;
// false when the name belongs to a primary or unique index.
bool AddSortIndex(TTable& table, const QString& name, const TSortIndexKey& key,
                  const TIndexMatch& match) {
    if (match.Found) {
        if (match.Def.Primary || match.Def.Unique)
            return false;
        table.SetIndexName({});
        table.DeleteIndex(match.Def.Name);
    }
    TIndexDef index;
    index.Name = name;
    index.Fields = key.Fields.split(QLatin1Char(';'));
    index.CaseInsensitive = key.CaseInsensitive;
    index.Descending = key.Descending;
    table.AddIndex(index);
    table.SetIndexName(name);
    return true;
}

} // namespace

bool SortTableOnIndex(TTable& table, const QString& fieldName, bool ascending, bool caseSensitive) {
    const QString prefix = MasterIndexFields(table);
    if (OrderedByMasterLink(prefix, fieldName))
        return true;
    const QString driver = table.DriverName();
    const std::vector<TIndexDef> defs = table.IndexDefs();
    const bool hasPrimary =
        std::any_of(defs.begin(), defs.end(), [](const TIndexDef& def) { return def.Primary; });
    TSortIndexKey key;
    key.Linked = !table.MasterFields().isEmpty() && table.MasterSource();
    if (LocalSortRefused(driver, hasPrimary, table.FieldByName(fieldName).Size(), key.Linked))
        return false;
    key.Fields = key.Linked ? prefix + ";" + fieldName : fieldName;
    key.CaseInsensitive = driver == "PARADOX" && !caseSensitive;
    key.Descending = !ascending;
    const QString name = LocalSortIndexName(driver, key, [&table](const QString& field) {
        const TField* found = table.FindField(field);
        return found ? found->FieldNo() : -1;
    });
    const TIndexMatch match = FindSortIndex(defs, name, key);

    table.DisableControls();
    const TEnableControls enable{table};
    if (match.Exact) {
        table.SetIndexName(match.Def.Name);
        return true;
    }
    table.Close();
    bool result = false;
    try {
        result = AddSortIndex(table, name, key, match);
    } catch (const EDBEngineError& error) {
        table.Open();
        if (error.ErrorCode() == DBErrorCode::ExclusiveOpen)
            throw EExclusiveTableOpen();
        throw;
    } catch (...) {
        table.Open();
        throw;
    }
    table.Open();
    return result;
}
