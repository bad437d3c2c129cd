#pragma once

#include "estimating/WriteBackJournal.h"

#include <QString>
#include <QStringList>

#include <vector>

class TPrompt;
class TStatusView;

// What an undo did: how many records it put back, and the names (key values)
// of those it left because they were changed since the write-back.
struct TUndoResult {
    int Restored = 0;
    QStringList Changed;
};

// The undo of a project's most recent journalled write-back: the command of
// the window's "Undo Write-back" and of varnel-cli undo-write-back.
class TUndoWriteBack {
public:
    // The journals are in `journalFolder` (TWriteBackJournal::Folder).
    TUndoWriteBack(TStatusView& view, TPrompt& prompt, QString journalFolder);

    // The journalled write-backs of the line items in `projectPath`, oldest first.
    std::vector<TWriteBackJournal> WriteBacks(const QString& projectPath) const;
    // The newest of them; only it is read whole.
    std::optional<TWriteBackJournal> Latest(const QString& projectPath) const;

    // Asks "Undo the write-back of <title> of <date> on <n> records?" and,
    // where the estimating system's engine has its lock files beside the
    // table, whether to write all the same (MayWriteDespiteEngineLocks); on Yes
    // undoes the most recent write-back of the project, removes its journal,
    // shows the status "Write-back of <date> undone: <n> records restored" and
    // names the records left as they were changed since. With no journal the
    // message "No write-back of <title> to undo"; when the undo fails (a record
    // locked by another program, a table that cannot be written) its error,
    // and the journal stays for the undo to be run again. Returns whether the
    // write-back was undone.
    bool Execute(const QString& title, const QString& projectPath);
    // The journal of the write-back the last Execute undid; "" when none.
    const QString& UndoneJournal() const { return FUndoneJournal; }

    // Puts back, record by record, under the record's lock and the table's,
    // the old bytes of every field the write-back wrote and that still holds
    // exactly what it wrote. A record with a written field that holds neither
    // what was written nor the old bytes, or that is gone (or, in a table
    // without a key, whose other bytes are no longer the old ones), is left as
    // it is and named in Changed. Fields already holding their old bytes are
    // left, so an undo cut short finishes when run again. The table's writer
    // mark is held for the whole undo (TTableWriterHold), and the view's
    // CancelRequested is asked before each record: a cancel raises
    // std::runtime_error "The undo was cancelled.". Raises the engine's
    // errors.
    TUndoResult Undo(const TWriteBackJournal& journal);

private:
    TStatusView& FView;
    TPrompt& FPrompt;
    QString FJournalFolder;
    QString FUndoneJournal;
};
