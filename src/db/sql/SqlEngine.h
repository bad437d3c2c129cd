#pragma once

#include "db/format/ParadoxTypes.h"

#include <QString>

class TFileEnv;
struct TJoinSum;

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// A query result read in full: column definitions (type and width from the
// source column where there is one) and the rows in their order.
struct TSqlResult {
    std::vector<TFieldDef> Fields;
    std::vector<std::vector<TValue>> Rows;
};

// Evaluates SQL of the local dialect with SQLite over Paradox tables loaded
// into one in-memory database. A loaded table stays cached until its file's
// size or modification time changes or Invalidate names it.
class TSqlEngine {
public:
    // Reads the tables through `env`, which must outlive the engine.
    explicit TSqlEngine(TFileEnv& env);
    ~TSqlEngine();
    TSqlEngine(const TSqlEngine&) = delete;
    TSqlEngine& operator=(const TSqlEngine&) = delete;

    // Runs `sql` against the tables of `folder`. Raises EDBEngineError:
    // SqlSyntax for text the dialect or SQLite rejects, NotFound for a missing
    // table, and the table readers' errors.
    TSqlResult Run(const std::filesystem::path& folder, const QString& sql);
    // The same, where `plan` describes what `sql` says: the engine answers it
    // in one pass over the table files when the tables and the SQLite library
    // allow the pass to give the text's result exactly, and runs the text
    // otherwise (with its errors).
    TSqlResult Run(const std::filesystem::path& folder, const QString& sql, const TJoinSum& plan);
    // The SQLite text that Run would execute, with the tables loaded.
    QString Translate(const std::filesystem::path& folder, const QString& sql);

    // The file layer the tables are read through from now on. A table on a
    // layer other than the operating system's is read again for every query,
    // as the cache knows a file by its size and time of change on disk.
    void SetFileEnv(TFileEnv& env);

    // Forgets the cached copy of `file` (any letter case of the same path).
    void Invalidate(const std::filesystem::path& file);
    // Forgets every cached table.
    void Clear();
    // How many times a table file was read into the cache (for tests and tools).
    int LoadCount() const;
    // How many runs a plan answered without SQLite (for tests and tools).
    int PlannedCount() const;

    // Called while a table file is read into the cache, every few thousand
    // records and at its end, with the records read and the table's records;
    // a long step shows it as its progress. Empty: nothing is reported.
    std::function<void(qint64 done, qint64 total)> Progress;
    // Writes the cached tables into a native SQLite database file, under the
    // names that Translate uses (benchmarks and diagnostics).
    void SaveLoadedTables(const std::filesystem::path& file);

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// While it lives, `engine` reports the tables it reads to `progress`.
class TSqlProgress {
public:
    TSqlProgress(TSqlEngine& engine, std::function<void(qint64, qint64)> progress)
        : FEngine(engine) {
        FEngine.Progress = std::move(progress);
    }
    ~TSqlProgress() { FEngine.Progress = nullptr; }
    TSqlProgress(const TSqlProgress&) = delete;
    TSqlProgress& operator=(const TSqlProgress&) = delete;

private:
    TSqlEngine& FEngine;
};
