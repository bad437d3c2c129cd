#pragma once

#include "FileEnv.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <span>

// A table file opened for writing under an exclusive lock, held for the
// lifetime of the object.
//
// Through the default env it is an open-file-description lock (fcntl
// F_OFD_SETLK, write lock over the whole file), which belongs to this open
// file and not to the process. The lock is advisory: it keeps out other
// writers that lock, not plain readers.
class TFileLock {
public:
    // Opens `file` through `env` for writing and locks it without waiting.
    // Raises EDBEngineError(ExclusiveOpen) when another holder has it,
    // EDBEngineError(ReadOnly) when the file cannot be written,
    // EDBEngineError(NotFound) when it is missing.
    TFileLock(const std::filesystem::path& file, TFileEnv& env);

    // Writes all of `bytes` at `offset`; a failure may have written a part.
    TIoStatus WriteAt(std::span<const std::uint8_t> bytes, qint64 offset) const {
        return FFile->WriteAt(offset, bytes);
    }
    TIoStatus Sync() const { return FFile->Sync(); }
    TIoStatus Truncate(qint64 size) const { return FFile->Truncate(size); }
    // Busy when another handle holds a lock byte among `count` from `offset`.
    TIoStatus ProbeBytes(qint64 offset, qint64 count) const {
        return FFile->ProbeBytes(offset, count);
    }

private:
    std::unique_ptr<TOpenFile> FFile;
};

// A table's hold (TOpenFile::LockHold), held for the lifetime of the object:
// shared while a table is open, exclusive while its indexes change. Raises
// EDBEngineError(ExclusiveOpen) when another holder's hold conflicts,
// EDBEngineError(ReadOnly) when an exclusive hold's file cannot be written,
// EDBEngineError(NotFound) when the file is missing. Where the file system
// cannot lock, a shared hold holds nothing and an exclusive one raises.
class TTableHold {
public:
    TTableHold(const std::filesystem::path& file, bool exclusive, TFileEnv& env);

private:
    std::unique_ptr<TOpenFile> FFile;
};

// A table's writer mark (TOpenFile::LockByte at TableWriterOffset), held for the lifetime of the
// object by a run that writes many of the table's records. Raises
// EDBEngineError(ExclusiveOpen) when another run holds it, naming that
// program and its process where they can be found; EDBEngineError(ReadOnly)
// when the file cannot be written; EDBEngineError(NotFound) when it is
// missing.
class TTableWriterHold {
public:
    TTableWriterHold(const std::filesystem::path& file, TFileEnv& env);

private:
    std::unique_ptr<TOpenFile> FFile;
};
