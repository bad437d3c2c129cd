#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// A connection to an SQLite database file of the program's own records (not
// the estimating system's tables). Statements take their values bound by
// position (?1, ?2, ...): QString as text, integers and Booleans as integers,
// doubles as reals, QByteArray as blobs, a null QVariant as NULL. Another
// connection's write lock is waited for up to `busyMs`. Every failure raises
// std::runtime_error with the file's name and SQLite's message.
class TSqliteDatabase {
public:
    using TRow = std::vector<QVariant>;

    // Opens `file`, creating it when missing; foreign keys are enforced.
    explicit TSqliteDatabase(const QString& file, int busyMs = 2000);
    ~TSqliteDatabase();
    TSqliteDatabase(const TSqliteDatabase&) = delete;
    TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

    // Runs one statement and returns its rows (none for a statement without).
    std::vector<TRow> Query(const QString& sql, const QVariantList& values = {});
    // Runs statements without values, separated by semicolons.
    void ExecuteScript(const QString& sql);
    // The rowid of the last row this connection inserted.
    qint64 LastInsertId() const;

    const QString& File() const { return FFile; }

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
    QString FFile;
};

// A write transaction: begun at once (BEGIN IMMEDIATE, so a second writer
// waits or fails here rather than half-way), rolled back unless committed.
class TSqliteTransaction {
public:
    explicit TSqliteTransaction(TSqliteDatabase& db);
    ~TSqliteTransaction();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;
    void Commit();

private:
    TSqliteDatabase& FDb;
    bool FDone = false;
};
