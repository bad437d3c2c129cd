/*
 * Opens a file through a TFileEnv and serves byte ranges from one reusable buffer. A read inside
 * the buffered range is answered as a subspan of it. Any other read refills the buffer starting at
 * the requested offset. Refresh drops the buffer and rereads the size, which Read uses as its
 * bound, so the constructor calls it before any read is allowed.
 */
#include "FileReader.h"

#include "DBEngineError.h"

namespace {
// Bytes fetched per refill when the request is smaller: a 100-byte read at offset 0 of a 1 MiB
// file loads 65536 bytes.
constexpr std::size_t WindowSize = 64 * 1024;
}

TFileReader::TFileReader(const std::filesystem::path& path, const QString& where, TFileEnv& env)
    : FWhere(where) {
    const TIoStatus opened = env.OpenRead(path, FFile);
    if (opened.Error() == TIoError::NotFound)
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("%1: file not found").arg(where));
    if (!opened.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot open: %2").arg(where, opened.Reason()));
    Refresh();
}

std::span<const std::uint8_t> TFileReader::Read(qint64 offset, std::size_t length) {
    // Compares length with the bytes left after offset instead of adding them, and a read ending
    // exactly at FSize is allowed.
    if (offset < 0 || offset > FSize || static_cast<qint64>(length) > FSize - offset)
        throw EDBEngineError(
            DBErrorCode::Corrupt,
            QStringLiteral("%1: a read of %2 bytes at offset %3 runs past the end of "
                           "the file (%4 bytes)")
                .arg(FWhere)
                .arg(length)
                .arg(offset)
                .arg(FSize));
    if (offset >= FWindowStart &&
        offset + static_cast<qint64>(length) <= FWindowStart + static_cast<qint64>(FWindowLength))
        return std::span<const std::uint8_t>(FWindow).subspan(
            static_cast<std::size_t>(offset - FWindowStart), length);
    // Loads at least the request, otherwise up to WindowSize but never past the end: 200 bytes at
    // offset 1000 of a 1500-byte file load 500 bytes.
    const std::size_t want =
        std::max(length, std::min(WindowSize, static_cast<std::size_t>(FSize - offset)));
    FWindow.resize(want);
    // Emptied before reading, so that a failed read leaves no stale window that later calls would
    // trust.
    FWindowLength = 0;
    std::size_t got = 0;
    const TIoStatus read = FFile->ReadAt(offset, FWindow, got);
    if (!read.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot read at offset %2: %3")
                                 .arg(FWhere)
                                 .arg(offset)
                                 .arg(read.Reason()));
    // The file may have shrunk since Refresh, so fewer bytes than asked for is reported as
    // corruption, while bytes beyond length stay cached for later reads.
    if (got < length)
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("%1: short read at offset %2").arg(FWhere).arg(offset));
    FWindowStart = offset;
    FWindowLength = got;
    return std::span<const std::uint8_t>(FWindow).first(length);
}

void TFileReader::Refresh() {
    FWindowLength = 0;
    const TIoStatus sized = FFile->Size(FSize);
    if (!sized.Ok())
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("%1: cannot read the size: %2").arg(FWhere, sized.Reason()));
}
