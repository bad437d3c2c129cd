#include "db/sql/SqliteTable.h"

#include "db/Session.h"
#include "db/format/DBEngineError.h"
#include "db/format/FileLock.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

// Doubles any inner quote, so a"b becomes "a""b", which is always a valid identifier.
QString Quote(const QString& name) {
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

// The field type of a column declared `declared`, by SQLite's affinity rules.
TFieldDef ColumnDef(const QString& name, const QString& declared, int number) {
    // The tests run in SQLite's order, so "INT" wins first: "FLOATING POINT" contains INT and
    // becomes Long. "VARCHAR(40)" becomes Alpha of size 40, "TEXT" becomes Alpha of size 255,
    // "DOUBLE" becomes Number of size 8, and an empty type becomes Binary with its Size left
    // unset.
    TFieldDef def;
    def.Name = name;
    def.Number = number;
    const QString type = declared.toUpper();
    if (type.contains("INT")) {
        def.Type = TFieldType::Long;
        def.Size = 4;
    } else if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT")) {
        def.Type = TFieldType::Alpha;
        const auto width = QRegularExpression("\\((\\d+)\\)").match(type);
        def.Size = width.hasMatch() ? width.captured(1).toInt() : 255;
    } else if (type.contains("BLOB") || type.isEmpty()) {
        def.Type = TFieldType::Binary;
    } else {
        def.Type = TFieldType::Number;
        def.Size = 8;
    }
    return def;
}

// The declared type of a column of field type `def`.
QString DeclaredType(const TFieldDef& def) {
    // ColumnDef reads these names back as different types: Short comes back as Long and Memo as
    // Alpha 255. Restructure compares columns only through this function, so Number and Money
    // count as the same column.
    switch (def.Type) {
    case TFieldType::Alpha:
        return QStringLiteral("VARCHAR(%1)").arg(def.Size);
    case TFieldType::Short:
    case TFieldType::Long:
    case TFieldType::AutoInc:
    case TFieldType::Logical:
        return QStringLiteral("INTEGER");
    case TFieldType::Number:
    case TFieldType::Money:
    case TFieldType::BCD:
        return QStringLiteral("REAL");
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

QString IndexSql(const QString& table, const TIndexDef& def) {
    QStringList columns;
    for (const QString& field : def.Fields)
        columns << Quote(field) + (def.CaseInsensitive ? " COLLATE NOCASE" : "") +
                       (def.Descending ? " DESC" : "");
    // Every column gets the same COLLATE and DESC because the definition has a single flag for
    // each. For example, a unique descending index ix on A and B gives CREATE UNIQUE INDEX "ix" ON
    // "t" ("A" DESC, "B" DESC).
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(def.Unique ? "UNIQUE " : "", Quote(def.Name), Quote(table), columns.join(", "));
}

// Name and DuplicateByteCompression are not compared here. Callers check the name themselves, and
// Restructure writes the compression row again every time.
bool SameIndex(const TIndexDef& a, const TIndexDef& b) {
    return a.Fields == b.Fields && a.Unique == b.Unique && a.Descending == b.Descending &&
           a.CaseInsensitive == b.CaseInsensitive;
}

} // namespace

// One connection to the database file for the length of one operation.
class TSqliteTable::TConnection {
public:
    TConnection(const QString& file, const QString& displayName) : FWhere(displayName) {
        // Opening with READWRITE and without CREATE would fail on a missing file with SQLite's own
        // message, so the file is checked first to raise NotFound instead.
        if (!QFileInfo(file).isFile())
            throw EDBEngineError(DBErrorCode::NotFound,
                                 QStringLiteral("Table does not exist: %1").arg(displayName));
        if (sqlite3_open_v2(file.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(FDb));
            sqlite3_close(FDb);
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("%1: %2").arg(displayName, message));
        }
    }
    ~TConnection() { sqlite3_close(FDb); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Runs `sql` with `texts` bound to its parameters in order, calling
    // row(statement) for each result row.
    void Run(const QString& sql, const QStringList& texts = {},
             const std::function<void(sqlite3_stmt*)>& row = {}) {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement of `sql` is prepared. The text is passed without a length, so
        // SQLite reads it up to its terminating zero.
        if (sqlite3_prepare_v2(FDb, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            Fail();
        // Every value is bound as text, in order from parameter 1.
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, i + 1, texts[i].toUtf8().constData(), -1,
                              SQLITE_TRANSIENT);
        int step = SQLITE_ROW;
        // A row loop that ends on anything other than SQLITE_DONE is an error, raised after the
        // statement is finalized.
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            if (row)
                row(statement);
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            Fail();
    }

    static QString Text(sqlite3_stmt* statement, int column) {
        const auto* text = sqlite3_column_text(statement, column);
        // A NULL column has no text pointer and gives a null QString.
        return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
    }

    static TValue Value(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT:
            return Text(statement, column);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        default:
            return {};
        }
    }

private:
    [[noreturn]] void Fail() {
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("%1: %2").arg(FWhere, QString::fromUtf8(sqlite3_errmsg(FDb))));
    }

    sqlite3* FDb = nullptr;
    QString FWhere;
};

TSqliteTable::TSqliteTable() = default;

TSqliteTable::~TSqliteTable() {
    Close();
}

void TSqliteTable::SetDatabaseFile(const QString& file) {
    Close();
    FDatabaseFile = file;
}

void TSqliteTable::SetTableName(const QString& name) {
    Close();
    FTableName = name;
}

// This "file:table" form names the table in every error raised here.
QString TSqliteTable::DisplayName() const {
    return FDatabaseFile + ":" + FTableName;
}

// Each call opens a new connection. Restructure opens three in turn, in FieldDefs, IndexDefs and
// then here.
std::unique_ptr<TSqliteTable::TConnection> TSqliteTable::Connect() const {
    return std::make_unique<TConnection>(FDatabaseFile, DisplayName());
}

std::vector<TFieldDef> TSqliteTable::FieldDefs() const {
    std::vector<TFieldDef> fields;
    // In table_info, column 1 is the name and column 2 the declared type. Fields are numbered from
    // 1 in the table's column order.
    Connect()->Run(
        "PRAGMA table_info(" + Quote(FTableName) + ")", {}, [&fields](sqlite3_stmt* row) {
            fields.push_back(ColumnDef(TConnection::Text(row, 1), TConnection::Text(row, 2),
                                       static_cast<int>(fields.size()) + 1));
        });
    // table_info gives no rows for an unknown table instead of an error, so an empty result is
    // reported as a missing table.
    if (fields.empty())
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("Table does not exist: %1").arg(DisplayName()));
    return fields;
}

std::vector<TIndexDef> TSqliteTable::IndexDefs() const {
    const auto connection = Connect();
    std::vector<TIndexDef> defs;
    TIndexDef primary;
    primary.Primary = primary.Unique = true;
    std::vector<std::pair<int, QString>> keys;
    // Column 5 holds the column's position within the primary key, or 0 if it is not part of the
    // key. For example, B with 2 and A with 1 sort to the key (A, B). A table without a declared
    // key gets no primary entry.
    connection->Run("PRAGMA table_info(" + Quote(FTableName) + ")", {}, [&keys](sqlite3_stmt* row) {
        if (const int pk = sqlite3_column_int(row, 5); pk > 0)
            keys.emplace_back(pk, TConnection::Text(row, 1));
    });
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys)
        primary.Fields << key.second;
    if (!primary.Fields.isEmpty())
        defs.push_back(primary);

    bool options = false;
    // The options table may be absent, so its existence is checked before it is queried below.
    connection->Run("SELECT 1 FROM sqlite_master WHERE name = 'varnel_index_options'", {},
                    [&options](sqlite3_stmt*) { options = true; });
    // Indexes that SQLite makes automatically for UNIQUE or PRIMARY KEY constraints have no SQL
    // text, so they are left out.
    connection->Run("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                    "AND tbl_name = ? ORDER BY rowid",
                    {FTableName}, [&defs](sqlite3_stmt* row) {
                        TIndexDef def;
                        def.Name = TConnection::Text(row, 0);
                        defs.push_back(def);
                    });
    for (TIndexDef& def : defs) {
        if (def.Primary)
            continue;
        // In index_list, column 1 is the index name and column 2 its unique flag.
        connection->Run("PRAGMA index_list(" + Quote(FTableName) + ")", {},
                        [&def](sqlite3_stmt* row) {
                            if (TConnection::Text(row, 1) == def.Name)
                                def.Unique = sqlite3_column_int(row, 2) != 0;
                        });
        bool allNoCase = true;
        // In index_xinfo, column 2 is the name, 3 the descending flag, 4 the collation and 5
        // whether the column is a key column. One descending column marks the whole index
        // Descending. CaseInsensitive needs every key column to use NOCASE, so an index on A
        // COLLATE NOCASE and B reads as case-sensitive.
        connection->Run("PRAGMA index_xinfo(" + Quote(def.Name) + ")", {},
                        [&def, &allNoCase](sqlite3_stmt* row) {
                            if (sqlite3_column_int(row, 5) == 0)
                                return; // the row id that ends every key
                            def.Fields << TConnection::Text(row, 2);
                            def.Descending = def.Descending || sqlite3_column_int(row, 3) != 0;
                            allNoCase = allNoCase && TConnection::Text(row, 4).compare(
                                                         "NOCASE", Qt::CaseInsensitive) == 0;
                        });
        def.CaseInsensitive = allNoCase && !def.Fields.isEmpty();
        if (options)
            connection->Run("SELECT compression FROM varnel_index_options WHERE index_name = ?",
                            {def.Name}, [&def](sqlite3_stmt* row) {
                                // Only the text "duplicate-byte" sets the flag. Any other value,
                                // or no row at all, leaves it false.
                                def.DuplicateByteCompression =
                                    TConnection::Text(row, 0) == "duplicate-byte";
                            });
    }
    return defs;
}

void TSqliteTable::DeleteIndex(const QString& name) {
    const TTableHold hold(FDatabaseFile.toStdString(), true, Session().FileEnv());
    const std::vector<TIndexDef> defs = IndexDefs();
    // The name is matched ignoring case, and primary entries are excluded, so the primary key
    // cannot be removed here. The DROP uses the name as stored.
    const auto def = std::find_if(defs.begin(), defs.end(), [&name](const TIndexDef& d) {
        return !d.Primary && d.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (def == defs.end())
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Index does not exist: %1 (%2)").arg(name, DisplayName()));
    const auto connection = Connect();
    connection->Run("BEGIN IMMEDIATE");
    try {
        connection->Run("DROP INDEX " + Quote(def->Name));
        connection->Run("DELETE FROM varnel_index_options WHERE index_name = ?", {def->Name});
        connection->Run("COMMIT");
    } catch (...) {
        // Any failing step undoes the whole change before the error is raised again.
        connection->Run("ROLLBACK");
        throw;
    }
}

void TSqliteTable::Restructure(const std::vector<TFieldDef>& fields,
                               const std::vector<TIndexDef>& indexes) {
    const TTableHold hold(FDatabaseFile.toStdString(), true, Session().FileEnv());
    const std::vector<TFieldDef> oldFields = FieldDefs();
    std::vector<TIndexDef> existing = IndexDefs();
    const auto connection = Connect();
    connection->Run("BEGIN IMMEDIATE");
    try {
        // Comparing with four iterators also requires the same column count, and order counts.
        // Swapping two columns, or changing Alpha 40 to Alpha 50, rebuilds the table, but Number
        // to Money does not.
        const bool sameFields =
            std::equal(fields.begin(), fields.end(), oldFields.begin(), oldFields.end(),
                       [](const TFieldDef& a, const TFieldDef& b) {
                           return a.Name == b.Name && DeclaredType(a) == DeclaredType(b);
                       });
        if (!sameFields) {
            // A new table of the edited columns takes the values of the
            // columns kept; its indexes are then all made anew.
            QStringList columns;
            // Columns are kept by exact name. Columns new to the list start as NULL, and dropped
            // columns lose their values.
            QStringList kept;
            for (const TFieldDef& field : fields) {
                columns << Quote(field.Name) + " " + DeclaredType(field);
                if (std::any_of(oldFields.begin(), oldFields.end(),
                                [&field](const TFieldDef& f) { return f.Name == field.Name; }))
                    kept << Quote(field.Name);
            }
            // The new table takes the old primary key. Primary entries of `indexes` are skipped
            // below, so this call never changes the key.
            const auto primary = std::find_if(existing.begin(), existing.end(),
                                              [](const TIndexDef& d) { return d.Primary; });
            if (primary != existing.end()) {
                QStringList keys;
                for (const QString& key : primary->Fields)
                    keys << Quote(key);
                columns << "PRIMARY KEY (" + keys.join(", ") + ")";
            }
            const QString rebuilt = Quote(FTableName + "_restructured");
            connection->Run("CREATE TABLE " + rebuilt + " (" + columns.join(", ") + ")");
            if (!kept.isEmpty())
                connection->Run("INSERT INTO " + rebuilt + " (" + kept.join(", ") + ") SELECT " +
                                kept.join(", ") + " FROM " + Quote(FTableName));
            // Dropping the old table drops its indexes too, so `existing` is cleared and every
            // index in the list is created again below.
            connection->Run("DROP TABLE " + Quote(FTableName));
            connection->Run("ALTER TABLE " + rebuilt + " RENAME TO " + Quote(FTableName));
            existing.clear();
        }
        // An old index is kept only if the list has one with the same name and shape. A changed
        // shape is dropped here and created again below.
        for (const TIndexDef& old : existing) {
            const auto kept =
                std::find_if(indexes.begin(), indexes.end(), [&old](const TIndexDef& d) {
                    return d.Name == old.Name && SameIndex(d, old);
                });
            if (!old.Primary && kept == indexes.end())
                connection->Run("DROP INDEX " + Quote(old.Name));
        }
        // Creating this table here lets the DELETE and INSERT below run on files that did not have
        // it yet.
        connection->Run("CREATE TABLE IF NOT EXISTS varnel_index_options "
                        "(index_name TEXT PRIMARY KEY, compression TEXT NOT NULL)");
        for (const TIndexDef& index : indexes) {
            if (index.Primary)
                continue;
            const bool made =
                std::any_of(existing.begin(), existing.end(), [&index](const TIndexDef& d) {
                    return d.Name == index.Name && SameIndex(d, index);
                });
            if (!made)
                connection->Run(IndexSql(FTableName, index));
            // The options row is rewritten even for an unchanged index, because SameIndex ignores
            // the compression flag.
            connection->Run("DELETE FROM varnel_index_options WHERE index_name = ?", {index.Name});
            if (index.DuplicateByteCompression)
                connection->Run("INSERT INTO varnel_index_options VALUES (?, 'duplicate-byte')",
                                {index.Name});
        }
        connection->Run("COMMIT");
    } catch (...) {
        connection->Run("ROLLBACK");
        throw;
    }
}

void TSqliteTable::DoOpen(std::vector<TFieldDef>& fields) {
    // This hold, built with false, lives in FHold for as long as the table is open.
    FHold = std::make_unique<TTableHold>(FDatabaseFile.toStdString(), false, Session().FileEnv());
    try {
        fields = FieldDefs();
        const TIndexDef order = ActiveIndex();
        QStringList keys;
        for (const QString& field : order.Fields) {
            // Field names are checked ignoring case so that a missing key field raises NotFound
            // rather than an SQLite error.
            if (std::none_of(fields.begin(), fields.end(), [&field](const TFieldDef& f) {
                    return f.Name.compare(field, Qt::CaseInsensitive) == 0;
                }))
                throw EDBEngineError(
                    DBErrorCode::NotFound,
                    QStringLiteral("Field not found: %1 (%2)").arg(field, DisplayName()));
            keys << Quote(field) + (order.CaseInsensitive ? " COLLATE NOCASE" : "") +
                        (order.Descending ? " DESC" : "");
        }
        // Adding rowid as the last key orders rows that tie on the index keys by rowid. With no
        // index fields the order is rowid alone.
        keys << "rowid";
        // SELECT * returns columns in table_info's order, so column i matches fields[i].
        const int count = static_cast<int>(fields.size());
        FRows.clear();
        Connect()->Run("SELECT * FROM " + Quote(FTableName) + " ORDER BY " + keys.join(", "), {},
                       [this, count](sqlite3_stmt* row) {
                           std::vector<TValue> values;
                           for (int i = 0; i < count; ++i)
                               values.push_back(TConnection::Value(row, i));
                           FRows.push_back(std::move(values));
                       });
    } catch (...) {
        // Any failure releases the hold and the partly loaded rows before the error is raised
        // again.
        DoClose();
        throw;
    }
}

void TSqliteTable::DoClose() {
    FRows.clear();
    FHold.reset();
}

int TSqliteTable::SourceRowCount() const {
    return static_cast<int>(FRows.size());
}

// There is no bounds check: `row` must be below SourceRowCount and `field` below the count of
// fields from DoOpen.
TValue TSqliteTable::SourceValue(int row, int field) const {
    return FRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)];
}
