#include "FileLock.h"

#include "DBEngineError.h"
#include "TableFiles.h"

TFileLock::TFileLock(const std::filesystem::path& file, TFileEnv& env) {
    const QString where = TableFiles::Display(file);
    const TIoStatus opened = env.OpenWrite(file, FFile);
    if (!opened.Ok()) {
        const int code = opened.Error() == TIoError::Denied     ? DBErrorCode::ReadOnly
                         : opened.Error() == TIoError::NotFound ? DBErrorCode::NotFound
                                                                : DBErrorCode::General;
        throw EDBEngineError(
            code, QStringLiteral("%1: cannot open for writing: %2").arg(where, opened.Reason()));
    }
    const TIoStatus locked = FFile->Lock();
    if (locked.Error() == TIoError::Busy)
        throw EDBEngineError(
            DBErrorCode::ExclusiveOpen,
            QStringLiteral("%1: the table is locked by another writer").arg(where));
    if (!locked.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot lock: %2").arg(where, locked.Reason()));
}
