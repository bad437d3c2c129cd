/*
 * Checks the write-back against the worked project and against small tables built on the spot.
 * Each test sets the milestone index, which marks to write and a fixed clock, calls DoLogging for
 * a list of phases, and then reads the status texts, the progress steps and the table's fields.
 * The tables are read twice: by field bytes through the format reader, to prove untouched fields
 * kept every byte, and through TTable, to read the milestone and reference values. The locking
 * tests start a second copy of the test binary. That copy runs a WriteBackLockChild test, holds a
 * lock until it is released, and so lets the parent see what a real second program does to the
 * write-back.
 */
#include "EstimatingFixture.h"

#include "db/Table.h"
#include "db/format/FileLock.h"
#include "db/format/ParadoxTable.h"
#include "estimating/StatusView.h"
#include "estimating/WriteBack.h"
#include "estimating/WriteBackJournal.h"

#include <map>

namespace {

// Keeps every status text and progress step in order, so a test can compare the whole sequence
// with one expected list.
class TRecordingView : public TStatusView {
public:
    void ShowStatus(const QString& text) override { Texts << text; }
    // Written as "max N" so that the maximum and the positions share one list and their order can
    // be checked.
    void SetProgressMaximum(int maximum) override { Progress << QString("max %1").arg(maximum); }
    void SetProgressPosition(int position) override { Progress << QString::number(position); }
    QStringList Texts;
    QStringList Progress;
};

// Every field's bytes of every line item, by line-item id.
using TFieldBytes = std::vector<QByteArray>;
// Keyed by each record's Link_OstranePrd value, so before and after can be matched by id and not
// by record position. The optional idField hands back that field's index to the caller.
std::map<qint64, TFieldBytes> ItemBytes(const QString& folder, int* idField = nullptr) {
    auto table =
        TParadoxTable::Open((folder + "/ostr_prd.db").toStdString(), 1252, TFileEnv::Default());
    const int id = table->FieldIndex("Link_OstranePrd");
    if (idField)
        *idField = id;
    std::map<qint64, TFieldBytes> items;
    table->ForEachRecord([&](const TRecordView& record) {
        TFieldBytes fields;
        for (int f = 0; f < static_cast<int>(table->Fields().size()); ++f) {
            const auto bytes = record.FieldBytes(f);
            // Copies the field bytes into a QByteArray, so the map stays valid after the table is
            // closed.
            fields.emplace_back(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<qsizetype>(bytes.size()));
        }
        // std::get throws std::bad_variant_access if the id field is read as anything but a 64-bit
        // integer, such as a null value. A repeated id keeps only its last record.
        items[std::get<qint64>(record.Value(id))] = fields;
        return true;
    });
    return items;
}

int FieldIndex(const QString& folder, const QString& name) {
    return TParadoxTable::Open((folder + "/ostr_prd.db").toStdString(), 1252, TFileEnv::Default())
        ->FieldIndex(name);
}

struct TItemMarks {
    qint64 Milestone = 0;
    QString Reference;
};
// Reads through TTable rather than the format reader, so the values are the ones an ordinary
// reader of the table sees.
std::map<qint64, TItemMarks> Marks(const QString& folder, const QString& milestone) {
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("ostr_prd.db");
    t.Open();
    std::map<qint64, TItemMarks> marks;
    for (t.First(); !t.Eof(); t.Next())
        marks[t.FieldByName("Link_OstranePrd").AsInteger()] = {
            t.FieldByName(milestone).AsInteger(), t.FieldByName("REFERENCE").AsString()};
    return marks;
}

// A fixed clock, so the reference text can be compared exactly.
const QDateTime When(QDate(2008, 3, 3), QTime(14, 5));
const QString Reference = "Horvane: March 3, 2008 - 14:05";

} // namespace

// Formatting one time with a single-digit hour and minute checks that both are padded to two
// digits.
TEST(WriteBack, ReferenceTextAndMilestoneField) {
    EXPECT_EQ(TWriteBack::ReferenceText(When), Reference);
    EXPECT_EQ(TWriteBack::ReferenceText(QDateTime(QDate(2026, 12, 1), QTime(9, 7))),
              "Horvane: December 1, 2026 - 09:07");
}

TEST_F(EstimatingTest, WriteBackMarksEveryLineItemOfThePhaseAndNothingElse) {
    const QString folder = ProjectFolder("WORKEX");
    int idField = 0;
    const auto before = ItemBytes(folder, &idField);
    TRecordingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    // With both marks on and MileIndex 2, the checks below read the M3 field.
    writeBack.IncMileLog = writeBack.IncRefLog = true;
    writeBack.MileIndex = 2;
    writeBack.Now = [] { return When; };
    writeBack.DoLogging({12}, folder);

    // One "Logging item i\n" text for each line item of phase 12, then one summary text for each
    // mark that was written.
    EXPECT_EQ(view.Texts,
              QStringList({"Logging item 1\\3", "Logging item 2\\3", "Logging item 3\\3",
                           "HV logging to M3", "HV logging to Reference"}));
    // The progress maximum is the item count. Positions run from 0 to 3, then drop back to 0 once
    // the write is done.
    EXPECT_EQ(view.Progress, QStringList({"max 3", "0", "1", "2", "3", "0"}));

    const auto marks = Marks(folder, "M3");
    for (const auto& [id, mark] : marks) {
        const bool exported = id >= 101 && id <= 103; // the line items of phase 12
        EXPECT_EQ(mark.Milestone, exported ? 1 : 0) << id;
        EXPECT_EQ(mark.Reference, exported ? Reference : "") << id;
    }
    const int m3 = FieldIndex(folder, "M3");
    const int reference = FieldIndex(folder, "REFERENCE");
    const auto after = ItemBytes(folder);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, fields] : after) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // Only M3 and REFERENCE of items up to 103 may change. Every other byte, on every
            // item, must stay as it was.
            const bool written = id <= 103 && (int(f) == m3 || int(f) == reference);
            if (!written) {
                EXPECT_EQ(fields[f], before.at(id)[f]) << "item " << id << " field " << f;
            }
        }
    }
}

TEST_F(EstimatingTest, WriteBackOfReferenceOnlyOrOfNothing) {
    const QString folder = ProjectFolder("WORKEX");
    TRecordingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    // With IncMileLog and IncRefLog both false, DoLogging shows nothing and does no progress.
    writeBack.DoLogging({15}, folder); // neither mark: nothing at all
    EXPECT_TRUE(view.Texts.isEmpty());
    EXPECT_TRUE(view.Progress.isEmpty());

    writeBack.IncRefLog = true;
    writeBack.DoLogging({15}, folder);
    // A phase with no line items still ends with the reference summary text, which is why last(2)
    // holds two of them.
    writeBack.DoLogging({77}, folder); // a phase without line items
    EXPECT_EQ(view.Texts.last(2),
              QStringList({"HV logging to Reference", "HV logging to Reference"}));
    // Only the reference was asked for, so M1 stays 0 everywhere. Only items from 201 up, which
    // belong to phase 15, get a reference.
    for (const auto& [id, mark] : Marks(folder, "M1")) {
        EXPECT_EQ(mark.Milestone, 0);
        EXPECT_EQ(mark.Reference.startsWith("Horvane: "), id >= 201) << id;
    }
}

// A REFERENCE field narrower than the reference text keeps the characters
// that fit, on every line item of the phase, and nothing is reported.
TEST_F(EstimatingTest, WriteBackIntoANarrowReferenceKeepsWhatFits) {
    const QString folder = Temp.filePath("narrow");
    ASSERT_TRUE(QDir().mkpath(folder));
    TParadoxWriter writer((folder + "/OSTR_PRD.db").toStdString(),
                          {{"Link_OstranePrd", TFieldType::Long, 4, 0, 1},
                           {"Link_Phs", TFieldType::Long, 4, 0, 2},
                           {"REFERENCE", TFieldType::Alpha, 20, 0, 3}},
                          1, 1252, TFileEnv::Default());
    // The first item starts with a null REFERENCE and the second with an older text. Both must end
    // up holding the same 20 characters.
    writer.Append({qint64{1}, qint64{12}, TValue()});
    writer.Append({qint64{2}, qint64{12}, QString("older reference")});
    writer.Append({qint64{3}, qint64{15}, QString("other phase")});
    writer.Commit();

    TRecordingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    writeBack.IncRefLog = true;
    writeBack.Now = [] { return When; };
    writeBack.DoLogging({12}, folder);
    EXPECT_EQ(view.Texts,
              QStringList({"Logging item 1\\2", "Logging item 2\\2", "HV logging to Reference"}));
    TTable items;
    items.SetDatabaseName(folder);
    items.SetTableName("OSTR_PRD.db");
    items.Open();
    std::map<qint64, QString> references;
    for (items.First(); !items.Eof(); items.Next())
        references[items.FieldByName("Link_OstranePrd").AsInteger()] =
            items.FieldByName("REFERENCE").AsString();
    EXPECT_EQ(references,
              (std::map<qint64, QString>{
                  {1, Reference.left(20)}, {2, Reference.left(20)}, {3, "other phase"}}));
}

// Runs only as the child process. It opens item 102 for edit and keeps that record lock until the
// parent releases it.
TEST(WriteBackLockChild, HoldsALineItemInEdit) {
    const QString folder = qEnvironmentVariable("VARNEL_TEST_LOCK_ITEM");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of ALockedLineItemEndsOnlyItsPhase";
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("ostr_prd.db");
    t.Open();
    ASSERT_TRUE(t.Locate("Link_OstranePrd", TValue(qint64(102))));
    t.Edit();
    EXPECT_TRUE(TChildProcess::HoldUntilReleased(folder));
    t.Cancel();
}

// A line item that another program holds in edit ends the whole write-back
// with one error that says how much was written.
TEST_F(EstimatingTest, ALockedLineItemEndsTheWriteBack) {
    const QString folder = ProjectFolder("WORKEX");
    // The child is started with the folder in its environment. WaitReady returns only once it
    // holds the record lock.
    TChildProcess other("WriteBackLockChild.HoldsALineItemInEdit", "VARNEL_TEST_LOCK_ITEM", folder);
    ASSERT_TRUE(other.WaitReady());
    TRecordingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    writeBack.IncMileLog = writeBack.IncRefLog = true;
    writeBack.MileIndex = 2;
    writeBack.Now = [] { return When; };
    // The error message joins the lock text to a count of what was written and a pointer to the
    // undo.
    Prompt.ExpectMessage("Error opening table \r\nRecord locked by another user. Table: " +
                             QDir(folder).filePath("ostr_prd.db") +
                             "\r\n\r\n1 of 5 line items were written; Undo Write-back takes "
                             "them back.",
                         TMsgType::Error, TMsgButtons::Ok);
    const TWriteBackResult result = writeBack.DoLogging({12, 15}, folder);
    EXPECT_EQ(other.Finish(), 0);

    EXPECT_FALSE(result.Ok());
    // Item 101 is written. Item 102 is locked and ends the whole run, so Written is 1 of 5
    // Records, across phases 12 and 15.
    EXPECT_EQ(result.Written, 1);
    EXPECT_EQ(result.Records, 5);
    // The second text shows that item 2 was attempted before the lock stopped the run.
    EXPECT_EQ(view.Texts, QStringList({"Logging item 1\\3", "Logging item 2\\3"}));
    const auto marks = Marks(folder, "M3");
    for (const auto& [id, mark] : marks) {
        EXPECT_EQ(mark.Milestone, id == 101 ? 1 : 0) << id;
        EXPECT_EQ(mark.Reference, id == 101 ? Reference : "") << id;
    }
}

TEST(WriteBackLockChild, HoldsTheLineItemsForAWriteBack) {
    const QString folder = qEnvironmentVariable("VARNEL_TEST_WRITER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the second process of ASecondWriteBackIsRefusedUpFront";
    // The child keeps the writer hold on the table alive until HoldUntilReleased returns.
    const TTableWriterHold hold((folder + "/ostr_prd.db").toStdString(), TFileEnv::Default());
    EXPECT_TRUE(TChildProcess::HoldUntilReleased(folder));
}

// While another program writes back into the project, a write-back is refused
// before it journals or writes anything, naming that program.
TEST_F(EstimatingTest, ASecondWriteBackIsRefusedUpFront) {
    const QString folder = ProjectFolder("WORKEX");
    TChildProcess other("WriteBackLockChild.HoldsTheLineItemsForAWriteBack", "VARNEL_TEST_WRITER",
                        folder);
    ASSERT_TRUE(other.WaitReady());
    const auto before = ItemBytes(folder);
    TRecordingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    writeBack.IncMileLog = true;
    // The refusal names the holding process by its pid.
    Prompt.ExpectMessage(
        QStringLiteral("Error opening table \r\n%1: another program is writing into the table "
                       "(estimating_test, process %2)\r\n\r\nNo line item was written.")
            .arg(QDir(folder).filePath("ostr_prd.db"))
            .arg(other.Pid()),
        TMsgType::Error, TMsgButtons::Ok);
    const TWriteBackResult result = writeBack.DoLogging({12, 15}, folder);
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(result.Written, 0);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(view.Texts.isEmpty());
    EXPECT_EQ(ItemBytes(folder), before);
    // Nothing was journalled: the journal folder was never even created.
    EXPECT_FALSE(QDir(TWriteBackJournal::Folder(Home)).exists());
}

// The view's cancel stops the write-back between two line items; what was
// written stays written and is said.
TEST_F(EstimatingTest, ACancelledWriteBackStopsBetweenLineItems) {
    struct TCancellingView : TRecordingView {
        // Asks to cancel once two item texts have been shown, so the check between items stops
        // after the second item.
        bool CancelRequested() override { return Texts.size() >= 2; }
    };
    const QString folder = ProjectFolder("WORKEX");
    TCancellingView view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    writeBack.IncMileLog = true;
    writeBack.MileIndex = 2;
    Prompt.ExpectMessage("The write-back was cancelled.\r\n\r\n2 of 5 line items were written; "
                         "Undo Write-back takes them back.",
                         TMsgType::Information, TMsgButtons::Ok);
    const TWriteBackResult result = writeBack.DoLogging({12, 15}, folder);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Written, 2);
    int marked = 0;
    for (const auto& [id, mark] : Marks(folder, "M3"))
        marked += static_cast<int>(mark.Milestone);
    EXPECT_EQ(marked, 2);
}
