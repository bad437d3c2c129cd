#include "export/ImportFile.h"
#include "export/ExportCommand.h"
#include "export/ImportLines.h"
#include "export/ImportNumber.h"
#include "export/InboxFiles.h"
#include "platform/Processes.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"
#include "support/FaultFileEnv.h"
#include "support/ScriptedPrompt.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TNumberCase {
    double Value;
    int Places;
    const char* Expected;
};

TEST(ImportNumber, EighteenDigitsThenHalfAwayFromZero) {
    const TNumberCase cases[] = {
        {0.0625, 3, "0.063"}, // exactly half: away from zero
        {-0.0625, 3, "-0.063"},
        {1.0005, 3, "1.000"}, // stored just below the half
        {-1.0005, 3, "-1.000"},
        {2.675, 2, "2.67"}, // stored as 2.67499999999999982
        {12.5, 3, "12.500"},
        {0, 3, "0.000"},
        {0, 2, "0.00"},
        {-0.0, 3, "0.000"},
        {-0.0004, 3, "0.000"}, // rounds to zero: no minus sign
        {-0.0005, 3, "-0.001"},
        {0.0005, 3, "0.001"},
        {0.9995, 3, "1.000"}, // stored as 0.999500000000000055
        {999.9996, 3, "1000.000"},
        {9.995, 2, "9.99"}, // stored as 9.99499999999999922
        {48.483146067415730, 2, "48.48"},
        {4750.4, 3, "4750.400"},
        {1234567.891, 3, "1234567.891"}, // no digit grouping
        {1e20, 3, "100000000000000000000.000"},
        {1e-30, 3, "0.000"},
        {std::numeric_limits<double>::infinity(), 3, "INF"},
        {-std::numeric_limits<double>::infinity(), 3, "-INF"},
        {std::nan(""), 3, "NAN"},
    };
    for (const TNumberCase& c : cases) {
        EXPECT_EQ(FormatImportNumber(c.Value, c.Places, QStringLiteral(".")),
                  QLatin1String(c.Expected))
            << "value " << c.Value << " places " << c.Places;
    }
}

TEST(ImportNumber, UsesTheGivenDecimalPoint) {
    EXPECT_EQ(FormatImportNumber(12.5, 3, QStringLiteral(",")), QStringLiteral("12,500"));
    EXPECT_EQ(ImportLines::SubJobLine(QStringLiteral("1207"), QStringLiteral("A100: "), 12.5,
                                      QStringLiteral(",")),
              QStringLiteral("1207,A100: ,12,500"));
}

TEST(ImportLines, JobLineRateIsZeroWithoutTime) {
    EXPECT_EQ(ImportLines::JobLine(QStringLiteral("9999"), 0, 0, 0, QStringLiteral(".")),
              QStringLiteral("9999,0.000,0.000,0.00"));
    EXPECT_EQ(ImportLines::JobLine(QStringLiteral("9999"), 1500, 0, 120, QStringLiteral(".")),
              QStringLiteral("9999,1500.000,0.000,0.00"));
    EXPECT_EQ(
        ImportLines::JobLine(QStringLiteral("1207"), 4750.4, 66.75, 3236.25, QStringLiteral(".")),
        QStringLiteral("1207,4750.400,66.750,48.48"));
}

TEST(ImportFile, Windows1252WithCrLfAndNoBom) {
    EXPECT_EQ(ImportFileBytes({}), QByteArray());
    EXPECT_EQ(ImportFileBytes({QString()}), QByteArray("\r\n"));
    // é and € exist in the code page; a CJK character and an emoji (one
    // character, two UTF-16 units) do not; a SUB control character stays.
    const QString text = QString::fromUtf8("Caf\u00e9 \u20ac5 \u6f22\U0001F600|") + QChar(0x1a);
    EXPECT_EQ(ImportFileBytes({text, QStringLiteral("b,c")}), QByteArray("Caf\xe9 \x80"
                                                                         "5 ??|\x1a\r\nb,c\r\n"));
}

// An inbox with a full generation of import files and one of backups.
struct TSendFixture {
    QTemporaryDir Dir;
    QString Inbox = Dir.filePath(QStringLiteral("HVNInbox"));
    const QStringList Bases{QStringLiteral("Job"), QStringLiteral("SubJobs"),
                            QStringLiteral("Tasks")};
    const std::vector<TImportFile> Files{{QStringLiteral("Job"), "new job\r\n"},
                                         {QStringLiteral("Tasks"), "new tasks\r\n"}};

    TSendFixture() {
        QDir().mkpath(Inbox + QStringLiteral("/backups"));
        for (const QString& base : Bases) {
            WriteTestFile(Inbox + "/" + base + ".csv", "current " + base.toUtf8());
            WriteTestFile(Inbox + "/backups/" + base + ".csv", "older " + base.toUtf8());
        }
    }
    // What a send of Files leaves: the new files, the current ones backed up.
    std::map<QString, QByteArray> Sent() const {
        return {{"Job.csv", "new job\r\n"},
                {"Tasks.csv", "new tasks\r\n"},
                {"backups/Job.csv", "current Job"},
                {"backups/SubJobs.csv", "current SubJobs"},
                {"backups/Tasks.csv", "current Tasks"}};
    }
};

TEST(SendImportFiles, SwapsTheGenerationsAndLeavesNothingElse) {
    TSendFixture f;
    SendImportFiles(f.Inbox, f.Bases, f.Files, TFileEnv::Default());
    EXPECT_EQ(FilesBelow(f.Inbox), f.Sent());

    // Into an inbox that is not there yet.
    const QString fresh = f.Dir.filePath(QStringLiteral("a/b/inbox"));
    SendImportFiles(fresh, f.Bases, f.Files, TFileEnv::Default());
    EXPECT_EQ(FilesBelow(fresh), (std::map<QString, QByteArray>{{"Job.csv", "new job\r\n"},
                                                                {"Tasks.csv", "new tasks\r\n"}}));
    EXPECT_TRUE(QFileInfo(fresh + QStringLiteral("/backups")).isDir());
}

// Failures on the real disk: each leaves the inbox and its backups byte for
// byte as they were, and says why.
TEST(SendImportFiles, AFailureOnDiskLeavesTheInboxAsItWas) {
    struct TCase {
        const char* Name;
        std::function<void(TSendFixture&)> Arrange;
        const char* Reason;
    };
    const TCase cases[] = {
        {"a folder where a new file goes",
         [](TSendFixture& f) { QDir().mkpath(f.Inbox + "/Tasks.csv.new"); }, "Cannot create file"},
        {"a folder where a backup is set aside",
         [](TSendFixture& f) { QDir().mkpath(f.Inbox + "/backups/Tasks.csv.old/x"); },
         "Cannot move"},
        {"an inbox that is a file",
         [](TSendFixture& f) {
             QDir(f.Inbox).removeRecursively();
             WriteTestFile(f.Inbox, "a file");
         },
         "Cannot create the folder"},
    };
    for (const TCase& c : cases) {
        TSendFixture f;
        c.Arrange(f);
        const auto before = FilesBelow(f.Dir.path());
        try {
            SendImportFiles(f.Inbox, f.Bases, f.Files, TFileEnv::Default());
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(QString::fromLatin1(error.what()).startsWith(QLatin1String(c.Reason)))
                << c.Name << ": " << error.what();
            EXPECT_EQ(QString::fromLatin1(error.what()).indexOf("could not be put back"), -1)
                << error.what();
        }
        EXPECT_EQ(FilesBelow(f.Dir.path()), before) << c.Name;
    }
}

// A full disk, as a file-size limit makes one: the new tasks file cannot be
// written whole.
TEST(SendImportFiles, AFullDiskLeavesTheInboxAsItWas) {
    ReportFileSizeLimitAsError();
    TSendFixture f;
    const std::vector<TImportFile> files{{QStringLiteral("Job"), "new job\r\n"},
                                         {QStringLiteral("Tasks"), QByteArray(64 * 1024, 't')}};
    const auto before = FilesBelow(f.Dir.path());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    QString error;
    try {
        SendImportFiles(f.Inbox, f.Bases, files, TFileEnv::Default());
    } catch (const std::runtime_error& e) {
        error = QString::fromLatin1(e.what());
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_TRUE(error.startsWith(QLatin1String("Cannot create file"))) << error.toStdString();
    EXPECT_EQ(FilesBelow(f.Dir.path()), before);
}

// Every file operation of a send fails in turn (a failing write leaving half
// its bytes, as a full disk does): each failure leaves the files as they were.
// Only the removal of the set-aside backups, after the new generation is in
// place, may fail without failing the send; it leaves a ".old" file behind.
TEST(SendImportFiles, EveryFailingOperationLeavesTheInboxAsItWas) {
    TSendFixture f;
    TFileImage start;
    for (const auto& [name, bytes] : FilesBelow(f.Inbox))
        start[std::filesystem::path((f.Inbox + "/" + name).toStdString())] =
            std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    const auto image = [&f](const TMemFileEnv& env) {
        std::map<QString, QByteArray> files;
        for (const auto& [path, bytes] : env.Files())
            files[QDir(f.Inbox).relativeFilePath(QString::fromStdString(path.string()))] =
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size()));
        return files;
    };
    TMemFileEnv clean(start);
    TFaultFileEnv counting(clean);
    SendImportFiles(f.Inbox, f.Bases, f.Files, counting);
    ASSERT_EQ(image(clean), f.Sent());
    const int operations = counting.Operations();
    ASSERT_GT(operations, 10);

    int failed = 0;
    for (const bool partial : {false, true}) {
        for (int n = 1; n <= operations; ++n) {
            TMemFileEnv mem(start);
            TFaultFileEnv faulty(mem);
            faulty.FailOperation(n, partial);
            try {
                SendImportFiles(f.Inbox, f.Bases, f.Files, faulty);
            } catch (const std::runtime_error&) {
                ++failed;
                EXPECT_EQ(image(mem), image(TMemFileEnv(start)))
                    << "operation " << n << ": " << faulty.Log().join("\n").toStdString();
                continue;
            }
            auto left = image(mem);
            std::erase_if(left, [](const auto& file) { return file.first.endsWith(".old"); });
            EXPECT_EQ(left, f.Sent()) << "operation " << n;
        }
    }
    EXPECT_GT(failed, operations);
}

// Deleting inbox files asks first, names one file or counts many, deletes
// nothing on No, and names in one warning the files it could not delete.
TEST(DeleteInboxFiles, AsksThenDeletesAndNamesWhatItCouldNot) {
    QTemporaryDir dir;
    const QString inbox = dir.path();
    for (const char* name : {"Job.csv", "Tasks.csv", "old.csv"})
        WriteTestFile(inbox + "/" + name, "x\r\n");
    TScriptedPrompt prompt;
    prompt.ExpectMessage("Delete Job.csv?", TMsgType::Confirmation, TMsgButtons::YesNo,
                         TMsgAnswer::No);
    EXPECT_EQ(DeleteInboxFiles(inbox, {"Job.csv"}, prompt), QStringList());
    EXPECT_TRUE(QFile::exists(inbox + "/Job.csv"));

    // A folder where a file was listed cannot be deleted as a file.
    ASSERT_TRUE(QDir().mkpath(inbox + "/gone.csv"));
    prompt
        .ExpectMessage("Delete these 3 files?\r\nJob.csv\r\ngone.csv\r\nTasks.csv",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes)
        .ExpectMessage("Unable to delete:\r\ngone.csv", TMsgType::Warning, TMsgButtons::Ok);
    EXPECT_EQ(DeleteInboxFiles(inbox, {"Job.csv", "gone.csv", "Tasks.csv"}, prompt),
              (QStringList{"Job.csv", "Tasks.csv"}));
    EXPECT_EQ(FolderEntries(inbox), (QStringList{"gone.csv", "old.csv"}));
}

} // namespace

TEST(ExportCommand, TheWriteBackQuestionNamesTheMilestoneOrOnlyTheReference) {
    TAppRec app;
    TOstraneRec ostrane;
    ostrane.Labels.Mile[3] = "Reviewed";
    app.ExportList = {"12", "15"};
    app.MileIndex = 2;
    EXPECT_EQ(TExportCommand::WriteBackQuestion(app, ostrane),
              "Write logging to Ostrane Milestone Reviewed/Reference for Phases(2)?");
    for (const int outside : {-1, 8, 40}) {
        app.MileIndex = outside;
        EXPECT_EQ(TExportCommand::WriteBackQuestion(app, ostrane),
                  "Write logging to Ostrane Reference for Phases(2)?");
    }
}
