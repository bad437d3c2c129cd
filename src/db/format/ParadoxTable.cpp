/*
 * Reads Paradox tables. The header is parsed once when a table opens, and the records live in
 * fixed-size blocks linked into a chain. Blob fields may point into a companion .mb file, which is
 * opened on first need. TImpl owns the reader, header, code page and field offsets, and
 * TParadoxTable and TRecordView reach field bytes and decoded values through it. WalkChain rereads
 * the size and checks links and counts against the header as it goes. Key lookups descend the
 * companion .px index when key bytes sort like the keys, and otherwise scan the chain.
 */
#include "ParadoxTable.h"

#include "ByteIo.h"
#include "FieldCodec.h"
#include "ParadoxTableImpl.h"
#include "TableFiles.h"

#include <algorithm>
#include <cstring>

using namespace ParadoxBytes;

namespace {

// Every structural inconsistency is raised as Corrupt, prefixed with the display name of the file.
[[noreturn]] void Fail(const QString& where, const QString& what) {
    throw EDBEngineError(DBErrorCode::Corrupt, QStringLiteral("%1: %2").arg(where, what));
}

// Compares only b.size() bytes, so a whole record or index entry can be matched against a bare
// key, since key fields come first.
int CompareKey(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::memcmp(a.data(), b.data(), b.size());
}

// The modified big-endian short of index entries (block number, count).
int IndexShort(std::span<const std::uint8_t> bytes) {
    // Flips the top bit of the big-endian value: bytes 80 05 give 5, and bytes 00 01 give 0x8001,
    // read as -32767.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000));
}

} // namespace

// ---- TImpl ----------------------------------------------------------------

TParadoxHeader TParadoxTable::TImpl::ReadHeader(TFileReader& file, const QString& where,
                                                int fallbackCodePage) {
    // Reads a short prefix first (less for a shorter file) so HeaderBytesNeeded can tell how long
    // the full header is, then parses exactly that many bytes.
    const std::size_t first = static_cast<std::size_t>(std::min<qint64>(file.Size(), 0x58));
    const int needed = TParadoxHeader::HeaderBytesNeeded(file.Read(0, first), file.Size());
    return TParadoxHeader::Parse(file.Read(0, static_cast<std::size_t>(needed)), file.Size(), where,
                                 fallbackCodePage);
}

TParadoxTable::TImpl::TImpl(const std::filesystem::path& file, int fallbackCodePage, TFileEnv& env)
    : Env(env), File(file), Where(TableFiles::Display(file)), Db(file, Where, env),
      Header(ReadHeader(Db, Where, fallbackCodePage)), CodePage(Header.CodePage, Where) {
    // The same header parser reads .px files in FindByIndex, so a header marking an index file is
    // refused when it is opened as a table.
    if (Header.IsIndexFile())
        Fail(Where, QStringLiteral("an index file, not a table"));
    // Offsets holds where each field starts in a record, as a running sum of sizes: sizes 4, 10
    // and 2 give offsets 0, 4 and 14.
    int offset = 0;
    for (const TFieldDef& field : Header.Fields) {
        Offsets.push_back(offset);
        offset += field.Size;
    }
}

TParadoxTable::TImpl::TBlock TParadoxTable::TImpl::ReadBlock(TFileReader& file,
                                                             const TParadoxHeader& header,
                                                             int number, const QString& where) {
    // Block numbers start at 1, and 0 ends a chain, so block 0 is never read.
    if (number < 1 || number > header.FileBlocks)
        Fail(where, QStringLiteral("block %1 is outside the %2 blocks of the file")
                        .arg(number)
                        .arg(header.FileBlocks));
    const auto bytes =
        file.Read(header.BlockOffset(number), static_cast<std::size_t>(header.BlockSize));
    TBlock block;
    block.Number = number;
    block.Next = U16(bytes, 0);
    block.Prev = U16(bytes, 2);
    // The word at 4 is the offset of the last record, so an empty block stores -RecordSize: with
    // RecordSize 20, -20 gives Count 0, 0 gives 1 and 40 gives 3.
    const int lastOffset = S16(bytes, 4);
    const int rs = header.RecordSize;
    if (lastOffset < -rs || lastOffset % rs != 0 ||
        lastOffset > (header.MaxRecordsPerBlock() - 1) * rs)
        Fail(where, QStringLiteral("block %1 declares an invalid record count (offset %2)")
                        .arg(number)
                        .arg(lastOffset));
    block.Count = lastOffset / rs + 1;
    // Records points into the reader's buffer and is valid only until the next read on that
    // reader.
    block.Records = bytes.subspan(6, static_cast<std::size_t>(block.Count * rs));
    return block;
}

// Refreshes first so that the walk sees blocks and a size written since the last read.
void TParadoxTable::TImpl::WalkChain(const std::function<bool(const TBlock&)>& visit) const {
    Db.Refresh();
    // One flag per block number, with index 0 unused, so a link back to a visited block fails
    // instead of looping forever.
    std::vector<bool> seen(static_cast<std::size_t>(Header.FileBlocks) + 1);
    int number = Header.FirstBlock;
    int previous = 0;
    qint64 total = 0;
    while (number != 0) {
        if (number > Header.FileBlocks)
            Fail(Where, QStringLiteral("the block chain links to block %1, outside the %2 blocks "
                                       "of the file")
                            .arg(number)
                            .arg(Header.FileBlocks));
        if (seen[static_cast<std::size_t>(number)])
            Fail(Where, QStringLiteral("the block chain loops at block %1").arg(number));
        seen[static_cast<std::size_t>(number)] = true;
        const TBlock block = ReadBlock(Db, Header, number, Where);
        // Each block must point back at its predecessor, and the first must have Prev 0.
        if (block.Prev != previous)
            Fail(Where, QStringLiteral("block %1 links back to block %2 instead of %3")
                            .arg(number)
                            .arg(block.Prev)
                            .arg(previous));
        total += block.Count;
        // Checked per block, so a chain holding too many records fails before visitors see the
        // excess.
        if (total > Header.NumRecords)
            Fail(Where, QStringLiteral("the block chain holds more than the %1 records the header "
                                       "declares")
                            .arg(Header.NumRecords));
        // A visitor returning false ends the walk early, and the end-of-chain checks below are
        // then skipped.
        if (!visit(block))
            return;
        previous = number;
        number = block.Next;
    }
    if (previous != Header.LastBlock)
        Fail(Where, QStringLiteral("the block chain ends at block %1, the header says %2")
                        .arg(previous)
                        .arg(Header.LastBlock));
    if (total != Header.NumRecords)
        Fail(Where, QStringLiteral("the block chain holds %1 records, the header declares %2")
                        .arg(total)
                        .arg(Header.NumRecords));
}

// Field numbers are 0-based here but reported 1-based in the message.
void TParadoxTable::TImpl::CheckField(int field) const {
    if (field < 0 || field >= static_cast<int>(Header.Fields.size()))
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("%1: no field number %2").arg(Where).arg(field + 1));
}

std::span<const std::uint8_t>
TParadoxTable::TImpl::FieldBytes(int field, std::span<const std::uint8_t> record) const {
    CheckField(field);
    const auto index = static_cast<std::size_t>(field);
    return record.subspan(static_cast<std::size_t>(Offsets[index]),
                          static_cast<std::size_t>(Header.Fields[index].Size));
}

TValue TParadoxTable::TImpl::Value(int field, std::span<const std::uint8_t> record) const {
    const auto bytes = FieldBytes(field, record);
    const TFieldDef& def = Header.Fields[static_cast<std::size_t>(field)];
    if (!IsBlobType(def.Type))
        return FieldCodec::Decode(def, bytes, CodePage, Where);

    // A blob field: `leader` bytes of the value, then a little-endian
    // reference {u32 offset|index, u32 length, u16 modification number}.
    const std::size_t leader = static_cast<std::size_t>(def.Size - 10);
    // leader is the field size minus the 10-byte reference, so a 20-byte field has 10 inline bytes
    // and its reference at bytes 10 to 19.
    const std::uint32_t pointer = U32(bytes, leader);
    const std::uint32_t length = U32(bytes, leader + 4);
    // A zero length is a blank value, whatever the pointer holds.
    if (length == 0)
        return std::monostate{};
    QByteArray data;
    // A zero pointer means the whole value sits in the leader bytes of the record.
    if (pointer == 0) {
        if (length > leader)
            Fail(Where, QStringLiteral("field \"%1\" declares %2 bytes inline but holds only %3")
                            .arg(def.Name)
                            .arg(length)
                            .arg(leader));
        data =
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(length));
    } else {
        // The .mb file is opened only for the first blob that needs it and kept for later ones.
        if (!Mb) {
            const auto mbFile = TableFiles::Companion(File, QStringLiteral("mb"), Env);
            if (!mbFile)
                throw EDBEngineError(
                    DBErrorCode::NotFound,
                    QStringLiteral("%1: field \"%2\" is stored in a blob file (.mb) "
                                   "that is missing")
                        .arg(Where, def.Name));
            Mb.emplace(*mbFile, TableFiles::Display(*mbFile), Env);
        }
        data = Mb->Read(pointer, length, def.Name);
    }
    // Memo text is decoded through the table's code page, while other blob types come back as raw
    // bytes.
    switch (def.Type) {
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
        return CodePage.Decode(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          static_cast<std::size_t>(data.size())));
    case TFieldType::Graphic:
        // Graphics carry an 8-byte prefix {01 00 00 01, u32 image length}.
        if (data.size() >= 8 && data.startsWith(QByteArrayView("\x01\x00\x00\x01", 4)))
            data.remove(0, 8);
        return data;
    default:
        return data;
    }
}

// Key fields are the first KeyFields fields, so the key is the leading KeySize bytes of a record.
int TParadoxTable::TImpl::KeySize() const {
    int size = 0;
    for (int i = 0; i < Header.KeyFields; ++i)
        size += Header.Fields[static_cast<std::size_t>(i)].Size;
    return size;
}

bool TParadoxTable::TImpl::KeyBytesOrdered() const {
    // The "ascii" sort order compares the code-page bytes; other language
    // drivers collate text in an order that the bytes do not follow.
    if (Header.SortOrder == 0)
        return true;
    // With another sort order, keys without Alpha fields still compare correctly byte by byte.
    for (int i = 0; i < Header.KeyFields; ++i) {
        if (Header.Fields[static_cast<std::size_t>(i)].Type == TFieldType::Alpha)
            return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>>
TParadoxTable::TImpl::EncodeKey(const std::vector<TValue>& key) const {
    if (Header.KeyFields == 0)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: the table has no primary key").arg(Where));
    if (static_cast<int>(key.size()) != Header.KeyFields)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: the key has %2 fields, not %3")
                                 .arg(Where)
                                 .arg(Header.KeyFields)
                                 .arg(key.size()));
    // Each key field is encoded in its record form into consecutive slices, so the result matches
    // the leading bytes of a record.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(KeySize()));
    std::size_t at = 0;
    for (int i = 0; i < Header.KeyFields; ++i) {
        const TFieldDef& def = Header.Fields[static_cast<std::size_t>(i)];
        try {
            FieldCodec::Encode(def, key[static_cast<std::size_t>(i)], CodePage,
                               std::span(bytes).subspan(at, static_cast<std::size_t>(def.Size)),
                               Where);
        } catch (const EDBEngineError&) {
            // A value that cannot be encoded into its field cannot match any record, so the lookup
            // reports no match instead of raising.
            return std::nullopt;
        }
        at += static_cast<std::size_t>(def.Size);
    }
    return bytes;
}

std::optional<TRecordPos>
TParadoxTable::TImpl::FindByIndex(const std::filesystem::path& pxFile,
                                  std::span<const std::uint8_t> key,
                                  std::vector<std::uint8_t>& record) const {
    const QString pxWhere = TableFiles::Display(pxFile);
    TFileReader px(pxFile, pxWhere, Env);
    const TParadoxHeader index = ReadHeader(px, pxWhere, Header.CodePage);
    const int keySize = KeySize();
    // The index must be a primary index over the same key fields, and each entry is the key
    // followed by 6 bytes, whose first two are read below as a block number.
    bool matches = index.FileType == TParadoxHeader::PrimaryIndex &&
                   static_cast<int>(index.Fields.size()) == Header.KeyFields &&
                   index.RecordSize == keySize + 6;
    for (std::size_t i = 0; matches && i < index.Fields.size(); ++i)
        matches = index.Fields[i].Type == Header.Fields[i].Type &&
                  index.Fields[i].Size == Header.Fields[i].Size;
    if (!matches)
        Fail(pxWhere, QStringLiteral("the primary index does not match the key of its table"));
    if (index.NumRecords == 0)
        return std::nullopt;

    int number = index.IndexRoot;
    const std::size_t ks = static_cast<std::size_t>(keySize);
    const std::size_t entrySize = static_cast<std::size_t>(index.RecordSize);
    // Descends from the root one level per pass. In each block it takes the last entry whose key
    // is not greater than the sought key and follows that entry's block number. After level 1,
    // that number names a data block of the table.
    for (int level = index.IndexLevels; level >= 1; --level) {
        const TBlock block = ReadBlock(px, index, number, pxWhere);
        int chosen = -1;
        for (int i = 0; i < block.Count; ++i) {
            if (CompareKey(block.Records.subspan(static_cast<std::size_t>(i) * entrySize, ks),
                           key) > 0)
                break;
            chosen = i;
        }
        // A key smaller than the block's first entry lies before every entry, so it is absent.
        if (chosen < 0)
            return std::nullopt;
        number =
            IndexShort(block.Records.subspan(static_cast<std::size_t>(chosen) * entrySize + ks, 2));
        // Above level 1 the number names a block of the index; the level-1 result is checked
        // against the table below.
        if (level > 1 && (number < 1 || number > index.FileBlocks))
            Fail(pxWhere,
                 QStringLiteral("an index entry points at block %1, outside the file").arg(number));
    }
    if (number < 1 || number > Header.FileBlocks)
        Fail(pxWhere, QStringLiteral("an index entry points at data block %1, outside the table")
                          .arg(number));
    const TBlock block = ReadBlock(Db, Header, number, Where);
    const std::size_t rs = static_cast<std::size_t>(Header.RecordSize);
    for (int slot = 0; slot < block.Count; ++slot) {
        const auto bytes = block.Records.subspan(static_cast<std::size_t>(slot) * rs, rs);
        if (CompareKey(bytes, key) == 0) {
            record.assign(bytes.begin(), bytes.end());
            // The offset is the block start, plus the 6-byte block header, plus slot times
            // RecordSize, the same sum ReadAt checks.
            return TRecordPos{static_cast<std::uint16_t>(number), slot,
                              Header.BlockOffset(number) + 6 +
                                  static_cast<qint64>(slot) * Header.RecordSize};
        }
    }
    return std::nullopt;
}

std::optional<TRecordPos>
TParadoxTable::TImpl::FindInChain(std::span<const std::uint8_t> key,
                                  std::vector<std::uint8_t>& record) const {
    // When key bytes follow key order, blocks run in ascending key order, so the scan skips blocks
    // ending below the key and stops after the first block that could hold it.
    const bool ordered = KeyBytesOrdered();
    const std::size_t rs = static_cast<std::size_t>(Header.RecordSize);
    std::optional<TRecordPos> found;
    WalkChain([&](const TBlock& block) {
        if (block.Count == 0)
            return true;
        // In key order a block whose last key is smaller cannot hold the key.
        if (ordered &&
            CompareKey(block.Records.subspan((static_cast<std::size_t>(block.Count) - 1) * rs, rs),
                       key) < 0)
            return true;
        for (int slot = 0; slot < block.Count; ++slot) {
            const auto bytes = block.Records.subspan(static_cast<std::size_t>(slot) * rs, rs);
            if (CompareKey(bytes, key) == 0) {
                record.assign(bytes.begin(), bytes.end());
                found = TRecordPos{static_cast<std::uint16_t>(block.Number), slot,
                                   Header.BlockOffset(block.Number) + 6 +
                                       static_cast<qint64>(slot) * Header.RecordSize};
                return false;
            }
        }
        // In key order, a miss in the first candidate block ends the walk; otherwise every block
        // is scanned.
        return !ordered;
    });
    return found;
}

// ---- TRecordView ----------------------------------------------------------

TValue TRecordView::Value(int field) const {
    return FTable.Impl().Value(field, FBytes);
}

bool TRecordView::IsBlank(int field) const {
    const auto& impl = FTable.Impl();
    const auto bytes = impl.FieldBytes(field, FBytes);
    const TFieldDef& def = impl.Header.Fields[static_cast<std::size_t>(field)];
    if (IsBlobType(def.Type))
        return U32(bytes, bytes.size() - 6) == 0;
    return FieldCodec::IsBlank(def, bytes);
}

std::span<const std::uint8_t> TRecordView::FieldBytes(int field) const {
    return FTable.Impl().FieldBytes(field, FBytes);
}

std::span<const std::uint8_t> TRecordView::KeyBytes() const {
    const int keys = FTable.KeyFieldCount();
    if (keys == 0)
        return {};
    const auto last = FieldBytes(keys - 1);
    // The key fields lead the record, so the key span runs from the record start to the end of the
    // last key field.
    return FBytes.first(static_cast<std::size_t>(last.data() + last.size() - FBytes.data()));
}

// ---- TParadoxTable --------------------------------------------------------

TParadoxTable::TParadoxTable(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}
TParadoxTable::~TParadoxTable() = default;

std::unique_ptr<TParadoxTable> TParadoxTable::Open(const std::filesystem::path& file,
                                                   int fallbackCodePage, TFileEnv& env) {
    // When the exact path is not a file, FindTableFile searches its folder (".") for a bare name)
    // by file name.
    std::filesystem::path resolved = file;
    if (!env.IsFile(file)) {
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        const auto found =
            FindTableFile(folder, QString::fromStdString(file.filename().string()), env);
        if (!found)
            throw EDBEngineError(
                DBErrorCode::NotFound,
                QStringLiteral("%1: table not found").arg(TableFiles::Display(file)));
        resolved = *found;
    }
    return std::unique_ptr<TParadoxTable>(
        new TParadoxTable(std::make_unique<TImpl>(resolved, fallbackCodePage, env)));
}

const std::filesystem::path& TParadoxTable::FileName() const {
    return FImpl->File;
}
const std::vector<TFieldDef>& TParadoxTable::Fields() const {
    return FImpl->Header.Fields;
}
int TParadoxTable::KeyFieldCount() const {
    return FImpl->Header.KeyFields;
}
int TParadoxTable::FileVersion() const {
    return FImpl->Header.FileVersion;
}
int TParadoxTable::CodePage() const {
    return FImpl->Header.CodePage;
}
QString TParadoxTable::FitText(int field, const QString& text) const {
    // Checks the field number first, so a bad number raises NotFound instead of indexing past
    // Fields.
    FImpl->CheckField(field);
    return FieldCodec::FitText(FImpl->Header.Fields[static_cast<std::size_t>(field)], text,
                               FImpl->CodePage);
}
qint64 TParadoxTable::RecordCount() const {
    return FImpl->Header.NumRecords;
}
int TParadoxTable::RecordSize() const {
    return FImpl->Header.RecordSize;
}

int TParadoxTable::FieldIndex(const QString& name) const {
    const auto& fields = FImpl->Header.Fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Compared case-insensitively; the first matching field wins, and -1 means none.
        if (fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void TParadoxTable::Validate() const {
    // Visits nothing and only lets the chain's consistency checks run over every block.
    FImpl->WalkChain([](const TImpl::TBlock&) { return true; });
}

void TParadoxTable::ForEachRecord(const std::function<bool(const TRecordView&)>& visit) const {
    const std::size_t rs = static_cast<std::size_t>(FImpl->Header.RecordSize);
    std::vector<std::uint8_t> records;
    FImpl->WalkChain([&](const TImpl::TBlock& block) {
        // A copy, so that a visitor may read this table again.
        records.assign(block.Records.begin(), block.Records.end());
        // File offset of slot 0's record; each later slot adds RecordSize.
        const qint64 base = FImpl->Header.BlockOffset(block.Number) + 6;
        for (int slot = 0; slot < block.Count; ++slot) {
            const TRecordPos pos{static_cast<std::uint16_t>(block.Number), slot,
                                 base + static_cast<qint64>(slot) * FImpl->Header.RecordSize};
            // Each view points into records, which the next block overwrites, so it is valid only
            // during its visit; returning false stops the walk.
            if (!visit(TRecordView(
                    *this, std::span(records).subspan(static_cast<std::size_t>(slot) * rs, rs),
                    pos)))
                return false;
        }
        return true;
    });
}

bool TParadoxTable::FindKey(const std::vector<TValue>& key,
                            const std::function<void(const TRecordView&)>& visit) const {
    // A key that cannot be encoded has no match.
    const auto encoded = FImpl->EncodeKey(key);
    if (!encoded)
        return false;
    // Refreshed here because FindByIndex reads data blocks directly instead of through WalkChain.
    FImpl->Db.Refresh();
    std::vector<std::uint8_t> record;
    // The .px index is used only when key bytes sort like keys, since its descent compares bytes;
    // otherwise, or when no .px exists, the chain is scanned.
    const auto pxFile = FImpl->KeyBytesOrdered()
                            ? TableFiles::Companion(FImpl->File, QStringLiteral("px"), FImpl->Env)
                            : std::nullopt;
    const std::optional<TRecordPos> pos = pxFile ? FImpl->FindByIndex(*pxFile, *encoded, record)
                                                 : FImpl->FindInChain(*encoded, record);
    if (!pos)
        return false;
    // record is a local copy, so the view stays valid through visit even if the table is read
    // again.
    visit(TRecordView(*this, record, *pos));
    return true;
}

// Accepts a position only if its block, slot and stored offset still agree with the file, and
// returns false when they do not.
bool TParadoxTable::ReadAt(TRecordPos pos, const std::function<void(const TRecordView&)>& visit,
                           bool fresh) const {
    const TParadoxHeader& header = FImpl->Header;
    if (pos.Block < 1 || pos.Block > header.FileBlocks || pos.Slot < 0)
        return false;
    // Without fresh, the size and buffered bytes from earlier reads are reused.
    if (fresh)
        FImpl->Db.Refresh();
    const TImpl::TBlock block = TImpl::ReadBlock(FImpl->Db, header, pos.Block, FImpl->Where);
    const qint64 offset =
        header.BlockOffset(pos.Block) + 6 + static_cast<qint64>(pos.Slot) * header.RecordSize;
    // A slot beyond the block's current count, or an offset that disagrees, means the position
    // names no record now.
    if (pos.Slot >= block.Count || offset != pos.Offset)
        return false;
    const std::size_t rs = static_cast<std::size_t>(header.RecordSize);
    const auto bytes = block.Records.subspan(static_cast<std::size_t>(pos.Slot) * rs, rs);
    const std::vector<std::uint8_t> record(bytes.begin(), bytes.end());
    visit(TRecordView(*this, record, pos));
    return true;
}
