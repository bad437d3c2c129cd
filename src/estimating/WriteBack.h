#pragma once

#include "db/format/ParadoxTypes.h"

#include <QDateTime>
#include <QString>

#include <QList>

#include <functional>
#include <utility>
#include <vector>

// What a write-back did: the line items it was to mark, those it wrote, and
// why it stopped short (empty when it did not fail).
struct TWriteBackResult {
    int Records = 0;
    int Written = 0;
    QString Error;
    bool Cancelled = false; // stopped by the user between two line items
    QString Journal;        // the journal's file; "" when nothing was journalled

    bool Ok() const { return Error.isEmpty() && !Cancelled; }
};
class TPrompt;
class TStatusView;
class TParadoxTable;
struct TWriteBackJournal;

// Writes the export's marks back into the line items of a project: the
// milestone field M<MileIndex+1> := 1 and/or REFERENCE := a dated note, on
// every line item of the exported phases, record by record, journalled first
// (TWriteBackJournal) so that TUndoWriteBack can take it back.
class TWriteBack {
public:
    // The journals go into `journalFolder` (TWriteBackJournal::Folder).
    TWriteBack(TStatusView& view, TPrompt& prompt, QString journalFolder);

    bool IncMileLog = false;
    bool IncRefLog = false;
    int MileIndex = 0;
    // The clock for the reference text, read for the first line item and
    // again for the first one after each turn of the minute.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // "Horvane: March 3, 2008 - 14:05", the month name in the user's locale.
    static QString ReferenceText(const QDateTime& when);
    // "M1" to "M8" for MileIndex 0 to 7.
    QString MilestoneField() const;

    // Writes the marks on the line items of each phase of `phaseIds` in
    // OSTR_PRD.db of `projectPath`, all in one batch. Where the estimating
    // system's engine has its lock files in the project folder, it first asks
    // (MayWriteDespiteEngineLocks); No cancels it before anything is read or
    // written. Then the table's writer
    // mark is taken for the whole run (TTableWriterHold), so that a second
    // write-back is refused before anything changes. Then the journal of every
    // line item of those phases (the old bytes of the fields to be written) is
    // written and synced, and all but the newest KeptWriteBacks journals of the
    // table removed; when the journal cannot be written nothing is changed.
    // A table that cannot be taken or opened, a record that cannot be written
    // (locked, or changed since it was journalled) or a journal that cannot
    // take what was written ends the whole write-back; records already
    // written stay written, and the journal lets the undo take them back.
    // A failure shows one error message: what went wrong and ResultText. The
    // view's CancelRequested is asked before every line item. Never raises.
    TWriteBackResult DoLogging(const QList<qint64>& phaseIds, const QString& projectPath);

    // "No line item was written." or "<n> of <m> line items were written;
    // Undo Write-back takes them back."
    static QString ResultText(const TWriteBackResult& result);

private:
    // The fields to write, as (index, name); raises EDBEngineError(NotFound)
    // for a field the table lacks.
    std::vector<std::pair<int, QString>> TargetFields(const TParadoxTable& table) const;

    TStatusView& FView;
    TPrompt& FPrompt;
    QString FJournalFolder;
};
