/*
 * Tests the debug log: how an entry is stamped with date, time and process id, trimming the file
 * to its last 500 lines, switching logging off when the file cannot be written, logging a file's
 * name and then its text, and keeping entries that other processes wrote. Every test writes to a
 * DEBUG.LOG in a temporary folder named by VARNEL_HOME. Each test clears the global LogDisabled
 * switch before and after it runs, so a refused write in one test cannot silence the next.
 */
#include "platform/DebugLog.h"

#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// FDir must stay declared before FHome and FLog, because both of their initialisers call
// FDir.path() and members are built in the order they are declared.
class DebugLogTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    TScopedEnv FHome{"VARNEL_HOME", FDir.path()};
    QString FLog = FDir.filePath(QStringLiteral("DEBUG.LOG"));

    void SetUp() override { LogDisabled = false; }
    void TearDown() override { LogDisabled = false; }

    // Splitting a log that ends in a line break leaves one empty last element, which is checked
    // and then dropped, so the result holds only real lines.
    QStringList LogLines() const {
        QStringList lines = QString::fromUtf8(ReadTestFile(FLog)).split(u'\n');
        EXPECT_EQ(lines.back(), QString()) << "the log ends in a line break";
        lines.removeLast();
        return lines;
    }
    // Skips the bracket and the two spaces that end the stamp (three characters) and returns the
    // message that follows.
    static QString Message(const QString& line) { return line.mid(line.indexOf(u"]  ") + 3); }
};

// Expected texts are built with the system locale's short date and long time formats, so the test
// holds in any locale; at exactly midnight the time is left out, while one second later it is
// present.
TEST_F(DebugLogTest, EntryFormat) {
    const QLocale locale = QLocale::system();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QDate date(2008, 3, 3);
    const QString day = locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(FormatLogEntry(QDateTime(date, QTime(0, 0)), QStringLiteral("m")),
              day + " [" + pid + "]  m");
    const QDateTime afternoon(date, QTime(14, 5, 9));
    EXPECT_EQ(FormatLogEntry(afternoon, QStringLiteral("m")),
              day + u' ' + locale.toString(afternoon, locale.timeFormat(QLocale::LongFormat)) +
                  " [" + pid + "]  m");
    EXPECT_TRUE(FormatLogEntry(QDateTime(date, QTime(0, 0, 1)), {}).startsWith(day + u' '));
}

// Trace: 500 old lines plus "one" makes 501, so "old 1" goes. The three-line entry counts as one,
// making 501 again, so "old 2" goes while 502 lines stay on disk. On the next write the file is
// reread and counts 503 lines, so three more old lines go and "old 6" comes first.
TEST_F(DebugLogTest, KeepsTheLast500LinesAndCountsAnEntryAsOneUntilReread) {
    QByteArray old;
    for (int i = 1; i <= 500; ++i)
        old += "old " + QByteArray::number(i) + "\r\n";
    WriteTestFile(FLog, old);

    DebugLog(QStringLiteral("one"));
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.front(), "old 2");
    EXPECT_EQ(Message(lines.back()), "one");

    DebugLog(QStringLiteral("first\r\nsecond\nthird"));
    lines = LogLines();
    ASSERT_EQ(lines.size(), 502);
    EXPECT_EQ(lines.front(), "old 3");
    EXPECT_EQ(Message(lines[499]), "first");
    EXPECT_EQ(lines.mid(500), (QStringList{"second", "third"}));

    DebugLog(QStringLiteral("next"));
    lines = LogLines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.front(), "old 6");
    EXPECT_EQ(Message(lines.back()), "next");
}

TEST_F(DebugLogTest, AnUnwritableLogIsLeftAloneAndSwitchesLoggingOff) {
    // Both cases refuse even root: a file without any write permission (honoured
    // like a read-only attribute) and a folder where the file should be.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "read-only file");
        LogDisabled = false;
        QFile::remove(FLog);
        // Removes the folder left at the log's path by the previous pass, so each pass starts from
        // nothing.
        QDir(FLog).removeRecursively();
        if (folder) {
            QDir().mkpath(FLog + QStringLiteral("/inner"));
        } else {
            WriteTestFile(FLog, "kept\n");
            QFile::setPermissions(FLog, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // Snapshot of the folder, used to prove that the refused write creates no stray file
        // beside the log.
        const QStringList entries = FolderEntries(FDir.path());

        EXPECT_NO_THROW(DebugLog(QStringLiteral(">>---Varnel Loading")));
        EXPECT_TRUE(LogDisabled);
        EXPECT_EQ(FolderEntries(FDir.path()), entries);
        if (folder) {
            EXPECT_EQ(FolderEntries(FLog), QStringList{QStringLiteral("inner")});
        } else {
            EXPECT_EQ(ReadTestFile(FLog), "kept\n");
        }

        // While switched off nothing is written, even once writing would work.
        QFile::setPermissions(FLog, QFile::ReadOwner | QFile::WriteOwner);
        QDir(FLog).removeRecursively();
        DebugLog(QStringLiteral("ignored"));
        // In the folder case nothing exists at the path any more; in the file case the old file
        // stays exactly as it was.
        EXPECT_EQ(QFileInfo::exists(FLog), !folder);
        if (!folder) {
            EXPECT_EQ(ReadTestFile(FLog), "kept\n");
        }

        // Clearing the switch is all it takes to resume logging.
        LogDisabled = false;
        DebugLog(QStringLiteral("written"));
        EXPECT_FALSE(LogDisabled);
        EXPECT_EQ(Message(LogLines().back()), "written");
    }
}

// A missing file logs nothing and does not even create the log. For a present file, the name and
// then the text each get a stamped first line; the text's later lines stay bare, followed by one
// empty line.
TEST_F(DebugLogTest, DebugLogFileLogsTheNameThenTheText) {
    DebugLogFile(QStringLiteral("Varnel.INI"));
    EXPECT_FALSE(QFileInfo::exists(FLog));

    WriteTestFile(FDir.filePath(QStringLiteral("Varnel.INI")), "[HVN]\r\nInbox=/x");
    DebugLogFile(QStringLiteral("Varnel.INI"));
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Message(lines[0]), "Varnel.INI");
    EXPECT_EQ(Message(lines[1]), "[HVN]");
    EXPECT_EQ(lines.mid(2), (QStringList{"Inbox=/x", ""}));
}

// Each process keeps the log it wrote last in memory; an entry that another
// process wrote in between must be read back, not overwritten, and two
// processes logging at once must not drop each other's entries.
TEST_F(DebugLogTest, EntriesOfOtherProcessesAreKept) {
    DebugLog(QStringLiteral("mine 1"));
    QByteArray text = ReadTestFile(FLog);
    WriteTestFile(FLog, text + "another process\n");
    DebugLog(QStringLiteral("mine 2"));
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], "another process");
    EXPECT_EQ(Message(lines[2]), "mine 2");

    QFile::remove(FLog);
    // Two children with 150 entries each make 300 lines, below the 500-line limit, so any line
    // missing at the end was lost to a concurrent write rather than trimmed.
    constexpr int Entries = 150;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < Entries; ++i)
                DebugLog(QStringLiteral("child %1 entry %2").arg(child).arg(i));
            ::_exit(LogDisabled ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    lines = LogLines();
    EXPECT_EQ(lines.size(), 2 * Entries);
    for (int child = 0; child < 2; ++child)
        EXPECT_EQ(lines.filter(QStringLiteral("child %1 entry").arg(child)).size(), Entries);
}

} // namespace
