/*
 * Wraps one SQLite connection to the program's own record file. The constructor opens or creates
 * the file, sets the busy wait and turns on foreign keys, and every later call uses the handle
 * kept in TImpl. Query prepares one statement, binds the QVariant values by position through Bind,
 * steps to the end and turns each column back into a QVariant through Column, while ExecuteScript
 * runs text that has no values. Any SQLite failure goes through Fail and becomes
 * std::runtime_error carrying the connection's last message. TSqliteTransaction wraps calls in
 * BEGIN IMMEDIATE and COMMIT, and rolls back from its destructor unless Commit finished.
 */
#include "db/sql/SqliteDatabase.h"

#include <QByteArray>

#include <sqlite3.h>

#include <stdexcept>

class TSqliteDatabase::TImpl {
public:
    sqlite3* Db = nullptr;
    // sqlite3_open_v2 usually hands back a handle even when it fails, so this also closes that
    // handle. Closing a null handle does nothing.
    ~TImpl() { sqlite3_close(Db); }
};

namespace {

// A null handle means the open could not even allocate a connection, which SQLite reports as out
// of memory, so there is no message to read.
[[noreturn]] void Fail(const QString& file, sqlite3* db) {
    throw std::runtime_error(
        (file + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"))
            .toStdString());
}

// Finalizes the statement however the step ends.
struct TStatement {
    sqlite3_stmt* Handle = nullptr;
    ~TStatement() { sqlite3_finalize(Handle); }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, because `bytes` and `text` are freed when the
// branch returns. Bool, Int and UInt all widen to a 64-bit integer. Any other type goes through
// toString, so a QDate is stored as its text.
int Bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(),
                                   static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(),
                                   static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

// Every integer comes back as qlonglong whatever type was bound, so a Bool bound as true reads
// back as 1. A NULL column falls to the default branch and yields a null QVariant.
QVariant Column(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        // The text pointer is taken before the byte count, so the count measures that UTF-8 form.
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant();
    }
}

} // namespace

TSqliteDatabase::TSqliteDatabase(const QString& file, int busyMs)
    : FImpl(std::make_unique<TImpl>()), FFile(file) {
    // FImpl already exists when Fail throws here, so its destructor still closes the handle.
    if (sqlite3_open_v2(file.toUtf8().constData(), &FImpl->Db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        Fail(file, FImpl->Db);
    sqlite3_busy_timeout(FImpl->Db, busyMs);
    // The foreign_keys setting belongs to the connection, not to the file, so each open must set
    // it again.
    ExecuteScript(QStringLiteral("PRAGMA foreign_keys = ON"));
}

TSqliteDatabase::~TSqliteDatabase() = default;

std::vector<TSqliteDatabase::TRow> TSqliteDatabase::Query(const QString& sql,
                                                          const QVariantList& values) {
    TStatement statement;
    const QByteArray text = sql.toUtf8();
    // sqlite3_prepare_v2 compiles only the first statement of `sql` and ignores the rest.
    if (sqlite3_prepare_v2(FImpl->Db, text.constData(), static_cast<int>(text.size()),
                           &statement.Handle, nullptr) != SQLITE_OK)
        Fail(FFile, FImpl->Db);
    // SQLite numbers parameters from 1. A value beyond the statement's parameter count makes the
    // bind return SQLITE_RANGE, which raises.
    for (int i = 0; i < values.size(); ++i)
        if (Bind(statement.Handle, i + 1, values[i]) != SQLITE_OK)
            Fail(FFile, FImpl->Db);
    std::vector<TRow> rows;
    for (;;) {
        // On any early exit TStatement finalizes the handle, including when Fail throws.
        const int step = sqlite3_step(statement.Handle);
        if (step == SQLITE_DONE)
            return rows;
        if (step != SQLITE_ROW)
            Fail(FFile, FImpl->Db);
        TRow& row = rows.emplace_back();
        const int columns = sqlite3_column_count(statement.Handle);
        for (int column = 0; column < columns; ++column)
            row.push_back(Column(statement.Handle, column));
    }
}

void TSqliteDatabase::ExecuteScript(const QString& sql) {
    if (sqlite3_exec(FImpl->Db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(FFile, FImpl->Db);
}

// This is 0 while the connection has inserted nothing.
qint64 TSqliteDatabase::LastInsertId() const {
    return sqlite3_last_insert_rowid(FImpl->Db);
}

// BEGIN IMMEDIATE takes the write lock now, waiting up to the busy time set in the constructor.
TSqliteTransaction::TSqliteTransaction(TSqliteDatabase& db) : FDb(db) {
    FDb.ExecuteScript(QStringLiteral("BEGIN IMMEDIATE"));
}

TSqliteTransaction::~TSqliteTransaction() {
    if (FDone)
        return;
    // A destructor must not throw, so a failed ROLLBACK is swallowed.
    try {
        FDb.ExecuteScript(QStringLiteral("ROLLBACK"));
    } catch (const std::exception&) {
        // SQLite rolls an unfinished transaction back itself when the
        // connection closes.
    }
}

void TSqliteTransaction::Commit() {
    FDb.ExecuteScript(QStringLiteral("COMMIT"));
    // FDone is set only after COMMIT succeeds, so a failed commit still gets the destructor's
    // ROLLBACK.
    FDone = true;
}
