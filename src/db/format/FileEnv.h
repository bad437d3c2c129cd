#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The kind of a failed file operation, so that callers can tell a missing
// file or a lock held elsewhere from any other failure.
enum class TIoError {
    None,
    NotFound, // the file or folder does not exist
    Exists,   // a file to be created exists already
    Denied,   // no permission, or a read-only file system
    Busy,     // another handle holds the lock
    Failed,   // anything else: an I/O error, a full disk, a short write
};

// The outcome of a file operation: success, or the kind of failure and its
// reason as text ("No such file or directory", "short write").
class [[nodiscard]] TIoStatus {
public:
    TIoStatus() = default;
    TIoStatus(TIoError error, QString reason) : FError(error), FReason(std::move(reason)) {}

    bool Ok() const { return FError == TIoError::None; }
    TIoError Error() const { return FError; }
    const QString& Reason() const { return FReason; }

private:
    TIoError FError = TIoError::None;
    QString FReason;
};

// A file opened through a TFileEnv. Closed when destroyed, which also
// releases its lock.
class TOpenFile {
public:
    virtual ~TOpenFile() = default;

    virtual TIoStatus Size(qint64& size) = 0;
    // Reads up to into.size() bytes at `offset`; `got` is less only at the end
    // of the file.
    virtual TIoStatus ReadAt(qint64 offset, std::span<std::uint8_t> into, std::size_t& got) = 0;
    // Writes all of `bytes` at `offset`, growing the file as needed. A failed
    // write may have written a part of them.
    virtual TIoStatus WriteAt(qint64 offset, std::span<const std::uint8_t> bytes) = 0;
    virtual TIoStatus Truncate(qint64 size) = 0;
    // Makes what was written durable: a crash afterwards keeps it.
    virtual TIoStatus Sync() = 0;
    // Takes an exclusive lock on the whole file without waiting (Busy when
    // another handle holds it), held until this handle is closed. Only for a
    // file opened for writing.
    virtual TIoStatus Lock() = 0;
    // Takes the table's hold: a lock on the one byte at TableHoldOffset, past
    // any data, without waiting. Every reader of a table holds it shared while
    // the table is open; a change to the table's indexes needs it exclusive
    // (only for a file opened for writing). Busy when another handle holds it
    // in a way that conflicts. Lock() leaves this byte out, so a writer and
    // the readers that have the table open do not exclude each other.
    virtual TIoStatus LockHold(bool exclusive) = 0;
    // Takes an exclusive lock on the one byte at `offset`, at or past
    // TableWriterOffset, without waiting, held until this handle is closed
    // (Busy when another handle holds it). Neither Lock() nor the hold covers
    // these bytes. Only for a file opened for writing. They serve as the
    // table's writer mark (TableWriterOffset: whoever writes many records of
    // a table in one run takes it first, so that a second such run is refused
    // before it changes anything) and its record locks (RecordLockOffset).
    virtual TIoStatus LockByte(qint64 offset) = 0;
    // Busy when another handle holds a lock byte among the `count` bytes from
    // `offset`; takes nothing.
    virtual TIoStatus ProbeBytes(qint64 offset, qint64 count) = 0;
};

// Where the hold byte lies: beyond the largest table file of the format.
constexpr qint64 TableHoldOffset = qint64(1) << 40;
// Where the writer mark lies: just past the hold byte.
constexpr qint64 TableWriterOffset = TableHoldOffset + 1;
// The lock byte of the record at byte `offset` of the table file: a record in
// edit holds it, so that no one else changes that record meanwhile. It lies in
// the file itself, so that no lock file is left in the project folder and a
// lock goes with the process that held it.
constexpr qint64 RecordLockOffset(qint64 offset) {
    return (qint64(1) << 41) + offset;
}
// How many record lock bytes there are: one for every byte a table may hold.
constexpr qint64 RecordLockCount = TableHoldOffset;

// Every access of the table engine to files: opening, reading, writing,
// syncing, locking, renaming, removing and listing. TFileEnv::Default() is the
// operating system's file system; TMemFileEnv keeps files in memory. An env
// must outlive every table, writer and file opened through it.
class TFileEnv {
public:
    virtual ~TFileEnv() = default;

    // The operating system's files. Its locks are open-file-description locks
    // (see TFileLock), so other processes and other handles see them.
    static TFileEnv& Default();

    // Opens an existing file for reading.
    virtual TIoStatus OpenRead(const std::filesystem::path& file,
                               std::unique_ptr<TOpenFile>& opened) = 0;
    // Opens an existing file for reading and writing.
    virtual TIoStatus OpenWrite(const std::filesystem::path& file,
                                std::unique_ptr<TOpenFile>& opened) = 0;
    // Creates a new, empty file for reading and writing; Exists when there is one.
    virtual TIoStatus Create(const std::filesystem::path& file,
                             std::unique_ptr<TOpenFile>& opened) = 0;
    // Moves a file to another name in the same folder, replacing what is there.
    virtual TIoStatus Rename(const std::filesystem::path& from,
                             const std::filesystem::path& to) = 0;
    virtual TIoStatus Remove(const std::filesystem::path& file) = 0;
    // True when `file` is a regular file (following links); false also when
    // that cannot be told.
    virtual bool IsFile(const std::filesystem::path& file) = 0;
    // The names of the entries of `folder` that are not folders, sorted.
    virtual TIoStatus List(const std::filesystem::path& folder,
                           std::vector<std::string>& names) = 0;
    // The program that holds the writer mark of `file`, as "varnel-cli,
    // process 4711", or "" when it cannot be told (another user's process, a
    // lock held on another machine, a layer that keeps no processes).
    virtual QString WriterMarkHolder(const std::filesystem::path& file) {
        (void)file;
        return {};
    }
};
