// In-place updates of real tables: only the changed fields' bytes move, and
// every refusal leaves the file as it was.
#include "FormatTestSupport.h"
#include "support/EngineErrorCode.h"
#include "support/FaultFileEnv.h"
#include "support/PxlibTable.h"

#include "db/format/BlobFile.h"
#include "db/format/CodePage.h"
#include "db/format/DBEngineError.h"
#include "db/format/FileLock.h"
#include "db/format/MemFileEnv.h"

#include <QtEndian>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A record as found by a reading pass: its position and a copy of its bytes. The update calls take
// both. The bytes state what the caller believes the record holds, and a mismatch with the file is
// refused as a change made by someone else.
struct TRecordAt {
    TRecordPos Pos;
    std::vector<std::uint8_t> Bytes;
};

// A copy of the customer table in `dir`, with its primary and secondary
// indexes.
std::filesystem::path CustomerTable(const QTemporaryDir& dir) {
    return CopyFixture(dir, {"dbdemos/customer.db", "dbdemos/customer.px", "dbdemos/customer.xg0",
                             "dbdemos/customer.yg0"});
}

// Opens the table only to turn a field name into its index. The table object is released again at
// once.
int FieldNumber(const std::filesystem::path& file, const char* name) {
    return TParadoxTable::Open(file, 1252, TFileEnv::Default())
        ->FieldIndex(QString::fromLatin1(name));
}

// Finds record n, counted from 1 in chain order. If n exceeds the record count, the result keeps a
// default position and empty bytes.
TRecordAt RecordNumber(const std::filesystem::path& file, int n) {
    TRecordAt found;
    int i = 0;
    TParadoxTable::Open(file, 1252, TFileEnv::Default())
        ->ForEachRecord([&](const TRecordView& record) {
            if (++i != n)
                return true;
            found.Pos = record.Position();
            // The bytes are copied so they outlive the callback.
            found.Bytes.assign(record.Bytes().begin(), record.Bytes().end());
            return false;
        });
    return found;
}

// Every file of a folder and its bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderBytes(const QTemporaryDir& dir) {
    // Keyed by file name, so comparing two results catches files added or removed as well as
    // changed content.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
        files[entry.path().filename().string()] = FileBytes(entry.path());
    return files;
}

// Byte offsets in the file at which `after` differs from `before`.
std::vector<qint64> ChangedOffsets(const std::vector<std::uint8_t>& before,
                                   const std::vector<std::uint8_t>& after) {
    // Only the common length is compared. A size change goes unreported, so callers assert equal
    // sizes first.
    std::vector<qint64> offsets;
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] != after[i])
            offsets.push_back(static_cast<qint64>(i));
    }
    return offsets;
}

// Changes three fields of record 5 at once: a text, a number and a blank. Every byte that differs
// must lie inside one of those fields. Reading the table back must give the old rows with only
// those three cells replaced.
TEST(UpdateRecordInPlace, ChangesExactlyTheBytesOfTheChangedFields) {
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto file = CustomerTable(dir);
    const auto table = TParadoxTable::Open(file, 1252, TFileEnv::Default());
    const int taxRate = table->FieldIndex(QStringLiteral("TaxRate"));
    const int contact = table->FieldIndex(QStringLiteral("Contact"));
    const int state = table->FieldIndex(QStringLiteral("State"));
    // Record 5 lies in physical block 8, the second block of the chain.
    const TRecordAt record = RecordNumber(file, 5);
    ASSERT_EQ(record.Pos.Block, 8);
    const auto before = FileBytes(file);
    const auto rowsBefore = ReadAll(*table);

    UpdateRecordInPlace(
        file, record.Pos, record.Bytes,
        {{contact, QStringLiteral("Ann Other")}, {taxRate, 7.25}, {state, TValue()}},
        TFileEnv::Default());

    const auto after = FileBytes(file);
    ASSERT_EQ(after.size(), before.size());
    // A field's start is the record offset plus the sizes of all fields before it, since fields
    // lie back to back in the record. For field index 2, that is Offset + Size0 + Size1.
    qint64 fieldStart[3] = {0, 0, 0};
    int fieldSize[3] = {0, 0, 0};
    const int changed[3] = {contact, taxRate, state};
    for (int k = 0; k < 3; ++k) {
        qint64 offset = 0;
        for (int f = 0; f < changed[k]; ++f)
            offset += table->Fields()[static_cast<std::size_t>(f)].Size;
        // Pos.Offset is the record's byte offset in the file, which makes these starts comparable
        // with the offsets ChangedOffsets returns.
        fieldStart[k] = record.Pos.Offset + offset;
        fieldSize[k] = table->Fields()[static_cast<std::size_t>(changed[k])].Size;
    }
    for (qint64 offset : ChangedOffsets(before, after)) {
        bool inside = false;
        for (int k = 0; k < 3; ++k)
            inside = inside || (offset >= fieldStart[k] && offset < fieldStart[k] + fieldSize[k]);
        EXPECT_TRUE(inside) << "byte " << offset << " changed outside the updated fields";
    }

    // A table opened after the update reads the file as it now is.
    auto rowsAfter = ReadAll(*TParadoxTable::Open(file, 1252, TFileEnv::Default()));
    auto expected = rowsBefore;
    // Row index 4 is record 5 in chain order.
    expected[4][static_cast<std::size_t>(contact)] = QStringLiteral("Ann Other");
    expected[4][static_cast<std::size_t>(taxRate)] = 7.25;
    expected[4][static_cast<std::size_t>(state)] = TValue();
    EXPECT_EQ(rowsAfter, expected);
}

// Each case copies its files into a fresh folder, may damage one of them, and tries to update one
// field of record 2. The update must throw EDBEngineError with the expected code and a non-empty
// message. Every file in the folder, companions included, must keep its bytes.
TEST(UpdateRecordInPlace, RefusalsLeaveTheFileUntouched) {
    REQUIRE_FIXTURES();
    const struct {
        const char* Case;
        std::vector<std::string> Files;
        const char* Field;
        TValue Value;
        int Code;
        // When set, the caller's record bytes no longer match the file, as if the record had been
        // changed since it was read.
        bool StaleBytes = false;
        qint64 DamageOffset = -1;  // bytes 01 00 put there before the update
        const char* DamageIn = ""; // in this file of the copy; the table when empty
    } cases[] = {
        {"key field",
         {"dbdemos/customer.db", "dbdemos/customer.px"},
         "CustNo",
         1.0,
         DBErrorCode::KeyViolation},
        {"maintained composite index",
         {"dbdemos/customer.db", "dbdemos/customer.xg0"},
         "Company",
         QStringLiteral("X"),
         DBErrorCode::KeyViolation},
        {"maintained single-field index",
         {"dbdemos/custoly.db", "dbdemos/custoly.x07"},
         "City",
         QStringLiteral("X"),
         DBErrorCode::KeyViolation},
        {"graphic field",
         {"dbdemos/biolife.db", "dbdemos/biolife.mb"},
         "Graphic",
         QByteArray("BM"),
         DBErrorCode::General},
        {"memo field of a table without its .mb",
         {"dbdemos/custoly.db"},
         "Remarks",
         QStringLiteral("X"),
         DBErrorCode::NotFound},
        {"memo value of the wrong kind",
         {"dbdemos/custoly.db", "dbdemos/custoly.mb"},
         "Remarks",
         qint64{5},
         DBErrorCode::General},
        {"memo text outside the code page",
         {"dbdemos/custoly.db", "dbdemos/custoly.mb"},
         "Remarks",
         QStringLiteral("5 €"),
         DBErrorCode::General},
        // The .mb header's block type becomes 1.
        {"inline memo, damaged .mb header",
         {"dbdemos/custoly.db", "dbdemos/custoly.mb"},
         "Remarks",
         QStringLiteral("X"),
         DBErrorCode::Corrupt,
         false,
         0,
         "custoly.mb"},
        // The free block at 0xA3000 claims 1 chunk instead of 7, so that the
        // walk of the blocks lands inside it.
        {"external memo, damaged .mb block",
         {"dbdemos/events.db", "dbdemos/events.mb"},
         "Event_Description",
         QString(300, QLatin1Char('x')),
         DBErrorCode::Corrupt,
         false,
         0xA3001,
         "events.mb"},
        {"autoincrement field",
         {"dbdemos/custoly.db"},
         "CustNo",
         qint64{99},
         DBErrorCode::KeyViolation},
        {"value too long",
         {"dbdemos/customer.db"},
         "Zip",
         QStringLiteral("12345678901"),
         DBErrorCode::General},
        {"value of the wrong kind",
         {"dbdemos/customer.db"},
         "TaxRate",
         QStringLiteral("x"),
         DBErrorCode::General},
        {"record changed by someone else",
         {"dbdemos/customer.db"},
         "Contact",
         QStringLiteral("X"),
         DBErrorCode::Locked,
         true},
        // Block 1's next link pointed back at itself: a chain that loops.
        {"damaged chain",
         {"dbdemos/customer.db"},
         "Contact",
         QStringLiteral("X"),
         DBErrorCode::Corrupt,
         false,
         2048},
    };
    // Every case gets its own temporary folder, so damage and refusals never carry over from one
    // case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QTemporaryDir dir;
        const auto file = CopyFixture(dir, c.Files);
        // Record 2 in chain order is used for every case.
        const TRecordAt record = RecordNumber(file, 2);
        if (c.DamageOffset >= 0) {
            // A non-empty DamageIn names a file in the copied folder. An empty one means the table
            // file itself.
            const auto damaged = *c.DamageIn ? InDir(dir, c.DamageIn) : file;
            auto bytes = FileBytes(damaged);
            // The two bytes form the little-endian 16-bit value 1.
            bytes[static_cast<std::size_t>(c.DamageOffset)] = 0x01;
            bytes[static_cast<std::size_t>(c.DamageOffset) + 1] = 0x00;
            WriteBytes(damaged, bytes);
        }
        auto expected = record.Bytes;
        // Flipping bit 0x20 of byte 40 makes the expected record differ from the file in exactly
        // one byte.
        if (c.StaleBytes)
            expected[40] ^= 0x20;
        // The snapshot is taken after any damage, so only the update attempt's effect is compared.
        const auto before = FolderBytes(dir);
        const int field = TParadoxTable::Open(file, 1252, TFileEnv::Default())
                              ->FieldIndex(QString::fromUtf8(c.Field));
        try {
            UpdateRecordInPlace(file, record.Pos, expected, {{field, c.Value}},
                                TFileEnv::Default());
            ADD_FAILURE() << "the update was not refused";
        } catch (const EDBEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), c.Code) << error.Message().toStdString();
            EXPECT_FALSE(error.Message().isEmpty());
        }
        // The whole folder is compared, so a refusal may not touch the .px, the secondary indexes
        // or the .mb either.
        EXPECT_EQ(FolderBytes(dir), before);
    }
}

// ---- memo fields -----------------------------------------------------------

// A text of `length` characters (one of them outside ASCII), or a blank.
TValue MemoText(int length) {
    if (length < 0)
        return TValue();
    QString text;
    for (int i = 0; i < length; ++i)
        text += i % 37 == 3 ? QChar(0xE9) : QChar(u'a' + i % 26);
    return text;
}

// Updates the memo of record `n` through a sequence of values, each from the
// state the one before left, and checks every step against the format: only
// the memo's bytes change in the .db; an inline or blank value leaves the .mb
// as it was; a longer one adds exactly one block at the end, under the next
// modification number, and changes no other byte but the header's count;
// our reader (also one opened before the update) and pxlib read the result.
void UpdateMemoThroughEveryKindOfValue(const std::filesystem::path& db,
                                       const std::filesystem::path& mb, const char* fieldName,
                                       int n) {
    const auto reader = TParadoxTable::Open(db, 1252, TFileEnv::Default());
    const int field = reader->FieldIndex(QString::fromUtf8(fieldName));
    ASSERT_GE(field, 0);
    const TFieldDef& def = reader->Fields()[static_cast<std::size_t>(field)];
    // The last 10 bytes of a memo field hold a 4-byte pointer, a 4-byte length and a 2-byte
    // modification number, read below at leader, leader + 4 and leader + 8. The text's leader
    // takes the rest: M110 leaves 100 bytes, M15 leaves 5.
    const int leader = def.Size - 10;
    qint64 fieldOffset = 0;
    // Offset of the memo inside the record: the sum of the sizes of the fields before it.
    for (int f = 0; f < field; ++f)
        fieldOffset += reader->Fields()[static_cast<std::size_t>(f)].Size;
    // Encodes the expected texts the way the table stores them, so that sizes and bytes can be
    // compared.
    const TCodePage codePage(reader->CodePage(), QStringLiteral("test"));
    const struct {
        const char* Case;
        int Length; // -1: blank
    } steps[] = {
        {"external, one past the leader", leader + 1},
        {"inline, filling the leader", leader},
        {"external, 2 KB in a group block", 2048},
        {"external, past 2 KB in a block of its own", 2049},
        {"external, several 4 KB chunks", 9000},
        {"blank", -1},
        {"inline, short", std::max(1, leader / 2)},
        {"empty text", 0},
        {"external again", 500},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Case);
        const TValue value = MemoText(step.Length);
        // An empty text is expected to read back as blank, the same as a blank value.
        const TValue stored = step.Length > 0 ? value : TValue();
        // Encode returns an optional. Dereferencing it relies on every character of MemoText
        // existing in the table's code page.
        const QByteArray encoded =
            step.Length > 0 ? *codePage.Encode(std::get<QString>(value)) : QByteArray();
        // A memo goes to the .mb only when its encoded size exceeds the leader. With a 100-byte
        // leader, 101 bytes go external and 100 stay inline.
        const bool external = encoded.size() > leader;

        auto expected = ReadAll(*reader); // also leaves the reader's .mb open
        expected[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(field)] = stored;
        const auto dbBefore = FileBytes(db);
        const auto mbBefore = FileBytes(mb);
        // The .mb header keeps a 16-bit little-endian modification count at byte 3. An appended
        // block must carry countBefore + 1.
        const std::uint16_t countBefore = qFromLittleEndian<std::uint16_t>(mbBefore.data() + 3);
        // The record is fetched again at every step, because the previous update changed its
        // bytes.
        const TRecordAt record = RecordNumber(db, n);

        UpdateRecordInPlace(db, record.Pos, record.Bytes, {{field, value}}, TFileEnv::Default());

        // The reader opened before any update must also see the new value.
        EXPECT_EQ(ReadAll(*reader), expected);
        EXPECT_EQ(ReadAll(*TParadoxTable::Open(db, 1252, TFileEnv::Default())), expected);
        const auto dbAfter = FileBytes(db);
        ASSERT_EQ(dbAfter.size(), dbBefore.size());
        const qint64 start = record.Pos.Offset + fieldOffset;
        for (qint64 offset : ChangedOffsets(dbBefore, dbAfter))
            EXPECT_TRUE(offset >= start && offset < start + def.Size)
                << "byte " << offset << " of the .db changed outside the memo";

        // The field: leader, then {pointer, length, mod}.
        const std::uint8_t* bytes = dbAfter.data() + start;
        const auto u32 = [&](int at) { return qFromLittleEndian<std::uint32_t>(bytes + at); };
        // The length field holds the full encoded size for inline and external values alike, and 0
        // for a blank or empty text.
        EXPECT_EQ(u32(leader + 4), static_cast<std::uint32_t>(encoded.size()));
        // The leader holds the first min(leader, size) bytes of the text in both the inline and
        // the external case.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes),
                             std::min<qsizetype>(leader, encoded.size())),
                  encoded.left(leader));
        const auto mbAfter = FileBytes(mb);
        if (!external) {
            // Inline: pointer and modification number are 0, the leader past the text is
            // zero-filled, and the .mb keeps every byte.
            EXPECT_EQ(u32(leader), 0u);
            EXPECT_EQ(qFromLittleEndian<std::uint16_t>(bytes + leader + 8), 0);
            EXPECT_TRUE(std::all_of(bytes + std::max<qsizetype>(encoded.size(), 0), bytes + leader,
                                    [](std::uint8_t b) { return b == 0; }));
            EXPECT_EQ(mbAfter, mbBefore);
        } else {
            const auto mod = static_cast<std::uint16_t>(countBefore + 1);
            // Up to 2048 bytes, the text goes in a 4096-byte group block. Larger texts get a block
            // of 9 header bytes plus the text, rounded up to 4096. A 2049-byte text needs 2058
            // bytes, so one chunk. A 9000-byte text needs 9009, so three chunks or 12288 bytes.
            const bool group = encoded.size() <= 2048;
            const std::size_t blockSize =
                group ? 4096u : static_cast<std::size_t>((9 + encoded.size() + 4095) / 4096 * 4096);
            ASSERT_EQ(mbAfter.size(), mbBefore.size() + blockSize);
            // The pointer is the new block's offset, which is the old .mb size, with its low byte
            // set to 63 for a group entry or 0xFF for a block of its own. This only matches when
            // the old size has a zero low byte.
            EXPECT_EQ(u32(leader),
                      static_cast<std::uint32_t>(mbBefore.size()) | (group ? 63u : 0xFFu));
            EXPECT_EQ(qFromLittleEndian<std::uint16_t>(bytes + leader + 8), mod);
            EXPECT_EQ(qFromLittleEndian<std::uint16_t>(mbAfter.data() + 3), mod);
            auto unchanged = mbAfter;
            unchanged.resize(mbBefore.size());
            // Bytes 3 and 4, the header's count, are the only bytes allowed to differ before the
            // old end of the .mb.
            unchanged[3] = mbBefore[3];
            unchanged[4] = mbBefore[4];
            EXPECT_EQ(unchanged, mbBefore) << "the .mb changed before its end";
            const std::uint8_t* block = mbAfter.data() + mbBefore.size();
            // The block head gives the block type (3 for a group block, 2 for a block of its own)
            // and, at bytes 1 and 2, its size in 4096-byte chunks.
            EXPECT_EQ(block[0], group ? 3 : 2);
            EXPECT_EQ(qFromLittleEndian<std::uint16_t>(block + 1), blockSize / 4096);
            // The entry or block head carries the same modification number.
            EXPECT_EQ(qFromLittleEndian<std::uint16_t>(block + (group ? 12 + 5 * 63 + 2 : 7)), mod);
        }

        // pxlib reads the same .db and .mb on its own. It gives one optional memo per record, plus
        // the per-record modification numbers.
        const TPxlibTable pxlib = PxlibRead(db, mb, field);
        ASSERT_EQ(pxlib.Memos.size(), expected.size()) << pxlib.Errors.toStdString();
        for (std::size_t r = 0; r < expected.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "pxlib, record " << r + 1);
            const TValue& ours = expected[r][static_cast<std::size_t>(field)];
            if (std::holds_alternative<std::monostate>(ours)) {
                EXPECT_FALSE(pxlib.Memos[r].has_value());
                continue;
            }
            ASSERT_TRUE(pxlib.Memos[r].has_value()) << pxlib.Errors.toStdString();
            const QByteArray& theirs = *pxlib.Memos[r];
            // pxlib returns raw bytes. They are decoded with the table's code page before
            // comparing with our text.
            EXPECT_EQ(
                codePage.Decode(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()),
                                          static_cast<std::size_t>(theirs.size()))),
                std::get<QString>(ours));
        }
        if (external) {
            // pxlib must see the new modification number on the record just updated.
            EXPECT_EQ(pxlib.Mods[static_cast<std::size_t>(n - 1)], countBefore + 1);
        }
    }
}

// Writes a five-record table of our own with a 15-byte memo field, leaving a 5-byte leader. Its
// notes start out inline, external at 300 and 3000 characters, and blank. The writer is scoped so
// that Commit and its destruction finish before record 1 is updated.
TEST(UpdateRecordInPlace, MemoOfATableOfOurs) {
    QTemporaryDir dir;
    const auto db = InDir(dir, "notes.db");
    {
        TParadoxWriter writer(db,
                              {Field("Id", TFieldType::Long), Field("Name", TFieldType::Alpha, 10),
                               Field("Notes", TFieldType::Memo, 15),
                               Field("Qty", TFieldType::Number)},
                              1, 1252, TFileEnv::Default());
        // The notes for the five records: short inline, 300 characters, blank, 3000 characters,
        // short inline.
        const TValue notes[] = {QStringLiteral("abc"), std::get<QString>(MemoText(300)), TValue(),
                                std::get<QString>(MemoText(3000)), QStringLiteral("four")};
        for (int i = 0; i < 5; ++i)
            writer.Append({qint64{i + 1}, QStringLiteral("row %1").arg(i), notes[i], i * 1.5});
        writer.Commit();
    }
    UpdateMemoThroughEveryKindOfValue(db, InDir(dir, "notes.mb"), "Notes", 1);
}

// The engine's own table: its .mb has type-2, type-3 and free blocks and a
// filled-in free-space directory. Record 4's memo is in the .mb already.
TEST(UpdateRecordInPlace, MemoOfARealTable) {
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto db = CopyFixture(dir, {"dbdemos/events.db", "dbdemos/events.mb", "dbdemos/events.px",
                                      "dbdemos/events.xg0", "dbdemos/events.yg0"});
    // Record 4 is updated here, so the first step replaces a memo already held in the .mb.
    UpdateMemoThroughEveryKindOfValue(db, InDir(dir, "events.mb"), "Event_Description", 4);
}

// An append that the file system refuses (the file-size limit stands in for
// a full disk, cutting the first write short or refusing it) raises an error
// naming the .mb and leaves both files exactly as they were; so does a .mb
// locked by another writer. The same update succeeds afterwards.
TEST(UpdateRecordInPlace, AFailedMemoAppendLeavesBothFilesAsTheyWere) {
    REQUIRE_FIXTURES();
    const struct {
        const char* Case;
        int Length;
        // Example: a 300-character text needs one 4096-byte group block, so 100 bytes of room cut
        // it short. A 9000-character text needs 12288 bytes, so 4196 bytes let the first chunk
        // through and stop the rest.
        qint64 Room; // bytes the .mb may grow by; -1: the .mb is locked instead
        int Code;
    } cases[] = {
        {"group block, cut short", 300, 100, DBErrorCode::General},
        {"single block, cut short", 9000, 4096 + 100, DBErrorCode::General},
        {"no room at all", 300, 0, DBErrorCode::General},
        {".mb locked by another writer", 300, -1, DBErrorCode::ExclusiveOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QTemporaryDir dir;
        const auto db = CopyFixture(dir, {"dbdemos/events.db", "dbdemos/events.mb"});
        const auto mb = InDir(dir, "events.mb");
        const int field = TParadoxTable::Open(db, 1252, TFileEnv::Default())
                              ->FieldIndex(QStringLiteral("Event_Description"));
        const TRecordAt record = RecordNumber(db, 2);
        const auto before = FolderBytes(dir);
        const std::vector<TFieldChange> change = {{field, MemoText(c.Length)}};
        try {
            // Only the locked case fills holder. The lock it holds lasts until the outer try block
            // ends.
            std::optional<TFileLock> holder;
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            // Restores the file-size limit and the default SIGXFSZ handling. This must happen on
            // every path before any assertion, because the later snapshot and the retry write
            // files under the same limit.
            const auto restore = [&] {
                setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, SIG_DFL);
            };
            if (c.Room < 0) {
                holder.emplace(mb, TFileEnv::Default());
            } else {
                // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of
                // ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit = saved;
                // RLIMIT_FSIZE caps the size of any file this process writes. Setting it to the
                // .mb's current size plus Room lets the .mb grow by at most Room bytes.
                limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(mb)) +
                                 static_cast<rlim_t>(c.Room);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            }
            // The inner catch restores the limits and rethrows, so the outer catch still checks
            // the error.
            try {
                UpdateRecordInPlace(db, record.Pos, record.Bytes, change, TFileEnv::Default());
            } catch (...) {
                restore();
                throw;
            }
            restore();
            ADD_FAILURE() << "the update did not fail";
        } catch (const EDBEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), c.Code) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QStringLiteral("events.mb")))
                << error.Message().toStdString();
        }
        // The snapshot was taken before the limit or lock was set up, so any partial append left
        // in the .mb would show here.
        EXPECT_EQ(FolderBytes(dir), before);
        // Run again with nothing in the way, the same update must succeed. Reading the record back
        // must give the new memo.
        UpdateRecordInPlace(db, record.Pos, record.Bytes, change, TFileEnv::Default());
        TParadoxTable::Open(db, 1252, TFileEnv::Default())
            ->ReadAt(record.Pos, [&](const TRecordView& view) {
                EXPECT_EQ(view.Value(field), change[0].Value);
            });
    }
}

// A second process holds the table's lock: the update fails with an engine
// error and the file keeps its bytes; once the holder is gone it succeeds.
TEST(UpdateRecordInPlace, ASecondWriterIsLockedOut) {
    // A forked child takes the table's lock. It reports 1 on the locked pipe once it holds the
    // lock, or 0 if taking it failed, then waits on the release pipe. The parent's update must
    // fail with ExclusiveOpen and leave the file as it was. Once the child has exited, the same
    // update succeeds.
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto file = CopyFixture(dir, {"dbdemos/vendors.db"});
    const TRecordAt record = RecordNumber(file, 1);
    const int preferred = TParadoxTable::Open(file, 1252, TFileEnv::Default())
                              ->FieldIndex(QStringLiteral("Preferred"));
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        try {
            // The lock lasts for the rest of this try block, while the child waits on the release
            // pipe.
            const TFileLock lock(file, TFileEnv::Default());
            byte = 1;
            (void)!write(locked[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
        } catch (...) {
            (void)!write(locked[1], &byte, 1);
        }
        // _exit leaves the child without running the test framework's exit handlers or destructors
        // in its copy of the process.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child either holds the lock or has given up.
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the helper process could not take the lock";

    const auto before = FileBytes(file);
    try {
        UpdateRecordInPlace(file, record.Pos, record.Bytes, {{preferred, false}},
                            TFileEnv::Default());
        ADD_FAILURE() << "the update ran while another process held the lock";
    } catch (const EDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), DBErrorCode::ExclusiveOpen);
        EXPECT_TRUE(error.Message().contains(QStringLiteral("vendors.db")));
    }
    EXPECT_EQ(FileBytes(file), before);

    // Releases the child and waits for it to exit, so its lock is gone before the retry.
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    UpdateRecordInPlace(file, record.Pos, record.Bytes, {{preferred, false}}, TFileEnv::Default());
    TParadoxTable::Open(file, 1252, TFileEnv::Default())
        ->ReadAt(record.Pos,
                 [&](const TRecordView& view) { EXPECT_EQ(view.Value(preferred), TValue(false)); });
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        close(fd);
}

// A batch writes into each record the values given for it, whatever it wrote
// into the records before (texts it writes again and again are encoded once).
TEST(RecordBatch, WritesEachRecordItsOwnValues) {
    // Stages a change of Contact for each of the first six records, with repeated texts, a blank
    // and a short text, then commits once. Reading the records back must give each one its own
    // value.
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto file = CustomerTable(dir);
    const int contact = FieldNumber(file, "Contact");
    const QStringList contacts = {"Ann Other", "Ann Other", "Bob Other", "Ann Other", "", "Ann"};
    {
        TRecordBatch batch(file, TFileEnv::Default());
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            const TRecordAt record = RecordNumber(file, static_cast<int>(i) + 1);
            // An empty entry is written as a blank. The read side maps any non-text value back to
            // an empty string, so "" round-trips.
            const TValue value = contacts[i].isEmpty() ? TValue() : TValue(contacts[i]);
            batch.Update(record.Pos, record.Bytes, {{contact, value}});
        }
        batch.Commit();
    }
    const auto table = TParadoxTable::Open(file, 1252, TFileEnv::Default());
    QStringList read;
    table->ForEachRecord([&](const TRecordView& record) {
        const TValue value = record.Value(contact);
        read << (std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString());
        // Stops the walk once as many records as contacts have been read.
        return read.size() < contacts.size();
    });
    EXPECT_EQ(read, contacts);
}

// Taking a change back puts the old bytes only into the fields that still
// hold what was written, and only into the record that was changed: keyed by
// its key bytes, or, without a key, by all its other bytes.
TEST(RestoreWritten, TakesBackOnlyWhatStillHoldsTheChange) {
    // Changes Contact and State of record 5, then asks a batch to take the change back under
    // different identities and field states. No batch is committed except the one in the braces
    // below. Committing that one must restore the original file, after which the same request
    // reports AlreadyOld.
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto file = CustomerTable(dir);
    const int contact = FieldNumber(file, "Contact");
    const int state = FieldNumber(file, "State");
    const TRecordAt before = RecordNumber(file, 5);
    const auto original = FileBytes(file);
    // Reads one field's raw bytes from the record at the given position, through a freshly opened
    // table.
    const auto fieldOf = [&](const TRecordAt& record, int field) {
        std::vector<std::uint8_t> bytes;
        TParadoxTable::Open(file, 1252, TFileEnv::Default())
            ->ReadAt(record.Pos, [&](const TRecordView& view) {
                bytes.assign(view.FieldBytes(field).begin(), view.FieldBytes(field).end());
            });
        return bytes;
    };
    // Each entry holds the field, its bytes before the update and, once known, its bytes as
    // written. Written starts empty and is filled from the record after the update.
    std::vector<TWrittenField> change = {{contact, fieldOf(before, contact), std::nullopt},
                                         {state, fieldOf(before, state), std::nullopt}};
    UpdateRecordInPlace(file, before.Pos, before.Bytes,
                        {{contact, QStringLiteral("Ann Other")}, {state, QStringLiteral("ZZ")}},
                        TFileEnv::Default());
    const TRecordAt written = RecordNumber(file, 5);
    for (TWrittenField& field : change)
        field.Written = fieldOf(written, field.Field);
    std::vector<std::uint8_t> key;
    TParadoxTable::Open(file, 1252, TFileEnv::Default())
        ->ReadAt(written.Pos, [&](const TRecordView& view) {
            key.assign(view.KeyBytes().begin(), view.KeyBytes().end());
        });
    ASSERT_FALSE(key.empty());

    // Each call uses a new batch that is destroyed without Commit. Staged() must count 1 exactly
    // when the outcome is Staged.
    const auto outcome = [&](std::span<const std::uint8_t> identity, bool whole,
                             const std::vector<TWrittenField>& fields) {
        TRecordBatch batch(file, TFileEnv::Default());
        const TRestoreOutcome found = batch.RestoreWritten(written.Pos, identity, whole, fields);
        EXPECT_EQ(batch.Staged(), found == TRestoreOutcome::Staged ? 1u : 0u);
        return found;
    };
    std::vector<std::uint8_t> otherKey = key;
    // Flipping the last key byte gives the key of some other record.
    otherKey.back() ^= 1;
    // The contact changed again since: it holds neither its old bytes nor
    // what was written.
    std::vector<TWrittenField> changedSince = change;
    // The contact now appears to hold neither its old bytes nor the written ones, so it must
    // report Changed.
    changedSince[0].Written->front() ^= 1;
    std::vector<std::uint8_t> otherRecord = before.Bytes;
    // Changing the last byte alters a field that was not updated, so the whole-record identity no
    // longer matches.
    otherRecord.back() ^= 1;
    const auto changedBytes = FileBytes(file);
    EXPECT_EQ(outcome(key, false, changedSince), TRestoreOutcome::Changed);
    EXPECT_EQ(outcome(otherKey, false, change), TRestoreOutcome::Changed);
    EXPECT_EQ(outcome(otherRecord, true, change), TRestoreOutcome::Changed);
    // With whole set, the original bytes still match, because every byte outside the changed
    // fields is unchanged.
    EXPECT_EQ(outcome(before.Bytes, true, change), TRestoreOutcome::Staged);
    EXPECT_EQ(FileBytes(file), changedBytes); // nothing committed

    {
        TRecordBatch batch(file, TFileEnv::Default());
        EXPECT_EQ(batch.RestoreWritten(written.Pos, key, false, change), TRestoreOutcome::Staged);
        batch.Commit();
    }
    EXPECT_EQ(FileBytes(file), original);
    EXPECT_EQ(outcome(key, false, change), TRestoreOutcome::AlreadyOld);
}

// Deleting "Customer" must remove customer.db and all its companions, whatever the case of their
// names, as with CUSTOMER.PX. It must leave customer.txt, customers.db and orders.db. A second
// delete of a table already gone must not throw.
TEST(ParadoxTableFiles, DeleteRemovesEveryCompanionInAnyCase) {
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    CopyFixture(dir, {"dbdemos/customer.db", "dbdemos/customer.px", "dbdemos/customer.VAL",
                      "dbdemos/customer.xg0", "dbdemos/customer.yg0", "dbdemos/orders.db"});
    std::filesystem::rename(InDir(dir, "customer.px"), InDir(dir, "CUSTOMER.PX"));
    WriteBytes(InDir(dir, "customer.txt"), {1});
    WriteBytes(InDir(dir, "customers.db"), {1});
    DeleteParadoxTable(InDir(dir, "Customer"), TFileEnv::Default());
    // Sorted by name, so the comparison does not depend on directory order.
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("customer.txt"), QStringLiteral("customers.db"),
                                 QStringLiteral("orders.db")}));
    EXPECT_NO_THROW(
        DeleteParadoxTable(InDir(dir, "customer.db"), TFileEnv::Default())); // already gone
}

} // namespace

// Runs the same checks on a real file and on an in-memory image. Two shared holds can coexist and
// an exclusive one is refused beside them, while a writer's TFileLock passes them. An exclusive
// hold refuses both kinds. After release, an exclusive hold succeeds again.
TEST(TableHold, ReadersShareItAnIndexChangeNeedsItAloneAndWritersPassIt) {
    QTemporaryDir dir;
    const std::filesystem::path onDisk = dir.filePath("t.db").toStdString();
    {
        QFile out(dir.filePath("t.db"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
    }
    // The in-memory image has the same 64 bytes as the file on disk, so both environments start
    // from equal content.
    TMemFileEnv memory(TFileImage{{"t.db", std::vector<std::uint8_t>(64, 'x')}});
    const std::pair<TFileEnv*, std::filesystem::path> envs[] = {{&TFileEnv::Default(), onDisk},
                                                                {&memory, "t.db"}};
    // Not a structured binding: the lambdas below capture these.
    for (const auto& entry : envs) {
        TFileEnv* const env = entry.first;
        const std::filesystem::path& file = entry.second;
        SCOPED_TRACE(file.string());
        {
            const TTableHold first(file, false, *env);
            const TTableHold second(file, false, *env);
            EXPECT_EQ(EngineErrorCode([&] {
                          // The braced expression creates an unnamed hold that is released at the
                          // end of the statement. Only the construction's error code is of
                          // interest.
                          TTableHold{file, true, *env};
                      }),
                      DBErrorCode::ExclusiveOpen);
            // 0 means no error: a writer's lock is not blocked by shared holds.
            EXPECT_EQ(EngineErrorCode([&] { TFileLock{file, *env}; }), 0);
        }
        {
            const TTableHold alone(file, true, *env);
            EXPECT_EQ(EngineErrorCode([&] {
                          TTableHold{file, false, *env};
                      }),
                      DBErrorCode::ExclusiveOpen);
            EXPECT_EQ(EngineErrorCode([&] {
                          TTableHold{file, true, *env};
                      }),
                      DBErrorCode::ExclusiveOpen);
        }
        // Both holds ended with their scope, so an exclusive hold is granted again.
        EXPECT_EQ(EngineErrorCode([&] { TTableHold{file, true, *env}; }), 0);
    }
    // A hold the file system refuses (the second operation, after the open):
    // the table can still be read, but its indexes cannot change.
    for (const bool exclusive : {false, true}) {
        // Wraps the in-memory environment so that its second operation fails.
        TFaultFileEnv refusing(memory);
        refusing.FailOperation(2);
        // A refused shared hold is ignored (code 0), so reading can go on. A refused exclusive
        // hold raises General. The log of operations is printed if the codes differ.
        EXPECT_EQ(EngineErrorCode([&] {
                      TTableHold{"t.db", exclusive, refusing};
                  }),
                  exclusive ? DBErrorCode::General : 0)
            << refusing.Log().join(", ").toStdString();
    }
}
