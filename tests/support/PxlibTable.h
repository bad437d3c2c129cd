#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// pxlib's reading of a table: the bytes of every record through
// PX_get_record (empty where pxlib fails) and, for a memo field, every
// record's value through PX_read_blobdata (inline or in the .mb). The blob
// file is handed to pxlib as a plain stream, because PX_set_blob_file of
// pxlib 0.6.8 overruns a stack buffer while it lists the blocks, which reading
// a value does not need. A blank value, and any value pxlib fails to read,
// comes back as std::nullopt.
struct TPxlibTable {
    bool Opened = false;
    std::vector<std::vector<std::uint8_t>> Records;
    std::vector<std::optional<QByteArray>> Memos; // with a memo field only
    std::vector<int> Mods;                        // the memos' modification numbers, -1 for none
    QString Errors;
};

// Reads `db`, and memo field `memoField` (0-based) through `mb` unless it is -1.
TPxlibTable PxlibRead(const std::filesystem::path& db, const std::filesystem::path& mb = {},
                      int memoField = -1);
