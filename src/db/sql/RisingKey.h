#pragma once

#include "db/format/ParadoxTable.h"

#include <optional>

// Follows the records of a table keyed by one integer field in their order:
// the engine stores such a table with its key as the rowid, which takes every
// key set and each above the one before, as in a sound keyed table.
class TRisingKey {
public:
    // The key of `record` when it is set and above the one before; otherwise
    // nothing, and the table cannot be stored by its key.
    std::optional<qint64> Next(const TRecordView& record) {
        const TValue key = record.Value(0);
        const auto* k = std::get_if<qint64>(&key);
        if (!k || (FPrevious && *k <= *FPrevious))
            return std::nullopt;
        FPrevious = *k;
        return *k;
    }

private:
    std::optional<qint64> FPrevious;
};
