#pragma once

#include "db/format/ParadoxTypes.h"

#include <QDateTime>
#include <QString>

#include <QList>

#include <functional>
#include <utility>
#include <vector>

class TJournalWriter;
class TPrompt;
class TStatusView;
class TTable;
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
    // The clock for the reference text, read anew for every record.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // "Horvane: March 3, 2008 - 14:05", the month name in the user's locale.
    static QString ReferenceText(const QDateTime& when);
    // "M1" to "M8" for MileIndex 0 to 7.
    QString MilestoneField() const;

    // Writes the marks on the line items of each phase of `phaseIds` in
    // OSTR_PRD.db of `projectPath`, phase by phase. First the journal of every
    // line item of those phases (the old bytes of the fields to be written) is
    // written and synced, and all but the newest KeptWriteBacks journals of the
    // table removed; when the journal cannot be written nothing is changed and
    // the message "The write-back changed nothing: its journal cannot be
    // written" with the reason is shown. A table that cannot be opened or a
    // record that cannot be written (locked, or changed since it was
    // journalled) ends its phase with the message "Error opening table " and
    // the error's text; records already written stay written. A journal that
    // cannot take what was written ends the write-back the same way. Never raises.
    void DoLogging(const QList<qint64>& phaseIds, const QString& projectPath);

private:
    // The fields to write, as (index, name).
    std::vector<std::pair<int, QString>> TargetFields(TTable& table) const;
    // Adds the line items of `phaseId` to the journal; nothing when the table
    // cannot be read (the phase's logging then reports it).
    void Journal(TWriteBackJournal& journal, qint64 phaseId, const QString& projectPath) const;
    // Marks the line items of `phaseId`, which are the journal's records
    // from `next` up to `end`.
    void LogPhase(qint64 phaseId, const QString& projectPath, TWriteBackJournal& journal,
                  std::size_t next, std::size_t end, TJournalWriter* writer);
    void OpenPhase(TTable& table, qint64 phaseId, const QString& projectPath) const;

    TStatusView& FView;
    TPrompt& FPrompt;
    QString FJournalFolder;
};
