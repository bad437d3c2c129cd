// Writes through the fault-injecting file layer, with every operation in turn
// as the point of a crash or of a failure. A crash leaves a table that our
// reader and pxlib read, with each record updated wholly as before or wholly
// as written, that takes the same update again, and from which putting the
// old field bytes back restores the .db byte for byte; a failure leaves every
// file as it was, or the update complete when the engine could do without
// the operation that failed.
#include "FormatTestSupport.h"
#include "support/FaultFileEnv.h"
#include "support/PxlibTable.h"

#include "db/format/CodePage.h"
#include "db/format/DBEngineError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace {

const std::filesystem::path Folder = "tables";

// The records of a table as our reader sees them: raw bytes and values.
struct TRows {
    std::vector<std::vector<std::uint8_t>> Bytes;
    std::vector<std::vector<TValue>> Values;
};

// Every record of the table in `image`, validated and decoded through the
// in-memory layer. Raises EDBEngineError as the reader does.
TRows ReadRows(const TFileImage& image, const std::filesystem::path& db) {
    TMemFileEnv env(image);
    const auto table = TParadoxTable::Open(db, 1252, env);
    table->Validate();
    TRows rows;
    table->ForEachRecord([&](const TRecordView& record) {
        rows.Bytes.emplace_back(record.Bytes().begin(), record.Bytes().end());
        std::vector<TValue> values;
        for (int i = 0; i < static_cast<int>(table->Fields().size()); ++i)
            values.push_back(record.Value(i));
        rows.Values.push_back(std::move(values));
        return true;
    });
    return rows;
}

// A table in memory: its files, its .db, and the memo field that pxlib reads
// with the table's code page.
struct TTableCase {
    TFileImage Start;
    std::filesystem::path Db;
    int MemoField = -1; // the field pxlib reads values of, -1: none
    int CodePage = 1252;
};

// notes.db, a table of ours: a key, a text, a memo (5-byte leader) and a
// number; two of its memos are in the .mb already.
void WriteOurTable(TFileEnv& env) {
    TParadoxWriter writer(Folder / "notes.db",
                          {Field("Id", TFieldType::Long), Field("Name", TFieldType::Alpha, 10),
                           Field("Notes", TFieldType::Memo, 15), Field("Qty", TFieldType::Number)},
                          1, 1252, env);
    const TValue notes[] = {QStringLiteral("abc"), QString(300, QLatin1Char('n')), TValue(),
                            QString(3000, QLatin1Char('m')), QStringLiteral("four")};
    for (int i = 0; i < 5; ++i)
        writer.Append({qint64{i + 1}, QStringLiteral("row %1").arg(i), notes[i], i * 1.5});
    writer.Commit();
}

TTableCase OurTable() {
    TMemFileEnv env;
    WriteOurTable(env);
    return {env.Files(), Folder / "notes.db", 2, 1252};
}

// events.db, a table of the engine's, with its .mb (type-2, type-3 and free
// blocks, a free-space directory), primary and maintained secondary index.
TTableCase EngineTable() {
    TTableCase table;
    for (const char* name : {"events.db", "events.mb", "events.px", "events.xg0", "events.yg0"})
        table.Start[Folder / name] = FileBytes(FixtureDir() / "dbdemos" / name);
    table.Db = Folder / "events.db";
    table.MemoField = 5;
    table.CodePage = 437;
    return table;
}

// The same changes to each record of a batch.
struct TUpdateCase {
    const char* Case;
    bool Engine;              // events.db, else notes.db
    std::vector<int> Records; // 1-based, in chain order
    std::vector<std::pair<const char*, TValue>> Changes;
};

const TUpdateCase UpdateCases[] = {
    {"text and number", false, {2}, {{"Name", QStringLiteral("changed")}, {"Qty", 99.5}}},
    {"memo within the leader", false, {2}, {{"Notes", QStringLiteral("tiny")}}},
    {"memo into a group block", false, {3}, {{"Notes", QString(300, QLatin1Char('x'))}}},
    {"memo into a block of its own",
     false,
     {1},
     {{"Notes", QString(9000, QLatin1Char('y'))}, {"Name", QStringLiteral("both")}}},
    {"memo cleared", false, {4}, {{"Notes", TValue()}}},
    {"engine table: name and price",
     true,
     {2},
     {{"Event_Name", QStringLiteral("Changed")}, {"Ticket_price", 12.5}}},
    {"engine table: memo into a group block",
     true,
     {4},
     {{"Event_Description", QString(500, QLatin1Char('e'))}}},
    {"engine table: memo into a block of its own and the price",
     true,
     {3},
     {{"Event_Description", QString(5000, QLatin1Char('f'))}, {"Ticket_price", 1.0}}},
    {"batch: text and memos of three records, each into a group block",
     false,
     {1, 3, 5},
     {{"Name", QStringLiteral("batch")}, {"Notes", QString(400, QLatin1Char('b'))}}},
    {"engine table batch: memo into blocks of their own and the price",
     true,
     {1, 2, 4},
     {{"Event_Description", QString(5000, QLatin1Char('g'))}, {"Ticket_price", 3.0}}},
};

// pxlib reads the table in `image` as our reader did (`rows`): the same
// record bytes and the same memo values.
void CheckWithPxlib(const TFileImage& image, const TTableCase& table, const TRows& rows) {
    QTemporaryDir dir;
    for (const auto& [path, bytes] : image)
        WriteBytes(InDir(dir, path.filename().string()), bytes);
    const std::filesystem::path db = InDir(dir, table.Db.filename().string());
    std::filesystem::path mb = db;
    mb.replace_extension(".mb");
    const TPxlibTable pxlib = PxlibRead(db, mb, table.MemoField);
    ASSERT_TRUE(pxlib.Opened) << pxlib.Errors.toStdString();
    EXPECT_EQ(pxlib.Records, rows.Bytes) << pxlib.Errors.toStdString();
    const TCodePage codePage(table.CodePage, QStringLiteral("test"));
    for (std::size_t r = 0; r < pxlib.Memos.size(); ++r) {
        const TValue& ours = rows.Values[r][static_cast<std::size_t>(table.MemoField)];
        const auto& theirs = pxlib.Memos[r];
        if (!theirs) {
            EXPECT_EQ(ours, TValue()) << "pxlib cannot read the memo of record " << r + 1;
            continue;
        }
        EXPECT_EQ(
            TValue(codePage.Decode(std::span(reinterpret_cast<const std::uint8_t*>(theirs->data()),
                                             static_cast<std::size_t>(theirs->size())))),
            ours)
            << "pxlib, memo of record " << r + 1;
    }
}

// One run of a write through a fault layer.
struct TRun {
    bool Raised = false;
    QString Error;
    TFileImage Files;
    std::vector<TFileImage> CrashStates;
    int Operations = 0;
    QStringList Log;
};

class TUpdate {
public:
    TUpdate(TTableCase table, const TUpdateCase& update) : FTable(std::move(table)) {
        TMemFileEnv env(FTable.Start);
        const auto reader = TParadoxTable::Open(FTable.Db, 1252, env);
        for (const auto& [name, value] : update.Changes) {
            const int field = reader->FieldIndex(QString::fromUtf8(name));
            EXPECT_GE(field, 0) << name;
            FChanges.push_back({field, value});
        }
        int n = 0;
        reader->ForEachRecord([&](const TRecordView& record) {
            ++n;
            if (std::find(update.Records.begin(), update.Records.end(), n) !=
                update.Records.end()) {
                FPositions.push_back(record.Position());
                FExpected.emplace_back(record.Bytes().begin(), record.Bytes().end());
                FIndexes.push_back(static_cast<std::size_t>(n - 1));
                std::vector<TWrittenField> old;
                for (const TFieldChange& change : FChanges) {
                    const auto bytes = record.FieldBytes(change.Field);
                    old.push_back({change.Field, {bytes.begin(), bytes.end()}, std::nullopt});
                }
                FOld.push_back(std::move(old));
                const auto identity =
                    reader->KeyFieldCount() > 0 ? record.KeyBytes() : record.Bytes();
                FIdentity.emplace_back(identity.begin(), identity.end());
            }
            return true;
        });
        EXPECT_EQ(FPositions.size(), update.Records.size());
        FKeyed = reader->KeyFieldCount() > 0;
        Before = ReadRows(FTable.Start, FTable.Db);
        Reference = Run([](TFaultFileEnv&) {});
        After = ReadRows(Reference.Files, FTable.Db);
        // What the update writes into each changed field, as a journal keeps it.
        TMemFileEnv written(Reference.Files);
        const auto after = TParadoxTable::Open(FTable.Db, 1252, written);
        for (std::size_t r = 0; r < FPositions.size(); ++r)
            after->ReadAt(FPositions[r], [&](const TRecordView& record) {
                for (TWrittenField& field : FOld[r]) {
                    const auto bytes = record.FieldBytes(field.Field);
                    field.Written.emplace(bytes.begin(), bytes.end());
                }
            });
    }

    // Stages every record of the case in one batch and commits it.
    void Update(TFileEnv& env, const std::vector<std::vector<std::uint8_t>>& expected) const {
        TRecordBatch batch(FTable.Db, env);
        for (std::size_t r = 0; r < FPositions.size(); ++r)
            batch.Update(FPositions[r], expected[r], FChanges);
        batch.Commit();
    }

    TRun Run(const std::function<void(TFaultFileEnv&)>& arm) const {
        TMemFileEnv base(FTable.Start);
        TFaultFileEnv env(base);
        arm(env);
        TRun run;
        try {
            Update(env, FExpected);
        } catch (const EDBEngineError& error) {
            run.Raised = true;
            run.Error = error.Message();
        }
        run.Files = base.Files();
        run.CrashStates = env.CrashStates();
        run.Operations = env.Operations();
        run.Log = env.Log();
        return run;
    }

    // Checks a state of the files that a crash left: our reader validates it
    // and reads every value, every record but the updated ones is as before,
    // and each of those wholly as before or wholly as written; pxlib reads
    // the same records and memos; the same update, made again, succeeds; and
    // taking the update back (RestoreWritten over every record: a written one
    // staged, another found with its old bytes) gives back the .db byte for
    // byte. Counts the state as before (no record
    // written) or after (some written); a state seen before is not checked
    // again.
    void CheckCrashState(const TFileImage& image) {
        if (!FChecked.insert(image).second)
            return;
        TRows rows;
        try {
            rows = ReadRows(image, FTable.Db);
        } catch (const EDBEngineError& error) {
            ADD_FAILURE() << "our reader refuses the state: " << error.Message().toStdString();
            return;
        }
        ASSERT_EQ(rows.Bytes.size(), Before.Bytes.size());
        TRows expected = Before;
        std::vector<std::vector<std::uint8_t>> current;
        std::vector<bool> written;
        for (const std::size_t index : FIndexes) {
            written.push_back(rows.Bytes[index] != Before.Bytes[index]);
            if (written.back()) {
                expected.Bytes[index] = After.Bytes[index];
                expected.Values[index] = After.Values[index];
            }
            current.push_back(rows.Bytes[index]);
        }
        EXPECT_EQ(rows.Bytes, expected.Bytes) << "a record is torn or a wrong one written";
        EXPECT_EQ(rows.Values, expected.Values);
        const bool any = std::find(written.begin(), written.end(), true) != written.end();
        ++(any ? StatesAfter : StatesBefore);

        CheckWithPxlib(image, FTable, rows);

        TMemFileEnv again(image);
        ASSERT_NO_THROW(Update(again, current));
        EXPECT_EQ(ReadRows(again.Files(), FTable.Db).Values, After.Values);

        TMemFileEnv undone(image);
        TRecordBatch restore(FTable.Db, undone);
        for (std::size_t r = 0; r < FPositions.size(); ++r)
            EXPECT_EQ(restore.RestoreWritten(FPositions[r], FIdentity[r], !FKeyed, FOld[r]),
                      written[r] ? TRestoreOutcome::Staged : TRestoreOutcome::AlreadyOld);
        restore.Commit();
        EXPECT_EQ(undone.Contents(FTable.Db), FTable.Start.at(FTable.Db))
            << "the old field bytes do not give back the .db";
    }

    const TFileImage& Start() const { return FTable.Start; }

    TRows Before;
    TRows After;
    TRun Reference;
    int StatesBefore = 0;
    int StatesAfter = 0;

private:
    TTableCase FTable;
    std::vector<TRecordPos> FPositions;
    std::vector<std::vector<std::uint8_t>> FExpected;
    std::vector<std::size_t> FIndexes;
    std::vector<std::vector<TWrittenField>> FOld;
    std::vector<std::vector<std::uint8_t>> FIdentity;
    bool FKeyed = false;
    std::vector<TFieldChange> FChanges;
    std::set<TFileImage> FChecked;
};

// The names of the files that differ between two states.
QStringList DifferentFiles(const TFileImage& a, const TFileImage& b) {
    QStringList names;
    for (const auto& [path, bytes] : a) {
        const auto other = b.find(path);
        if (other == b.end() || other->second != bytes)
            names << QString::fromStdString(path.string());
    }
    for (const auto& [path, bytes] : b) {
        if (!a.count(path))
            names << QString::fromStdString(path.string());
    }
    return names;
}

bool IsWrite(const TRun& run, int n) {
    return run.Log[n - 1].contains(QStringLiteral(" write "));
}

class FaultPoints : public ::testing::TestWithParam<TUpdateCase> {};

// A crash after each operation of the update, from before the first to after
// the last, in every state it could leave the files in: what was written to
// each file since its last sync lost or kept.
TEST_P(FaultPoints, ACrashAtAnyPointLeavesEachRecordWhollyOldOrWhollyNew) {
    const TUpdateCase& update = GetParam();
    if (update.Engine)
        REQUIRE_FIXTURES();
    TUpdate test(update.Engine ? EngineTable() : OurTable(), update);
    ASSERT_FALSE(test.Reference.Raised) << test.Reference.Error.toStdString();
    EXPECT_NE(test.After.Values, test.Before.Values);
    int states = 0;
    for (int n = 0; n <= test.Reference.Operations; ++n) {
        SCOPED_TRACE(n == 0 ? QStringLiteral("before the first operation").toStdString()
                            : test.Reference.Log[n - 1].toStdString());
        const TRun run = test.Run([n](TFaultFileEnv& env) { env.CrashAfter(n); });
        ASSERT_FALSE(run.Raised) << run.Error.toStdString();
        ASSERT_FALSE(run.CrashStates.empty());
        states += static_cast<int>(run.CrashStates.size());
        for (const TFileImage& state : run.CrashStates)
            test.CheckCrashState(state);
    }
    // The last state of all is the update made.
    EXPECT_GE(test.StatesAfter, 1);
    std::printf("[   INFO   ] %s: %d operations, %d crash states (%d distinct: %d old, %d new)\n",
                update.Case, test.Reference.Operations, states,
                test.StatesBefore + test.StatesAfter, test.StatesBefore, test.StatesAfter);
}

// Each operation in turn fails (a failing write once with nothing written,
// once with half of it): the update raises and every file keeps its bytes,
// or it succeeds and the files are as the update without the failure left
// them. A crash at any point after the failure, while the engine puts things
// back, still leaves the record wholly old or wholly new.
TEST_P(FaultPoints, AFailureAtAnyPointLeavesTheFilesAsBefore) {
    const TUpdateCase& update = GetParam();
    if (update.Engine)
        REQUIRE_FIXTURES();
    TUpdate test(update.Engine ? EngineTable() : OurTable(), update);
    ASSERT_FALSE(test.Reference.Raised) << test.Reference.Error.toStdString();
    int failures = 0;
    int raised = 0;
    int states = 0;
    for (int n = 1; n <= test.Reference.Operations; ++n) {
        for (const bool partial : {false, true}) {
            if (partial && !IsWrite(test.Reference, n))
                continue;
            SCOPED_TRACE(test.Reference.Log[n - 1].toStdString() +
                         (partial ? ", half written" : ""));
            const TRun run = test.Run([&](TFaultFileEnv& env) { env.FailOperation(n, partial); });
            ++failures;
            raised += run.Raised ? 1 : 0;
            EXPECT_EQ(DifferentFiles(run.Files, run.Raised ? test.Start() : test.Reference.Files),
                      QStringList())
                << (run.Raised ? "the failed update changed these files"
                               : "the update reported success, but these files differ from it");
            // A write that failed halfway and a crash at that very moment,
            // before the old bytes go back, can leave a half-written record
            // or .mb block: two faults at once, which only a journal the
            // format lacks would survive.
            for (int m = partial ? n + 1 : n; m <= run.Operations; ++m) {
                const TRun crashed = test.Run([&](TFaultFileEnv& env) {
                    env.FailOperation(n, partial);
                    env.CrashAfter(m);
                });
                SCOPED_TRACE(crashed.Log[m - 1].toStdString());
                states += static_cast<int>(crashed.CrashStates.size());
                for (const TFileImage& state : crashed.CrashStates)
                    test.CheckCrashState(state);
            }
        }
    }
    std::printf("[   INFO   ] %s: %d failure points, %d raised, %d succeeded; %d crash states "
                "after a failure\n",
                update.Case, failures, raised, failures - raised, states);
}

INSTANTIATE_TEST_SUITE_P(InPlaceUpdate, FaultPoints, ::testing::ValuesIn(UpdateCases),
                         [](const auto& test) {
                             std::string name;
                             for (const char* c = test.param.Case; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A new table through the same layer: a crash after any operation leaves no
// table, or the whole of it; a failure of any operation raises and leaves no
// file at all, temporary ones included.
TEST(FaultPointsOfANewTable, TheTableAppearsWhollyOrNotAtAll) {
    const TTableCase table = OurTable();
    const TRows whole = ReadRows(table.Start, table.Db);
    const auto write = [&](const std::function<void(TFaultFileEnv&)>& arm) {
        TMemFileEnv base;
        TFaultFileEnv env(base);
        arm(env);
        TRun run;
        try {
            WriteOurTable(env);
        } catch (const EDBEngineError& error) {
            run.Raised = true;
            run.Error = error.Message();
        }
        run.Files = base.Files();
        run.CrashStates = env.CrashStates();
        run.Operations = env.Operations();
        run.Log = env.Log();
        return run;
    };
    const TRun reference = write([](TFaultFileEnv&) {});
    ASSERT_FALSE(reference.Raised) << reference.Error.toStdString();
    EXPECT_EQ(DifferentFiles(reference.Files, table.Start), QStringList());

    std::set<TFileImage> checked;
    int complete = 0;
    int states = 0;
    for (int n = 0; n <= reference.Operations; ++n) {
        SCOPED_TRACE(n == 0 ? std::string("before the first operation")
                            : reference.Log[n - 1].toStdString());
        const TRun run = write([n](TFaultFileEnv& env) { env.CrashAfter(n); });
        states += static_cast<int>(run.CrashStates.size());
        for (const TFileImage& state : run.CrashStates) {
            if (!state.count(table.Db) || !checked.insert(state).second)
                continue;
            ++complete;
            TRows rows;
            ASSERT_NO_THROW(rows = ReadRows(state, table.Db));
            EXPECT_EQ(rows.Values, whole.Values);
            CheckWithPxlib(state, table, rows);
        }
    }
    EXPECT_GE(complete, 1);

    for (int n = 1; n <= reference.Operations; ++n) {
        SCOPED_TRACE(reference.Log[n - 1].toStdString());
        const TRun run = write([n](TFaultFileEnv& env) { env.FailOperation(n); });
        EXPECT_EQ(DifferentFiles(run.Files, run.Raised ? TFileImage() : reference.Files),
                  QStringList());
    }
    std::printf("[   INFO   ] new table: %d operations, %d crash states (%d with the table), %d "
                "failure points\n",
                reference.Operations, states, complete, reference.Operations);
}

} // namespace
