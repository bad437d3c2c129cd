/*
 * Builds and reads the blocks of a table's .mb blob file. The BlobLayout functions lay out a
 * header block, type-3 group blocks that keep small values in 16-byte chunks behind a 64-entry
 * directory, and type-2 blocks that keep one value after a 9-byte head. TBlobFile turns a record's
 * reference (the block offset, with an entry index or 0xFF in its low byte) into the value's
 * bytes, after checking the block's type and lengths against what the record declares.
 * TBlobAppender first walks the whole file with Scan and then collects new blocks in memory
 * through Add. Commit writes and syncs those blocks before the header's count, and Rollback cuts
 * the file back to its size before the last Commit.
 */
#include "BlobFile.h"

#include "ByteIo.h"
#include "DBEngineError.h"
#include "TableFiles.h"

#include <cstring>

using namespace ParadoxBytes;
using BlobLayout::ChunkSize;

// ---- BlobLayout -----------------------------------------------------------

namespace BlobLayout {

// One whole 4 KB chunk, zero except for the bytes set below. Byte 0 is type 0, which both Scan and
// the TBlobFile constructor require of the first block. The chunk count of 1 makes the block walk
// step on to offset 4096.
std::vector<std::uint8_t> HeaderBlock(std::uint16_t modCount) {
    std::vector<std::uint8_t> header(ChunkSize);
    static constexpr std::uint8_t Fixed[] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00};
    header[0] = 0;
    PutU16(header, 1, 1);
    // Bytes 3..4, the same place where Commit later writes the last modification number it handed
    // out.
    PutU16(header, ModCountOffset, modCount);
    std::memcpy(header.data() + 5, Fixed, sizeof Fixed);
    PutU16(header, 0x0B, 0x1000);
    PutU16(header, 0x0D, 0x1000);
    header[0x10] = 0x10;
    PutU16(header, 0x11, 0x0040);
    PutU16(header, 0x13, 0x0800);
    header[0x29] = 0xA1;
    header[0x2A] = 0x02;
    return header;
}

// Type 3 with a chunk count of 1, and all 64 entries left zero. TBlobFile::Read treats an entry
// whose start chunk or chunk count is zero as not in use.
std::vector<std::uint8_t> EmptyGroup() {
    std::vector<std::uint8_t> group(ChunkSize);
    group[0] = 3;
    PutU16(group, 1, 1);
    return group;
}

// Rounds up to 16-byte chunks: a length of 0 gives 0, 1 to 16 give 1, 17 gives 2, and GroupLimit
// (2048) gives 128.
int GroupChunksFor(std::size_t length) {
    return static_cast<int>((length + 15) / 16);
}

void PutGroupEntry(std::span<std::uint8_t> group, int index, int chunk,
                   std::span<const std::uint8_t> value, std::uint16_t mod) {
    const int chunks = GroupChunksFor(value.size());
    // Entry `index` sits at 12 + 5 * index. Index 63 takes bytes 327..331, which ends before chunk
    // 21 starts at byte 336.
    std::span<std::uint8_t> entry = group.subspan(12 + 5 * static_cast<std::size_t>(index), 5);
    entry[0] = static_cast<std::uint8_t>(chunk);
    entry[1] = static_cast<std::uint8_t>(chunks);
    PutU16(entry, 2, mod);
    // This is the number of bytes used in the last chunk. A 20-byte value takes 2 chunks and gives
    // 20 - 16 = 4; a 32-byte value gives 16.
    entry[4] = static_cast<std::uint8_t>(value.size() - static_cast<std::size_t>(chunks - 1) * 16);
    // With chunk 21 and at most 2048 bytes, the data spans bytes 336..2383, inside the 4096-byte
    // group.
    std::memcpy(group.data() + chunk * 16, value.data(), value.size());
}

// The 9-byte head plus the value, rounded up to whole chunks. A length of 4087 gives 4096, and
// 4088 gives 8192.
qint64 SingleBlockSize(std::size_t length) {
    return (9 + static_cast<qint64>(length) + ChunkSize - 1) / ChunkSize * ChunkSize;
}

std::vector<std::uint8_t> SingleBlock(std::span<const std::uint8_t> value, std::uint16_t mod) {
    const qint64 size = SingleBlockSize(value.size());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    block[0] = 2;
    // The chunk count goes at offset 1, the value's length at 3, the modification number at 7 and
    // the data from 9. These are the fields Read checks when the index byte is 0xFF.
    PutU16(block, 1, static_cast<std::uint16_t>(size / ChunkSize));
    PutU32(block, 3, static_cast<std::uint32_t>(value.size()));
    PutU16(block, 7, mod);
    std::memcpy(block.data() + 9, value.data(), value.size());
    return block;
}

} // namespace BlobLayout

// ---- TBlobFile ------------------------------------------------------------

TBlobFile::TBlobFile(const std::filesystem::path& path, const QString& where, TFileEnv& env)
    : FFile(path, where, env), FWhere(where) {
    // The header must be a full chunk, because every reference points at least ChunkSize bytes in.
    if (FFile.Size() < ChunkSize)
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("%1: too short to be a blob file").arg(where));
    const auto head = FFile.Read(0, 3);
    // The first block must be type 0 with a nonzero chunk count, the same rule Scan applies to
    // offset 0.
    if (head[0] != 0 || U16(head, 1) == 0)
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("%1: not a blob file, or encrypted").arg(where));
}

QByteArray TBlobFile::Read(std::uint32_t pointer, std::uint32_t length, const QString& field) {
    // Splits the reference in two. For example, 0x0000303F is the block at 0x3000 with entry 63,
    // and 0x000020FF is the single-value block at 0x2000.
    const qint64 offset = pointer & 0xFFFFFF00u;
    const std::uint32_t index = pointer & 0xFFu;
    const auto fail = [&](const QString& what) {
        return EDBEngineError(DBErrorCode::Corrupt,
                              QStringLiteral("%1: the value of field \"%2\" at "
                                             "offset 0x%3: %4")
                                  .arg(FWhere, field)
                                  .arg(offset, 0, 16)
                                  .arg(what));
    };
    // An offset inside or beyond the last chunk of the size last seen makes the reader take the
    // size again. The check below then uses the fresh size.
    if (offset > FFile.Size() - ChunkSize)
        FFile.Refresh();
    // Offsets below ChunkSize would land in the header block. The upper bound leaves room for the
    // 12-byte head read next.
    if (offset < ChunkSize || offset > FFile.Size() - 12)
        throw fail(QStringLiteral("the offset lies outside the file"));
    const auto head = FFile.Read(offset, 12);
    const auto asBytes = [](std::span<const std::uint8_t> data) {
        return QByteArray(reinterpret_cast<const char*>(data.data()),
                          static_cast<qsizetype>(data.size()));
    };
    if (index == 0xFF) {
        if (head[0] != 2)
            throw fail(
                QStringLiteral("block type %1 where a single blob was expected").arg(head[0]));
        // For a type-2 block, the chunk count and the stored length come from bytes 1..2 and 3..6
        // of the head.
        const qint64 chunks = U16(head, 1);
        const std::uint32_t stored = U32(head, 3);
        if (stored != length)
            throw fail(QStringLiteral("the block holds %1 bytes, the record says %2")
                           .arg(stored)
                           .arg(length));
        // The value must fit behind the 9-byte head. A one-chunk block, for example, holds at most
        // 4087 bytes.
        if (9 + static_cast<qint64>(length) > chunks * ChunkSize)
            throw fail(QStringLiteral("the value is longer than its block"));
        return asBytes(FFile.Read(offset + 9, length));
    }
    // The directory holds 64 entries, and 12 + 64 * 5 = 332 bytes end before the data chunks
    // begin.
    if (index >= 64)
        throw fail(QStringLiteral("entry index %1 is out of range").arg(index));
    if (head[0] != 3)
        throw fail(QStringLiteral("block type %1 where a blob group was expected").arg(head[0]));
    // Entries may point anywhere in the group's 4096 bytes, so the whole block must lie inside the
    // file.
    if (offset + ChunkSize > FFile.Size())
        throw fail(QStringLiteral("the block runs past the end of the file"));
    const auto entry = FFile.Read(offset + 12 + 5 * static_cast<qint64>(index), 5);
    // Each entry holds its start chunk in byte 0, its chunk count in byte 1 and the bytes used in
    // its last chunk in byte 4. A zero start, a zero count or a last-chunk count outside 1..16
    // means the entry is empty or damaged.
    const qint64 dataOffset = entry[0] * 16;
    const int chunks = entry[1];
    const int lastBytes = entry[4];
    if (dataOffset == 0 || chunks == 0 || lastBytes < 1 || lastBytes > 16)
        throw fail(QStringLiteral("entry %1 is not in use").arg(index));
    // For example, 2 chunks with 4 bytes in the last one make (2 - 1) * 16 + 4 = 20 bytes.
    const std::uint32_t stored = static_cast<std::uint32_t>((chunks - 1) * 16 + lastBytes);
    if (stored != length)
        throw fail(QStringLiteral("entry %1 holds %2 bytes, the record says %3")
                       .arg(index)
                       .arg(stored)
                       .arg(length));
    // The data must end within the group. Chunk 21 holding 2048 bytes, for example, ends at byte
    // 2384.
    if (dataOffset + length > ChunkSize)
        throw fail(QStringLiteral("entry %1 runs past its block").arg(index));
    return asBytes(FFile.Read(offset + dataOffset, length));
}

// ---- TBlobAppender --------------------------------------------------------

TBlobAppender::TBlobAppender(const std::filesystem::path& path, TFileEnv& env)
    : FLock(path, env), FWhere(TableFiles::Display(path)), FFile(Scan(path, FWhere, env)),
      FBeforeCommit(FFile), FModCount(FFile.ModCount) {}

// Scan's result is dropped; only whether it raises matters.
void TBlobAppender::Check(const std::filesystem::path& path, TFileEnv& env) {
    Scan(path, TableFiles::Display(path), env);
}

TBlobAppender::TScan TBlobAppender::Scan(const std::filesystem::path& path, const QString& where,
                                         TFileEnv& env) {
    const auto corrupt = [&](const QString& what) {
        return EDBEngineError(DBErrorCode::Corrupt, QStringLiteral("%1: %2").arg(where, what));
    };
    TFileReader file(path, where, env);
    TScan scan;
    scan.Size = file.Size();
    // Every block is a whole number of chunks, so any other size cannot be walked to its end.
    if (scan.Size < ChunkSize || scan.Size % ChunkSize != 0)
        throw corrupt(
            QStringLiteral("%1 bytes is not a whole number of 4 KB blocks").arg(scan.Size));
    // Only the head of each block is read, through the reader's window, so
    // the walk costs little whatever the blobs' sizes.
    for (qint64 offset = 0; offset < scan.Size;) {
        // The header needs 5 bytes to reach the count at offset 3..4; the other blocks need only
        // their type and chunk count.
        const auto head = file.Read(offset, offset == 0 ? 5 : 3);
        const int type = head[0];
        const int chunks = U16(head, 1);
        // After the header, types 2, 3 and 4 are accepted.
        const bool valid = offset == 0 ? type == 0 : (type == 2 || type == 3 || type == 4);
        if (!valid || chunks == 0)
            throw corrupt(offset == 0
                              ? QStringLiteral("not a blob file, or encrypted")
                              : QStringLiteral("block type %1 with %2 chunks at offset 0x%3")
                                    .arg(type)
                                    .arg(chunks)
                                    .arg(offset, 0, 16));
        if (offset == 0)
            scan.ModCount = U16(head, BlobLayout::ModCountOffset);
        // Steps by the block's chunk count. The loop stops only when the offset reaches the size
        // exactly; overshooting it raises.
        offset += chunks * ChunkSize;
        if (offset > scan.Size)
            throw corrupt(QStringLiteral("the last block runs past the end of the file"));
    }
    return scan;
}

std::pair<std::uint32_t, std::uint16_t> TBlobAppender::Add(std::span<const std::uint8_t> value) {
    // The count is 16 bits wide, so once 0xFFFF has been handed out no number is left.
    if (FModCount == 0xFFFF)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: no modification numbers are left").arg(FWhere));
    const auto mod = static_cast<std::uint16_t>(FModCount + 1);
    // The offset includes the bytes still pending, so several Adds before one Commit get
    // consecutive offsets. For example, a 16384-byte file with one pending 4096-byte group puts
    // the next block at 20480.
    const qint64 offset = FFile.Size + static_cast<qint64>(FBlocks.size());
    std::vector<std::uint8_t> block;
    // 0xFF in the low byte marks a type-2 block. Group values take entry 63, with their data from
    // chunk 21.
    std::uint32_t index = 0xFF;
    if (value.size() <= BlobLayout::GroupLimit) {
        block = BlobLayout::EmptyGroup();
        BlobLayout::PutGroupEntry(block, BlobLayout::GroupLastEntry, BlobLayout::GroupFirstChunk,
                                  value, mod);
        index = BlobLayout::GroupLastEntry;
    } else if (BlobLayout::SingleBlockSize(value.size()) <= 0xFFFF * ChunkSize) {
        block = BlobLayout::SingleBlock(value, mod);
    }
    // The block must end at or below MaxOffset. Offsets stay multiples of 4096, so their low byte
    // is free to hold the index.
    if (block.empty() || offset + static_cast<qint64>(block.size()) > BlobLayout::MaxOffset)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: the blob file is full").arg(FWhere));
    FBlocks.insert(FBlocks.end(), block.begin(), block.end());
    FModCount = mod;
    // Nothing is on disk yet; the reference becomes valid only after Commit succeeds.
    return {static_cast<std::uint32_t>(offset) | index, mod};
}

void TBlobAppender::Commit() {
    // With no pending block, nothing is written and the header's count stays as it was.
    if (FBlocks.empty())
        return;
    std::uint8_t count[2];
    PutU16(count, 0, FModCount);
    // The flag is set before the count is written, so a failed or partial count write also has the
    // old count put back.
    bool countWritten = false;
    const auto fail = [&](const QString& what, const TIoStatus& status) {
        // FFile still describes the file before this Commit, so a failure cuts back to exactly
        // that state.
        Restore(FFile, countWritten);
        return EDBEngineError(DBErrorCode::General,
                              QStringLiteral("%1: %2: %3").arg(FWhere, what, status.Reason()));
    };
    // The blocks are on disk before the count that hands out their numbers,
    // and both are before the caller lets a record refer to them.
    if (const TIoStatus s = FLock.WriteAt(FBlocks, FFile.Size); !s.Ok())
        throw fail(QStringLiteral("the new blob value could not be appended"), s);
    if (const TIoStatus s = FLock.Sync(); !s.Ok())
        throw fail(QStringLiteral("the new blob value could not be synced"), s);
    countWritten = true;
    if (const TIoStatus s = FLock.WriteAt(count, BlobLayout::ModCountOffset); !s.Ok())
        throw fail(QStringLiteral("the modification count could not be written"), s);
    if (const TIoStatus s = FLock.Sync(); !s.Ok())
        throw fail(QStringLiteral("the modification count could not be synced"), s);
    // The pre-commit state is kept for Rollback before FFile moves on to the new size and count.
    FBeforeCommit = FFile;
    FFile.Size += static_cast<qint64>(FBlocks.size());
    FFile.ModCount = FModCount;
    FBlocks.clear();
}

void TBlobAppender::Rollback() {
    // The header's count is always put back here. Calling Rollback before any Commit returns the
    // file to its size and count at opening, and it also drops any pending blocks.
    Restore(FBeforeCommit, true);
    FFile = FBeforeCommit;
    // Numbers handed out for the dropped blocks become free again for the next Add.
    FModCount = FFile.ModCount;
    FBlocks.clear();
}

void TBlobAppender::Restore(const TScan& to, bool countWritten) {
    // A failure here leaves at worst a block no record refers to, or a
    // skipped modification number.
    if (countWritten) {
        std::uint8_t count[2];
        PutU16(count, 0, to.ModCount);
        (void)FLock.WriteAt(count, BlobLayout::ModCountOffset);
    }
    (void)FLock.Truncate(to.Size);
}
