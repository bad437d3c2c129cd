#pragma once

#include "db/BatchMove.h"
#include "db/Query.h"
#include "db/Table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

struct TAppRec;
struct TOstraneRec;
class TPrompt;
class TExportView;
struct TImportFile;

// One export of the ticked phases (ExportList of the settings) of the open
// project: sums the labour of those phases per phase and task into the work
// table "tmpHVN.db" in MyTemp, moves the previous import files into the
// inbox's backups folder, and writes the job, sub-jobs and tasks files into
// the inbox, reporting every file in the export log. Message boxes go through
// the prompt; caption, log, progress and buttons through the view. The object
// is reused for every export; destroying it deletes the work table.
class TExportRun {
public:
    TExportRun(TAppRec& appRec, TOstraneRec& ostraneRec, TPrompt& prompt,
               TExportView* view = nullptr);
    ~TExportRun();
    TExportRun(const TExportRun&) = delete;
    TExportRun& operator=(const TExportRun&) = delete;

    // With dry run on, a run builds every line and the whole log but writes,
    // moves and saves nothing: no backups, no import files, no inbox created,
    // and the work table lives in a private temporary folder.
    void SetDryRun(bool dryRun) { FDryRun = dryRun; }
    bool DryRun() const { return FDryRun; }

    // The whole export. A job number or file name that would break the import
    // files is refused before any work. Every step runs even after an earlier
    // one failed (a failed step clears ExportOk). The files are built in
    // memory and, only when every step succeeded, sent into the inbox all
    // together (SendImportFiles): a failure anywhere leaves the inbox and its
    // backups as they were. An error no step handles (an old work table that
    // cannot be deleted, a send that fails) ends the run there and is shown
    // as the standard error. A failed run ends its log with a line of its own
    // saying that nothing was sent, clears ExportOk and returns false; Ok and
    // Print are enabled at the end of every run.
    bool Run();

    // The clock of the log's date line and of the run's time in the history.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // True while no step of the current run has failed.
    bool ExportOk = true;
    // The data lines the last line builder appended (its header not counted).
    int ItemsFound = 0;

    // The export log of the last run, line by line.
    const QStringList& Log() const { return FLog; }
    // Prints the log on the default printer as the job "Export Log <title>";
    // a print error is shown as the standard error and the log stays as it is.
    void PrintLog();
    // The line buffer: the lines of the file built last.
    const QStringList& Lines() const { return FLines; }

    // The steps of Run, in their order. BuildWorkTable replaces the work table;
    // on failure it shows the error's text and clears ExportOk. It raises only
    // when an old work table cannot be deleted.
    void BuildWorkTable();
    // The line builders fill the line buffer. On failure they show
    // "Table open error @ \r\n\r\n" and the error's text, and clear ExportOk and
    // ProjectOpen.
    void GetJob();
    void GetPhaseList();
    void GetPhaseTasks();
    void GetCombinedTasks();
    // Unless ExportOk is false: keeps the line buffer as the file Inbox/base.csv
    // of this run, to be sent with the others once all are built; the file's
    // section of the log follows when it has been sent.
    void WriteHVN(const QString& base);

    // Inbox/base.csv.
    QString InboxFileName(const QString& base) const;

    // The work table's folder: MyTemp, or the private folder of a dry run.
    QString WorkFolder() const;
    bool WorkTableExists() const;

private:
    struct TPendingFile {
        QString Base;
        QStringList Lines;
        int ItemsFound = 0;
    };

    void AppendLog(const QString& line);
    // A log line that reports a failure.
    void AppendFailure(const QString& line);
    // Ends a failed run: the log says why (when `reason` is given) and that
    // nothing was sent; ExportOk is cleared and the buttons enabled.
    void Failed(const QString& reason);
    // Sends the files kept by WriteHVN and logs their sections; a run that
    // sent files is kept in the export history.
    void SendPending();
    // Records the run in the export history; a history that cannot keep it
    // is logged and shown once, and the run stays a success.
    void KeepInHistory(const std::vector<TImportFile>& files);
    void BeginBuffer(const char* header);
    void BuilderFailed(const std::exception& error);
    void PointQueries();
    void CloseAll();
    TQuery& MoveSource();
    // Appends one line per row of `query`, moving the progress bar.
    void ReadRows(TQuery& query, const std::function<QString(TQuery&)>& line);

    TAppRec& FAppRec;
    TOstraneRec& FOstraneRec;
    TPrompt& FPrompt;
    TExportView* FView;
    bool FDryRun = false;
    std::vector<TPendingFile> FPending;
    std::unique_ptr<QTemporaryDir> FDryRunFolder;
    QStringList FLog;
    QStringList FLines;
    // When the run started, as its log's date line and its history show it.
    QDateTime FStarted;
    // The totals of the job line.
    double FMaterialValue = 0;
    double FLaborHours = 0;
    double FLaborCost = 0;

    TQuery qryMoveLib;
    TQuery qryMoveCat;
    TQuery qryMoveTask;
    TQuery qryMaterialPhase;
    TQuery qryPhases;
    TQuery qryLabor;
    TQuery qryLaborPhase;
    TTable tblTmp;
    TBatchMove BatchMove;
};
