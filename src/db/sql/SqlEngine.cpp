/*
 * Answers SQL over table files by copying each table a query names into a private in-memory SQLite
 * database and running the translated text there. Run translates the text, and Resolve turns each
 * table name into an internal table name, loading the table through Load and Fill unless a cached
 * copy with the same size and write time exists. FLoaded keeps loaded tables by lower-cased
 * canonical path until Invalidate, Clear or a change on disk drops them. A result column is typed
 * from its source field, else from the translator's item kind, else from its values. The TJoinSum
 * overload tries RunJoinSum before falling back to the text.
 */
#include "db/sql/SqlEngine.h"

#include "db/Field.h"
#include "db/format/DBEngineError.h"
#include "db/format/ParadoxTable.h"
#include "db/sql/JoinSum.h"
#include "db/sql/RisingKey.h"
#include "db/sql/SqlDialect.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace {

// Appends SQLite's message for the connection's last error to `what`, and reads it before any
// other call on db can replace it.
[[noreturn]] void SqliteError(sqlite3* db, int code, const QString& what) {
    throw EDBEngineError(code,
                         QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Logical is stored as INTEGER and the binary kinds as BLOB. Every type not listed, dates and
// times included, is stored as TEXT.
const char* Affinity(TFieldType type) {
    switch (type) {
    case TFieldType::Short:
    case TFieldType::Long:
    case TFieldType::AutoInc:
    case TFieldType::Logical:
        return "INTEGER";
    case TFieldType::Number:
    case TFieldType::Money:
    case TFieldType::BCD:
        return "REAL";
    case TFieldType::Binary:
    case TFieldType::Ole:
    case TFieldType::Graphic:
    case TFieldType::Bytes:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// Doubles any inner quote, so a"b becomes "a""b". Any name, keywords included, then reads as a
// single identifier.
QString QuoteIdent(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Dates and times are stored as text in the form ValueToText gives them
// (yyyy-MM-dd HH:mm:ss.zzz), which sorts in time order.
void Bind(sqlite3_stmt* stmt, int index, const TValue& value) {
    struct TVisitor {
        sqlite3_stmt* S;
        int I;
        void Text(const QByteArray& b) const {
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The QByteArray passed in is a
            // temporary that ends with the caller's expression, long before the statement steps.
            sqlite3_bind_text(S, I, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
        void operator()(std::monostate) const { sqlite3_bind_null(S, I); }
        // Booleans are stored as the integers 0 and 1.
        void operator()(bool b) const { sqlite3_bind_int(S, I, b ? 1 : 0); }
        void operator()(qint64 v) const { sqlite3_bind_int64(S, I, v); }
        void operator()(double v) const { sqlite3_bind_double(S, I, v); }
        void operator()(const QString& v) const { Text(v.toUtf8()); }
        void operator()(const QByteArray& v) const {
            sqlite3_bind_blob(S, I, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        void operator()(const QDate& v) const { Text(ValueToText(v).toLatin1()); }
        void operator()(const QTime& v) const { Text(ValueToText(v).toLatin1()); }
        void operator()(const QDateTime& v) const { Text(ValueToText(v).toLatin1()); }
    };
    std::visit(TVisitor{stmt, index}, value);
}

// The column's value in its storage class.
TValue ColumnValue(sqlite3_stmt* stmt, int col) {
    // NULL, and any type code not listed, gives the blank monostate.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT:
        // The length is read after sqlite3_column_text, so it counts the UTF-8 bytes just
        // returned. Embedded zero bytes are kept.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                 sqlite3_column_bytes(stmt, col));
    // A zero-length blob can give a null pointer, which with size 0 yields an empty array.
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, col));
    }
    default:
        return std::monostate{};
    }
}

// Owns one prepared statement for its lifetime and cannot be copied, so the statement is finalized
// exactly once. A failed prepare throws SqlSyntax carrying SQLite's message.
class TStatement {
public:
    TStatement(sqlite3* db, const QString& sql, const QString& what) {
        const QByteArray text = sql.toUtf8();
        // Passing the byte length spares SQLite a scan for the terminator. Only the first
        // statement in the text is compiled, because the tail is ignored.
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &FStmt,
                               nullptr) != SQLITE_OK)
            SqliteError(db, DBErrorCode::SqlSyntax, what);
    }
    // Finalizing a null statement, as an all-blank text leaves, does nothing.
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* Get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// Appends rows to a table through INSERT statements of many rows each: with
// one row per statement most of a load goes into starting and ending
// statements. Rows keep their order, so the table's rowid order is the order
// of Add.
class TRowInserter {
public:
    // Rows per statement are at most 64, at least 1, and fewer when the connection's variable
    // limit divided by the column count is smaller: a limit of 999 with 20 columns gives 49. FFull
    // can use FBatchRows because it is declared after it.
    TRowInserter(sqlite3* db, const QString& table, int columns, const QString& what)
        : FDb(db), FTable(table), FColumns(columns), FWhat(what),
          FBatchRows(std::max(
              1, std::min(MaxBatchRows, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) /
                                            std::max(1, columns)))),
          FFull(db, InsertText(FBatchRows), what) {
        FPending.reserve(static_cast<std::size_t>(FBatchRows * FColumns));
    }

    // Takes the record's first FColumns values in field order. The full statement runs as soon as
    // one batch is pending, so at most one batch is held.
    void Add(const TRecordView& record) {
        for (int i = 0; i < FColumns; ++i)
            FPending.push_back(record.Value(i));
        if (FPending.size() == static_cast<std::size_t>(FBatchRows * FColumns))
            Insert(FFull);
    }

    // Inserts the rows of a last, partly filled batch.
    void Finish() {
        if (!FPending.empty()) {
            // Uses a second statement sized to the leftover rows: 150 rows in batches of 64 leave
            // 22, inserted by a 22-row INSERT. Rows still pending when the inserter is destroyed
            // without Finish are never inserted.
            TStatement rest(FDb, InsertText(static_cast<int>(FPending.size()) / FColumns), FWhat);
            Insert(rest);
        }
    }

private:
    static constexpr int MaxBatchRows = 64;

    // For rows=2 and two columns this gives INSERT INTO "t" VALUES (?,?),(?,?), with placeholders
    // numbered by position.
    QString InsertText(int rows) const {
        QString row = QStringLiteral("(?");
        for (int i = 1; i < FColumns; ++i)
            row += QStringLiteral(",?");
        row += QLatin1Char(')');
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << row;
        return QStringLiteral("INSERT INTO %1 VALUES %2")
            .arg(QuoteIdent(FTable), values.join(QLatin1Char(',')));
    }

    void Insert(const TStatement& statement) {
        sqlite3_stmt* stmt = statement.Get();
        // Parameter i+1 holds field i % FColumns of pending row i / FColumns.
        for (std::size_t i = 0; i < FPending.size(); ++i)
            Bind(stmt, static_cast<int>(i) + 1, FPending[i]);
        const int rc = sqlite3_step(stmt);
        // The reset comes before any throw, so the full statement can be rebound for the next
        // batch. FPending is cleared only after a successful step.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            SqliteError(FDb, DBErrorCode::General, FWhat);
        FPending.clear();
    }

    sqlite3* FDb;
    QString FTable;
    int FColumns;
    QString FWhat;
    int FBatchRows;
    TStatement FFull;
    std::vector<TValue> FPending;
};

// One cached table: its file, the SQLite name it was loaded under, the file's size and write time
// at load (used to detect a change), and the field definitions used to type result columns.
struct TLoaded {
    std::filesystem::path File;
    QString Internal;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time;
    std::vector<TFieldDef> Fields;
};

// Makes the path absolute, canonicalizes it as far as it exists, and lower-cases it, so spellings
// that differ only by case share one entry. If that fails, the given path is lower-cased as it
// stands.
QString CacheKey(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path p =
        std::filesystem::weakly_canonical(std::filesystem::absolute(file), ec);
    return QString::fromStdString((ec ? file : p).string()).toLower();
}

} // namespace

class TSqlEngine::TImpl {
public:
    // FProgress is a reference to the engine's Progress, so this object must not outlive the
    // engine.
    TImpl(const std::function<void(qint64, qint64)>& progress, TFileEnv& env)
        : FEnv(&env), FProgress(progress) {
        // Each engine gets its own in-memory database. NOMUTEX leaves out SQLite's per-connection
        // locking, so the connection must be used from one thread at a time.
        if (sqlite3_open_v2(":memory:", &FDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // The handle is closed even on failure, because sqlite3_open_v2 can return a handle
            // that still needs releasing.
            sqlite3_close(FDb);
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("Cannot start the SQL engine"));
        }
        // Double quotes are identifiers only: the translator has turned the
        // dialect's double-quoted texts into literals already.
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // LIKE then compares case-sensitively instead of folding ASCII case.
        Exec("PRAGMA case_sensitive_like = ON");
    }
    ~TImpl() { sqlite3_close(FDb); }

    void Exec(const char* sql) {
        char* error = nullptr;
        // SQLite allocates the error text, so it is copied before sqlite3_free releases it and the
        // throw carries the copy.
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "unknown error");
            sqlite3_free(error);
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("SQL engine: %1").arg(message));
        }
    }
    void Exec(const QString& sql) { Exec(sql.toUtf8().constData()); }

    // The internal name of the table `name` of `folder`, loaded when needed.
    QString Resolve(const std::filesystem::path& folder, const QString& name) {
        // FindTableFile prefers the exact spelling over a case-insensitive match in the folder.
        const auto file = FindTableFile(folder, name, *FEnv);
        if (!file)
            throw EDBEngineError(
                DBErrorCode::NotFound,
                QStringLiteral("Table does not exist: %1")
                    .arg(QString::fromStdString((folder / name.toStdString()).string())));
        const QString key = CacheKey(*file);
        std::error_code ec;
        const auto size = std::filesystem::file_size(*file, ec);
        const auto time = std::filesystem::last_write_time(*file, ec);
        if (const auto it = FLoaded.find(key); it != FLoaded.end()) {
            // The cached copy is reused only when the size and time could be read and both are
            // unchanged. Otherwise its SQLite table is dropped and the file is loaded again.
            if (!ec && it->second.Size == size && it->second.Time == time)
                return it->second.Internal;
            Drop(it);
        }
        // If Load throws, nothing is cached, and an entry dropped above stays dropped.
        TLoaded loaded = Load(*file);
        loaded.Size = size;
        loaded.Time = time;
        const QString internal = loaded.Internal;
        FLoaded.emplace(key, std::move(loaded));
        return internal;
    }

    TLoaded Load(const std::filesystem::path& file) {
        const auto table = TParadoxTable::Open(file, 1252, *FEnv);
        TLoaded loaded;
        loaded.File = file;
        loaded.Fields = table->Fields();
        QString base;
        // Keeps ASCII letters and digits of the lower-cased stem and turns every other character
        // into "_". The running count is then added: "Cost Lines.db" loaded as the third load
        // becomes cost_lines_3, and the same stem in two folders still gets two names.
        for (const QChar c : QString::fromStdString(file.stem().string()).toLower())
            base += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
        loaded.Internal = QStringLiteral("%1_%2").arg(base).arg(++FLoadCount);
        // The rowid form is tried first for a single integer key. When its keys do not rise, Fill
        // leaves nothing behind and the records are read a second time into a plain table with a
        // key index.
        if (!(IntegerKey(*table) && Fill(*table, loaded, true)))
            Fill(*table, loaded, false);
        return loaded;
    }

    // A table keyed by one integer field is stored with its key as the rowid,
    // so that a join on the key takes one search where a key index takes two.
    // The rowid order is then key order, which is the record order of a sound
    // keyed table; Fill checks that as it goes.
    static bool IntegerKey(const TParadoxTable& table) {
        if (table.KeyFieldCount() != 1)
            return false;
        const TFieldType type = table.Fields().front().Type;
        return type == TFieldType::Short || type == TFieldType::Long || type == TFieldType::AutoInc;
    }

    // Creates the table loaded.Internal and copies the records of `table`
    // into it in their order. With `keyAsRowid` the key field is the rowid:
    // when a key is blank or not above the one before it, nothing is left
    // behind and the result is false. Otherwise the key fields, if any, get
    // an index. Raises EDBEngineError after dropping the table.
    bool Fill(const TParadoxTable& table, const TLoaded& loaded, bool keyAsRowid) {
        QStringList columns;
        for (const TFieldDef& f : loaded.Fields)
            columns << QuoteIdent(f.Name) + QLatin1Char(' ') + QLatin1String(Affinity(f.Type));
        // An INTEGER column declared PRIMARY KEY becomes the rowid itself, so inserting in record
        // order makes rowid order key order only while keys rise.
        if (keyAsRowid)
            columns.front() += QStringLiteral(" PRIMARY KEY");
        Exec(QStringLiteral("CREATE TABLE %1 (%2)")
                 .arg(QuoteIdent(loaded.Internal), columns.join(QLatin1Char(','))));
        // Both statements run unchecked because discard runs on paths that are already failing.
        // ROLLBACK undoes the inserts, and DROP removes the table created before BEGIN, which the
        // rollback does not cover.
        const auto discard = [&] {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(FDb,
                         QStringLiteral("DROP TABLE IF EXISTS %1")
                             .arg(QuoteIdent(loaded.Internal))
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        };
        try {
            // One transaction covers the whole load, so the rows are committed once rather than
            // per INSERT.
            Exec("BEGIN");
            bool keysRise = true;
            {
                // The inner block ends the inserter, finalizing its statements, before discard
                // drops the table or COMMIT runs.
                TRowInserter inserter(
                    FDb, loaded.Internal, static_cast<int>(loaded.Fields.size()),
                    QStringLiteral("Loading %1").arg(QString::fromStdString(loaded.File.string())));
                TRisingKey keys;
                const qint64 total = table.RecordCount();
                qint64 done = 0;
                // Returning false stops the walk at the first key that is blank or not above the
                // previous one.
                table.ForEachRecord([&](const TRecordView& record) {
                    if (FProgress && ++done % 4096 == 0)
                        FProgress(done, total);
                    if (keyAsRowid) {
                        keysRise = keys.Next(record).has_value();
                        if (!keysRise)
                            return false;
                    }
                    inserter.Add(record);
                    return true;
                });
                // Finish and the closing progress call are skipped when keys failed, because the
                // partial table is about to be discarded.
                if (keysRise) {
                    inserter.Finish();
                    if (FProgress)
                        FProgress(total, total);
                }
            }
            if (!keysRise) {
                discard();
                return false;
            }
            const int keys = table.KeyFieldCount();
            // A plain table with key fields gets an index on them in key order, named with "_key"
            // appended. With the rowid form the key needs no index.
            if (keys > 0 && !keyAsRowid) {
                QStringList keyColumns;
                for (int i = 0; i < keys; ++i)
                    keyColumns << QuoteIdent(loaded.Fields[static_cast<std::size_t>(i)].Name);
                Exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                         .arg(QuoteIdent(loaded.Internal + QStringLiteral("_key")),
                              QuoteIdent(loaded.Internal), keyColumns.join(QLatin1Char(','))));
            }
            Exec("COMMIT");
        } catch (...) {
            // Any exception, one from the progress callback included, rolls back and drops the
            // half-built table before it is rethrown.
            discard();
            throw;
        }
        return true;
    }

    // The SQLite table is dropped first, so if DROP throws the cache entry is kept.
    void Drop(std::map<QString, TLoaded>::iterator it) {
        Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(it->second.Internal)));
        FLoaded.erase(it);
    }

    // Maps the table name SQLite reports for a column back to its cached table, comparing without
    // case. A null name gives null, and the search is linear over the cache.
    const TLoaded* ByInternal(const char* internal) const {
        if (!internal)
            return nullptr;
        const QString name = QString::fromUtf8(internal);
        for (const auto& [key, loaded] : FLoaded)
            if (loaded.Internal.compare(name, Qt::CaseInsensitive) == 0)
                return &loaded;
        return nullptr;
    }

    TTranslation Translate(const std::filesystem::path& folder, const QString& sql) {
        return TranslateSql(sql,
                            [this, &folder](const QString& name) { return Resolve(folder, name); });
    }

    TSqlResult Run(const std::filesystem::path& folder, const QString& sql) {
        // Translation resolves, and if needed loads, every table the text names before the SQL is
        // prepared.
        const TTranslation translation = Translate(folder, sql);
        TStatement stmt(FDb, translation.Sql, QStringLiteral("Invalid SQL"));
        sqlite3_stmt* s = stmt.Get();
        const int n = sqlite3_column_count(s);
        TSqlResult result;
        // Marks whether a column's type is settled before the rows are read. Columns left unknown
        // are typed afterwards by InferTypes.
        std::vector<bool> known(static_cast<std::size_t>(n), true);
        for (int i = 0; i < n; ++i) {
            TFieldDef def;
            def.Name = QString::fromUtf8(sqlite3_column_name(s, i));
            // A source table and origin column come back only for a result column that refers
            // directly to a table column. Expressions give null and fall through to the item
            // kinds.
            const TLoaded* source = ByInternal(sqlite3_column_table_name(s, i));
            const char* origin = sqlite3_column_origin_name(s, i);
            bool found = false;
            if (source && origin) {
                // There is no break, so when several fields match without case the last one wins.
                for (const TFieldDef& f : source->Fields)
                    if (f.Name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0) {
                        def.Type = f.Type;
                        def.Size = f.Size;
                        def.Decimals = f.Decimals;
                        found = true;
                    }
            }
            if (!found) {
                // Columns past the translator's items count as Other and are typed from their
                // values.
                const auto kind = static_cast<std::size_t>(i) < translation.Items.size()
                                      ? translation.Items[static_cast<std::size_t>(i)]
                                      : TSelectItemKind::Other;
                switch (kind) {
                case TSelectItemKind::IntegerConstant:
                case TSelectItemKind::Count:
                    def.Type = TFieldType::Long;
                    def.Size = 4;
                    break;
                case TSelectItemKind::FloatConstant:
                case TSelectItemKind::Sum:
                    def.Type = TFieldType::Number;
                    def.Size = 8;
                    break;
                default:
                    known[static_cast<std::size_t>(i)] = false;
                }
            }
            // Duplicate names (SELECT * over a join) get a number, as fields must differ.
            QString name = def.Name;
            // Tries name, name_1, name_2 and so on until no earlier field matches without case: a
            // second "ID" becomes "ID_1" and a third "ID_2".
            for (int k = 1; std::any_of(result.Fields.begin(), result.Fields.end(),
                                        [&](const TFieldDef& f) {
                                            return f.Name.compare(name, Qt::CaseInsensitive) == 0;
                                        });
                 ++k)
                name = def.Name + QStringLiteral("_%1").arg(k);
            def.Name = name;
            def.Number = i + 1;
            result.Fields.push_back(def);
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<TValue> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                TValue v = ColumnValue(s, i);
                const TFieldDef& def = result.Fields[static_cast<std::size_t>(i)];
                // Only columns with a settled type are converted here, and blanks stay blank.
                if (known[static_cast<std::size_t>(i)] && !IsBlank(v))
                    v = ConvertValue(v, def.Type, def.Name);
                row.push_back(std::move(v));
            }
            result.Rows.push_back(std::move(row));
        }
        // An error after some rows throws, and the rows read so far are discarded.
        if (rc != SQLITE_DONE)
            SqliteError(FDb, DBErrorCode::General, QStringLiteral("Query failed"));
        InferTypes(result, known);
        return result;
    }

    // Columns computed by an expression take their type from their values.
    static void InferTypes(TSqlResult& result, const std::vector<bool>& known) {
        for (std::size_t c = 0; c < result.Fields.size(); ++c) {
            if (known[c])
                continue;
            bool anyFloat = false, anyText = false, anyBlob = false, anyInt = false, wide = false;
            int width = 1;
            for (const auto& row : result.Rows) {
                const TValue& v = row[c];
                if (const auto* i = std::get_if<qint64>(&v)) {
                    anyInt = true;
                    // Integers beyond ±2147483647 push the column to Number.
                    wide = wide || *i > 2147483647 || *i < -2147483647;
                } else if (std::holds_alternative<double>(v)) {
                    anyFloat = true;
                } else if (const auto* s = std::get_if<QString>(&v)) {
                    anyText = true;
                    width = std::max(width, static_cast<int>(s->size()));
                } else if (std::holds_alternative<QByteArray>(v)) {
                    anyBlob = true;
                }
            }
            TFieldDef& def = result.Fields[c];
            // Blobs win over texts and texts over numbers. Texts longer than 255 characters make a
            // Memo, otherwise an Alpha as wide as the longest text and at least 1.
            if (anyBlob) {
                def.Type = TFieldType::Binary;
                def.Size = 10;
            } else if (anyText) {
                def.Type = width > 255 ? TFieldType::Memo : TFieldType::Alpha;
                def.Size = width > 255 ? 10 : width;
            } else if (anyFloat || wide || !anyInt) {
                def.Type = TFieldType::Number;
                def.Size = 8;
            } else {
                def.Type = TFieldType::Long;
                def.Size = 4;
            }
            // Values are converted after the type is chosen, since the type depends on every row.
            for (auto& row : result.Rows)
                if (!IsBlank(row[c]))
                    row[c] = ConvertValue(row[c], def.Type, def.Name);
        }
    }

    // Uses the same key as Resolve, so the next query that names the file loads it again.
    void Invalidate(const std::filesystem::path& file) {
        const auto it = FLoaded.find(CacheKey(file));
        if (it != FLoaded.end())
            Drop(it);
    }

    void Clear() {
        while (!FLoaded.empty())
            Drop(FLoaded.begin());
    }

    // VACUUM INTO writes the whole in-memory database, with every loaded table, to `file`. Single
    // quotes are doubled because the path sits inside an SQL string literal.
    void Save(const std::filesystem::path& file) {
        QString path = QString::fromStdString(file.string());
        path.replace(QLatin1Char('\''), QLatin1String("''"));
        Exec(QStringLiteral("VACUUM INTO '%1'").arg(path));
    }

    // Never reset, Clear included, so every internal name stays distinct for the engine's
    // lifetime.
    int FLoadCount = 0;
    // Counts the queries that RunJoinSum answered in place of SQLite.
    int FPlannedCount = 0;
    // Held as a pointer so SetFileEnv can replace it.
    TFileEnv* FEnv;

private:
    const std::function<void(qint64, qint64)>& FProgress; // the engine's Progress
    sqlite3* FDb = nullptr;
    // Keyed by CacheKey.
    std::map<QString, TLoaded> FLoaded;
};

// Progress is passed by reference, so later assignments to it reach the loads.
TSqlEngine::TSqlEngine(TFileEnv& env) : FImpl(std::make_unique<TImpl>(Progress, env)) {}
TSqlEngine::~TSqlEngine() = default;

void TSqlEngine::SetFileEnv(TFileEnv& env) {
    // Only later loads read through the new env, and tables already cached stay as they were
    // loaded.
    FImpl->FEnv = &env;
}

TSqlResult TSqlEngine::Run(const std::filesystem::path& folder, const QString& sql) {
    return FImpl->Run(folder, sql);
}

TSqlResult TSqlEngine::Run(const std::filesystem::path& folder, const QString& sql,
                           const TJoinSum& plan) {
    // From 3.43 SQLite sums with a compensated addition, which the pass does
    // not reproduce.
    if (sqlite3_libversion_number() < 3043000) {
        try {
            // The pass reads the files itself through the current env, and neither uses nor fills
            // the cache.
            if (auto result = RunJoinSum(plan, folder, *FImpl->FEnv, Progress)) {
                ++FImpl->FPlannedCount;
                return std::move(*result);
            }
        } catch (const std::exception&) {
            // A table the pass cannot read: running the text reports it as
            // every query does.
        }
    }
    // Reached when SQLite is 3.43 or newer, when the pass declines the tables' shape, or when it
    // threw.
    return FImpl->Run(folder, sql);
}

// Translating loads the tables the text names, as a side effect.
QString TSqlEngine::Translate(const std::filesystem::path& folder, const QString& sql) {
    return FImpl->Translate(folder, sql).Sql;
}

void TSqlEngine::Invalidate(const std::filesystem::path& file) {
    FImpl->Invalidate(file);
}
void TSqlEngine::Clear() {
    FImpl->Clear();
}
int TSqlEngine::LoadCount() const {
    return FImpl->FLoadCount;
}
int TSqlEngine::PlannedCount() const {
    return FImpl->FPlannedCount;
}
void TSqlEngine::SaveLoadedTables(const std::filesystem::path& file) {
    FImpl->Save(file);
}
