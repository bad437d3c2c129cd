#include "EstimatingFixture.h"

#include "db/Table.h"
#include "db/format/ParadoxTable.h"
#include "estimating/StatusView.h"
#include "estimating/UndoWriteBack.h"
#include "estimating/WriteBack.h"
#include "estimating/WriteBackJournal.h"
#include "support/PxlibTable.h"

#include <cctype>
#include <map>

namespace {

class TQuietView : public TStatusView {
public:
    void ShowStatus(const QString& text) override { Texts << text; }
    void SetProgressMaximum(int /*maximum*/) override {}
    // Stands for a kill: the undo stops before its record number `StopAt`.
    void SetProgressPosition(int position) override {
        if (position == StopAt)
            throw TKilled{};
    }
    struct TKilled {};
    int StopAt = -1;
    QStringList Texts;
};

const QDateTime When(QDate(2008, 3, 3), QTime(14, 5));

// Every record's values through our reader, in chain order.
std::vector<std::vector<TValue>> Values(const QString& db) {
    const auto table = TParadoxTable::Open(db.toStdString(), 1252, TFileEnv::Default());
    std::vector<std::vector<TValue>> records;
    table->ForEachRecord([&](const TRecordView& record) {
        std::vector<TValue> values;
        for (int f = 0; f < static_cast<int>(table->Fields().size()); ++f)
            values.push_back(record.Value(f));
        records.push_back(values);
        return true;
    });
    return records;
}

class UndoWriteBackTest : public EstimatingTest {
protected:
    QString Journals() const { return TWriteBackJournal::Folder(Home); }

    void WriteBack(const QList<qint64>& phases, const QString& folder,
                   const QDateTime& when = When) {
        TQuietView view;
        TWriteBack writeBack(view, Prompt, Journals());
        writeBack.IncMileLog = writeBack.IncRefLog = true;
        writeBack.MileIndex = 2;
        writeBack.Now = [when] { return when; };
        writeBack.DoLogging(phases, folder);
    }

    // Runs the undo command, answering its question with Yes.
    void Undo(const QString& folder, const QString& question, const QString& changed = QString()) {
        TQuietView view;
        TUndoWriteBack undo(view, Prompt, Journals());
        Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
        if (!changed.isEmpty())
            Prompt.ExpectMessage(changed, TMsgType::Information, TMsgButtons::Ok);
        EXPECT_TRUE(undo.Execute("Test", folder));
        EXPECT_EQ(Prompt.Pending(), 0u);
    }

    // A line-item table of `count` records, the first four in phase 12 and
    // the others in phase 15, REFERENCE of `type` and `size`, keyed on
    // Link_OstranePrd or without a key.
    QString LineItems(TFieldType type, int size, bool keyed, qint64 count = 6) {
        const QString folder = Temp.filePath("items");
        EXPECT_TRUE(QDir().mkpath(folder));
        TParadoxWriter writer((folder + "/OSTR_PRD.db").toStdString(),
                              {{"Link_OstranePrd", TFieldType::Long, 4, 0, 1},
                               {"Link_Phs", TFieldType::Long, 4, 0, 2},
                               {"M3", TFieldType::Long, 4, 0, 3},
                               {"REFERENCE", type, size, 0, 4}},
                              keyed ? 1 : 0, 1252, TFileEnv::Default());
        const QString longText = QString("an older reference of some length ").repeated(4);
        const TValue references[] = {TValue(),         QString("short"), longText,
                                     QString("other"), TValue(),         longText};
        for (qint64 id = 1; id <= count; ++id)
            writer.Append({id, qint64(id <= 4 ? 12 : 15), qint64(id == 2 ? 7 : 0),
                           type == TFieldType::Memo ? references[(id - 1) % 6]
                                                    : TValue(QString("old %1").arg(id))});
        writer.Commit();
        return folder;
    }

    // Stands for another program that rebuilds the keyed line-item table
    // `db` with the records `rows`.
    static void Rebuild(const QString& db, const std::vector<std::vector<TValue>>& rows) {
        const auto fields =
            TParadoxTable::Open(db.toStdString(), 1252, TFileEnv::Default())->Fields();
        ASSERT_TRUE(QFile::remove(db) && QFile::remove(QString(db).replace(".db", ".px")));
        TParadoxWriter writer(db.toStdString(), fields, 1, 1252, TFileEnv::Default());
        for (const auto& values : rows)
            writer.Append(values);
        writer.Commit();
    }
};

} // namespace

// A write-back and its undo leave the .db byte for byte as it was, and every
// value, memos included, as our reader and pxlib read it before. The .mb keeps
// the blocks the write-back appended, referred to by nothing.
TEST_F(UndoWriteBackTest, LeavesTheTableAsBefore) {
    const struct {
        const char* Case;
        TFieldType Type;
        int Size;
        bool Keyed;
    } cases[] = {
        {"text, keyed", TFieldType::Alpha, 100, true},
        {"text, no key", TFieldType::Alpha, 100, false},
        {"memo in the .mb, keyed", TFieldType::Memo, 15, true},
        {"memo inline, no key", TFieldType::Memo, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QString folder = LineItems(c.Type, c.Size, c.Keyed);
        const QString db = folder + "/OSTR_PRD.db";
        const bool memo = c.Type == TFieldType::Memo;
        const auto pxlib = [&] {
            return PxlibRead(db.toStdString(), memo ? (folder + "/OSTR_PRD.mb").toStdString() : "",
                             memo ? 3 : -1);
        };
        const QByteArray bytes = ReadTestFile(db);
        const auto values = Values(db);
        const TPxlibTable theirs = pxlib();
        ASSERT_TRUE(theirs.Opened) << theirs.Errors.toStdString();

        WriteBack({12, 15}, folder);
        ASSERT_NE(Values(db), values);
        Undo(folder, "Undo the write-back of Test of 2008-03-03 14:05 on 6 records?");

        EXPECT_EQ(ReadTestFile(db), bytes);
        EXPECT_EQ(Values(db), values);
        const TPxlibTable after = pxlib();
        EXPECT_EQ(after.Records, theirs.Records) << after.Errors.toStdString();
        EXPECT_EQ(after.Memos, theirs.Memos);
        TQuietView view;
        EXPECT_TRUE(TUndoWriteBack(view, Prompt, Journals()).WriteBacks(folder).empty());
        ResetSession();
        QDir(folder).removeRecursively();
    }
}

// A table rebuilt between the write-back and the undo, so that its line
// items lie elsewhere in the file, has each put back where its key now is.
TEST_F(UndoWriteBackTest, PutsBackLineItemsThatMovedWhereTheirKeyIs) {
    const QString folder = LineItems(TFieldType::Alpha, 100, true);
    const QString db = folder + "/OSTR_PRD.db";
    const auto before = Values(db);
    WriteBack({12, 15}, folder);
    // Rebuilt with a line item ahead of the others: each moves a place on.
    auto rebuilt = Values(db);
    const std::vector<TValue> first = {qint64(0), qint64(12), qint64(0), QString("new")};
    rebuilt.insert(rebuilt.begin(), first);
    Rebuild(db, rebuilt);

    Undo(folder, "Undo the write-back of Test of 2008-03-03 14:05 on 6 records?");
    auto expected = before;
    expected.insert(expected.begin(), first);
    EXPECT_EQ(Values(db), expected);
}

// Of many line items changed since, the message names the first few.
TEST_F(UndoWriteBackTest, NamesTheFirstOfManyChangedLineItems) {
    const QString folder = LineItems(TFieldType::Alpha, 100, true, 25);
    const QString db = folder + "/OSTR_PRD.db";
    WriteBack({12, 15}, folder);
    auto changed = Values(db);
    for (auto& values : changed)
        values[3] = QString("mended by hand");
    Rebuild(db, changed);

    Undo(folder, "Undo the write-back of Test of 2008-03-03 14:05 on 25 records?",
         "25 records changed since the write-back were left as they are: 1, 2, 3, 4, 5, 6, 7, "
         "8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 and 5 more");
    EXPECT_EQ(Values(db), changed);
}

// The child half of LeavesRecordsChangedSinceAndNamesThem: another program
// changes three line items, then ends.
TEST(UndoWriteBackChild, ChangesSomeLineItems) {
    const QString folder = qEnvironmentVariable("VARNEL_TEST_CHANGE_ITEMS");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of LeavesRecordsChangedSinceAndNamesThem";
    TTable other;
    other.SetDatabaseName(folder);
    other.SetTableName("ostr_prd.db");
    other.Open();
    const std::map<qint64, std::pair<QString, TValue>> changes = {
        {102, {"REFERENCE", QString("mended by hand")}},
        {202, {"M3", qint64(5)}},
        {103, {"Qty", 99.0}}};
    for (const auto& [id, change] : changes) {
        ASSERT_TRUE(other.Locate("Link_OstranePrd", TValue(id)));
        other.Edit();
        other.FieldByName(change.first).SetValue(change.second);
        other.Post();
    }
    EXPECT_TRUE(TChildProcess::HoldUntilReleased(folder));
}

// Records another program changed between the write-back and the undo are
// reported and left; every other record is put back. A change to a field the
// write-back did not write does not stop its own fields from going back.
TEST_F(UndoWriteBackTest, LeavesRecordsChangedSinceAndNamesThem) {
    const QString folder = ProjectFolder("WORKEX");
    const QString db = folder + "/ostr_prd.db";
    const auto before = Values(db);
    WriteBack({12, 15}, folder);
    const auto written = Values(db);
    {
        TChildProcess other("UndoWriteBackChild.ChangesSomeLineItems", "VARNEL_TEST_CHANGE_ITEMS",
                            folder);
        ASSERT_TRUE(other.WaitReady());
        EXPECT_EQ(other.Finish(), 0);
    }
    const auto changed = Values(db);

    Undo(folder, "Undo the write-back of Test of 2008-03-03 14:05 on 5 records?",
         "2 records changed since the write-back were left as they are: 102, 202");

    const auto table = TParadoxTable::Open(db.toStdString(), 1252, TFileEnv::Default());
    const int qty = table->FieldIndex("Qty");
    const auto after = Values(db);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t r = 0; r < after.size(); ++r) {
        const qint64 id = std::get<qint64>(after[r][0]);
        std::vector<TValue> expected = before[r];
        if (id == 102 || id == 202)
            expected = changed[r];
        if (id == 103)
            expected[static_cast<std::size_t>(qty)] = 99.0;
        EXPECT_EQ(after[r], expected) << id;
    }
    EXPECT_NE(written, before);
}

// An undo cut short at any record and run again ends with the table as it
// was before the write-back; the journal stays until then.
TEST_F(UndoWriteBackTest, AnUndoCutShortFinishesWhenRunAgain) {
    for (const int stopAt : {1, 3, 5}) {
        SCOPED_TRACE(stopAt);
        const QString folder = LineItems(TFieldType::Memo, 15, stopAt != 3);
        const QString db = folder + "/OSTR_PRD.db";
        const QByteArray bytes = ReadTestFile(db);
        WriteBack({12, 15}, folder);

        TQuietView view;
        view.StopAt = stopAt;
        TUndoWriteBack undo(view, Prompt, Journals());
        Prompt.ExpectMessage("Undo the write-back of Test of 2008-03-03 14:05 on 6 records?",
                             TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
        EXPECT_THROW(undo.Execute("Test", folder), TQuietView::TKilled);
        EXPECT_NE(ReadTestFile(db), bytes);
        ASSERT_EQ(undo.WriteBacks(folder).size(), 1u);

        Undo(folder, "Undo the write-back of Test of 2008-03-03 14:05 on 6 records?");
        EXPECT_EQ(ReadTestFile(db), bytes);
        ResetSession();
        QDir(folder).removeRecursively();
    }
}

// When the journal cannot be written the write-back changes nothing and says why.
TEST_F(UndoWriteBackTest, AWriteBackWithoutItsJournalChangesNothing) {
    const QString folder = ProjectFolder("WORKEX");
    const QString db = folder + "/ostr_prd.db";
    const QByteArray bytes = ReadTestFile(db);
    const auto writeBackRefused = [&] {
        Prompt.ExpectMessage(
            "The write-back changed nothing: its journal cannot be written\r\nCannot write the "
            "write-back journal " +
                Journals() +
                "/WORKEX-20080303-140500000.wbj: the folder cannot be made\r\n\r\nNo line item "
                "was written.",
            TMsgType::Error, TMsgButtons::Ok);
        WriteBack({12, 15}, folder);
        EXPECT_EQ(ReadTestFile(db), bytes);
    };
    // A file where the journal folder belongs: no journal can be made there,
    // whoever runs the test (a read-only folder stops no superuser).
    WriteTestFile(Journals(), "in the way");
    writeBackRefused();

    // A read-only program folder, where it binds: the superuser writes into
    // one all the same.
    ASSERT_TRUE(QFile::remove(Journals()));
    ASSERT_TRUE(QFile::setPermissions(Home, QFile::ReadOwner | QFile::ExeOwner));
    const bool binds = !QDir().mkdir(Journals());
    QDir().rmdir(Journals());
    if (binds)
        writeBackRefused();
    QFile::setPermissions(Home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only the newest journals are kept, and undoing them one after the other
// steps back through the write-backs they journalled.
TEST_F(UndoWriteBackTest, KeepsTheNewestWriteBacksAndUndoesThemInTurn) {
    const QString folder = ProjectFolder("WORKEX");
    const QString db = folder + "/ostr_prd.db";
    std::vector<QByteArray> states;
    for (int minute = 0; minute <= KeptWriteBacks + 1; ++minute) {
        states.push_back(ReadTestFile(db));
        WriteBack({12}, folder, When.addSecs(60 * minute));
    }
    TQuietView view;
    const auto kept = TUndoWriteBack(view, Prompt, Journals()).WriteBacks(folder);
    ASSERT_EQ(kept.size(), std::size_t(KeptWriteBacks));
    EXPECT_EQ(kept.front().When, When.addSecs(60 * 2));
    EXPECT_EQ(kept.back().When, When.addSecs(60 * (KeptWriteBacks + 1)));
    EXPECT_EQ(kept.back().Phases, QList<qint64>{12});
    EXPECT_EQ(kept.back().WrittenRecords(), 3);

    for (int minute = KeptWriteBacks + 1; minute >= 2; --minute) {
        Undo(folder, QString("Undo the write-back of Test of 2008-03-03 14:%1 on 3 records?")
                         .arg(5 + minute, 2, 10, QChar('0')));
        EXPECT_EQ(ReadTestFile(db), states[static_cast<std::size_t>(minute)]) << minute;
    }
    Prompt.ExpectMessage("No write-back of Test to undo", TMsgType::Information, TMsgButtons::Ok);
    EXPECT_FALSE(TUndoWriteBack(view, Prompt, Journals()).Execute("Test", folder));
}

// The undo takes the newest journal that is whole: one cut short after it
// (a write-back that crashed before it changed anything) is passed over.
TEST_F(UndoWriteBackTest, TheUndoTakesTheNewestWholeJournal) {
    const QString folder = ProjectFolder("WORKEX");
    WriteBack({12}, folder);
    WriteBack({15}, folder);
    TQuietView view;
    const TUndoWriteBack undo(view, Prompt, Journals());
    const auto listed = undo.WriteBacks(folder);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(undo.Latest(folder)->File, listed.back().File);
    const QByteArray text = ReadTestFile(listed.back().File);
    WriteTestFile(listed.back().File, text.left(text.indexOf("\nend\n")));
    EXPECT_EQ(undo.Latest(folder)->File, listed.front().File);
    EXPECT_EQ(undo.Latest(folder)->Records.size(), listed.front().Records.size());
}

// A head is read from the journal's first bytes; one whose phases run past
// them is read whole.
TEST_F(UndoWriteBackTest, AJournalOfManyPhasesIsFoundByItsHead) {
    const QString folder = ProjectFolder("WORKEX");
    WriteBack({12}, folder);
    TQuietView view;
    const TUndoWriteBack undo(view, Prompt, Journals());
    const TWriteBackJournal journal = undo.WriteBacks(folder).front();
    QByteArray text = ReadTestFile(journal.File);
    QByteArrayList phases;
    for (int id = 1; id <= 20000; ++id)
        phases << QByteArray::number(id);
    text.replace("\nphases\t12\n", "\nphases\t" + phases.join(',') + '\n');
    WriteTestFile(journal.File, text);
    const auto heads = TWriteBackJournal::Heads(Journals(), journal.Table, TFileEnv::Default());
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads.front().Phases.size(), 20000);
    EXPECT_EQ(undo.Latest(folder)->Records.size(), journal.Records.size());
}

// `text`, a journal as written now, as the earlier version `version` wrote
// it: old bytes in full where "=" repeats them, a written line per record
// where one stands for a run, and (version 1) every zero run in full.
QByteArray AsEarlierVersion(const QByteArray& text, int version) {
    QByteArrayList lines = text.split('\n');
    QByteArrayList out;
    QByteArrayList before;
    for (const QByteArray& line : lines) {
        QByteArrayList fields = line.split('\t');
        if (fields.size() == 1 && line.startsWith("varnel write-back journal ")) {
            out << "varnel write-back journal " + QByteArray::number(version);
        } else if (fields.front() == "R") {
            for (qsizetype f = 6; f < fields.size(); ++f)
                if (fields[f] == "=")
                    fields[f] = before[f];
            before = fields;
            out << fields.join('\t');
        } else if (fields.front() == "W" && fields.size() == 5) {
            for (int r = fields[1].toInt(); r <= fields[2].toInt(); ++r)
                out << "W\t" + QByteArray::number(r) + '\t' + fields[3] + '\t' + fields[4];
        } else {
            out << line;
        }
    }
    QByteArray earlier = out.join('\n');
    if (version > 1)
        return earlier;
    QByteArray first;
    for (qsizetype at = 0; at < earlier.size();) {
        const qsizetype tilde = earlier.indexOf('~', at);
        if (tilde < 0) {
            first += earlier.mid(at);
            break;
        }
        qsizetype end = tilde + 1;
        while (end < earlier.size() && std::isdigit(static_cast<unsigned char>(earlier[end])))
            ++end;
        first += earlier.mid(at, tilde - at) +
                 QByteArray(2 * earlier.mid(tilde + 1, end - tilde - 1).toInt(), '0');
        at = end;
    }
    return first;
}

// Journals of earlier versions, written before old bytes were repeated with
// "=" and written lines stood for runs (version 2), or before zero runs were
// shortened (version 1), are read as they were; the marks a version did not
// have make such a journal damaged.
TEST_F(UndoWriteBackTest, JournalsOfEarlierVersionsAreReadAsBefore) {
    const QString folder = ProjectFolder("WORKEX");
    WriteBack({12}, folder);
    TQuietView view;
    const TUndoWriteBack undo(view, Prompt, Journals());
    const TWriteBackJournal current = *undo.Latest(folder);
    const QByteArray text = ReadTestFile(current.File);
    ASSERT_TRUE(text.startsWith("varnel write-back journal 3\n"));
    ASSERT_TRUE(text.contains('~') && text.contains("\t=") && text.contains("\nW\t0\t2\t"));
    for (const int version : {2, 1}) {
        SCOPED_TRACE(version);
        WriteTestFile(current.File, AsEarlierVersion(text, version));
        const TWriteBackJournal read = *undo.Latest(folder);
        ASSERT_EQ(read.Records.size(), current.Records.size());
        for (std::size_t r = 0; r < read.Records.size(); ++r) {
            EXPECT_EQ(read.Records[r].Identity, current.Records[r].Identity);
            EXPECT_EQ(read.Records[r].Old, current.Records[r].Old);
            EXPECT_EQ(read.Records[r].Written, current.Records[r].Written);
        }
    }
    // "=" has no meaning before version 3, "~" none in version 1.
    WriteTestFile(current.File, "varnel write-back journal 2" + text.mid(text.indexOf('\n')));
    EXPECT_FALSE(undo.Latest(folder));
    const QByteArray second = AsEarlierVersion(text, 2);
    WriteTestFile(current.File, "varnel write-back journal 1" + second.mid(second.indexOf('\n')));
    EXPECT_FALSE(undo.Latest(folder));
}

// A journal cut short before its records were complete (nothing was changed
// yet) is passed over; damage after them loses only the lines it hits.
TEST_F(UndoWriteBackTest, AJournalCutShortIsPassedOverAndADamagedTailIgnored) {
    const QString folder = ProjectFolder("WORKEX");
    WriteBack({12}, folder);
    TQuietView view;
    const TUndoWriteBack undo(view, Prompt, Journals());
    ASSERT_EQ(undo.WriteBacks(folder).size(), 1u);
    const QString file = undo.WriteBacks(folder).front().File;
    const QByteArray text = ReadTestFile(file);
    const qsizetype end = text.indexOf("\nend\n");
    ASSERT_GT(end, 0);
    const qsizetype lastWritten = text.lastIndexOf("\nW\t");
    const struct {
        const char* Case;
        QByteArray Text;
        std::size_t Listed;
        // Fields known as written: two on each of three line items, each
        // field's three in one line.
        int Written;
    } cases[] = {
        {"cut inside the records", text.left(end - 5), 0, 0},
        {"cut before end", text.left(end + 1), 0, 0},
        {"a written line cut short", text.left(text.size() - 3), 1, 3},
        {"zeros over the last written line", text.left(lastWritten + 1) + QByteArray(40, '\0'), 1,
         3},
        {"garbage after the written lines", text + "W\t1\tzz\n", 1, 6},
        {"a run past the last record", text + "W\t0\t3\t0\t00\n", 1, 6},
        {"a run going back", text + "W\t1\t1\t0\t00\n", 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        WriteTestFile(file, c.Text);
        const auto listed = undo.WriteBacks(folder);
        ASSERT_EQ(listed.size(), c.Listed);
        int written = 0;
        for (const TWriteBackJournal& journal : listed)
            for (const TJournalRecord& record : journal.Records)
                for (const auto& field : record.Written) {
                    written += field ? 1 : 0;
                    // What the damage says was written is not taken.
                    EXPECT_NE(field, QByteArray(1, '\0'));
                }
        EXPECT_EQ(written, c.Written);
    }
}
