#pragma once

#include "DBEngineError.h"
#include "FileEnv.h"
#include "ParadoxTypes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Where a record lies in its .db file. Valid until the table is written by
// anything other than an in-place update.
struct TRecordPos {
    std::uint16_t Block = 0; // 1-based data block number
    int Slot = 0;            // 0-based record index inside the block
    qint64 Offset = 0;       // byte offset of the record in the file
};

class TParadoxTable;

// One record of a table during a visit. Decoding is lazy: a field costs only
// when it is asked for. The view is valid only inside the visit callback.
class TRecordView {
public:
    TRecordView(const TParadoxTable& table, std::span<const std::uint8_t> bytes, TRecordPos pos)
        : FTable(table), FBytes(bytes), FPos(pos) {}

    // The value of field `field` (0-based). Blob values are read from the .mb
    // file; raises EDBEngineError when the blob reference is damaged.
    TValue Value(int field) const;
    bool IsBlank(int field) const;
    // The raw bytes of the whole record and of one field.
    std::span<const std::uint8_t> Bytes() const { return FBytes; }
    std::span<const std::uint8_t> FieldBytes(int field) const;
    // The bytes of the primary key's fields, which lead the record; empty in
    // a table without a key.
    std::span<const std::uint8_t> KeyBytes() const;
    TRecordPos Position() const { return FPos; }

private:
    const TParadoxTable& FTable;
    std::span<const std::uint8_t> FBytes;
    TRecordPos FPos;
};

// A Paradox table file (.db, versions 3.0 to 7.x) opened for reading, with its
// companions (.px, .mb) found beside it without regard to case. Records are
// visited in block-chain order, which for a keyed table is key order. Every
// file access goes through the TFileEnv the table was opened with.
class TParadoxTable {
public:
    // Opens and validates the header. `file` may be given with or without the
    // .db extension and in any letter case. Raises EDBEngineError naming the
    // file when it is missing, damaged, encrypted or not a table. Version 3.x
    // files carry no code page; `fallbackCodePage` is used for them.
    static std::unique_ptr<TParadoxTable> Open(const std::filesystem::path& file,
                                               int fallbackCodePage, TFileEnv& env);
    ~TParadoxTable();

    const std::filesystem::path& FileName() const;
    const std::vector<TFieldDef>& Fields() const;
    // 0-based index of the field named `name` (case-insensitive), or -1.
    int FieldIndex(const QString& name) const;
    int KeyFieldCount() const;
    int FileVersion() const; // the header's version byte: 3, 4, 5-9, 10-11, 12
    int CodePage() const;
    qint64 RecordCount() const;
    int RecordSize() const;
    // What field `field` (0-based) keeps of `text` assigned to it: a text (A)
    // field the characters that fit it (FieldCodec::FitText), others all of it.
    QString FitText(int field, const QString& text) const;

    // Walks the whole block chain, checking every link and count, without
    // decoding records. Raises EDBEngineError(Corrupt) as ForEachRecord does.
    void Validate() const;

    // Calls visit(record) for every record in chain order until it returns
    // false. Memory stays bounded by one block. Raises EDBEngineError when the
    // chain is damaged (a loop, a link out of the file, a wrong count).
    void ForEachRecord(const std::function<bool(const TRecordView&)>& visit) const;

    // Finds the record whose key fields equal `key` (KeyFieldCount values),
    // through the primary index (any number of levels) when there is one,
    // else along the sorted chain, stopping at the block that must hold the
    // key. Keys in a collation other than byte order are searched record by
    // record. Calls visit for it and returns true, or returns false (also for
    // a key that no record could hold: a value of the wrong kind or too long).
    bool FindKey(const std::vector<TValue>& key,
                 const std::function<void(const TRecordView&)>& visit) const;

    // Re-reads the record at `pos` from the file (after a possible change by
    // another writer); false when no record is there any more. With `fresh`
    // false, what the reader read ahead for an earlier call may serve: for a
    // caller that holds the table's lock and has written nothing since.
    bool ReadAt(TRecordPos pos, const std::function<void(const TRecordView&)>& visit,
                bool fresh = true) const;

    class TImpl;
    const TImpl& Impl() const { return *FImpl; }

private:
    explicit TParadoxTable(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
};

// A change to one field of a record.
struct TFieldChange {
    int Field = 0; // 0-based
    TValue Value;
};

// Earlier bytes of one field of a record, to be put back as they were read
// (a memo's reference to its old .mb block included).
struct TFieldBytes {
    int Field = 0; // 0-based
    std::vector<std::uint8_t> Bytes;
};

// Fields of a record as an earlier change left them: each field's bytes
// before the change and, where the change wrote it, what it wrote.
struct TWrittenField {
    int Field = 0; // 0-based
    std::vector<std::uint8_t> Old;
    std::optional<std::vector<std::uint8_t>> Written;
};

// What TRecordBatch::RestoreWritten found a record to hold.
enum class TRestoreOutcome {
    Staged,     // some fields held what was written: their old bytes are staged
    AlreadyOld, // every field holds its old bytes already
    Changed,    // the record is not as the change left it: nothing staged
};

// Writes the changed fields of the record at `pos` in place: exactly the bytes
// of those fields and nothing else, in one write, under an exclusive lock on
// the table file. `expected` is the record's bytes as the caller read them;
// when the record on disk differs (another writer changed it) nothing is
// written and EDBEngineError(Locked) is raised.
//
// A memo (M) value is text in the table's code page. One that fits the
// field's leader (size - 10 bytes) is stored in the record alone and the .mb
// is left as it is; a blank or empty value clears the field. A longer one is
// appended to the .mb as a new block (TBlobAppender: one-entry type-3 block up
// to 2 KB, else a type-2 block) under the next modification number, which is
// bumped in the .mb header; the leader holds the value's first bytes. The old
// value's space stays allocated. The .mb is locked too while it grows, and the
// new block and count are synced before the record is written, so a failure or
// crash leaves at worst an unreferenced block. A failed append cuts the .mb
// back to its old size, leaves the record as it was and raises
// EDBEngineError(General) naming the .mb.
//
// Raises EDBEngineError(KeyViolation) for a key field or a field of a
// maintained secondary index; EDBEngineError(General) for an autoincrement
// field, any other blob field (formatted memo, binary, OLE, graphic) or a value
// that does not fit; EDBEngineError(NotFound) for a memo field when the table
// has no .mb; EDBEngineError(Corrupt) when the table or its .mb (for a memo
// change) fails validation; EDBEngineError(ExclusiveOpen) when another process
// holds the lock (TFileLock) on the .db, or on the .mb when one must be
// appended; and EDBEngineError(ReadOnly) when a file to be written cannot be.
// Nothing is written in any of these cases. When the record cannot be written
// after its memo was appended, its old bytes are put back and the .mb is cut
// back too, and EDBEngineError(General) naming the table is raised.
void UpdateRecordInPlace(const std::filesystem::path& file, TRecordPos pos,
                         std::span<const std::uint8_t> expected,
                         const std::vector<TFieldChange>& changes, TFileEnv& env);

// In-place changes to many records of one table in one go. The table is
// opened, locked (TFileLock) and checked (header, whole block chain,
// maintained secondary indexes) once, when the batch is made; each record
// staged is read and checked then, and every staged record is written by
// Commit, so that the cost grows with the records changed, not with the table
// times them. The checks and errors are those of UpdateRecordInPlace, raised
// when a record is staged (the batch keeps what was staged before).
class TRecordBatch {
public:
    // Raises what UpdateRecordInPlace raises for the table as a whole.
    explicit TRecordBatch(const std::filesystem::path& file, TFileEnv& env);
    ~TRecordBatch();
    TRecordBatch(const TRecordBatch&) = delete;
    TRecordBatch& operator=(const TRecordBatch&) = delete;

    // The table as the batch opened it.
    const TParadoxTable& Table() const;
    // Raises EDBEngineError(Locked) "Record locked by another user" when
    // another program has the record at `pos` in edit (holds its lock byte,
    // RecordLockOffset). The batch takes no record lock itself: while it
    // lives it holds the table's lock, and a program that takes the record
    // into edit meanwhile finds, when it posts, that the record has changed.
    // So the first check after the batch was made or committed probes the
    // lock bytes of all records at once, and while none was held then, the
    // checks until the next Commit take that answer.
    void CheckNotInEdit(TRecordPos pos);
    // Stages new values of fields of the record at `pos`, which must still hold
    // `expected`; returns the bytes the record will have (a memo longer than
    // its leader gets its .mb reference only at Commit).
    std::vector<std::uint8_t> Update(TRecordPos pos, std::span<const std::uint8_t> expected,
                                     const std::vector<TFieldChange>& changes);
    // Stages earlier bytes of fields, as RestoreFieldsInPlace puts them back.
    void Restore(TRecordPos pos, std::span<const std::uint8_t> expected,
                 const std::vector<TFieldBytes>& fields);
    // Takes back an earlier change of the record at `pos` where the record
    // still holds it: stages the old bytes of every field of `fields` that
    // holds exactly what was written into it. The record must still be the
    // one changed: its first bytes are `identity` (its key), or, with
    // `wholeRecord`, the record with the old bytes of `fields` in place is
    // `identity` (a table without a key). A field that holds neither what was
    // written nor its old bytes, or a record that is another or gone, is
    // Changed. Raises what Restore raises.
    TRestoreOutcome RestoreWritten(TRecordPos pos, std::span<const std::uint8_t> identity,
                                   bool wholeRecord, const std::vector<TWrittenField>& fields);
    // True when the record at `pos` lies on the table's block chain and its
    // first bytes (its key) are `key`.
    bool Holds(TRecordPos pos, std::span<const std::uint8_t> key) const;
    std::size_t Staged() const;
    // Makes room for `records` more records to be staged at once, rather
    // than as they come: a large batch then takes its memory in one piece.
    void Reserve(std::size_t records);

    // Writes what was staged: new memo blocks appended to the .mb and synced
    // first, then the records in file order, one write for each run of
    // records that lie side by side, then one sync of the table. A crash at any point leaves each
    // record as it was or as staged, never referring to a missing memo block. When a write or the
    // sync fails, every record is put back as it was (best effort) before the
    // new .mb blocks go, and EDBEngineError(General) naming the table is
    // raised. The batch is empty afterwards and may stage more.
    void Commit();

private:
    struct TChange;
    struct TPatch;
    struct TState;
    void Stage(TRecordPos pos, std::span<const std::uint8_t> expected,
               const std::vector<TChange>& changes);
    std::unique_ptr<TState> FState;
};

// Puts earlier bytes back into fields of the record at `pos`, as
// UpdateRecordInPlace writes values: the same lock, checks and single write,
// and the same errors. Each field's bytes must be its size. A memo's bytes are
// taken to refer to a block the .mb still holds (an old value's space stays
// allocated), so the .mb is only checked, never written.
void RestoreFieldsInPlace(const std::filesystem::path& file, TRecordPos pos,
                          std::span<const std::uint8_t> expected,
                          const std::vector<TFieldBytes>& fields, TFileEnv& env);

// Creates a new table (replacing nothing: raises when the file exists) and
// appends records. Keyed tables (keyFields > 0) take their records in
// ascending key order, compared as encoded bytes (numbers by value, text by
// its code-page bytes, so "B" < "a"), and get a primary index; a key out of
// order or repeated raises EDBEngineError(KeyViolation). A blank
// autoincrement value takes the next number. The files appear complete under
// their final names only when Commit() succeeds; dropping the writer before
// that leaves nothing behind.
class TParadoxWriter {
public:
    TParadoxWriter(const std::filesystem::path& file, std::vector<TFieldDef> fields, int keyFields,
                   int codePage, TFileEnv& env);
    ~TParadoxWriter();
    void Append(const std::vector<TValue>& values);
    void Commit();
    // What field `field` (0-based) keeps of `text` assigned to it, as
    // TParadoxTable::FitText; Append itself refuses a text that does not fit.
    QString FitText(int field, const QString& text) const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Deletes a table and all of its companion files (same base name, any
// extension of the format, found without regard to case).
void DeleteParadoxTable(const std::filesystem::path& file, TFileEnv& env);

// Resolves a table name given with or without extension, in any case, in
// `folder`. Returns the existing file, or std::nullopt.
std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder,
                                                   const QString& name, TFileEnv& env);
