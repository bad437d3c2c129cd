/*
 * Opens a table file through a TFileEnv and takes one of three locks on it: the whole-file writer
 * lock (TFileLock), the table hold (TTableHold) or the writer mark (TTableWriterHold). Each object
 * keeps its TOpenFile in FFile, so the lock lasts until the object is destroyed. Open failures are
 * turned into EDBEngineError by a shared helper; a Busy lock becomes ExclusiveOpen, and any other
 * lock failure becomes General.
 */
#include "FileLock.h"

#include "DBEngineError.h"
#include "TableFiles.h"

namespace {
// Denied maps to ReadOnly and NotFound to NotFound; Exists, Busy and Failed all become General.
[[noreturn]] void RaiseOpenError(const TIoStatus& opened, const QString& where) {
    const int code = opened.Error() == TIoError::Denied     ? DBErrorCode::ReadOnly
                     : opened.Error() == TIoError::NotFound ? DBErrorCode::NotFound
                                                            : DBErrorCode::General;
    throw EDBEngineError(
        code, QStringLiteral("%1: cannot open for writing: %2").arg(where, opened.Reason()));
}
} // namespace

TFileLock::TFileLock(const std::filesystem::path& file, TFileEnv& env) {
    const QString where = TableFiles::Display(file);
    if (const TIoStatus opened = env.OpenWrite(file, FFile); !opened.Ok())
        RaiseOpenError(opened, where);
    const TIoStatus locked = FFile->Lock();
    // Busy is checked before Ok so that a lock held elsewhere reports ExclusiveOpen instead of the
    // general lock error.
    if (locked.Error() == TIoError::Busy)
        throw EDBEngineError(
            DBErrorCode::ExclusiveOpen,
            QStringLiteral("%1: the table is locked by another writer").arg(where));
    if (!locked.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot lock: %2").arg(where, locked.Reason()));
}

TTableWriterHold::TTableWriterHold(const std::filesystem::path& file, TFileEnv& env) {
    const QString where = TableFiles::Display(file);
    if (const TIoStatus opened = env.OpenWrite(file, FFile); !opened.Ok())
        RaiseOpenError(opened, where);
    const TIoStatus marked = FFile->LockByte(TableWriterOffset);
    if (marked.Error() == TIoError::Busy) {
        // The holder is looked up only after the lock is refused, and an empty answer leaves the
        // parentheses out: "t.db: another program is writing into the table (varnel-cli, process
        // 4711)".
        const QString holder = env.WriterMarkHolder(file);
        throw EDBEngineError(DBErrorCode::ExclusiveOpen,
                             QStringLiteral("%1: another program is writing into the table%2")
                                 .arg(where, holder.isEmpty() ? QString() : " (" + holder + ")"));
    }
    if (!marked.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot lock: %2").arg(where, marked.Reason()));
}

TTableHold::TTableHold(const std::filesystem::path& file, bool exclusive, TFileEnv& env) {
    const QString where = TableFiles::Display(file);
    // A shared hold opens read-only, so a table on a read-only file still opens; the exclusive
    // hold takes a write lock, which needs a file opened for writing.
    const TIoStatus opened = exclusive ? env.OpenWrite(file, FFile) : env.OpenRead(file, FFile);
    if (!opened.Ok())
        RaiseOpenError(opened, where);
    const TIoStatus held = FFile->LockHold(exclusive);
    if (held.Error() == TIoError::Busy)
        throw EDBEngineError(
            DBErrorCode::ExclusiveOpen,
            exclusive ? QStringLiteral("%1: the table is open in another session").arg(where)
                      : QStringLiteral("%1: the table is open exclusively elsewhere").arg(where));
    // A file system without byte-range locks (some network shares) still lets
    // a table be read: its shared hold is then left out, while an index
    // change, which needs the exclusive hold, is refused there.
    if (!held.Ok() && exclusive)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot lock: %2").arg(where, held.Reason()));
}
