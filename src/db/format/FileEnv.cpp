/*
 * Implements the file layer on POSIX calls, turning each failure's errno into a TIoStatus kind.
 * TPosixFile owns one descriptor and does positioned reads and writes, size, truncation, data sync
 * and open-file-description byte-range locks on it. TPosixFileEnv opens, creates, renames, removes
 * and lists files and hands each opened descriptor over as a TPosixFile. It can also find which
 * process holds a table's writer mark by scanning /proc. Default() returns the single shared env.
 */
#include "FileEnv.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The reason text is taken before the switch so that errno's message matches the code being
// mapped; ENOTDIR counts as not found because a path component is not a folder.
TIoStatus FromErrno(int error) {
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {TIoError::NotFound, reason};
    case EEXIST:
        return {TIoError::Exists, reason};
    case EACCES:
    case EPERM:
    case EROFS:
        return {TIoError::Denied, reason};
    default:
        return {TIoError::Failed, reason};
    }
}

// Each lock taken on this handle belongs to its open file description and so ends when the
// destructor closes FHandle.
class TPosixFile : public TOpenFile {
public:
    explicit TPosixFile(int handle) : FHandle(handle) {}
    ~TPosixFile() override { ::close(FHandle); }
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;

    TIoStatus Size(qint64& size) override {
        struct stat info {};
        if (::fstat(FHandle, &info) != 0)
            return FromErrno(errno);
        size = info.st_size;
        return {};
    }

    // pread may return fewer bytes than asked, so the loop continues from offset+got; a zero
    // return is end of file and leaves got short, as TOpenFile::ReadAt allows.
    TIoStatus ReadAt(qint64 offset, std::span<std::uint8_t> into, std::size_t& got) override {
        got = 0;
        while (got < into.size()) {
            const ssize_t n = ::pread(FHandle, into.data() + got, into.size() - got,
                                      static_cast<off_t>(offset + static_cast<qint64>(got)));
            // A signal before any byte was read is not a failure: the same read is retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return FromErrno(errno);
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return {};
    }

    // Resumes after interruptions and partial writes; a write that stops
    // short without an error (a full disk, the file-size limit) fails as such.
    TIoStatus WriteAt(qint64 offset, std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::pwrite(FHandle, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + static_cast<qint64>(done)));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return FromErrno(errno);
            if (put == 0)
                return {TIoError::Failed, QStringLiteral("short write")};
            done += static_cast<std::size_t>(put);
        }
        return {};
    }

    // Growing the size with ftruncate fills the new bytes with zeros; shrinking discards the tail.
    TIoStatus Truncate(qint64 size) override {
        if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
            return FromErrno(errno);
        return {};
    }

    // fdatasync flushes the data and the metadata needed to read it back, such as the size, but
    // not timestamps.
    TIoStatus Sync() override {
        if (::fdatasync(FHandle) != 0)
            return FromErrno(errno);
        return {};
    }

    // An open-file-description lock (F_OFD_SETLK, a write lock over the file
    // up to the hold byte): unlike a classic POSIX record lock it belongs to this open file
    // and not to the process, so closing some other descriptor of the same
    // file cannot drop it and two threads cannot both hold it; unlike flock()
    // it is carried over NFS as a byte-range lock.
    TIoStatus Lock() override { return SetLock(Range(F_WRLCK, 0, TableHoldOffset)); }

    TIoStatus LockHold(bool exclusive) override {
        // Readers take F_RDLCK, which many handles may share; a writer's F_WRLCK on the same byte
        // conflicts with any of them.
        return SetLock(Range(exclusive ? F_WRLCK : F_RDLCK, TableHoldOffset, 1));
    }

    TIoStatus ProbeBytes(qint64 offset, qint64 count) override {
        // F_OFD_GETLK rewrites `lock` with a conflicting lock held by another open file
        // description, or sets l_type to F_UNLCK when none would block; locks of this handle never
        // conflict with themselves.
        struct flock lock = Range(F_WRLCK, offset, count);
        if (::fcntl(FHandle, F_OFD_GETLK, &lock) != 0)
            return FromErrno(errno);
        if (lock.l_type != F_UNLCK)
            return {TIoError::Busy, QStringLiteral("Resource temporarily unavailable")};
        return {};
    }

    TIoStatus LockByte(qint64 offset) override { return SetLock(Range(F_WRLCK, offset, 1)); }

private:
    static struct flock Range(short type, qint64 start, qint64 length) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(start);
        lock.l_len = static_cast<off_t>(length);
        return lock;
    }

    // For F_SETLK-style requests POSIX allows either EAGAIN or EACCES for a lock held elsewhere,
    // so both become Busy instead of Denied.
    TIoStatus SetLock(struct flock lock) {
        if (::fcntl(FHandle, F_OFD_SETLK, &lock) == 0)
            return {};
        const int error = errno;
        if (error == EAGAIN || error == EACCES)
            return {TIoError::Busy, QString::fromLocal8Bit(std::strerror(error))};
        return FromErrno(error);
    }

    // Owned: closed only in the destructor, and copying is deleted so that one descriptor is never
    // closed twice.
    int FHandle;
};

class TPosixFileEnv : public TFileEnv {
public:
    TIoStatus OpenRead(const std::filesystem::path& file,
                       std::unique_ptr<TOpenFile>& opened) override {
        return Open(file, O_RDONLY, opened);
    }

    TIoStatus OpenWrite(const std::filesystem::path& file,
                        std::unique_ptr<TOpenFile>& opened) override {
        return Open(file, O_RDWR, opened);
    }

    TIoStatus Create(const std::filesystem::path& file,
                     std::unique_ptr<TOpenFile>& opened) override {
        // O_EXCL makes an existing file fail with EEXIST, which FromErrno reports as Exists.
        return Open(file, O_RDWR | O_CREAT | O_EXCL, opened);
    }

    TIoStatus Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // rename replaces an existing `to` in one step on the same file system.
        if (::rename(from.c_str(), to.c_str()) != 0)
            return FromErrno(errno);
        return {};
    }

    TIoStatus Remove(const std::filesystem::path& file) override {
        if (::unlink(file.c_str()) != 0)
            return FromErrno(errno);
        return {};
    }

    bool IsFile(const std::filesystem::path& file) override {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    TIoStatus List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
        names.clear();
        std::error_code error;
        // The error_code overloads report failures through `error` instead of throwing; an empty
        // path lists the current folder.
        std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            std::error_code ignored;
            // When the entry type cannot be read, is_directory returns false, so such an entry is
            // listed as a file.
            if (!it->is_directory(ignored))
                names.push_back(it->path().filename().string());
        }
        if (error)
            return FromErrno(error.value());
        // Directory order is unspecified, so sorting gives callers a stable order.
        std::sort(names.begin(), names.end());
        return {};
    }

    // An open-file-description lock names no process, but the file descriptor
    // that holds it lists it in its /proc/<pid>/fdinfo entry as
    // "lock: 1: OFDLCK ADVISORY  WRITE -1 fe:00:1234 <start> <end>".
    QString WriterMarkHolder(const std::filesystem::path& file) override {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            return {};
        // Builds the part of an fdinfo lock line that names this file and the writer mark's start,
        // with major and minor in two-digit hex: device 8:1, inode 42 gives " 08:01:42
        // 1099511627777 ". The surrounding spaces stop a longer number from matching.
        const QString device = QStringLiteral(" %1:%2:%3 %4 ")
                                   .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                                   .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                                   .arg(info.st_ino)
                                   .arg(TableWriterOffset);
        const QStringList processes =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& pid : processes) {
            // Only numeric /proc entries are processes; names such as "self" are skipped.
            bool number = false;
            (void)pid.toLongLong(&number);
            if (!number)
                continue;
            const QString fdinfo = QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo");
            for (const QString& fd : QDir(fdinfo).entryList(QDir::Files)) {
                QFile entry(fdinfo + QLatin1Char('/') + fd);
                // Another user's descriptors usually cannot be read, and a process may exit
                // mid-scan; either is skipped.
                if (!entry.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromLatin1(entry.readAll());
                if (!text.contains(device) || !text.contains(QLatin1String("WRITE")))
                    continue;
                QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
                const QString name = comm.open(QIODevice::ReadOnly)
                                         ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                         : QStringLiteral("a program");
                // The first matching descriptor wins, e.g. "varnel-cli, process 4711".
                return QStringLiteral("%1, process %2").arg(name, pid);
            }
        }
        return {};
    }

private:
    static TIoStatus Open(const std::filesystem::path& file, int flags,
                          std::unique_ptr<TOpenFile>& opened) {
        // O_CLOEXEC keeps a started child from inheriting the descriptor, which would share its
        // open file description and keep its locks alive after this handle closes; 0666 is reduced
        // by the umask.
        const int handle = ::open(file.c_str(), flags | O_CLOEXEC, 0666);
        if (handle < 0)
            return FromErrno(errno);
        // Wrapped before the folder check so that returning early closes the descriptor.
        auto result = std::make_unique<TPosixFile>(handle);
        // A folder opens for reading but is no file of a table.
        struct stat info {};
        if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode))
            return FromErrno(EISDIR);
        opened = std::move(result);
        return {};
    }
};

} // namespace

TFileEnv& TFileEnv::Default() {
    // Built on first use, once even under concurrent calls, and kept until the program exits, so
    // it outlives every table.
    static TPosixFileEnv env;
    return env;
}
