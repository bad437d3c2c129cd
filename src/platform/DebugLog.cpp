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

// What this process last wrote into the log, so that the next entry need not
// read and decode the whole file again: valid while the file still has that
// size and ends in the same bytes (every entry carries its time and process
// id, so another process's entry changes the end).
struct TLogCache {
    QByteArray Path;
    QStringList Lines;
    qint64 Size = -1;
    QByteArray Tail;
};

constexpr qint64 TailBytes = 256;

QByteArray TailOf(const QByteArray& bytes) {
    return bytes.right(TailBytes);
}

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

bool WriteAll(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done,
                                   static_cast<std::size_t>(bytes.size() - done), done);
        if (n <= 0)
            return false;
        done += n;
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

// The log's lines as the file holds them now: from the cache when the file
// is as this process left it, else read afresh; a file that cannot be read
// starts afresh.
QStringList CurrentLines(int fd, qint64 size, const QByteArray& path, const TLogCache& cache) {
    if (cache.Path == path && cache.Size == size) {
        QByteArray tail;
        const qint64 from = std::max<qint64>(0, size - TailBytes);
        tail.resize(static_cast<qsizetype>(size - from));
        if (::pread(fd, tail.data(), static_cast<std::size_t>(tail.size()), from) == tail.size() &&
            tail == cache.Tail)
            return cache.Lines;
    }
    QByteArray bytes;
    return ReadAll(fd, size, bytes) ? SplitLines(DecodeUtf8Or1252(bytes)) : QStringList();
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
        QStringList lines = CurrentLines(fd, st.st_size, path, cache);
        // The entry counts as one line until the file is read again, which
        // splits it at its line breaks.
        const QString entry =
            FormatLogEntry(QDateTime::currentDateTime(),
                           QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        lines << entry;
        if (lines.size() > MaxLogLines)
            lines.erase(lines.begin(), lines.end() - MaxLogLines);
        const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
        written = WriteAll(fd, bytes);
        lines.removeLast();
        lines << entry.split(u'\n');
        cache =
            written ? TLogCache{path, std::move(lines), bytes.size(), TailOf(bytes)} : TLogCache{};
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
