#include "platform/DebugLog.h"

#include "platform/FileText.h"
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

bool LogDisabled = false;

namespace {

constexpr qsizetype MaxLogLines = 500;

QStringList SplitLines(const QString& text) {
    QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString DateTimeText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    QString stamp = locale.toString(when.date(), locale.dateFormat(QLocale::ShortFormat));
    const QTime time = when.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        stamp += u' ' + locale.toString(when, locale.timeFormat(QLocale::LongFormat));
    return stamp;
}

QString FormatLogEntry(const QDateTime& when, const QString& message) {
    // On Linux the main thread's id is the process id.
    return QStringLiteral("%1 [%2]  %3")
        .arg(DateTimeText(when), QString::number(QCoreApplication::applicationPid()), message);
}

namespace {

// The log as this process last wrote it, so that the next entry need not
// read, decode and encode the whole file again: valid while the file still
// has that size and ends in the same bytes (every entry carries its time and
// process id, so another process's entry changes the end).
struct TLogCache {
    QByteArray Path;
    QByteArray Bytes;              // the file: its lines, each ended by a line break
    std::vector<qsizetype> Starts; // where each line begins
};

constexpr qint64 TailBytes = 256;

bool ReadAll(int fd, qint64 size, QByteArray& bytes) {
    bytes.resize(static_cast<qsizetype>(size));
    qint64 got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, static_cast<std::size_t>(size - got), got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Writes `bytes` over the file of `size` bytes, cutting off what is left of
// it (only when it was longer: a truncation costs the file system as much as
// the write).
bool WriteAll(int fd, const QByteArray& bytes, qint64 size) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done,
                                   static_cast<std::size_t>(bytes.size() - done), done);
        if (n <= 0)
            return false;
        done += n;
    }
    return size <= bytes.size() || ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

// Appends the starts of the lines of `bytes` from `from` on.
void AddStarts(std::vector<qsizetype>& starts, const QByteArray& bytes, qsizetype from) {
    for (qsizetype at = from; at < bytes.size();) {
        starts.push_back(at);
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
}

// The log as the file holds it now, in the form this process writes it (UTF-8,
// line feeds, a line feed after the last line): from the cache when the file
// is as this process left it, else read afresh; a file that cannot be read
// starts afresh.
TLogCache CurrentLog(int fd, qint64 size, const QByteArray& path, TLogCache& cache) {
    if (cache.Path == path && cache.Bytes.size() == size) {
        QByteArray tail;
        const qint64 from = std::max<qint64>(0, size - TailBytes);
        tail.resize(static_cast<qsizetype>(size - from));
        if (::pread(fd, tail.data(), static_cast<std::size_t>(tail.size()), from) == tail.size() &&
            cache.Bytes.endsWith(tail))
            return std::move(cache);
    }
    TLogCache log{path, {}, {}};
    QByteArray bytes;
    if (ReadAll(fd, size, bytes)) {
        const QStringList lines = SplitLines(DecodeUtf8Or1252(bytes));
        if (!lines.isEmpty())
            log.Bytes = (lines.join(u'\n') + u'\n').toUtf8();
    }
    AddStarts(log.Starts, log.Bytes, 0);
    return log;
}

} // namespace

// The file is rewritten in place under an exclusive lock, which keeps the
// entries of two processes that log at once from overwriting each other. It
// is not renamed into place: a rename over the old file makes the file system
// write the new one out at once, a wait for the disk on every status line that
// a diagnostic log is not worth. A crash in the middle of a write may garble
// the newest lines, never lose the file.
void DebugLog(const QString& message) {
    if (LogDisabled)
        return;
    static TLogCache cache;
    const QByteArray path = QFile::encodeName(ExePath() + QStringLiteral("/DEBUG.LOG"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogDisabled = true;
        return;
    }
    struct stat st {};
    // A file without any write permission is honoured as read-only, even by
    // root, who could open it for writing.
    bool written = ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (written) {
        TLogCache log = CurrentLog(fd, st.st_size, path, cache);
        cache = {};
        const QString entry =
            FormatLogEntry(QDateTime::currentDateTime(),
                           QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // The entry counts as one line until the file is read again, which
        // splits it at its line breaks: the oldest lines go until at most
        // MaxLogLines remain with it.
        const auto kept =
            std::min<qsizetype>(static_cast<qsizetype>(log.Starts.size()), MaxLogLines - 1);
        const auto dropped = static_cast<qsizetype>(log.Starts.size()) - kept;
        const qsizetype from = dropped < static_cast<qsizetype>(log.Starts.size())
                                   ? log.Starts[static_cast<std::size_t>(dropped)]
                                   : log.Bytes.size();
        log.Bytes.remove(0, from);
        log.Starts.erase(log.Starts.begin(), log.Starts.begin() + dropped);
        for (qsizetype& start : log.Starts)
            start -= from;
        const qsizetype at = log.Bytes.size();
        log.Bytes += entry.toUtf8() + '\n';
        written = WriteAll(fd, log.Bytes, st.st_size);
        if (written) {
            AddStarts(log.Starts, log.Bytes, at);
            cache = std::move(log);
        }
    }
    ::close(fd);
    if (!written)
        LogDisabled = true;
}

void DebugLogFile(const QString& fileName) {
    QFile file(ExePath() + u'/' + fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    QString text;
    for (const QString& line : SplitLines(DecodeUtf8Or1252(bytes)))
        text += line + u'\n';
    DebugLog(fileName);
    DebugLog(text);
}
