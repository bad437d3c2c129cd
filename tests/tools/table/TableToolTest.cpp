// The output of varnel-table, byte for byte.
#include "TableModes.h"
#include "TableText.h"

#include "db/format/FormatTestSupport.h"
#include "db/format/ParadoxTable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Runs a mode with standard output and standard error captured.
struct TRun {
    // Stays -1 only if the mode is never called; RunMode always overwrites it with the mode's
    // return value.
    int Code = -1;
    std::string Out;
    std::string Err;
};

// Gives the mode two open_memstream streams in place of standard output and standard error, then
// copies what they collected into strings.
template <typename Mode> TRun RunMode(Mode mode, const QString& file) {
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    TRun run;
    run.Code = mode(file, out, err);
    // open_memstream updates the buffer pointer and size only on flush or close, so both streams
    // must be closed before outText and errText are read; the buffers are then the caller's to
    // free.
    std::fclose(out);
    std::fclose(err);
    run.Out.assign(outText, outSize);
    run.Err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return run;
}

class VarnelTable : public ::testing::Test {
protected:
    // Writes items.db with Id as its one key field, one field of each type the dump prints, and
    // three rows. The first row fills every field. The second is mostly blank, with a negative
    // number, a negative BCD value and false. The third holds 1e21 and a 400-character memo
    // against a declared memo size of 20.
    void SetUp() override {
        File = Dir.filePath(QStringLiteral("items.db"));
        TParadoxWriter writer(
            File.toStdString(),
            {Field("Id", TFieldType::Long), Field("Name", TFieldType::Alpha, 12),
             Field("Qty", TFieldType::Number), Field("Day", TFieldType::Date),
             Field("Clock", TFieldType::Time), Field("Stamp", TFieldType::Timestamp),
             Field("Done", TFieldType::Logical), Field("Exact", TFieldType::BCD, 0, 2),
             Field("Notes", TFieldType::Memo, 20), Field("Pic", TFieldType::Graphic, 10)},
            1, 1252, TFileEnv::Default());
        // Values picked to show formatting: 0.1 prints as "0.1", a leap day, 120 ms printed as
        // ".120", a memo with tab, CR LF, backslash and newline, and a 3000-byte graphic printed
        // only as its size.
        writer.Append({qint64{1}, QStringLiteral("Größe"), 0.1, QDate(2024, 2, 29), QTime(7, 5, 0),
                       QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 120), Qt::UTC), true, 12.5,
                       QStringLiteral("a\tb\r\nc\\d\ne"), QByteArray(3000, 'p')});
        writer.Append({qint64{2}, TValue(), -40.0, TValue(), TValue(), TValue(), false, -0.25,
                       TValue(), TValue()});
        writer.Append({qint64{3}, QStringLiteral("x"), 1e21, TValue(), TValue(), TValue(), TValue(),
                       TValue(), QString(400, QLatin1Char('m')), TValue()});
        writer.Commit();
    }
    QTemporaryDir Dir;
    QString File;
};

TEST_F(VarnelTable, DumpsHeaderAndRecordsAsTabSeparatedText) {
    const TRun run = RunMode(DumpTable, File);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "");
    // In the memo, a tab becomes \t and CR LF becomes a single \n, and the backslash is doubled.
    // Blank fields leave nothing between tabs, and 1e21 prints as "1e+21".
    const std::string expected =
        "Id\tName\tQty\tDay\tClock\tStamp\tDone\tExact\tNotes\tPic\n"
        "1\tGröße\t0.1\t2024-02-29\t07:05:00\t1999-12-31T23:59:59.120\ttrue\t12.5\t"
        "a\\tb\\nc\\\\d\\ne\t<3000 bytes>\n"
        "2\t\t-40\t\t\t\tfalse\t-0.25\t\t\n"
        "3\tx\t1e+21\t\t\t\t\t\t" +
        std::string(400, 'm') + "\t\n";
    EXPECT_EQ(run.Out, expected);
}

// Text fields of printable ASCII are copied as they are stored, but not where
// they need an escape.
TEST(VarnelTableText, AsciiTextIsCopiedOnlyWhereItNeedsNoEscape) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("texts.db"));
    TParadoxWriter writer(file.toStdString(), {Field("Text", TFieldType::Alpha, 12)}, 0, 1252,
                          TFileEnv::Default());
    for (const char* text : {"a\\b", "a\tb", " ~ 50% "})
        writer.Append({QString::fromLatin1(text)});
    writer.Commit();
    // The spaces and percent sign in " ~ 50% " pass through unchanged, while the backslash and tab
    // are escaped.
    EXPECT_EQ(RunMode(DumpTable, file).Out, "Text\na\\\\b\na\\tb\n ~ 50% \n");
}

TEST_F(VarnelTable, SchemaListsVersionCodePageCountsAndFields) {
    const TRun run = RunMode(PrintSchema, File);
    EXPECT_EQ(run.Code, 0);
    // After the version, code page, record count and key field count come one line per field with
    // its type code and size; the BCD field also shows its 2 decimals.
    EXPECT_EQ(run.Out, "Version\t11\nCode page\t1252\nRecords\t3\nKey fields\t1\n"
                       "Id\tI\t4\nName\tA\t12\nQty\tN\t8\nDay\tD\t4\nClock\tT\t4\nStamp\t@\t8\n"
                       "Done\tL\t1\nExact\t#\t17\t2\nNotes\tM\t20\nPic\tG\t10\n");
}

TEST_F(VarnelTable, AnUnreadableFilePrintsTheEngineErrorAndExits1) {
    QFile file(File);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(0x21);
    file.write("\xFF\x7F", 2); // 32767 fields
    file.close();
    // Both modes must fail with exit code 1, print nothing on standard output and name the bad
    // field count on standard error.
    for (const auto mode : {DumpTable, PrintSchema}) {
        const TRun run = RunMode(mode, File);
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("items.db: invalid field count 32767"), std::string::npos)
            << run.Err;
    }
    // A missing file must also give exit code 1 with a table-not-found message.
    const TRun missing = RunMode(DumpTable, Dir.filePath(QStringLiteral("nothing.db")));
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find("nothing.db: table not found"), std::string::npos) << missing.Err;
}

// Skipped when the shared fixture is absent; a date before year one must print with a negative
// four-digit year.
TEST(VarnelTableFixtures, DatesBeforeYearOneAndTheEnginesBlanks) {
    const std::string file =
        std::string(VARNEL_SHARED_DIR) + "/fixtures/paradox-real/rparadox/TypSammlung.DB";
    if (!QFile::exists(QString::fromStdString(file)))
        GTEST_SKIP() << "the shared Paradox fixtures are absent";
    const TRun run = RunMode(DumpTable, QString::fromStdString(file));
    EXPECT_EQ(run.Code, 0);
    EXPECT_NE(
        run.Out.find("Fünfter Datensatz\t1.34\t13.002\t\t\t13.123457\t-0001-12-31\t01:10:12\t"
                     "-0001-12-31T01:00:00\tDies ist eine Memo im 'Fünften Datensat'\t\t5\t\t\n"),
        std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("Erste Zeile\t23\t\t\t\t\t\t\t\t\tfalse\t3\t\t\n"), std::string::npos);
}

// The fast path for numbers of two decimals must write exactly what
// std::to_chars writes, the choice of notation included.
TEST(ShortestText, WritesWhatToCharsWrites) {
    // Writes each value with ShortestText and with std::to_chars into 32-character buffers and
    // requires the same text.
    const auto same = [](double value) {
        char ours[32];
        char theirs[32];
        const std::string a(ours, ShortestText(ours, value));
        const std::string b(theirs, std::to_chars(theirs, theirs + sizeof theirs, value).ptr);
        EXPECT_EQ(a, b) << "value " << b;
    };
    for (const double value :
         {0.0,       -0.0,    1.0,     -1.0,   0.5,        0.05,  0.01, 0.001,
          0.1 + 0.2, 10.0,    100.0,   1000.0, 1e4,        1e5,   1e6,  120000.0,
          123000.0,  1240.32, -1240.3, 32.64,  0.3,        99.99, 1e12, 9999999999999.99,
          1e13,      1e15,    1e22,    5e-324, 12345678.9, 4.35,  1e-5})
        same(value);
    // Quantities and prices of every size, and doubles of any kind.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<qint64> cents(-100000000000, 100000000000);
    std::uniform_int_distribution<int> scale(0, 9);
    for (int i = 0; i < 200000; ++i) {
        // Dividing by a power of ten from 1 to 10^9 spreads the magnitudes. For example, 123456789
        // with scale 2 gives 1234567, tested as 12345.67 and as 1234567.
        const qint64 n = cents(random) / static_cast<qint64>(std::pow(10, scale(random)));
        same(static_cast<double>(n) / 100);
        same(static_cast<double>(n));
    }
    // Arbitrary doubles, most of them not two-decimal values, cover inputs beyond those the fast
    // path is meant for.
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    for (int i = 0; i < 100000; ++i)
        same(any(random));
}

} // namespace
