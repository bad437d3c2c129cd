#include "ParadoxTable.h"

#include "BlobFile.h"
#include "FieldCodec.h"
#include "FileLock.h"
#include "ParadoxTableImpl.h"
#include "TableFiles.h"

#include <algorithm>
#include <map>

namespace {

// Fields of the table that a maintained secondary index (.Xnn of type 5,
// .XGn of type 8) covers. Such a file's fields are the indexed fields, then
// the primary key (under names of its own, such as "Cust#"), then "Blk Num";
// the indexed fields carry the table's field names.
std::vector<int> MaintainedIndexFields(const TParadoxTable& table,
                                       const std::filesystem::path& indexFile, TFileEnv& env) {
    const QString where = TableFiles::Display(indexFile);
    TFileReader file(indexFile, where, env);
    const TParadoxHeader header = TParadoxTable::TImpl::ReadHeader(file, where, table.CodePage());
    if (header.FileType != TParadoxHeader::SecondaryDataInc &&
        header.FileType != TParadoxHeader::CompositeDataInc)
        return {};
    const int indexed = static_cast<int>(header.Fields.size()) - 1 - table.KeyFieldCount();
    if (indexed < 1)
        throw EDBEngineError(
            DBErrorCode::Corrupt,
            QStringLiteral("%1: the secondary index does not match its table").arg(where));
    std::vector<int> fields;
    for (int i = 0; i < indexed; ++i) {
        const QString& name = header.Fields[static_cast<std::size_t>(i)].Name;
        const int field = table.FieldIndex(name);
        if (field < 0)
            throw EDBEngineError(
                DBErrorCode::KeyViolation,
                QStringLiteral("%1: the secondary index covers a field \"%2\" that "
                               "the table lacks; refusing to leave it stale")
                    .arg(where, name));
        fields.push_back(field);
    }
    return fields;
}

} // namespace

// A change to a field: a value to encode, or (without one) bytes to put back
// as they are. Both are the caller's, for the time of the staging.
struct TRecordBatch::TChange {
    int Field = 0;
    const TValue* Value = nullptr;
    std::span<const std::uint8_t> Bytes;
};

// A staged record: where it goes, where its bytes lie in the batch's staged
// bytes (those it had, then those it gets), and the span of bytes between
// the first changed byte and the last.
struct TRecordBatch::TPatch {
    TRecordPos Pos;
    std::size_t At = 0;
    std::size_t Low = 0;
    std::size_t High = 0;
};

struct TRecordBatch::TState {
    TState(const std::filesystem::path& file, TFileEnv& env)
        : Env(env), Located(TParadoxTable::Open(file, 1252, env)), Lock(Located->FileName(), env),
          // The lock comes first, so that the checks below see the file as it
          // will be written.
          Table(TParadoxTable::Open(Located->FileName(), 1252, env)) {}

    TFileEnv& Env;
    std::unique_ptr<TParadoxTable> Located;
    TFileLock Lock;
    std::unique_ptr<TParadoxTable> Table;
    std::vector<int> Guarded;  // fields a maintained secondary index covers
    std::vector<bool> OnChain; // by block number
    std::optional<std::filesystem::path> MbFile;
    bool MbChecked = false;
    // True until a record is read after the batch was made or committed:
    // the first read takes the file afresh, later ones may use what it read
    // ahead, as the batch's lock keeps other writers out meanwhile.
    bool Fresh = true;
    // Whether another program held any record of the table in edit when
    // CheckNotInEdit first looked since the batch was made or committed;
    // unknown until then. While none was, a record is not probed on its own.
    std::optional<bool> AnyInEdit;
    // The new .mb blocks of the memos staged, written at Commit.
    std::optional<TBlobAppender> Blobs;
    std::vector<TPatch> Patches;
    // The bytes of the records staged, each record's old bytes and then its
    // new ones: one buffer for all spares a large batch two allocations a
    // record.
    std::vector<std::uint8_t> Bytes;
    // The changes of the record at hand, their storage serving record
    // after record.
    std::vector<TChange> Changes;
    // Per field, the text last encoded into it and its bytes: a batch mostly
    // writes the same text into record after record.
    std::map<int, std::pair<QString, std::vector<std::uint8_t>>> Encoded;

    // Whether the block of `pos` lies on the table's chain.
    bool Chained(TRecordPos pos) const { return pos.Block < OnChain.size() && OnChain[pos.Block]; }
    std::size_t RecordSize() const { return static_cast<std::size_t>(Table->RecordSize()); }
    // The old (`side` 0) or new (1) bytes of a staged record.
    std::span<const std::uint8_t> Side(const std::vector<std::uint8_t>& bytes, const TPatch& patch,
                                       std::size_t side) const {
        return std::span(bytes).subspan(patch.At + side * RecordSize(), RecordSize());
    }
};

TRecordBatch::TRecordBatch(const std::filesystem::path& file, TFileEnv& env)
    : FState(std::make_unique<TState>(file, env)) {
    TState& s = *FState;
    for (const auto& index : TableFiles::SecondaryIndexes(s.Table->FileName(), env)) {
        for (int field : MaintainedIndexFields(*s.Table, index, env))
            s.Guarded.push_back(field);
    }
    // The whole chain must be sound; a staged record must lie on it.
    const TParadoxTable::TImpl& impl = s.Table->Impl();
    s.OnChain.assign(static_cast<std::size_t>(impl.Header.FileBlocks) + 1, false);
    impl.WalkChain([&s](const TParadoxTable::TImpl::TBlock& block) {
        s.OnChain[static_cast<std::size_t>(block.Number)] = true;
        return true;
    });
}

TRecordBatch::~TRecordBatch() = default;

std::size_t TRecordBatch::Staged() const {
    return FState->Patches.size();
}

bool TRecordBatch::Holds(TRecordPos pos, std::span<const std::uint8_t> key) const {
    const TState& s = *FState;
    bool holds = false;
    if (s.Chained(pos))
        s.Table->ReadAt(
            pos,
            [&](const TRecordView& record) {
                holds = record.Bytes().size() >= key.size() &&
                        std::equal(key.begin(), key.end(), record.Bytes().begin());
            },
            false);
    return holds;
}

void TRecordBatch::Reserve(std::size_t records) {
    TState& s = *FState;
    s.Patches.reserve(s.Patches.size() + records);
    s.Bytes.reserve(s.Bytes.size() + 2 * records * s.RecordSize());
}

const TParadoxTable& TRecordBatch::Table() const {
    return *FState->Table;
}

std::vector<std::uint8_t> TRecordBatch::Update(TRecordPos pos,
                                               std::span<const std::uint8_t> expected,
                                               const std::vector<TFieldChange>& changes) {
    std::vector<TChange>& converted = FState->Changes;
    converted.clear();
    for (const TFieldChange& change : changes)
        converted.push_back({change.Field, &change.Value, {}});
    Stage(pos, expected, converted);
    const auto written = FState->Side(FState->Bytes, FState->Patches.back(), 1);
    return {written.begin(), written.end()};
}

void TRecordBatch::Restore(TRecordPos pos, std::span<const std::uint8_t> expected,
                           const std::vector<TFieldBytes>& fields) {
    std::vector<TChange>& converted = FState->Changes;
    converted.clear();
    for (const TFieldBytes& field : fields)
        converted.push_back({field.Field, nullptr, field.Bytes});
    Stage(pos, expected, converted);
}

TRestoreOutcome TRecordBatch::RestoreWritten(TRecordPos pos, std::span<const std::uint8_t> identity,
                                             bool wholeRecord,
                                             const std::vector<TWrittenField>& fields) {
    const TParadoxTable::TImpl& impl = Table().Impl();
    // The batch read the table under its lock and writes nothing before
    // Commit: what it read ahead serves.
    std::vector<std::uint8_t> current;
    const bool found = Table().ReadAt(
        pos,
        [&](const TRecordView& record) {
            current.assign(record.Bytes().begin(), record.Bytes().end());
        },
        false);
    if (!found)
        return TRestoreOutcome::Changed;
    const auto equal = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    if (wholeRecord ? current.size() != identity.size()
                    : current.size() < identity.size() ||
                          !equal(std::span(current).first(identity.size()), identity))
        return TRestoreOutcome::Changed;
    std::vector<TChange>& restore = FState->Changes;
    restore.clear();
    // Without a key, the record with the old bytes in place must be the one
    // journalled.
    std::vector<std::uint8_t> old;
    if (wholeRecord)
        old = current;
    for (const TWrittenField& field : fields) {
        impl.CheckField(field.Field);
        const auto offset =
            static_cast<std::size_t>(impl.Offsets[static_cast<std::size_t>(field.Field)]);
        if (offset + field.Old.size() > current.size())
            return TRestoreOutcome::Changed;
        const auto now = std::span(current).subspan(offset, field.Old.size());
        if (wholeRecord)
            std::copy(field.Old.begin(), field.Old.end(),
                      old.begin() + static_cast<std::ptrdiff_t>(offset));
        if (field.Written && equal(now, *field.Written))
            restore.push_back({field.Field, nullptr, field.Old});
        else if (!equal(now, field.Old))
            return TRestoreOutcome::Changed;
    }
    if (wholeRecord && !equal(old, identity))
        return TRestoreOutcome::Changed;
    if (restore.empty())
        return TRestoreOutcome::AlreadyOld;
    Stage(pos, current, restore);
    return TRestoreOutcome::Staged;
}

void TRecordBatch::CheckNotInEdit(TRecordPos pos) {
    TState& s = *FState;
    const auto probe = [&s](qint64 offset, qint64 count) {
        const TIoStatus status = s.Lock.ProbeBytes(offset, count);
        if (!status.Ok() && status.Error() != TIoError::Busy)
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("%1: cannot lock the record: %2")
                                     .arg(s.Table->Impl().Where, status.Reason()));
        return status.Ok();
    };
    // One probe over every record's lock byte spares a probe per record.
    if (!s.AnyInEdit)
        s.AnyInEdit = !probe(RecordLockOffset(0), RecordLockCount);
    if (*s.AnyInEdit && !probe(RecordLockOffset(pos.Offset), 1))
        throw EDBEngineError(DBErrorCode::Locked,
                             QStringLiteral("Record locked by another user. Table: %1")
                                 .arg(TableFiles::Display(s.Table->FileName())));
}

void TRecordBatch::Stage(TRecordPos pos, std::span<const std::uint8_t> expected,
                         const std::vector<TChange>& changes) {
    TState& s = *FState;
    const TParadoxTable& table = *s.Table;
    const TParadoxTable::TImpl& impl = table.Impl();
    const QString& where = impl.Where;
    const auto& fields = table.Fields();
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        impl.CheckField(change->Field);
        const TFieldDef& def = fields[static_cast<std::size_t>(change->Field)];
        const auto refuse = [&](int code, const QString& why) {
            return EDBEngineError(code,
                                  QStringLiteral("%1: field \"%2\" cannot be changed in place: %3")
                                      .arg(where, def.Name, why));
        };
        if (std::any_of(changes.begin(), change,
                        [&](const TChange& earlier) { return earlier.Field == change->Field; }))
            throw refuse(DBErrorCode::General, QStringLiteral("it is given twice"));
        if (change->Field < table.KeyFieldCount())
            throw refuse(DBErrorCode::KeyViolation,
                         QStringLiteral("it belongs to the primary key"));
        if (std::find(s.Guarded.begin(), s.Guarded.end(), change->Field) != s.Guarded.end())
            throw refuse(DBErrorCode::KeyViolation,
                         QStringLiteral("a maintained secondary index covers it"));
        // Formatted memos carry formatting data of their own, and binary,
        // OLE and graphic values are never ours to write.
        if (IsBlobType(def.Type) && def.Type != TFieldType::Memo)
            throw refuse(DBErrorCode::General, QStringLiteral("its value lives in the blob file"));
        if (def.Type == TFieldType::Memo && !s.MbChecked) {
            s.MbFile = TableFiles::Companion(table.FileName(), QStringLiteral("mb"), s.Env);
            if (!s.MbFile)
                throw refuse(DBErrorCode::NotFound,
                             QStringLiteral("the table's blob file (.mb) is missing"));
            TBlobAppender::Check(*s.MbFile, s.Env);
            s.MbChecked = true;
        }
        if (def.Type == TFieldType::AutoInc)
            throw refuse(DBErrorCode::General, QStringLiteral("the table numbers it itself"));
    }

    // The record must still be on the chain, as the caller read it.
    bool unchanged = false;
    const auto compare = [&](const TRecordView& record) {
        unchanged = std::ranges::equal(record.Bytes(), expected);
    };
    const bool present = s.Chained(pos) && table.ReadAt(pos, compare, s.Fresh);
    s.Fresh = false;
    if (!present || !unchanged)
        throw EDBEngineError(
            DBErrorCode::Locked,
            QStringLiteral("%1: the record was changed or moved by another user").arg(where));

    // Patch the new field bytes into the record, to be written from the
    // first changed byte to the last in one call; bytes in between are
    // rewritten with the values just verified. The record's old bytes and
    // its new ones join the staged bytes, which lose them again when a
    // change cannot be made.
    TPatch patch{pos, s.Bytes.size(), expected.size(), 0};
    s.Bytes.insert(s.Bytes.end(), expected.begin(), expected.end());
    s.Bytes.insert(s.Bytes.end(), expected.begin(), expected.end());
    try {
        const std::span<std::uint8_t> record =
            std::span(s.Bytes).subspan(patch.At + expected.size(), expected.size());
        for (const TChange& change : changes) {
            const std::size_t offset =
                static_cast<std::size_t>(impl.Offsets[static_cast<std::size_t>(change.Field)]);
            const TFieldDef& def = fields[static_cast<std::size_t>(change.Field)];
            const std::size_t size = static_cast<std::size_t>(def.Size);
            const std::span<std::uint8_t> out = record.subspan(offset, size);
            if (!change.Value) {
                if (change.Bytes.size() != size)
                    throw EDBEngineError(DBErrorCode::General,
                                         QStringLiteral("%1: field \"%2\" takes %3 bytes, not %4")
                                             .arg(where, def.Name)
                                             .arg(size)
                                             .arg(change.Bytes.size()));
                std::copy(change.Bytes.begin(), change.Bytes.end(), out.begin());
            } else if (def.Type == TFieldType::Memo) {
                const QByteArray data =
                    FieldCodec::BlobData(def, *change.Value, impl.CodePage, where);
                const std::span<const std::uint8_t> value(
                    reinterpret_cast<const std::uint8_t*>(data.constData()),
                    static_cast<std::size_t>(data.size()));
                // A memo that fits the field's leader is stored in the record
                // alone; a longer one is laid out as a new .mb block now, so that
                // the record's bytes are final, and written at Commit.
                std::pair<std::uint32_t, std::uint16_t> reference{0, 0};
                if (value.size() > FieldCodec::BlobLeader(def)) {
                    if (!s.Blobs)
                        s.Blobs.emplace(*s.MbFile, s.Env);
                    reference = s.Blobs->Add(value);
                }
                FieldCodec::PutBlobField(out, value, reference.first, reference.second);
            } else if (const auto* text = std::get_if<QString>(change.Value)) {
                auto& [last, bytes] = s.Encoded[change.Field];
                if (bytes.empty() || last != *text) {
                    FieldCodec::Encode(def, *change.Value, impl.CodePage, out, where);
                    last = *text;
                    bytes.assign(out.begin(), out.end());
                }
                std::copy(bytes.begin(), bytes.end(), out.begin());
            } else {
                FieldCodec::Encode(def, *change.Value, impl.CodePage, out, where);
            }
            patch.Low = std::min(patch.Low, offset);
            patch.High = std::max(patch.High, offset + size);
        }
    } catch (...) {
        s.Bytes.resize(patch.At);
        throw;
    }
    if (changes.empty())
        patch.Low = patch.High = 0;
    s.Patches.push_back(patch);
}

// Longer memos go into new blocks at the end of the .mb, which are written and
// synced before any record refers to them: a failure or crash before the
// record writes leaves at worst blocks that nothing refers to. The .mb is
// locked as well as the .db (always in that order, and without waiting) while
// it grows, which also keeps out a process that writes the blob file without
// going through this table's lock. Then the records are written in file
// order, each as one write, and the table is synced once.
void TRecordBatch::Commit() {
    TState& s = *FState;
    std::vector<TPatch> patches = std::move(s.Patches);
    s.Patches.clear();
    const std::vector<std::uint8_t> staged = std::move(s.Bytes);
    s.Bytes.clear();
    std::optional<TBlobAppender> blobs = std::move(s.Blobs);
    s.Blobs.reset();
    s.Fresh = true;
    s.AnyInEdit.reset();
    const QString& where = s.Table->Impl().Where;
    if (blobs)
        blobs->Commit();

    std::sort(patches.begin(), patches.end(),
              [](const TPatch& a, const TPatch& b) { return a.Pos.Offset < b.Pos.Offset; });
    patches.erase(std::remove_if(patches.begin(), patches.end(),
                                 [](const TPatch& p) { return p.High == p.Low; }),
                  patches.end());
    // Records that lie side by side in the file (those of one block) are
    // written in one go: from the first changed byte of the first to the last
    // of the last. The bytes between are the records' own, unchanged, as the
    // batch's lock keeps every other writer out.
    struct TRun {
        std::size_t First = 0;
        std::size_t Last = 0;
    };
    std::vector<TRun> runs;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        if (!runs.empty()) {
            const TPatch& before = patches[runs.back().Last];
            if (before.Pos.Offset + static_cast<qint64>(s.RecordSize()) == patches[i].Pos.Offset) {
                runs.back().Last = i;
                continue;
            }
        }
        runs.push_back({i, i});
    }
    std::vector<std::uint8_t> bytes;
    // Writes the old (`side` 0) or new (1) bytes of a run.
    const auto write = [&](const TRun& run, std::size_t side) {
        bytes.clear();
        for (std::size_t i = run.First; i <= run.Last; ++i) {
            const auto record = s.Side(staged, patches[i], side);
            bytes.insert(
                bytes.end(),
                record.begin() + static_cast<std::ptrdiff_t>(i == run.First ? patches[i].Low : 0),
                record.begin() +
                    static_cast<std::ptrdiff_t>(i == run.Last ? patches[i].High : record.size()));
        }
        const TPatch& first = patches[run.First];
        return s.Lock.WriteAt(bytes, first.Pos.Offset + static_cast<qint64>(first.Low));
    };
    TIoStatus status;
    std::size_t done = 0;
    for (; done < runs.size() && status.Ok(); ++done)
        status = write(runs[done], 1);
    if (status.Ok())
        status = s.Lock.Sync();
    if (status.Ok())
        return;
    // A part of the new bytes may be in the file. The old ones go back and
    // are synced before the new .mb blocks go, so that no state of the files
    // has a record refer to a block that is gone.
    // The records whose write failed, which may be torn, go back first.
    bool restored = true;
    for (std::size_t back = done; back-- > 0;)
        restored = write(runs[back], 0).Ok() && restored;
    restored = restored && s.Lock.Sync().Ok();
    if (blobs && restored)
        blobs->Rollback();
    throw EDBEngineError(
        DBErrorCode::General,
        QStringLiteral("%1: the records could not be written: %2").arg(where, status.Reason()));
}

void UpdateRecordInPlace(const std::filesystem::path& file, TRecordPos pos,
                         std::span<const std::uint8_t> expected,
                         const std::vector<TFieldChange>& changes, TFileEnv& env) {
    if (changes.empty())
        return;
    TRecordBatch batch(file, env);
    batch.Update(pos, expected, changes);
    batch.Commit();
}

void RestoreFieldsInPlace(const std::filesystem::path& file, TRecordPos pos,
                          std::span<const std::uint8_t> expected,
                          const std::vector<TFieldBytes>& fields, TFileEnv& env) {
    if (fields.empty())
        return;
    TRecordBatch batch(file, env);
    batch.Restore(pos, expected, fields);
    batch.Commit();
}
