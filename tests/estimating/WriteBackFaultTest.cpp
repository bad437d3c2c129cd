// The write-back and its undo as a whole, through the session's file layer,
// over the worked example held in memory: a crash after any file operation,
// or any operation failing, leaves a table that reads cleanly with every line
// item as before or as written, and the undo, run then, gives back the .db
// byte for byte.
#include "EstimatingFixture.h"
#include "support/FaultFileEnv.h"
#include "support/StatusTexts.h"

#include "db/Session.h"
#include "db/format/ParadoxTable.h"
#include "db/sql/SqlEngine.h"
#include "estimating/UndoWriteBack.h"
#include "estimating/WriteBack.h"
#include "platform/Prompt.h"

#include <QDirIterator>

#include <cstdio>
#include <set>

namespace {

// Answers every question Yes and keeps the texts: a write-back that fails
// says so in a message.
class TYesPrompt : public TPrompt {
public:
    QStringList Shown;
    TMsgAnswer Message(const QString& text, TMsgType, TMsgButtons buttons) override {
        Shown << text;
        return buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Yes;
    }
    void StandardError(const QString& text) override { Shown << text; }
    std::any ShowModal(const QString&, const std::function<std::any()>& run) override {
        return run();
    }
    QString BrowseFolder(const QString&, const QString&) override { return {}; }
    QString BrowseFile(const QString&, const QString&, const QString&) override { return {}; }
    void Print(const TPrintJob&) override {}
};

// While it lives, the session's files are those of `env`.
class TSessionFiles {
public:
    explicit TSessionFiles(TFileEnv& env) { Session().SetFileEnv(env); }
    ~TSessionFiles() { Session().SetFileEnv(TFileEnv::Default()); }
    TSessionFiles(const TSessionFiles&) = delete;
    TSessionFiles& operator=(const TSessionFiles&) = delete;
};

struct TRun {
    int Operations = 0;
    std::vector<TFileImage> CrashStates;
    TFileImage Files;
    QStringList Log;
};

class WriteBackFaults : public EstimatingTest {
protected:
    void SetUp() override {
        EstimatingTest::SetUp();
        Project = ProjectFolder("WORKEX");
        Journals = Temp.filePath("journals");
        QDirIterator files(Project, QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray bytes = ReadTestFile(path);
            Start[path.toStdString()] = {bytes.begin(), bytes.end()};
        }
        Table = (Project + "/ostr_prd.db").toStdString();
        ASSERT_TRUE(Start.count(Table));
    }

    // Runs `step` on a fault layer over `files`, armed by `arm`.
    static TRun Run(const TFileImage& files, const std::function<void(TFaultFileEnv&)>& arm,
                    const std::function<void()>& step) {
        TMemFileEnv base(files);
        TFaultFileEnv env(base);
        arm(env);
        {
            const TSessionFiles session(env);
            step();
        }
        Session().SqlEngine().Clear();
        return {env.Operations(), env.CrashStates(), base.Files(), env.Log()};
    }

    void WriteBack() const {
        TYesPrompt prompt;
        TStatusTexts view;
        TWriteBack writeBack(view, prompt, Journals);
        writeBack.IncMileLog = true;
        writeBack.IncRefLog = true;
        writeBack.MileIndex = 2;
        writeBack.Now = [] { return QDateTime(QDate(2026, 3, 3), QTime(14, 5)); };
        writeBack.DoLogging({12, 15}, Project);
    }

    // The undo of the newest journalled write-back in `files`, on `env`.
    void Undo() const {
        TYesPrompt prompt;
        TStatusTexts view;
        TUndoWriteBack undo(view, prompt, Journals);
        const auto journals = undo.WriteBacks(Project);
        if (!journals.empty())
            undo.Undo(journals.back());
    }

    // The records of the line-item table in `files`, read by our reader.
    std::vector<std::vector<std::uint8_t>> Records(const TFileImage& files) const {
        TMemFileEnv env(files);
        std::vector<std::vector<std::uint8_t>> records;
        TParadoxTable::Open(Table, 1252, env)->ForEachRecord([&](const TRecordView& record) {
            records.emplace_back(record.Bytes().begin(), record.Bytes().end());
            return true;
        });
        return records;
    }

    // A state a crash left: the table reads, each record is as before or as
    // written, and the undo run on it gives back the .db byte for byte.
    void Check(const TFileImage& state, const TFileImage& written) {
        if (!Checked.insert(state).second)
            return;
        std::vector<std::vector<std::uint8_t>> now;
        try {
            now = Records(state);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "our reader refuses the state: " << error.what();
            return;
        }
        const auto before = Records(Start);
        const auto after = Records(written);
        ASSERT_EQ(now.size(), before.size());
        bool any = false;
        for (std::size_t r = 0; r < now.size(); ++r) {
            EXPECT_TRUE(now[r] == before[r] || now[r] == after[r]) << "record " << r + 1 << " torn";
            any = any || now[r] != before[r];
        }
        ++(any ? StatesWritten : StatesBefore);
        const TRun undone = Run(
            state, [](TFaultFileEnv&) {}, [this] { Undo(); });
        EXPECT_EQ(undone.Files.at(Table), Start.at(Table)) << "the undo does not give back the .db";
    }

    QString Project;
    QString Journals;
    std::filesystem::path Table;
    TFileImage Start;
    std::set<TFileImage> Checked;
    int StatesBefore = 0;
    int StatesWritten = 0;
};

TEST_F(WriteBackFaults, ACrashAnywhereInTheWriteBackOrTheUndoIsUndoneWholly) {
    const TRun reference = Run(
        Start, [](TFaultFileEnv&) {}, [this] { WriteBack(); });
    ASSERT_NE(reference.Files.at(Table), Start.at(Table)) << "the write-back wrote nothing";
    int states = 0;
    for (int n = 0; n <= reference.Operations; ++n) {
        SCOPED_TRACE(n == 0 ? std::string("before the first operation")
                            : reference.Log[n - 1].toStdString());
        const TRun run = Run(
            Start, [n](TFaultFileEnv& env) { env.CrashAfter(n); }, [this] { WriteBack(); });
        states += static_cast<int>(run.CrashStates.size());
        for (const TFileImage& state : run.CrashStates)
            Check(state, reference.Files);
    }
    EXPECT_GE(StatesWritten, 1);

    // The undo of the whole write-back, crashed after each of its operations.
    const TRun undo = Run(
        reference.Files, [](TFaultFileEnv&) {}, [this] { Undo(); });
    ASSERT_EQ(undo.Files.at(Table), Start.at(Table));
    int undoStates = 0;
    for (int n = 0; n <= undo.Operations; ++n) {
        SCOPED_TRACE(n == 0 ? std::string("before the undo") : undo.Log[n - 1].toStdString());
        const TRun run = Run(
            reference.Files, [n](TFaultFileEnv& env) { env.CrashAfter(n); }, [this] { Undo(); });
        undoStates += static_cast<int>(run.CrashStates.size());
        for (const TFileImage& state : run.CrashStates)
            Check(state, reference.Files);
    }
    std::printf("[   INFO   ] write-back: %d operations, %d crash states; undo: %d operations, "
                "%d crash states; %d distinct (%d before, %d written)\n",
                reference.Operations, states, undo.Operations, undoStates,
                StatesBefore + StatesWritten, StatesBefore, StatesWritten);
}

// Each operation of the write-back failing in turn (a write once with
// nothing written, once with half of it) stops it with a message; the table
// reads, and the undo gives back the .db.
TEST_F(WriteBackFaults, AFailureAnywhereInTheWriteBackIsUndoneWholly) {
    const TRun reference = Run(
        Start, [](TFaultFileEnv&) {}, [this] { WriteBack(); });
    int failures = 0;
    for (int n = 1; n <= reference.Operations; ++n) {
        for (const bool partial : {false, true}) {
            if (partial && !reference.Log[n - 1].contains(" write "))
                continue;
            SCOPED_TRACE(reference.Log[n - 1].toStdString() + (partial ? ", half written" : ""));
            const TRun run = Run(
                Start, [&](TFaultFileEnv& env) { env.FailOperation(n, partial); },
                [this] { WriteBack(); });
            ++failures;
            Check(run.Files, reference.Files);
        }
    }
    std::printf("[   INFO   ] write-back: %d failure points\n", failures);
}

} // namespace
