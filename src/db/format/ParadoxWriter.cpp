// Tables are created in format version 5.x (header byte 11, data-header id
// 0x010B, 79-byte table name). It is the lowest version that holds every
// type the project tables use (Long, Timestamp, Logical and Autoincrement
// need level 5), it is the version most of the engine-written sample tables
// have, so its layout is checked against real files, and pxlib reads it. The
// sort order is "ascii" (0x00): keys then sort by their encoded bytes, which
// is the order the primary index and the blocks must follow.

#include "ParadoxTable.h"

#include "BlobFile.h"
#include "ByteIo.h"
#include "FieldCodec.h"
#include "TableFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

using namespace ParadoxBytes;

namespace {

// Written at byte 0x39 of both the .db and the .px head by PutFileHead, so the two files always
// agree on their version.
constexpr int FileVersion = 11;
constexpr std::uint16_t DataHeaderVersion = 0x010B;
// Header byte 0x05 holds the block size in KB; each 4096-byte block begins with a 6-byte head,
// which leaves 4090 bytes for records or index entries.
constexpr int BlockKb = 4;
constexpr int BlockSize = BlockKb * 1024;
constexpr int TableNameLength = 79;
constexpr int HeaderUnit = 0x800;
// Block numbers and chain links are stored as unsigned 16-bit values, so Append and
// WritePrimaryIndex refuse to number a block past this.
constexpr int MaxBlocks = 65535;
constexpr std::uint8_t ChangeCount = 1; // DB[0x2D], repeated in PX[0x2C]

// Every message is prefixed with the file's display name, e.g. "ORDERS.db: the table is full".
[[noreturn]] void Fail(int code, const QString& where, const QString& what) {
    throw EDBEngineError(code, QStringLiteral("%1: %2").arg(where, what));
}

// A value of 0 means the type has no fixed size and the caller's Size is checked instead;
// CheckFields forces any non-zero size onto the field.
int NaturalSize(TFieldType type) {
    switch (type) {
    case TFieldType::Short:
        return 2;
    case TFieldType::Date:
    case TFieldType::Long:
    case TFieldType::Time:
    case TFieldType::AutoInc:
        return 4;
    case TFieldType::Money:
    case TFieldType::Number:
    case TFieldType::Timestamp:
        return 8;
    case TFieldType::Logical:
        return 1;
    case TFieldType::BCD:
        return 17;
    default:
        return 0;
    }
}

// The low byte of a field's size in the header: BCD stores its decimals there.
std::uint8_t HeaderSizeByte(const TFieldDef& field) {
    // A BCD field still takes NaturalSize's 17 bytes in the record; only this header byte differs.
    return static_cast<std::uint8_t>(field.Type == TFieldType::BCD ? field.Decimals : field.Size);
}

// A new file, written under a temporary name beside its final one
// ("NAME.db.1f0c93a2": not a companion of the table, whose names end in the
// extension) and moved to its final name, synced, by Commit(), so that no
// reader ever sees it half written. Dropped before that, it removes the
// temporary file. Every failure raises EDBEngineError(General) naming the file.
class TNewFile {
public:
    // Tries up to 16 random suffixes of 8 hex digits (a value of 0x1a2b becomes ".00001a2b"). It
    // retries only while Create reports TIoError::Exists; any other error, or 16 taken names,
    // raises.
    TNewFile(TFileEnv& env, const std::filesystem::path& file, const QString& where)
        : FEnv(env), FFinal(file), FWhere(where) {
        TIoStatus created;
        for (int attempt = 0; attempt < 16; ++attempt) {
            FTemporary = file;
            // Joined as a QString: GCC 12's release build takes "." + a moved
            // std::string for an overlapping copy (-Wrestrict) and stops.
            FTemporary +=
                (QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 16)
                                        .rightJustified(8, QLatin1Char('0')))
                    .toStdString();
            created = env.Create(FTemporary, FFile);
            if (created.Error() != TIoError::Exists)
                break;
        }
        if (!created.Ok())
            Fail(DBErrorCode::General, where,
                 QStringLiteral("cannot create: %1").arg(created.Reason()));
    }
    // FFile is still set only when Commit did not reach the rename (never called, or the sync
    // failed), so just an uncommitted temporary file is removed.
    ~TNewFile() {
        if (FFile) {
            FFile.reset();
            (void)FEnv.Remove(FTemporary);
        }
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Writes `bytes` where the last write ended.
    void Write(std::span<const std::uint8_t> bytes) { WriteAt(FPosition, bytes); }

    // FPosition follows the end of the last write at any offset, so a Write after a WriteAt
    // continues after that write's bytes.
    void WriteAt(qint64 offset, std::span<const std::uint8_t> bytes) {
        if (const TIoStatus s = FFile->WriteAt(offset, bytes); !s.Ok())
            Fail(DBErrorCode::General, FWhere, QStringLiteral("write failed: %1").arg(s.Reason()));
        FPosition = offset + static_cast<qint64>(bytes.size());
    }

    // Sync, close, then rename, so the final name only ever shows fully written content. A failed
    // rename removes the temporary file here; after a failed sync the destructor removes it.
    void Commit() {
        TIoStatus s = FFile->Sync();
        if (s.Ok()) {
            FFile.reset();
            s = FEnv.Rename(FTemporary, FFinal);
            if (!s.Ok())
                (void)FEnv.Remove(FTemporary);
        }
        if (!s.Ok())
            Fail(DBErrorCode::General, FWhere, QStringLiteral("cannot save: %1").arg(s.Reason()));
    }

private:
    TFileEnv& FEnv;
    std::filesystem::path FFinal;
    std::filesystem::path FTemporary;
    QString FWhere;
    std::unique_ptr<TOpenFile> FFile;
    qint64 FPosition = 0;
};

// A data block: {u16 next, u16 prev, s16 offset of the last record}, then the records.
void PutBlockHead(std::span<std::uint8_t> block, int next, int prev, int count, int recordSize) {
    // The third field is the offset of the last record, not a count: 3 records of 40 bytes give
    // 80. The writers only call this with at least one record in the block.
    PutU16(block, 0, static_cast<std::uint16_t>(next));
    PutU16(block, 2, static_cast<std::uint16_t>(prev));
    PutS16(block, 4, static_cast<std::int16_t>((count - 1) * recordSize));
}

// The modified big-endian short of index entries.
void PutIndexShort(std::span<std::uint8_t> at, int value) {
    // Flips the sign bit and stores the result big-endian: 5 becomes 0x8005, written 0x80 0x05; 0
    // is written 0x80 0x00.
    const auto raw = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000);
    at[0] = static_cast<std::uint8_t>(raw >> 8);
    at[1] = static_cast<std::uint8_t>(raw & 0xFF);
}

// The head that a table's .db and its .px headers share: the size of a
// record (an index entry in the .px) and of the header, the file type, the
// block size, the records (entries), the blocks, all in use and chained from
// the first to the last, the file version, and `kind` at 0x12 (1 data, 2 index).
void PutFileHead(std::span<std::uint8_t> h, int recordSize, int headerSize, std::uint8_t fileType,
                 qint64 records, std::uint16_t blocks, std::uint16_t kind) {
    // Offsets 0x0A, 0x0C, 0x10 and 0x3A all get the block count, because every block is in use and
    // the chain runs from block 1 to the last; with no blocks the first-block field is 0.
    PutU16(h, 0x00, static_cast<std::uint16_t>(recordSize));
    PutU16(h, 0x02, static_cast<std::uint16_t>(headerSize));
    h[0x04] = fileType;
    h[0x05] = BlockKb;
    PutU32(h, 0x06, static_cast<std::uint32_t>(records));
    PutU16(h, 0x0A, blocks);
    PutU16(h, 0x0C, blocks);
    PutU16(h, 0x0E, blocks ? 1 : 0);
    PutU16(h, 0x10, blocks);
    PutU16(h, 0x12, kind);
    h[0x39] = FileVersion;
    PutU16(h, 0x3A, blocks);
}

// The type and size bytes of `fields` from `at`, then the table-name pointer
// (unused on disk) and the table's name with `extension` in its fixed room;
// returns the offset after the name.
std::size_t PutFieldsAndName(std::span<std::uint8_t> h, std::size_t at,
                             std::span<const TFieldDef> fields, std::size_t pointers,
                             const std::filesystem::path& file, const char* extension) {
    // The enumerator's value of TFieldType is written as the on-disk type code.
    for (const TFieldDef& f : fields) {
        h[at++] = static_cast<std::uint8_t>(f.Type);
        h[at++] = HeaderSizeByte(f);
    }
    // The pointer area is left as the zeroed buffer holds it.
    at += pointers;
    // The name is cut to 78 bytes so a zero byte from the zeroed buffer always ends it inside its
    // 79 bytes; "Orders" with ".db" gives "Orders.db".
    QByteArray name = QFileInfo(TableFiles::Display(file)).completeBaseName().toLatin1();
    name.append(extension);
    name = name.left(TableNameLength - 1);
    std::memcpy(h.data() + at, name.constData(), static_cast<std::size_t>(name.size()));
    return at + TableNameLength;
}

// The .mb file being written: small values share type-3 blocks of 64
// entries, larger ones get a type-2 block each; blocks are appended in order.
class TBlobWriter {
public:
    // The first chunk is reserved, zeroed, for the header, which needs the final modification
    // count and so is only written by Commit.
    TBlobWriter(TFileEnv& env, const std::filesystem::path& file, const QString& where)
        : FFile(env, file, where), FWhere(where) {
        std::vector<std::uint8_t> header(BlobLayout::ChunkSize);
        FFile.Write(header); // filled in by Commit()
        FEnd = BlobLayout::ChunkSize;
    }

    // Stores `value`, returns the reference {offset | index} and its mod number.
    std::pair<std::uint32_t, std::uint16_t> Store(std::span<const std::uint8_t> value) {
        // Modification numbers run from 1, one per stored value; the 65536th value raises rather
        // than wrapping to 0.
        const auto mod = static_cast<std::uint16_t>(++FModCount);
        if (FModCount > 0xFFFF)
            Fail(DBErrorCode::General, FWhere, QStringLiteral("too many blob values"));
        // A small value goes into the open group; a new group is started when there is none, when
        // all its entries are used (FNextEntry below 0) or when its chunks cannot hold the value.
        // Entries are taken from GroupLastEntry downward, chunks upward.
        if (value.size() <= BlobLayout::GroupLimit) {
            const int chunks = BlobLayout::GroupChunksFor(value.size());
            if (FGroupOffset == 0 || FNextEntry < 0 ||
                FNextChunk + chunks > BlobLayout::GroupChunks)
                StartGroup();
            const int index = FNextEntry--;
            BlobLayout::PutGroupEntry(FGroup, index, FNextChunk, value, mod);
            FNextChunk += chunks;
            // The low byte of the reference carries the entry index; 0xFF marks a value with a
            // block of its own.
            return {static_cast<std::uint32_t>(FGroupOffset) | static_cast<std::uint32_t>(index),
                    mod};
        }
        // The block must end below MaxOffset and its length in chunks must fit 16 bits.
        const qint64 size = BlobLayout::SingleBlockSize(value.size());
        if (FEnd + size > BlobLayout::MaxOffset || size > 0xFFFF * BlobLayout::ChunkSize)
            Fail(DBErrorCode::General, FWhere, QStringLiteral("the blob file is full"));
        const qint64 offset = FEnd;
        FFile.WriteAt(offset, BlobLayout::SingleBlock(value, mod));
        FEnd += size;
        return {static_cast<std::uint32_t>(offset) | 0xFFu, mod};
    }

    // Writes the last open group, then the header with the count of values stored (1 when none
    // were), then syncs and renames the file into place.
    void Commit() {
        FlushGroup();
        FFile.WriteAt(0,
                      BlobLayout::HeaderBlock(static_cast<std::uint16_t>(std::max(FModCount, 1))));
        FFile.Commit();
    }

private:
    // Only one group is kept in memory, so the previous one is written out before a new chunk is
    // reserved at the end of the file.
    void StartGroup() {
        FlushGroup();
        if (FEnd + BlobLayout::ChunkSize > BlobLayout::MaxOffset)
            Fail(DBErrorCode::General, FWhere, QStringLiteral("the blob file is full"));
        FGroup = BlobLayout::EmptyGroup();
        FGroupOffset = FEnd;
        FEnd += BlobLayout::ChunkSize;
        FNextEntry = BlobLayout::GroupLastEntry;
        FNextChunk = BlobLayout::GroupFirstChunk;
    }
    // Each group is written exactly once: when the next one starts or at Commit.
    void FlushGroup() {
        if (FGroupOffset != 0)
            FFile.WriteAt(FGroupOffset, FGroup);
    }

    TNewFile FFile;
    QString FWhere;
    // The next free offset in the .mb; both groups and single blocks are placed there.
    qint64 FEnd = 0;
    int FModCount = 0;
    std::vector<std::uint8_t> FGroup;
    qint64 FGroupOffset = 0;
    // With FGroupOffset 0, no group is open yet.
    int FNextEntry = -1;
    int FNextChunk = 0;
};

// One entry per block of an index level: the first key in that block, the block's number and the
// records below it (summed for the higher levels).
struct TIndexEntry {
    std::vector<std::uint8_t> Key;
    int Block = 0;
    int Count = 0;
};

} // namespace

// The writer's state: records are encoded into FRecord, gathered in FBlock and written block by
// block to the .db's temporary file; FIndex collects each data block's first key for the .px built
// at Commit.
class TParadoxWriter::TImpl {
public:
    TImpl(const std::filesystem::path& file, std::vector<TFieldDef> fields, int keyFields,
          int codePage, TFileEnv& env);
    void Append(const std::vector<TValue>& values);
    void Commit();
    QString FitText(int field, const QString& text) const;

private:
    void CheckFields();
    void EncodeBlob(const TFieldDef& field, const TValue& value, std::span<std::uint8_t> out);
    void WriteBlock(int next);
    std::vector<std::uint8_t> DbHeader() const;
    void WritePrimaryIndex(TNewFile& px, const QString& where) const;

    TFileEnv& FEnv;
    std::filesystem::path FFile;
    QString FWhere;
    std::vector<TFieldDef> FFields;
    int FKeyFields;
    TCodePage FCodePage;
    std::vector<int> FOffsets;
    int FRecordSize = 0;
    int FKeySize = 0;
    int FPerBlock = 0;
    int FHeaderSize = 0;
    std::optional<TNewFile> FDb;
    // Present only when some field is a blob type; EncodeBlob relies on that.
    std::optional<TBlobWriter> FMb;
    // The data block being filled; it is written only when full or at Commit.
    std::vector<std::uint8_t> FBlock;
    int FBlockCount = 0;
    // 1-based number of the current block; 0 until the first record arrives.
    int FBlockNumber = 0;
    qint64 FNumRecords = 0;
    // The highest autoincrement value accepted so far; written into the header at 0x49.
    std::uint32_t FAutoInc = 0;
    std::vector<std::uint8_t> FRecord;
    // Stays empty for a table without a key.
    std::vector<TIndexEntry> FIndex;
    bool FCommitted = false;
};

// CheckFields runs first because it computes the sizes used below. A zeroed placeholder of the
// header's size is written so that block 1 starts right after the header; DbHeader overwrites it
// at Commit.
TParadoxWriter::TImpl::TImpl(const std::filesystem::path& file, std::vector<TFieldDef> fields,
                             int keyFields, int codePage, TFileEnv& env)
    : FEnv(env), FFile(file), FWhere(TableFiles::Display(file)), FFields(std::move(fields)),
      FKeyFields(keyFields), FCodePage(codePage, FWhere) {
    CheckFields();
    // Any existing companion file refuses the new table; Commit checks again, since another file
    // may appear meanwhile.
    if (!TableFiles::All(FFile, FEnv).empty())
        Fail(DBErrorCode::General, FWhere, QStringLiteral("a table of that name already exists"));
    FDb.emplace(FEnv, FFile, FWhere);
    std::vector<std::uint8_t> placeholder(static_cast<std::size_t>(FHeaderSize));
    FDb->Write(placeholder);
    if (std::any_of(FFields.begin(), FFields.end(),
                    [](const TFieldDef& f) { return IsBlobType(f.Type); })) {
        std::filesystem::path mb = FFile;
        mb.replace_extension(".mb");
        FMb.emplace(FEnv, mb, TableFiles::Display(mb));
    }
    FBlock.assign(BlockSize, 0);
    FRecord.assign(static_cast<std::size_t>(FRecordSize), 0);
}

// Also completes the definitions: field numbers, fixed sizes, offsets, the record and key sizes,
// the records per block and the header size.
void TParadoxWriter::TImpl::CheckFields() {
    if (QFileInfo(FWhere).suffix().compare(QStringLiteral("db"), Qt::CaseInsensitive) != 0)
        Fail(DBErrorCode::General, FWhere, QStringLiteral("a table file must end in .db"));
    if (FFields.empty() || FFields.size() > 255)
        Fail(DBErrorCode::General, FWhere, QStringLiteral("a table needs 1 to 255 fields"));
    if (FKeyFields < 0 || FKeyFields > static_cast<int>(FFields.size()))
        Fail(DBErrorCode::General, FWhere,
             QStringLiteral("invalid key field count %1").arg(FKeyFields));
    // The header size is estimated: 0x78 fixed bytes, a 4-byte table-name pointer, the 79-byte
    // name and "ascii" with its zero byte. Each field adds 2 (type and size), 4 (name pointer),
    // its name plus a zero and 2 (field id). One field named "ID" gives 209 + 11 = 220 bytes,
    // rounded up to 2048.
    int headerBytes = 0x78 + 4 + TableNameLength + static_cast<int>(sizeof "ascii");
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        TFieldDef& f = FFields[i];
        const auto bad = [&](const QString& what) {
            Fail(DBErrorCode::General, FWhere,
                 QStringLiteral("field \"%1\": %2").arg(f.Name, what));
        };
        f.Number = static_cast<int>(i) + 1;
        const std::optional<QByteArray> name = FCodePage.Encode(f.Name);
        // Encode gives no value for a name the code page cannot hold; Fail throws, so name is
        // always present further down.
        if (f.Name.isEmpty() || f.Name.size() > 25 || !name || name->contains('\0'))
            bad(QStringLiteral("a name needs 1 to 25 characters of the table's code page"));
        for (std::size_t j = 0; j < i; ++j) {
            if (FFields[j].Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                bad(QStringLiteral("the name is used twice"));
        }
        if (const int natural = NaturalSize(f.Type)) {
            if (f.Size != 0 && f.Size != natural)
                bad(QStringLiteral("type %1 has size %2")
                        .arg(QLatin1Char(FieldTypeLetter(f.Type)))
                        .arg(natural));
            f.Size = natural;
        } else if (IsBlobType(f.Type)) {
            // A memo needs 11 to 250 bytes, the other blob types 10 to 250: the field holds a
            // leader followed by 10 bytes of .mb reference.
            if (f.Size < (f.Type == TFieldType::Memo ? 11 : 10) || f.Size > 250)
                bad(QStringLiteral("a blob field's size must be 11 (10 for binary) to 250"));
        } else if (f.Size < 1 || f.Size > 255) {
            bad(QStringLiteral("size %1 is out of range 1 to 255").arg(f.Size));
        }
        if (f.Type == TFieldType::BCD && (f.Decimals < 0 || f.Decimals > 32))
            bad(QStringLiteral("a BCD field has 0 to 32 decimals"));
        if (static_cast<int>(i) < FKeyFields && IsBlobType(f.Type))
            bad(QStringLiteral("a blob field cannot be part of the key"));
        FOffsets.push_back(FRecordSize);
        FRecordSize += f.Size;
        if (static_cast<int>(i) < FKeyFields)
            FKeySize += f.Size;
        headerBytes += 2 + 4 + static_cast<int>(name->size()) + 1 + 2;
    }
    // A block holds 4090 bytes of records: 100-byte records give 40 per block, and one record must
    // fit at least.
    if (FRecordSize > BlockSize - 6)
        Fail(DBErrorCode::General, FWhere,
             QStringLiteral("records of %1 bytes do not fit a block").arg(FRecordSize));
    FPerBlock = (BlockSize - 6) / FRecordSize;
    FHeaderSize = (headerBytes + HeaderUnit - 1) / HeaderUnit * HeaderUnit;
}

// Only a value longer than the field's leader is stored in the .mb; a shorter one stays in the
// record with reference 0 and modification number 0.
void TParadoxWriter::TImpl::EncodeBlob(const TFieldDef& field, const TValue& value,
                                       std::span<std::uint8_t> out) {
    const QByteArray data = FieldCodec::BlobData(field, value, FCodePage, FWhere);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(data.constData()),
        static_cast<std::size_t>(data.size()));
    const auto [pointer, mod] = bytes.size() > FieldCodec::BlobLeader(field)
                                    ? FMb->Store(bytes)
                                    : std::pair<std::uint32_t, std::uint16_t>{0, 0};
    FieldCodec::PutBlobField(out, bytes, pointer, mod);
}

// The message counts fields from 1, the argument from 0.
QString TParadoxWriter::TImpl::FitText(int field, const QString& text) const {
    if (field < 0 || field >= static_cast<int>(FFields.size()))
        Fail(DBErrorCode::NotFound, FWhere, QStringLiteral("no field number %1").arg(field + 1));
    return FieldCodec::FitText(FFields[static_cast<std::size_t>(field)], text, FCodePage);
}

void TParadoxWriter::TImpl::Append(const std::vector<TValue>& values) {
    if (FCommitted)
        Fail(DBErrorCode::ClosedDataset, FWhere, QStringLiteral("the table is already committed"));
    if (values.size() != FFields.size())
        Fail(DBErrorCode::General, FWhere,
             QStringLiteral("%1 values for %2 fields").arg(values.size()).arg(FFields.size()));
    // A local copy, so the counter only moves once the whole record has been accepted.
    std::uint32_t autoInc = FAutoInc;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        const TFieldDef& f = FFields[i];
        const std::span<std::uint8_t> out = std::span(FRecord).subspan(
            static_cast<std::size_t>(FOffsets[i]), static_cast<std::size_t>(f.Size));
        if (IsBlobType(f.Type)) {
            EncodeBlob(f, values[i], out);
            continue;
        }
        TValue value = values[i];
        if (f.Type == TFieldType::AutoInc) {
            // A blank value takes one more than the highest value seen; a given value must be a
            // positive integer and may jump ahead. Blank, 10, blank give 1, 10, 11.
            if (std::holds_alternative<std::monostate>(value))
                value = static_cast<qint64>(autoInc) + 1;
            else if (const auto* given = std::get_if<qint64>(&value); !given || *given < 1)
                Fail(DBErrorCode::General, FWhere,
                     QStringLiteral(
                         "field \"%1\": an autoincrement value must be a positive integer")
                         .arg(f.Name));
            // Here value holds a qint64 in either case, so std::get cannot fail.
            autoInc = std::max(autoInc, static_cast<std::uint32_t>(std::get<qint64>(value)));
        }
        FieldCodec::Encode(f, value, FCodePage, out, FWhere);
    }
    // Keys are compared as raw bytes with the last record written; an equal or lower key raises.
    // When the current block is already full, that last record is still in FBlock, because the
    // block is only replaced further down.
    if (FKeyFields > 0) {
        const std::span<const std::uint8_t> key =
            std::span(FRecord).first(static_cast<std::size_t>(FKeySize));
        if (!FIndex.empty() && FBlockCount > 0) {
            // FIndex holds each block's first key; the last record written is
            // in the current block.
            const std::uint8_t* last = FBlock.data() + 6 + (FBlockCount - 1) * FRecordSize;
            if (std::memcmp(key.data(), last, key.size()) <= 0)
                Fail(DBErrorCode::KeyViolation, FWhere,
                     QStringLiteral("record %1: keys must be unique and come in ascending order")
                         .arg(FNumRecords + 1));
        }
    }
    // A full block is written with next = FBlockNumber + 1, since another block follows. Blocks
    // are written in order right after the header, so block n lies at FHeaderSize + (n - 1) *
    // 4096.
    if (FBlockNumber == 0 || FBlockCount == FPerBlock) {
        if (FBlockNumber == MaxBlocks)
            Fail(DBErrorCode::General, FWhere, QStringLiteral("the table is full"));
        if (FBlockNumber != 0)
            WriteBlock(FBlockNumber + 1);
        ++FBlockNumber;
        FBlockCount = 0;
        std::fill(FBlock.begin(), FBlock.end(), std::uint8_t{0});
        // A new data block records its first key here; Count grows with every record added to it.
        if (FKeyFields > 0)
            FIndex.push_back(
                {std::vector<std::uint8_t>(FRecord.begin(), FRecord.begin() + FKeySize),
                 FBlockNumber, 0});
    }
    // Records begin after the block's 6-byte head.
    std::memcpy(FBlock.data() + 6 + FBlockCount * FRecordSize, FRecord.data(), FRecord.size());
    ++FBlockCount;
    if (FKeyFields > 0)
        ++FIndex.back().Count;
    ++FNumRecords;
    FAutoInc = autoInc;
}

// prev is the block before (0 for block 1); the caller passes next, 0 for the last block.
void TParadoxWriter::TImpl::WriteBlock(int next) {
    PutBlockHead(FBlock, next, FBlockNumber - 1, FBlockCount, FRecordSize);
    FDb->Write(FBlock);
}

std::vector<std::uint8_t> TParadoxWriter::TImpl::DbHeader() const {
    std::vector<std::uint8_t> h(static_cast<std::size_t>(FHeaderSize));
    const auto n = static_cast<std::uint16_t>(FFields.size());
    const auto blocks = static_cast<std::uint16_t>(FBlockNumber);
    // File type 0 for a keyed table, 2 for one without a key; the only data block still open at
    // Commit has been written with next 0, so the counts here are final.
    PutFileHead(h, FRecordSize, FHeaderSize, FKeyFields > 0 ? 0 : 2, FNumRecords, blocks, 1);
    PutU16(h, 0x21, n);
    PutU16(h, 0x23, static_cast<std::uint16_t>(FKeyFields));
    PutU32(h, 0x25, 0xFF00FF00u); // "not encrypted" in version 4 and later
    h[0x29] = 0x00;               // sort order "ascii"
    h[0x2D] = ChangeCount;
    h[0x3E] = 0x1F;
    h[0x3F] = 0x0F;
    PutU32(h, 0x49, FAutoInc);
    h[0x56] = 0x20;
    PutU16(h, 0x58, DataHeaderVersion);
    PutU16(h, 0x5A, DataHeaderVersion);
    PutU16(h, 0x64, static_cast<std::uint16_t>(n + 1));
    PutU16(h, 0x6A, static_cast<std::uint16_t>(FCodePage.Number()));
    h[0x6C] = 1;
    h[0x6D] = 1;

    // The field-name pointers follow the table-name pointer.
    std::size_t at = PutFieldsAndName(h, 0x78, FFields, 4 + 4 * FFields.size(), FFile, ".db");
    // Names are written one after another, each ended by a zero byte of the zeroed buffer.
    for (const TFieldDef& f : FFields) {
        const QByteArray name = *FCodePage.Encode(f.Name);
        std::memcpy(h.data() + at, name.constData(), static_cast<std::size_t>(name.size()));
        at += static_cast<std::size_t>(name.size()) + 1;
    }
    // The start of the field ids is stored relative to 0x58, as is the start of the sort-order
    // name at 0x6E.
    PutU16(h, 0x66, static_cast<std::uint16_t>(at - 0x58));
    for (std::uint16_t id = 1; id <= n; ++id) {
        PutU16(h, at, id);
        at += 2;
    }
    PutU16(h, 0x6E, static_cast<std::uint16_t>(at - 0x58));
    // "ascii" with its zero byte: the 6 bytes counted in CheckFields, so the header buffer always
    // holds it.
    std::memcpy(h.data() + at, "ascii", 6);
    at += 6;
    // The offset just past the last byte the header uses.
    PutU16(h, 0x51, static_cast<std::uint16_t>(at));
    return h;
}

// A 4-byte key gives 10-byte entries and 409 per block. With 1000 data blocks, level 1 takes
// blocks 1 to 3 (409, 409 and 182 entries), and level 2 fits in one block, block 4, the root.
void TParadoxWriter::TImpl::WritePrimaryIndex(TNewFile& px, const QString& where) const {
    // One level-1 entry per data block with its first key and record count;
    // each higher level holds one entry per block of the level below, until a
    // level fits in one block, the root. Blocks are numbered level by level.
    const int entrySize = FKeySize + 6;
    const int perBlock = (BlockSize - 6) / entrySize;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<TIndexEntry> level = FIndex;
    int levels = 0;
    qint64 entries = 0;
    int firstOfLevel = 1;
    // A keyed table with no records has an empty FIndex: no index block is written, and the header
    // still claims one level and block 1.
    while (!level.empty()) {
        ++levels;
        std::vector<TIndexEntry> parents;
        const int count = static_cast<int>((level.size() + static_cast<std::size_t>(perBlock) - 1) /
                                           static_cast<std::size_t>(perBlock));
        for (int b = 0; b < count; ++b) {
            const int number = firstOfLevel + b;
            if (number > MaxBlocks)
                Fail(DBErrorCode::General, where, QStringLiteral("the primary index is full"));
            std::vector<std::uint8_t> block(BlockSize);
            const std::size_t from =
                static_cast<std::size_t>(b) * static_cast<std::size_t>(perBlock);
            const std::size_t to =
                std::min(level.size(), from + static_cast<std::size_t>(perBlock));
            int sum = 0;
            for (std::size_t e = from; e < to; ++e) {
                std::uint8_t* entry =
                    block.data() + 6 + (e - from) * static_cast<std::size_t>(entrySize);
                std::memcpy(entry, level[e].Key.data(), level[e].Key.size());
                const std::span<std::uint8_t> tail(entry + FKeySize, 6);
                PutIndexShort(tail.subspan(0, 2), level[e].Block);
                // The count is stored as a 15-bit short and is capped there; the parent's sum
                // keeps the full count.
                PutIndexShort(tail.subspan(2, 2), std::min(level[e].Count, 0x7FFF));
                PutIndexShort(tail.subspan(4, 2), 0);
                sum += level[e].Count;
            }
            PutS16(block, 4,
                   static_cast<std::int16_t>((static_cast<int>(to - from) - 1) * entrySize));
            entries += static_cast<qint64>(to - from);
            blocks.push_back(std::move(block));
            // The parent entry takes the block's first key, its number and the records below it.
            parents.push_back({level[from].Key, number, sum});
        }
        firstOfLevel += count;
        if (count == 1)
            break;
        level = std::move(parents);
    }

    // One chain through all blocks, level 1 first and the root last, so
    // that the entries read in chain order as the records of the file.
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Links are 1-based: block b + 1 points on to b + 2 (0 after the last) and back to b (0
        // for the first).
        PutU16(blocks[b], 0, static_cast<std::uint16_t>(b + 1 < blocks.size() ? b + 2 : 0));
        PutU16(blocks[b], 2, static_cast<std::uint16_t>(b));
    }

    std::vector<std::uint8_t> h(HeaderUnit);
    const auto fileBlocks = static_cast<std::uint16_t>(blocks.size());
    PutFileHead(h, entrySize, HeaderUnit, 1, entries, fileBlocks, 2);
    // The root is the last block written, so this is its number; 1 when there are no blocks.
    PutU16(h, 0x1E, static_cast<std::uint16_t>(std::max<std::size_t>(blocks.size(), 1)));
    h[0x20] = static_cast<std::uint8_t>(std::max(levels, 1));
    PutU16(h, 0x21, static_cast<std::uint16_t>(FKeyFields));
    h[0x2C] = ChangeCount;
    h[0x49] = 1;
    // The .px header lists only the key fields, under the name with ".px".
    const std::size_t at = PutFieldsAndName(
        h, 0x58, std::span<const TFieldDef>(FFields).first(static_cast<std::size_t>(FKeyFields)), 4,
        FFile, ".px");
    PutU16(h, 0x51, static_cast<std::uint16_t>(at));
    px.Write(h);
    for (const auto& block : blocks)
        px.Write(block);
}

// The last block gets next 0 and the header is written over the placeholder once the counts are
// final. The files are moved into place .mb first, then .px, then .db. A failing .mb raises before
// any other file has moved; a failing .px or .db removes whatever of the table has already
// appeared. FCommitted is set only on success.
void TParadoxWriter::TImpl::Commit() {
    if (FCommitted)
        Fail(DBErrorCode::ClosedDataset, FWhere, QStringLiteral("the table is already committed"));
    if (FBlockNumber != 0)
        WriteBlock(0);
    FDb->WriteAt(0, DbHeader());

    std::filesystem::path pxFile = FFile;
    pxFile.replace_extension(".px");
    const QString pxWhere = TableFiles::Display(pxFile);
    std::optional<TNewFile> px;
    if (FKeyFields > 0) {
        px.emplace(FEnv, pxFile, pxWhere);
        WritePrimaryIndex(*px, pxWhere);
    }
    if (!TableFiles::All(FFile, FEnv).empty())
        Fail(DBErrorCode::General, FWhere, QStringLiteral("a table of that name already exists"));
    // The .db appears last, so that no reader finds the table incomplete.
    if (FMb)
        FMb->Commit();
    try {
        if (px)
            px->Commit();
        FDb->Commit();
    } catch (const EDBEngineError&) {
        DeleteParadoxTable(FFile, FEnv);
        throw;
    }
    FCommitted = true;
}

// The public class only forwards to TImpl.
TParadoxWriter::TParadoxWriter(const std::filesystem::path& file, std::vector<TFieldDef> fields,
                               int keyFields, int codePage, TFileEnv& env)
    : FImpl(std::make_unique<TImpl>(file, std::move(fields), keyFields, codePage, env)) {}
TParadoxWriter::~TParadoxWriter() = default;
void TParadoxWriter::Append(const std::vector<TValue>& values) {
    FImpl->Append(values);
}
void TParadoxWriter::Commit() {
    FImpl->Commit();
}
QString TParadoxWriter::FitText(int field, const QString& text) const {
    return FImpl->FitText(field, text);
}
