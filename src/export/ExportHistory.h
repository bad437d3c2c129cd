#pragma once

#include "db/format/ParadoxTypes.h"
#include "export/ImportFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TPhaseChecklist;
class TPrompt;
class TSqliteDatabase;
class TStatusView;
class TUndoWriteBack;
struct TAppRec;
struct TOstraneRec;

// One exported phase as the history keeps it: its labour as the project held
// it when the files were sent.
struct THistoryPhase {
    qint64 PhaseId = 0;
    QString Name;
    double LaborHours = 0;
    double LaborCost = 0;
};

// A file a run sent: its base name, size and SHA-256 (lower-case hex).
struct THistoryFile {
    QString Base;
    qint64 Size = 0;
    QString Sha256;
};

// One export that sent files, or one sending again of such an export.
struct THistoryRun {
    qint64 Id = 0;
    QDateTime When;
    QString User;
    QString ProjectPath; // identifies the project
    QString Title;
    QString ShortName;
    QString JobNumber;
    bool SubJobs = false;
    bool Header = false;
    int TaskLevel = 0; // 0 library, 1 category, 2 task
    // The base names the run sent under (job, sub-jobs, tasks): a base
    // without a file of the run leaves none in the inbox, as in the export.
    QStringList Bases;
    // The totals of the job file: labour hours and costs, material value.
    double LaborHours = 0;
    double LaborCost = 0;
    double MaterialValue = 0;
    std::vector<THistoryPhase> Phases;
    std::vector<THistoryFile> Files;
    QString Log;
    // The size and time of change of the tables the phases' labour is summed
    // from, as they were when that labour was read (LaborTablesStamp).
    QString LaborStamp;
    qint64 SentAgainFrom = 0; // the run whose files this one sent again; 0 for an export
    QString Journal;          // the write-back that followed, by its journal; "" for none
    int WrittenBack = 0;      // the line items it wrote
    bool Undone = false;

    // "-", "<n> line items" or "<n> line items, undone".
    QString WriteBackText() const;
    // The phases' names, comma-separated.
    QString PhaseNames() const;
};

// The history of the exports that sent files: an SQLite database
// (history.sqlite) in its folder below the program folder, and beside it the
// files of each run (runs/<id>/<base>.csv). The newest KeptRuns runs of each
// project are kept. Every method raises std::runtime_error naming the
// database or file and the reason; a failed Record leaves the history as it
// was, apart from a folder of files that no run names.
class TExportHistory {
public:
    static constexpr int KeptRuns = 50;

    // <program folder>/History.
    static QString Folder(const QString& programFolder);
    // Whether `folder` holds a history; reading none needs none made.
    static bool Exists(const QString& folder);
    // Opens the history in `folder`, creating both when missing.
    explicit TExportHistory(const QString& folder);
    ~TExportHistory();
    TExportHistory(const TExportHistory&) = delete;
    TExportHistory& operator=(const TExportHistory&) = delete;

    // Keeps `run` (its Id and Files are set here) with the bytes of `files`;
    // then the runs of its project beyond the newest KeptRuns go, files and all.
    qint64 Record(THistoryRun& run, const std::vector<TImportFile>& files);
    // The id of the project's newest run; 0 when it has none.
    qint64 NewestRun(const QString& projectPath);
    // Notes the write-back that followed run `id`. A write-back changes no
    // labour: when the run's LaborStamp is still `stampBefore`, the stamp the
    // tables had as the write-back began, it becomes `stampAfter`.
    void AttachWriteBack(qint64 id, const QString& journal, int written, const QString& stampBefore,
                         const QString& stampAfter);
    // Notes that the write-back with this journal was undone.
    void MarkUndone(const QString& journal);

    // The runs of a project, newest first, with their phases and files.
    std::vector<THistoryRun> Runs(const QString& projectPath);
    std::optional<THistoryRun> Run(qint64 id);
    // The files kept with `run`, each checked against its size and digest.
    std::vector<TImportFile> Files(const THistoryRun& run) const;
    // Per phase: the phase as the project's newest run that sent it has it,
    // with that run's time and LaborStamp.
    struct TSent {
        THistoryPhase Phase;
        QDateTime When;
        QString LaborStamp;
    };
    std::map<qint64, TSent> LastSent(const QString& projectPath);

private:
    QString RunFolder(qint64 id) const;
    void Fill(THistoryRun& run);

    QString FFolder;
    std::unique_ptr<TSqliteDatabase> FDb;
};

// What the history's grid shows of `runs`, a row per run in their order:
// Run, Sent (date and time), User, Job, Phases (names), Hours, Labour,
// Material, Write-back, Again (the run sent again, blank for an export).
std::vector<TFieldDef> HistoryGridFields();
std::vector<std::vector<TValue>> HistoryGridRows(const std::vector<THistoryRun>& runs);

// A run told in full for the history's detail pane: what was sent, when and
// by whom, with which options, each phase's labour, each file with its size
// and SHA-256, the write-back, and then the export's log.
QString RunDetails(const THistoryRun& run);

// Applies `change` to the history in `historyFolder`. A history that cannot
// take it (damaged, locked by another program, not writable) never fails the
// step that called: its fault is logged and shown once, as a warning that
// begins with `what`.
void ChangeHistory(const QString& historyFolder, const QString& what, TPrompt& prompt,
                   const std::function<void(TExportHistory&)>& change);

// The undo command of the window and varnel-cli: `undo` run on the open
// project (TUndoWriteBack::Execute) and, when it undid a write-back, that
// noted in the history. Returns whether the write-back was undone.
bool UndoWriteBackCommand(TUndoWriteBack& undo, const TOstraneRec& ostraneRec,
                          const QString& historyFolder, TPrompt& prompt);

// The size and time of last change of each table of `projectPath` that
// PhaseLabor reads: while it stays the same, so does every phase's labour.
QString LaborTablesStamp(const QString& projectPath);

// The labour (hours and costs) of the phases `ids` (decimal Link_Phs) as the
// project in `projectPath` holds it now, summed as the export sums it: the
// labour cost lines of the phase's line items whose product exists. A phase
// without labour has zeros. Raises the engine's errors.
std::vector<THistoryPhase> PhaseLabor(const QString& projectPath, const QStringList& ids);

// Marks every grey phase of `checklist` whose labour now differs from that
// of its last sending (TPhaseItem::ChangedSince). Sums the labour only of
// the phases whose tables changed since they were sent (LaborTablesStamp),
// so an open after an export reads nothing more of the project. Raises the
// history's and the engine's errors.
void MarkChangedPhases(TPhaseChecklist& checklist, const QString& historyFolder,
                       const QString& projectPath);

// Sends the files of `run` into the inbox of `app` again, as an export sends
// its files (the current ones to backups first), after asking "Send the files
// of the export of <date> again? ...". The current files under the names the
// settings now give go to the backups too, so that the inbox never holds two
// generations. Records the sending as a run of its own
// (user and time given) and shows "Export of <date> sent again to <inbox>".
// A kept file that is missing or damaged, or a failed send, is shown and
// nothing is sent; a sending the history cannot keep is shown after it.
// Returns whether the files were sent.
bool SendAgain(TExportHistory& history, const THistoryRun& run, const TAppRec& app,
               const QString& user, const QDateTime& now, TPrompt& prompt, TStatusView& status);
