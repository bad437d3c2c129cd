#pragma once

#include "db/sql/SqlEngine.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class TFileEnv;

// A fixed query of one shape, described field by field so that the engine can
// answer it in one pass over the table files instead of loading every row into
// SQLite first: the rows of one table whose text field equals a literal, each
// joined to lookup tables by their integer keys (inner joins), summed per group
// and ordered. The description must say what the query's text says; the tests
// hold the two against each other on random projects.
struct TJoinSum {
    struct TRef {
        QString Alias;
        QString Field;
    };
    // The table `Table`, named `Alias`, whose key field `Key` equals `From`.
    struct TJoin {
        QString Table;
        QString Alias;
        QString Key;
        TRef From;
    };
    enum class TKind { Sum, Field, Zero };
    // One select item, named `Name`: SUM(Ref), Ref itself, or the constant 0.
    struct TColumn {
        TKind Kind;
        TRef Ref;
        QString Name;
    };

    QString Table; // the table scanned
    QString Alias;
    TRef Where; // its rows whose field Where holds the text Equals
    QString Equals;
    std::vector<TJoin> Joins; // each From names the scanned table or an earlier join
    std::vector<TColumn> Columns;
    std::vector<TRef> GroupBy;
    std::vector<TRef> OrderBy;
};

// The query's result exactly as the SQL engine gives it for the text: the same
// fields, the same rows in the same order, every sum bit for bit (SQLite sums a
// group's values in the order of the scanned table, as its plan for these
// queries scans that table and looks the others up by key). Nothing when the
// tables do not have the shape this relies on: the scanned table keyed, a
// lookup table without one rising integer key, a field of another type than
// the plan handles. Raises the table readers' errors; `progress` is called as
// the engine's loads call it.
std::optional<TSqlResult> RunJoinSum(const TJoinSum& plan, const std::filesystem::path& folder,
                                     TFileEnv& env,
                                     const std::function<void(qint64, qint64)>& progress);
