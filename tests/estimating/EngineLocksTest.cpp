/*
 * Checks how EngineLocks finds the engine's lock files beside a table, and how those locks make
 * the write-back and its undo ask first, with No as the default answer. The first test plants six
 * files in mixed letter case and expects exactly three of them back. The second test drives a
 * TWriteBack and then a TUndoWriteBack through the scripted prompt, in a fixed order: a declined
 * write-back, an accepted write-back, then an undo that is confirmed but declined at the lock
 * warning.
 */
#include "EstimatingFixture.h"

#include "estimating/EngineLocks.h"
#include "estimating/UndoWriteBack.h"
#include "estimating/WriteBack.h"
#include "estimating/WriteBackJournal.h"
#include "support/StatusTexts.h"

#include <QFileInfo>

namespace {

// The question as the write-back and the undo ask it, for `names` in the
// project folder `folder`.
QString Question(const QString& folder, const QStringList& names) {
    // Each name goes on its own line, indented four spaces, with its modification time to the
    // minute; the files must therefore exist before this runs, or the times will not match the
    // real message.
    QString list;
    for (const QString& name : names)
        list += "\r\n    " + name + ", last changed " +
                QFileInfo(folder + '/' + name)
                    .lastModified()
                    .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    // Lines are separated with CRLF, and the expected text has to match the prompt's text
    // character for character.
    return "Ostrane may have this project open: its lock files are in " + folder + ":" + list +
           "\r\n\r\nWriting into ostr_prd.db while Ostrane has the project open can lose the "
           "changes Ostrane makes. Write all the same?";
}

} // namespace

TEST_F(EstimatingTest, TheEnginesLockFilesAreFoundInAnyLetterCase) {
    const QString folder = ProjectFolder("WORKEX");
    // The sample project holds no lock files, so the check starts from an empty list.
    EXPECT_TRUE(EngineLocks(folder + "/ostr_prd.db").empty());
    // Three of these names should count despite their letter case. The others are a lock for a
    // different table, an unrelated .LCK file and a .NET file, and none of them should count.
    for (const char* name : {"pdoxusrs.lck", "PARADOX.LCK", "Ostr_Prd.lck", "ostr_cst.lck",
                             "other.LCK", "PDOXUSRS.NET"})
        WriteTestFile(folder + '/' + name, "");
    QStringList found;
    for (const TEngineLock& lock : EngineLocks(folder + "/ostr_prd.db"))
        found << lock.Name;
    // Sorting makes the check independent of the order EngineLocks returns. The sort is
    // case-sensitive, so "Ostr_Prd" comes before "PARADOX", which comes before "pdoxusrs".
    found.sort();
    EXPECT_EQ(found, (QStringList{"Ostr_Prd.lck", "PARADOX.LCK", "pdoxusrs.lck"}));
}

// With the engine's lock files in the project folder the write-back and the
// undo ask first, No being the default; on No nothing is written.
TEST_F(EstimatingTest, TheEnginesLockFilesMakeTheWriteBackAndTheUndoAsk) {
    const QString folder = ProjectFolder("WORKEX");
    const QString table = folder + "/ostr_prd.db";
    const QByteArray pristine = ReadTestFile(table);
    WriteTestFile(folder + "/PDOXUSRS.LCK", "");
    WriteTestFile(folder + "/ostr_prd.lck", "");
    // The names must be given in the order the write-back lists them.
    const QString question = Question(folder, {"PDOXUSRS.LCK", "ostr_prd.lck"});
    TStatusTexts view;
    TWriteBack writeBack(view, Prompt, TWriteBackJournal::Folder(Home));
    writeBack.IncMileLog = true;

    // The expectation is queued before the call it answers. Answering No must stop the write
    // before anything is touched.
    Prompt.ExpectMessage(question, TMsgType::Warning, TMsgButtons::YesNoDefaultNo, TMsgAnswer::No);
    const TWriteBackResult declined = writeBack.DoLogging({12}, folder);
    EXPECT_TRUE(declined.Cancelled);
    EXPECT_EQ(declined.Written, 0);
    EXPECT_EQ(ReadTestFile(table), pristine);
    // A declined write-back leaves no journal entry, so the undo below sees only the accepted one.
    EXPECT_FALSE(QFileInfo::exists(TWriteBackJournal::Folder(Home)) &&
                 !QDir(TWriteBackJournal::Folder(Home)).isEmpty());

    // The same warning answered Yes lets the write go ahead.
    Prompt.ExpectMessage(question, TMsgType::Warning, TMsgButtons::YesNoDefaultNo, TMsgAnswer::Yes);
    EXPECT_TRUE(writeBack.DoLogging({12}, folder).Ok());
    const QByteArray written = ReadTestFile(table);
    EXPECT_NE(written, pristine);

    // The undo reads the same journal folder the write-back filled.
    TUndoWriteBack undo(view, Prompt, TWriteBackJournal::Folder(Home));
    const QString undoQuestion = QStringLiteral("Undo the write-back of Test of %1 on 3 records?");
    // The time of the newest journal entry, to the minute, goes into the confirmation text.
    const QString date = undo.WriteBacks(folder).back().When.toString("yyyy-MM-dd hh:mm");
    // The confirmation comes before the lock warning, so the undo asks about the locks only after
    // the user agrees to undo.
    Prompt
        .ExpectMessage(undoQuestion.arg(date), TMsgType::Confirmation, TMsgButtons::YesNo,
                       TMsgAnswer::Yes)
        .ExpectMessage(question, TMsgType::Warning, TMsgButtons::YesNoDefaultNo, TMsgAnswer::No);
    // Declining at the lock warning makes Execute return false and leaves the written bytes in
    // place.
    EXPECT_FALSE(undo.Execute("Test", folder));
    EXPECT_EQ(ReadTestFile(table), written);
}
