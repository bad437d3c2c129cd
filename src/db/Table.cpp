/*
 * Implements TTable. DoOpen resolves the table file, takes the shared TTableHold, caches every
 * record's position and bytes in FSourceRows and sorts them by the active index; SourceValue
 * decodes fields from those cached bytes. Edit locks the current record through LockRecord and
 * re-reads it. Post writes the pending changes in place, tells the session's SQL cache and
 * re-reads the record, and Post or Cancel drops the lock. Secondary indexes live in a JSON sidecar
 * beside the table, read and rewritten under the exclusive hold, while the primary index comes
 * from the table's key fields.
 */
#include "db/Table.h"

#include "db/Session.h"
#include "db/TableKind.h"
#include "db/format/DBEngineError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {
// Converts a path to QString through its narrow string, for messages and Qt file calls.
QString PathText(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}
} // namespace

namespace {
// Orders two values of one field: blanks first, texts by character, other
// kinds by value.
int CompareValues(const TValue& a, const TValue& b) {
    // Values holding different alternatives of the variant are ordered by alternative index alone,
    // before any content is compared.
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    return std::visit(
        [&b](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else {
                // Both values hold T here, so std::get does not throw.
                const T& y = std::get<T>(b);
                // QString::compare with its default case sensitivity orders by UTF-16 code unit,
                // not by locale.
                if constexpr (std::is_same_v<T, QString>)
                    return QString::compare(x, y);
                else if constexpr (std::is_same_v<T, QByteArray>)
                    return x.compare(y);
                else
                    return x < y ? -1 : (y < x ? 1 : 0);
            }
        },
        a);
}

// Returns the secondary index definitions stored beside `table`. A missing sidecar means none, an
// unreadable one raises General, and a non-array document or an entry without name or fields
// raises Corrupt.
std::vector<TIndexDef> ReadSidecar(const std::filesystem::path& table) {
    QFile file(PathText(IndexSidecarFile(table)));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("Damaged index list: %1").arg(file.fileName()));
    std::vector<TIndexDef> defs;
    for (const QJsonValue& item : document.array()) {
        // A non-object entry becomes an empty object and so fails the name check below; missing
        // boolean keys read as false.
        const QJsonObject object = item.toObject();
        TIndexDef def;
        def.Name = object.value("name").toString();
        // A non-string entry in "fields" becomes an empty string.
        for (const QJsonValue& field : object.value("fields").toArray())
            def.Fields << field.toString();
        def.Unique = object.value("unique").toBool();
        def.Descending = object.value("descending").toBool();
        def.CaseInsensitive = object.value("caseInsensitive").toBool();
        if (def.Name.isEmpty() || def.Fields.isEmpty())
            throw EDBEngineError(DBErrorCode::Corrupt,
                                 QStringLiteral("Damaged index list: %1").arg(file.fileName()));
        defs.push_back(def);
    }
    return defs;
}

// Replaces the sidecar (written whole under a temporary name, then renamed);
// no indexes leave no file.
void WriteSidecar(const std::filesystem::path& table, const std::vector<TIndexDef>& defs) {
    const QString name = PathText(IndexSidecarFile(table));
    if (defs.empty()) {
        // An absent sidecar is not an error; only a failed removal of an existing one raises.
        if (QFile::exists(name) && !QFile::remove(name))
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("Cannot remove %1").arg(name));
        return;
    }
    QJsonArray array;
    for (const TIndexDef& def : defs)
        array.append(QJsonObject{{"name", def.Name},
                                 {"fields", QJsonArray::fromStringList(def.Fields)},
                                 {"unique", def.Unique},
                                 {"descending", def.Descending},
                                 {"caseInsensitive", def.CaseInsensitive}});
    // On any failure before commit, QSaveFile discards its temporary file and the previous sidecar
    // stays in place.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson()) < 0 ||
        !file.commit())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("Cannot write %1: %2").arg(name, file.errorString()));
}

} // namespace

std::unique_ptr<TOpenFile> LockRecord(const std::filesystem::path& table, qint64 offset,
                                      const QString& displayName) {
    std::unique_ptr<TOpenFile> handle;
    TIoStatus status = Session().FileEnv().OpenWrite(table, handle);
    // The lock is tried only when the open succeeded; a failed open reaches the checks below with
    // its own status.
    if (status.Ok())
        status = handle->LockByte(RecordLockOffset(offset));
    // Busy is checked first, so a lock held elsewhere reports Locked, while any other failure of
    // the open or the lock reports ReadOnly with the layer's reason.
    if (status.Error() == TIoError::Busy)
        throw EDBEngineError(
            DBErrorCode::Locked,
            QStringLiteral("Record locked by another user. Table: %1").arg(displayName));
    if (!status.Ok())
        throw EDBEngineError(
            DBErrorCode::ReadOnly,
            QStringLiteral("Cannot lock the record of %1: %2").arg(displayName, status.Reason()));
    return handle;
}

std::filesystem::path IndexSidecarFile(const std::filesystem::path& table) {
    // The suffix is appended to the full file name, keeping its extension: folder/Orders.DB gives
    // folder/Orders.DB.indexes.json.
    return table.parent_path() / (table.filename().string() + ".indexes.json");
}

TTable::TTable() = default;

TTable::~TTable() {
    Close();
}

void TTable::SetDatabaseName(const QString& folder) {
    // Changing the folder of an open table closes it first, so the next Open resolves the new
    // file.
    Close();
    FDatabaseName = folder;
}

void TTable::SetTableName(const QString& name) {
    // Changing the name closes the table first, for the same reason as the folder.
    Close();
    FTableName = name;
}

bool TTable::Exists() const {
    // An empty folder or name counts as absent without a search on disk.
    return !FDatabaseName.isEmpty() && !FTableName.isEmpty() &&
           FindTableFile(FDatabaseName.toStdString(), FTableName, Session().FileEnv()).has_value();
}

std::filesystem::path TTable::ResolvedFile() const {
    if (FTableName.isEmpty())
        throw EDBEngineError(DBErrorCode::NotFound, QStringLiteral("The table has no table name"));
    const std::filesystem::path folder = FDatabaseName.toStdString();
    const auto file = FindTableFile(folder, FTableName, Session().FileEnv());
    if (!file)
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("Table does not exist: %1")
                                 .arg(PathText(folder / FTableName.toStdString())));
    return *file;
}

QString TTable::DriverName() const {
    return TableDriverName(FDatabaseName.toStdString(), FTableName);
}

QString TTable::DisplayName() const {
    // Before the first open FFile is empty, so messages name the table by TableName; afterwards by
    // the resolved path.
    return FFile.empty() ? FTableName : PathText(FFile);
}

void TTable::DoOpen(std::vector<TFieldDef>& fields) {
    // The resolved file is kept in FFile for Edit, Post, FindKey and messages; the hold is taken
    // before any record is read.
    FFile = ResolvedFile();
    FHold = std::make_unique<TTableHold>(FFile, false, Session().FileEnv());
    FSourceRows.clear();
    try {
        FParadox = TParadoxTable::Open(FFile, 1252, Session().FileEnv());
        // A copy of each record's bytes is cached with its position, so browsing decodes from
        // memory.
        FParadox->ForEachRecord([this](const TRecordView& record) {
            const auto bytes = record.Bytes();
            FSourceRows.push_back({record.Position(), {bytes.begin(), bytes.end()}});
            return true;
        });
        SortRows();
    } catch (...) {
        DoClose();
        throw;
    }
    // Fields are handed back only after the rows are read and sorted, so a failed open leaves
    // `fields` untouched.
    fields = FParadox->Fields();
}

void TTable::DoClose() {
    // The record lock goes first, then the cached rows, the table object and last the hold.
    ReleaseLock();
    FSourceRows.clear();
    FParadox.reset();
    FHold.reset();
}

void TTable::SortRows() {
    const TIndexDef order = ActiveIndex();
    // The primary index is the table's own order.
    if (order.Fields.isEmpty() || order.Primary)
        return;
    // Field names are mapped to columns before sorting, so an unknown name raises NotFound with
    // the rows still in table order.
    std::vector<int> columns;
    for (const QString& name : order.Fields) {
        const int column = FParadox->FieldIndex(name);
        if (column < 0)
            throw EDBEngineError(
                DBErrorCode::NotFound,
                QStringLiteral("Field not found: %1 (%2)").arg(name, DisplayName()));
        columns.push_back(column);
    }
    // Each row's key is decoded once, its texts case-folded once for a
    // case-insensitive index, into one flat array; equal keys keep the
    // table's order.
    const std::size_t width = columns.size();
    // Row r's value for key column i sits at keys[r * width + i]; with width 2 the third row's
    // values are at 4 and 5.
    std::vector<TValue> keys;
    keys.reserve(FSourceRows.size() * width);
    for (const TRow& row : FSourceRows) {
        const TRecordView record(*FParadox, row.Bytes, row.Pos);
        for (const int column : columns) {
            TValue value = record.Value(column);
            // Only texts are folded; other kinds are compared as read.
            if (auto* text = std::get_if<QString>(&value); text && order.CaseInsensitive)
                *text = text->toCaseFolded();
            keys.push_back(std::move(value));
        }
    }
    // Sorting indices instead of TRow objects moves each row's byte vector only once, in the copy
    // below.
    std::vector<std::size_t> rows(FSourceRows.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    std::stable_sort(rows.begin(), rows.end(),
                     [&keys, &order, width](std::size_t a, std::size_t b) {
                         for (std::size_t i = 0; i < width; ++i) {
                             const int c = CompareValues(keys[a * width + i], keys[b * width + i]);
                             // Descending reverses the comparison of every key column, so blanks,
                             // which CompareValues puts first, come last.
                             if (c != 0)
                                 return order.Descending ? c > 0 : c < 0;
                         }
                         // All columns equal means not less, as stable_sort's strict ordering
                         // requires.
                         return false;
                     });
    std::vector<TRow> sorted;
    sorted.reserve(rows.size());
    // Rows are moved out of FSourceRows, which is replaced whole next.
    for (const std::size_t row : rows)
        sorted.push_back(std::move(FSourceRows[row]));
    FSourceRows = std::move(sorted);
}

int TTable::SourceRowCount() const {
    return static_cast<int>(FSourceRows.size());
}

TValue TTable::SourceValue(int row, int field) const {
    // `row` must lie in 0..SourceRowCount()-1 of the sorted rows.
    const TRow& r = FSourceRows[static_cast<std::size_t>(row)];
    // Each call decodes the field anew from the cached bytes.
    return TRecordView(*FParadox, r.Bytes, r.Pos).Value(field);
}

const TTable::TRow& TTable::CurrentRow() const {
    // CurrentSourceRow is negative when there is no current record, which raises here.
    RequireActive();
    const int row = CurrentSourceRow();
    if (row < 0)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("No current record: %1").arg(DisplayName()));
    return FSourceRows[static_cast<std::size_t>(row)];
}

TRecordView TTable::CurrentRecord() const {
    const TRow& r = CurrentRow();
    return TRecordView(*FParadox, r.Bytes, r.Pos);
}

void TTable::ReleaseLock() {
    // Destroying the handle ends the lock; nothing happens when none is held.
    FRecordLock.reset();
}

void TTable::Edit() {
    RequireActive();
    // A second Edit on the record in edit keeps its lock and pending changes.
    if (State() == TDataSetState::Edit)
        return;
    const int row = CurrentSourceRow();
    if (row < 0)
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("Cannot edit: the table is empty: %1").arg(DisplayName()));
    TRow& r = FSourceRows[static_cast<std::size_t>(row)];
    // The lock is taken before the re-read, so the bytes read stay current for as long as other
    // programs honour the lock.
    auto lock = LockRecord(FFile, r.Pos.Offset, DisplayName());
    bool present = false;
    // The flag is set only when ReadAt calls back with a record at r.Pos; no callback means the
    // record is gone since it was read.
    FParadox->ReadAt(r.Pos, [&r, &present](const TRecordView& record) {
        const auto bytes = record.Bytes();
        r.Bytes.assign(bytes.begin(), bytes.end());
        present = true;
    });
    // On this raise the local lock handle is destroyed, so the record is not left locked.
    if (!present)
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Record was deleted by another user. Table: %1").arg(DisplayName()));
    // The lock is kept only once the re-read succeeded.
    FRecordLock = std::move(lock);
    ClearPending();
    SetState(TDataSetState::Edit);
}

void TTable::Post() {
    TDataSet::Post(); // raises unless in edit state
    TRow& r = FSourceRows[static_cast<std::size_t>(CurrentSourceRow())];
    // With no pending changes nothing is written and the SQL cache is not told.
    if (!PendingChanges().empty()) {
        std::vector<TFieldChange> changes;
        for (const auto& [field, value] : PendingChanges())
            changes.push_back({field, value});
        // If the write raises, the steps below are skipped, so the record stays in edit with its
        // pending changes and its lock.
        UpdateRecordInPlace(FFile, r.Pos, r.Bytes, changes, Session().FileEnv());
        // Queries cached over this file reload it after the write.
        Session().TableChanged(FFile);
        // The cached bytes are refreshed from the file, so browsing shows exactly what was stored.
        FParadox->ReadAt(r.Pos, [&r](const TRecordView& record) {
            const auto bytes = record.Bytes();
            r.Bytes.assign(bytes.begin(), bytes.end());
        });
    }
    ClearPending();
    SetState(TDataSetState::Browse);
    // The lock is released only after the state is back to Browse.
    ReleaseLock();
}

TValue TTable::FitValue(int field, const TValue& value) const {
    // Non-text values pass unchanged.
    if (const auto* text = std::get_if<QString>(&value))
        return FParadox->FitText(field, *text);
    return value;
}

void TTable::Cancel() {
    // The lock is released after the base class has left edit state.
    TDataSet::Cancel();
    ReleaseLock();
}

int TTable::KeyFieldCount() const {
    RequireActive();
    return FParadox->KeyFieldCount();
}

bool TTable::FindKey(const std::vector<TValue>& key) {
    RequireActive();
    CheckBrowseMode();
    const int keys = FParadox->KeyFieldCount();
    if (keys == 0)
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("Table has no primary index: %1").arg(DisplayName()));
    if (static_cast<int>(key.size()) != keys)
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("FindKey needs %1 key values for %2").arg(keys).arg(DisplayName()));
    std::vector<TValue> converted;
    // Key field i is table field i, so each value is converted to that field's type.
    for (std::size_t i = 0; i < key.size(); ++i) {
        const TFieldDef& def = FParadox->Fields()[i];
        converted.push_back(ConvertValue(key[i], def.Type, def.Name));
    }
    std::optional<qint64> offset;
    // The callback runs only for a match and records its file offset; without a match `offset`
    // stays empty.
    FParadox->FindKey(converted,
                      [&offset](const TRecordView& record) { offset = record.Position().Offset; });
    if (!offset)
        return false;
    // The offset is searched linearly because the rows may follow a secondary index; a record not
    // cached at Open is not found, and false is returned.
    for (std::size_t row = 0; row < FSourceRows.size(); ++row)
        if (FSourceRows[row].Pos.Offset == *offset)
            return MoveToSourceRow(static_cast<int>(row));
    return false;
}

std::vector<TIndexDef> TTable::IndexDefs() const {
    // A closed table is opened just for this read, and the temporary table object is freed at the
    // end of the statement.
    if (FParadox)
        return ReadIndexDefs(*FParadox);
    return ReadIndexDefs(*TParadoxTable::Open(ResolvedFile(), 1252, Session().FileEnv()));
}

std::vector<TIndexDef> TTable::ReadIndexDefs(const TParadoxTable& paradox) const {
    std::vector<TIndexDef> defs;
    const int keys = paradox.KeyFieldCount();
    if (keys > 0) {
        TIndexDef primary;
        // The primary index is marked both primary and unique; its fields are the first `keys`
        // fields in table order.
        primary.Primary = primary.Unique = true;
        for (int i = 0; i < keys; ++i)
            primary.Fields << paradox.Fields()[static_cast<std::size_t>(i)].Name;
        defs.push_back(primary);
    }
    // Sidecar definitions follow the primary one, in the sidecar's order.
    const auto secondary = ReadSidecar(paradox.FileName());
    defs.insert(defs.end(), secondary.begin(), secondary.end());
    return defs;
}

void TTable::ChangeSecondaryIndexes(const std::function<void(std::vector<TIndexDef>&)>& change) {
    const std::filesystem::path file = ResolvedFile();
    // The exclusive hold lasts until the sidecar is written, so no table object opens the table
    // between the read and the write.
    const TTableHold hold(file, true, Session().FileEnv());
    std::vector<TIndexDef> defs = ReadSidecar(file);
    // If `change` raises, nothing is written and the sidecar stays as it was.
    change(defs);
    WriteSidecar(file, defs);
}

void TTable::AddIndex(const TIndexDef& index) {
    if (index.Primary)
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("A primary index cannot be added: %1").arg(DisplayName()));
    const std::unique_ptr<TParadoxTable> paradox =
        TParadoxTable::Open(ResolvedFile(), 1252, Session().FileEnv());
    for (const QString& field : index.Fields)
        if (paradox->FieldIndex(field) < 0)
            throw EDBEngineError(
                DBErrorCode::NotFound,
                QStringLiteral("Field not found: %1 (%2)").arg(field, DisplayName()));
    ChangeSecondaryIndexes([&index, &paradox, this](std::vector<TIndexDef>& defs) {
        // Names clash in any letter case: "ByName" is taken when "byname" exists.
        const bool taken = std::any_of(defs.begin(), defs.end(), [&index](const TIndexDef& d) {
            return d.Name.compare(index.Name, Qt::CaseInsensitive) == 0;
        });
        if (index.Name.isEmpty() || index.Fields.isEmpty() || taken)
            throw EDBEngineError(DBErrorCode::KeyViolation,
                                 QStringLiteral("Index name is empty or in use: %1 (%2)")
                                     .arg(index.Name, DisplayName()));
        // Every field was checked above, so FieldIndex is non-negative here; "custno" is stored as
        // "CustNo" when the table spells it so.
        TIndexDef added = index;
        // Field names as the table spells them.
        for (QString& field : added.Fields)
            field = paradox->Fields()[static_cast<std::size_t>(paradox->FieldIndex(field))].Name;
        defs.push_back(added);
    });
}

void TTable::DeleteIndex(const QString& name) {
    // ReadSidecar rejects entries without a name, so an empty `name` always raises NotFound.
    ChangeSecondaryIndexes([&name, this](std::vector<TIndexDef>& defs) {
        const auto def = std::find_if(defs.begin(), defs.end(), [&name](const TIndexDef& d) {
            return d.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (def == defs.end())
            throw EDBEngineError(
                DBErrorCode::NotFound,
                QStringLiteral("Index does not exist: %1 (%2)").arg(name, DisplayName()));
        defs.erase(def);
    });
}

void TTable::DeleteTable() {
    // An open table still holds its hold and cached rows, so deletion is refused.
    if (Active())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("Cannot delete an open table: %1").arg(DisplayName()));
    const std::filesystem::path file = ResolvedFile();
    // The sidecar is removed separately, and its absence or a failed removal is ignored.
    DeleteParadoxTable(file, Session().FileEnv());
    QFile::remove(PathText(IndexSidecarFile(file)));
    Session().TableChanged(file);
}
