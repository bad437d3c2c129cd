// Damaged copies of real tables: each gives an engine error naming the file,
// never a crash, an endless loop or a wrong answer passed off as data.
#include "FormatTestSupport.h"

#include "db/format/DBEngineError.h"

namespace {

// Opens the table and reads every value of every record, and looks up the
// first record's key when the table is keyed.
void ReadEverything(const std::filesystem::path& file) {
    // Open takes code page 1252 and the default file layer, and can itself throw on a damaged
    // header, so callers wrap the whole function, not only the record walk.
    const auto table = TParadoxTable::Open(file, 1252, TFileEnv::Default());
    // Holds the first record's key values only: the size check stops pushing once KeyFieldCount
    // values are stored, so later records add nothing. With one key field, record one pushes field
    // 0 and every later record finds the vector full.
    std::vector<TValue> firstKey;
    table->ForEachRecord([&](const TRecordView& record) {
        for (int i = 0; i < static_cast<int>(table->Fields().size()); ++i) {
            // Every value of every record is decoded even when it is not kept, so damage in any
            // field (a timestamp, a BCD digit, a blob pointer) surfaces here.
            TValue value = record.Value(i);
            if (i < table->KeyFieldCount() &&
                static_cast<int>(firstKey.size()) < table->KeyFieldCount())
                firstKey.push_back(value);
        }
        return true;
    });
    // FindKey runs only when the table is keyed and has a record; it goes through the .px, which
    // the damages at .px offsets need.
    if (!firstKey.empty())
        table->FindKey(firstKey, [](const TRecordView&) {});
}

// One damage case: the fixture's base name, the extension of the companion to damage, and the
// bytes written over the copy at Offset.
struct TDamage {
    const char* Case;
    const char* File;    // the fixture, copied with its companions
    const char* Damaged; // the file of the copy to damage (extension)
    // Position in the damaged file; the test asserts Offset plus the byte count fits in the file,
    // so bytes are only replaced, never appended.
    std::size_t Offset;
    std::vector<std::uint8_t> Bytes;
};

// GoogleTest calls PrintTo to name a parameter in its output, so failures show the case text
// rather than the struct's raw bytes.
void PrintTo(const TDamage& damage, std::ostream* os) {
    *os << damage.Case;
}

// customer.db: header 2048 bytes, 2K blocks, chain 1-8-2-3-4-5-6-7.
// biolife.db: blobs in biolife.mb, the first notes in the type-3 block at 0x1000.
const TDamage Damages[] = {
    {"record size 0", "customer", "db", 0x00, {0, 0}},
    {"record size larger than the fields", "customer", "db", 0x00, {0xE6, 0}},
    {"header size beyond the file", "customer", "db", 0x02, {0xF0, 0x7F}},
    {"header size below the fixed part", "customer", "db", 0x02, {0x10, 0}},
    {"unknown file type", "customer", "db", 0x04, {9}},
    {"an index file opened as a table", "customer", "db", 0x04, {1}},
    {"block size 0", "customer", "db", 0x05, {0}},
    {"block size 99 KB", "customer", "db", 0x05, {99}},
    {"a million records", "customer", "db", 0x06, {0x40, 0x42, 0x0F, 0}},
    {"one record too few", "customer", "db", 0x06, {54, 0, 0, 0}},
    {"more blocks than the file holds", "customer", "db", 0x0C, {9, 0}},
    {"first block outside the file", "customer", "db", 0x0E, {0xE7, 0x03}},
    {"last block not the chain's tail", "customer", "db", 0x10, {8, 0}},
    {"32767 fields", "customer", "db", 0x21, {0xFF, 0x7F}},
    {"no fields", "customer", "db", 0x21, {0, 0}},
    {"more key fields than fields", "customer", "db", 0x23, {99, 0}},
    {"encrypted (v4+ word)", "customer", "db", 0x5C, {1, 2, 3, 4}},
    {"encrypted (first word)", "customer", "db", 0x25, {0x12, 0x34, 0x56, 0x78}},
    {"unknown version", "customer", "db", 0x39, {99}},
    {"unknown code page", "customer", "db", 0x6A, {0x67, 0x12}},
    {"unknown field type", "customer", "db", 0x78, {0x07, 8}},
    {"field size too large", "customer", "db", 0x79, {255}},
    {"field names run past the header", "customer", "db", 0x100,
     std::vector<std::uint8_t>(0x700, 'x')},
    {"chain loops on itself", "customer", "db", 2048, {1, 0}},
    {"chain loops back", "customer", "db", 2048 + 7 * 2048, {1, 0}},
    {"chain links outside the file", "customer", "db", 2048, {0xE7, 0x03}},
    {"back link wrong", "customer", "db", 2048 + 7 * 2048 + 2, {5, 0}},
    {"record count far too large", "customer", "db", 2048 + 4, {0x30, 0x75}},
    {"record count far negative", "customer", "db", 2048 + 4, {0x78, 0xEC}},
    {"record count not a multiple of the size", "customer", "db", 2048 + 4, {7, 0}},
    {"timestamp not a number", "customer", "db", 2048 + 6 + 221, {0xFF, 0xF8, 0, 0, 0, 0, 0, 1}},
    {"logical byte of no meaning", "vendors", "db", 2048 + 6 + 193, {0x42}},
    {"time past midnight", "events", "db", 2048 + 6 + 42, {0x87, 0, 0, 0}},
    {"BCD digit above 9", "TypSammlung", "DB", 0x800 + 6 + 53, {0xCA}},
    {"blob pointer outside the .mb",
     "biolife",
     "db",
     2048 + 6 + 8 + 15 + 30 + 40 + 16 + 50,
     {0x3F, 0, 0, 0x7F}},
    {"blob entry unused", "biolife", "mb", 0x1000 + 12 + 5 * 0x3F, {0, 0, 0, 0, 0}},
    {"blob entry past its block", "biolife", "mb", 0x1000 + 12 + 5 * 0x3F, {0xFF, 0x2C}},
    {"blob block of the wrong type", "biolife", "mb", 0x1000, {4}},
    {"graphic block length differs", "biolife", "mb", 0x2000 + 3, {0xFF, 0xFF, 0, 0}},
    {"not a blob file", "biolife", "mb", 0, {0x55}},
    {"index root outside the .px", "customer", "px", 0x1E, {0xE7, 0x03}},
    {"index entry points outside the table", "customer", "px", 2048 + 6 + 8, {0x83, 0xE7}},
    {"index does not match the key", "customer", "px", 0x58, {0x01, 8}},
};

// Lists the files copied together so a table opens with its .mb and .px. An unlisted name such as
// "vendors" copies only dbdemos/vendors.db.
std::vector<std::string> Companions(const std::string& base) {
    if (base == "customer")
        return {"dbdemos/customer.db", "dbdemos/customer.px"};
    if (base == "biolife")
        return {"dbdemos/biolife.db", "dbdemos/biolife.mb", "dbdemos/biolife.px"};
    if (base == "events")
        return {"dbdemos/events.db", "dbdemos/events.mb", "dbdemos/events.px"};
    if (base == "TypSammlung")
        return {"rparadox/TypSammlung.DB", "rparadox/TypSammlung.MB"};
    return {"dbdemos/" + base + ".db"};
}

class Corruption : public ::testing::TestWithParam<TDamage> {};

TEST_P(Corruption, GivesAnEngineErrorNamingTheFile) {
    REQUIRE_FIXTURES();
    const TDamage& damage = GetParam();
    QTemporaryDir dir;
    const auto table = CopyFixture(dir, Companions(damage.File));
    // A clean read of the undamaged copy shows that a later error comes from the written bytes,
    // not from the fixture or the copying.
    ASSERT_NO_THROW(ReadEverything(table)); // the undamaged copy reads
    // Base plus extension, e.g. "biolife.mb" for the blob cases; TypSammlung uses "DB" to match
    // its fixture's upper-case name.
    const auto target = InDir(dir, std::string(damage.File) + "." + damage.Damaged);
    auto bytes = FileBytes(target);
    // The widest case writes 0x700 bytes from 0x100, ending at 0x800, exactly customer.db's
    // 2048-byte header.
    ASSERT_LE(damage.Offset + damage.Bytes.size(), bytes.size());
    std::copy(damage.Bytes.begin(), damage.Bytes.end(),
              bytes.begin() + static_cast<long>(damage.Offset));
    WriteBytes(target, bytes);
    try {
        ReadEverything(table);
        // Reached only when no error is raised; an exception of another type escapes the catch and
        // fails the test as well.
        ADD_FAILURE() << "the damage went unnoticed";
    } catch (const EDBEngineError& error) {
        // Base name plus a dot, e.g. "customer.", matches "customer.db" and "customer.px" alike,
        // so any file of the table may be named.
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(damage.File) + QLatin1Char('.')))
            << error.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RealTables, Corruption, ::testing::ValuesIn(Damages));

// Truncated at every 97th byte, every table fails cleanly.
TEST(CorruptionSweep, TruncationAtEvery97thByte) {
    REQUIRE_FIXTURES();
    for (const char* name : {"dbdemos/customer.db", "dbdemos/items.db", "dbdemos/biolife.db",
                             "rparadox/TypSammlung.DB"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const auto file = CopyFixture(dir, {name});
        const auto whole = FileBytes(file);
        // Sizes 0, 97, 194 and on, all below the full length, so each write is a real truncation,
        // the first an empty file.
        for (std::size_t size = 0; size < whole.size(); size += 97) {
            WriteBytes(file, std::vector<std::uint8_t>(whole.begin(),
                                                       whole.begin() + static_cast<long>(size)));
            // Open or Validate must throw for every truncation; a table that opens but fails only
            // on reading would still pass through Validate here.
            EXPECT_THROW(TParadoxTable::Open(file, 1252, TFileEnv::Default())->Validate(),
                         EDBEngineError)
                << size;
        }
    }
    // The .db stays whole and only the .mb is cut, so the errors must come from the blob reads
    // inside ReadEverything.
    QTemporaryDir dir;
    const auto file = CopyFixture(dir, {"dbdemos/events.db", "dbdemos/events.mb"});
    const auto mb = InDir(dir, "events.mb");
    const auto whole = FileBytes(mb);
    // Past 0xA3000 the file holds only a free block, which no value needs.
    for (std::size_t size = 0; size < 0xA3000; size += 97 * 61) {
        WriteBytes(
            mb, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
        EXPECT_THROW(ReadEverything(file), EDBEngineError) << size;
    }
}

// Every header byte and every block-link byte flipped in turn: the table
// reads or fails with an engine error, nothing else (the sanitizer build
// checks that no flip reads out of bounds).
TEST(CorruptionSweep, FlippedHeaderAndLinkBytes) {
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const auto file = CopyFixture(dir, {"dbdemos/customer.db", "dbdemos/customer.px"});
    const auto whole = FileBytes(file);
    // The offsets are the 416 bytes 0 to 0x19F of the header, then the first six bytes of each of
    // the eight 2048-byte blocks: the next link, back link and record count that the Damages cases
    // place at +0, +2 and +4. That makes 464 offsets.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < 0x1A0; ++i)
        offsets.push_back(i);
    for (std::size_t block = 0; block < 8; ++block) {
        for (std::size_t i = 0; i < 6; ++i)
            offsets.push_back(2048 + block * 2048 + i);
    }
    int failures = 0;
    for (std::size_t offset : offsets) {
        // Each flip starts from the whole file, so exactly one byte differs per read.
        auto bytes = whole;
        // XOR with 0xFF inverts every bit, so the byte always changes, e.g. 0x08 becomes 0xF7.
        bytes[offset] ^= 0xFF;
        WriteBytes(file, bytes);
        try {
            ReadEverything(file);
        } catch (const EDBEngineError&) {
            ++failures;
        }
    }
    // More than 100 of the 464 flips must raise; the others may read without error, and any other
    // exception escapes and fails the test.
    EXPECT_GT(failures, 100);
}

} // namespace
