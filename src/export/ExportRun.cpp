/*
 * Runs one export of the open project into its import files. Run resets the run's state and, for a
 * dry run, makes a private temporary folder. It points the queries at the project or at the work
 * folder and refuses a bad job number or file name. It then calls the steps in order:
 * BuildWorkTable fills "tmpHVN.db", which the Phases, Labor and LaborPhase queries read, so it
 * must come first. Each line builder refills the shared line buffer FLines and ItemsFound, which
 * WriteHVN keeps as a pending file. A step that fails clears ExportOk, after which WriteHVN keeps
 * nothing and SendPending is skipped.
 */
#include "export/ExportRun.h"

#include "db/Session.h"
#include "db/format/FileEnv.h"
#include "estimating/ErrorText.h"
#include "estimating/PhaseChecklist.h"
#include "export/ExportHistory.h"
#include "export/ExportQueries.h"
#include "export/ExportView.h"
#include "export/ImportFile.h"
#include "export/ImportLines.h"
#include "platform/DebugLog.h"
#include "platform/Prompt.h"
#include "settings/AppRec.h"
#include "settings/ImportNames.h"
#include "settings/OstraneRec.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// The batch move's destination is named without the extension; tblTmp and the existence check use
// the file name with it.
const QString WorkTableName = QStringLiteral("tmpHVN");
const QString WorkTableFile = QStringLiteral("tmpHVN.db");

// The view calls go here when the caller gave none.
TExportView NoView;

} // namespace

// Only the move queries and the material query get a plan besides their text. A null view falls
// back to NoView, so no view call needs a null check.
TExportRun::TExportRun(TAppRec& appRec, TOstraneRec& ostraneRec, TPrompt& prompt, TExportView* view)
    : FAppRec(appRec), FOstraneRec(ostraneRec), FPrompt(prompt), FView(view ? view : &NoView) {
    qryMoveLib.SetSQL(ExportQueries::MoveLib, ExportQueries::MoveLibPlan);
    qryMoveCat.SetSQL(ExportQueries::MoveCat, ExportQueries::MoveCatPlan);
    qryMoveTask.SetSQL(ExportQueries::MoveTask, ExportQueries::MoveTaskPlan);
    qryMaterialPhase.SetSQL(ExportQueries::MaterialPhase, ExportQueries::MaterialPhasePlan);
    qryPhases.SetSQL(ExportQueries::Phases);
    qryLabor.SetSQL(ExportQueries::Labor);
    qryLaborPhase.SetSQL(ExportQueries::LaborPhase);
    tblTmp.SetTableName(WorkTableFile);
}

// Closing everything first releases the work table before it is deleted. WorkFolder still names a
// dry run's private folder when the last run was a dry run, because that folder lives until the
// next Run or this destructor.
TExportRun::~TExportRun() {
    CloseAll();
    // A destructor must not raise; a work table that cannot be deleted stays
    // for the shutdown's emptying of MyTemp.
    try {
        tblTmp.SetDatabaseName(WorkFolder());
        if (WorkTableExists()) {
            tblTmp.DeleteTable();
        }
    } catch (const std::exception& error) {
        DebugLog(ErrorText(error));
    }
}

bool TExportRun::WorkTableExists() const {
    // Anything by that name is in the way of the new table, a folder too
    // (which only the disk has: the in-memory file layer holds files alone).
    const QString path = WorkFolder() + QLatin1Char('/') + WorkTableFile;
    return Session().FileEnv().IsFile(path.toStdString()) || QFileInfo(path).isDir();
}

// FDryRunFolder is set only by a dry Run and stays until the next Run resets it, so WorkFolder
// must be read after Run has decided the folder.
QString TExportRun::WorkFolder() const {
    return FDryRunFolder ? FDryRunFolder->path() : FAppRec.MyTemp;
}

// For example, Inbox "C:/in" and base "Job" give "C:/in/Job.csv".
QString TExportRun::InboxFileName(const QString& base) const {
    return FAppRec.Inbox + QLatin1Char('/') + base + QLatin1String(".csv");
}

void TExportRun::CloseAll() {
    for (TDataSet* dataSet :
         std::initializer_list<TDataSet*>{&qryMoveLib, &qryMoveCat, &qryMoveTask, &qryMaterialPhase,
                                          &tblTmp, &qryPhases, &qryLaborPhase, &qryLabor}) {
        dataSet->Close();
    }
}

// The move and material queries read the project at ProjectPath, while tblTmp and the three
// work-table queries read WorkFolder. Everything is closed first, so each query opens next under
// its new folder.
void TExportRun::PointQueries() {
    CloseAll();
    for (TQuery* query : {&qryMoveLib, &qryMoveCat, &qryMoveTask, &qryMaterialPhase}) {
        query->SetDatabaseName(FOstraneRec.ProjectPath);
    }
    tblTmp.SetDatabaseName(WorkFolder());
    for (TQuery* query : {&qryPhases, &qryLaborPhase, &qryLabor}) {
        query->SetDatabaseName(WorkFolder());
    }
}

// Every log line also goes into FLog, which PrintLog prints and the history keeps.
void TExportRun::AppendLog(const QString& line) {
    FLog.append(line);
    FView->AppendLog(line);
}

void TExportRun::AppendFailure(const QString& line) {
    FLog.append(line);
    FView->AppendFailure(line);
}

bool TExportRun::Run() {
    FView->SetButtonsEnabled(false);
    FView->SetProgressMaximum(0);
    FView->SetProgressPosition(0);
    ExportOk = true;
    FLog.clear();
    FPending.clear();
    FView->ClearLog();
    FView->SetCaption(QLatin1String("Exporting - ") + FOstraneRec.ProjectTitle);
    // Resetting FDryRunFolder destroys the previous dry run's QTemporaryDir, which removes that
    // folder with the work table in it.
    CloseAll(); // before a dry run's folder goes
    FDryRunFolder.reset();
    if (FDryRun) {
        FDryRunFolder = std::make_unique<QTemporaryDir>();
        // This failure returns before anything is logged, so the log stays empty.
        if (!FDryRunFolder->isValid()) {
            FDryRunFolder.reset();
            ExportOk = false;
            FPrompt.StandardError(
                QStringLiteral("Cannot create a temporary folder for the dry run"));
            FView->SetButtonsEnabled(true);
            return false;
        }
    }
    PointQueries();
    ItemsFound = 0;

    // Now can be replaced, so the date line and the history's run time can be fixed.
    FStarted = Now();
    AppendLog(QLatin1String("Horvane Export - ") +
              QLocale::system().toString(FStarted.date(), QStringLiteral("dddd, MMMM d, yyyy")));
    AppendLog(FOstraneRec.ProjectTitle);
    AppendLog(QString());

    // What would make the files unreadable is refused before any work.
    QString problem = JobNumberProblem(FAppRec.JobNumber);
    if (problem.isEmpty())
        problem = ImportFileNamesProblem(FAppRec.JobFile, FAppRec.SubJobsFile, FAppRec.TasksFile);
    if (!problem.isEmpty()) {
        FPrompt.Message(problem, TMsgType::Warning, TMsgButtons::Ok);
        Failed(problem);
        return false;
    }

    try {
        BuildWorkTable();
        GetJob();
        WriteHVN(FAppRec.JobFile);
        // Without AsPhases no sub-jobs file is kept. SendImportFiles still moves the current
        // sub-jobs file into the backups, so none is left in the inbox.
        if (FAppRec.AsPhases) {
            GetPhaseList();
            WriteHVN(FAppRec.SubJobsFile);
            GetPhaseTasks();
        } else {
            GetCombinedTasks();
        }
        WriteHVN(FAppRec.TasksFile);
        if (ExportOk)
            SendPending();
    } catch (const std::exception& error) {
        // The run ends here. The caller must not take it for a success, so the
        // flag is cleared although no step cleared it.
        FPrompt.StandardError(ErrorText(error));
        Failed(ErrorText(error));
        return false;
    }
    // A step that failed has already shown its own message, so the log only adds that nothing was
    // sent.
    if (!ExportOk) {
        Failed(QString());
        return false;
    }
    FView->SetButtonsEnabled(true);
    return true;
}

// Clearing FPending drops every file kept so far, so nothing of a failed run can be sent later.
void TExportRun::Failed(const QString& reason) {
    ExportOk = false;
    FPending.clear();
    FView->SetProgressPosition(0);
    if (!reason.isEmpty())
        AppendFailure(reason);
    AppendFailure(QStringLiteral("Export failed: nothing was sent. The inbox and its backups are "
                                 "as they were."));
    FView->SetButtonsEnabled(true);
}

// The bytes are made once and serve both the send and the history. A send that raises skips the
// logging below, so a file's log section appears only once it has been sent. A dry run logs the
// same sections, including the "Exported to" path, but sends and records nothing.
void TExportRun::SendPending() {
    std::vector<TImportFile> files;
    for (const TPendingFile& file : FPending)
        files.push_back({file.Base, ImportFileBytes(file.Lines)});
    if (!FDryRun)
        SendImportFiles(FAppRec.Inbox, {FAppRec.JobFile, FAppRec.SubJobsFile, FAppRec.TasksFile},
                        files, Session().FileEnv());
    for (const TPendingFile& file : FPending) {
        AppendLog(file.Base);
        for (const QString& line : file.Lines)
            AppendLog(line);
        AppendLog(QString());
        // ItemsFound counts data lines only, so a file holding just its header logs the warning.
        AppendLog(file.ItemsFound != 0
                      ? QString::number(file.ItemsFound) + QLatin1String(" Items found")
                      : QStringLiteral("Warning - No Items found"));
        AppendLog(QLatin1String("** Exported to: ") + InboxFileName(file.Base));
        AppendLog(QString());
    }
    FPending.clear();
    if (!FDryRun)
        KeepInHistory(files);
}

void TExportRun::KeepInHistory(const std::vector<TImportFile>& files) {
    // The files are sent: whatever befalls the history, the export stands.
    ChangeHistory(TExportHistory::Folder(FAppRec.ExePath),
                  QStringLiteral("The files were sent, but the export history could not keep the "
                                 "run"),
                  FPrompt, [&](TExportHistory& history) {
                      THistoryRun run;
                      run.When = FStarted;
                      run.User = FOstraneRec.UserName;
                      run.ProjectPath = FOstraneRec.ProjectPath;
                      run.Title = FOstraneRec.ProjectTitle;
                      run.ShortName = FOstraneRec.ProjectShortName;
                      run.JobNumber = FAppRec.JobNumber;
                      run.SubJobs = FAppRec.AsPhases;
                      run.Header = FAppRec.ShowHeader;
                      run.TaskLevel = FAppRec.CollapseTasks;
                      run.Bases = {FAppRec.JobFile, FAppRec.SubJobsFile, FAppRec.TasksFile};
                      run.LaborHours = FLaborHours;
                      run.LaborCost = FLaborCost;
                      run.MaterialValue = FMaterialValue;
                      run.Log = FLog.join(QLatin1Char('\n'));
                      // Stamped before the labour is read: a change meanwhile
                      // makes the next open sum it again.
                      run.LaborStamp = LaborTablesStamp(FOstraneRec.ProjectPath);
                      run.Phases = PhaseLabor(FOstraneRec.ProjectPath, FAppRec.ExportList);
                      history.Record(run, files);
                  });
}

void TExportRun::PrintLog() {
    try {
        FPrompt.Print({QLatin1String("Export Log ") + FOstraneRec.ProjectTitle,
                       FLog.join(QLatin1Char('\n')), false});
    } catch (const std::exception& error) {
        FPrompt.StandardError(ErrorText(error));
    }
}

// 0 groups by library, 1 by category and 2 by labour-task product.
TQuery& TExportRun::MoveSource() {
    switch (FAppRec.CollapseTasks) {
    case 0:
        return qryMoveLib;
    case 2:
        return qryMoveTask;
    case 1:
        return qryMoveCat;
    default: {
        // Only a hand-edited settings file gets here; group as the default does.
        const QString note =
            QStringLiteral("Task grouping %1 is unknown: tasks are grouped by category")
                .arg(FAppRec.CollapseTasks);
        AppendLog(note);
        DebugLog(note);
        return qryMoveCat;
    }
    }
}

// The old table is deleted outside the try, so a failure there raises into Run and ends the run.
// The three move queries are closed so that the chosen one opens again under the new filter.
// Clearing the mappings leaves none from an earlier run on the batch move.
void TExportRun::BuildWorkTable() {
    tblTmp.Close();
    tblTmp.SetDatabaseName(WorkFolder());
    if (WorkTableExists()) {
        tblTmp.DeleteTable();
    }
    for (TQuery* query : {&qryMoveLib, &qryMoveCat, &qryMoveTask}) {
        query->Close();
    }
    BatchMove.Mappings().clear();

    try {
        TQuery& source = MoveSource();
        source.SetFiltered(true);
        // The filter uses the PhaseID column of the move queries, so the work table holds only the
        // ticked phases.
        source.SetFilter(PhaseFilterText(FAppRec.ExportList));
        source.Open();

        TTable destination;
        destination.SetDatabaseName(WorkFolder());
        destination.SetTableName(WorkTableName);
        BatchMove.SetSource(&source);
        BatchMove.SetDestination(&destination);
        // A task without an export text is exported under its own name. The
        // names are filled in as the rows are copied, which spares the work
        // table an edit per row; a name wider than the export text keeps the
        // characters that fit, as an assignment to the field would.
        const auto column = [&source](const char* name) {
            // FieldNo counts from 1 and the row's values from 0, so a FieldNo of 3 gives index 2.
            // The indices are taken once, before Execute, and captured by value.
            return static_cast<std::size_t>(source.FieldByName(QLatin1String(name)).FieldNo() - 1);
        };
        BatchMove.SetRecordHook(
            [task = column("Task"), name = column("ExportName")](std::vector<TValue>& values) {
                if (ValueToText(values[name]).isEmpty()) {
                    values[name] = ValueToText(values[task]);
                }
            });
        BatchMove.Execute();
        // The hook holds the column indices of this source, so it is cleared on both the success
        // and the failure path.
        BatchMove.SetRecordHook({});
        for (TQuery* query : {&qryMoveLib, &qryMoveCat, &qryMoveTask}) {
            query->Close();
        }
    } catch (const std::exception& error) {
        BatchMove.SetRecordHook({});
        ExportOk = false;
        FPrompt.Message(ErrorText(error), TMsgType::Information, TMsgButtons::Ok);
    }
}

// The header is added only with ShowHeader and is never counted in ItemsFound.
void TExportRun::BeginBuffer(const char* header) {
    FLines.clear();
    ItemsFound = 0;
    if (FAppRec.ShowHeader) {
        FLines.append(QLatin1String(header));
    }
}

// A builder that raised may have left its query open, so all four builder queries are closed.
void TExportRun::BuilderFailed(const std::exception& error) {
    for (TQuery* query : {&qryMaterialPhase, &qryPhases, &qryLabor, &qryLaborPhase}) {
        query->Close();
    }
    FPrompt.Message(QLatin1String("Table open error @ \r\n\r\n") + ErrorText(error),
                    TMsgType::Warning, TMsgButtons::Ok);
    FOstraneRec.ProjectOpen = false;
    ExportOk = false;
}

// Material is summed from the project, filtered to the ticked phases. Labour is summed from the
// work table, which already holds only those phases. The three totals are kept for the history,
// and the single job line sets ItemsFound to 1.
void TExportRun::GetJob() {
    BeginBuffer(ImportLines::JobHeader);
    try {
        double materialValue = 0;
        double timeQty = 0;
        double timeValue = 0;
        qryMaterialPhase.SetFiltered(true);
        qryMaterialPhase.SetFilter(PhaseFilterText(FAppRec.ExportList));
        qryMaterialPhase.Open();
        for (qryMaterialPhase.First(); !qryMaterialPhase.Eof(); qryMaterialPhase.Next()) {
            materialValue +=
                qryMaterialPhase.FieldByName(QStringLiteral("Material_Value")).AsFloat();
        }
        qryMaterialPhase.Close();
        qryLabor.Open();
        for (qryLabor.First(); !qryLabor.Eof(); qryLabor.Next()) {
            timeQty += qryLabor.FieldByName(QStringLiteral("Time_Qty")).AsFloat();
            timeValue += qryLabor.FieldByName(QStringLiteral("Time_Value")).AsFloat();
        }
        qryLabor.Close();
        FLines.append(ImportLines::JobLine(FAppRec.JobNumber, materialValue, timeQty, timeValue,
                                           QLocale::system().decimalPoint()));
        FMaterialValue = materialValue;
        FLaborHours = timeQty;
        FLaborCost = timeValue;
        ItemsFound = 1;
    } catch (const std::exception& error) {
        BuilderFailed(error);
    }
}

// The bar's maximum is the row count and its position is the 1-based row number, so 3 rows show
// positions 1, 2 and 3. With no rows the maximum is 0, the position is 1 and no line is added.
void TExportRun::ReadRows(TQuery& query, const std::function<QString(TQuery&)>& line) {
    try {
        query.Open();
        query.First();
        FView->SetProgressMaximum(query.RecordCount());
        FView->SetProgressPosition(1);
        for (int k = 1; !query.Eof(); ++k) {
            FLines.append(line(query));
            FView->SetProgressPosition(k);
            query.Next();
            ++ItemsFound;
        }
        query.Close();
    } catch (const std::exception& error) {
        BuilderFailed(error);
    }
}

namespace {

QString Text(TQuery& query, const char* field) {
    return query.FieldByName(QLatin1String(field)).AsString();
}

double Number(TQuery& query, const char* field) {
    return query.FieldByName(QLatin1String(field)).AsFloat();
}

// The sub-job name is built from the phase's name and its description.
QString RowSubJob(TQuery& query) {
    return ImportLines::SubJobName(Text(query, "PhaseName"), Text(query, "PhaseDesct"));
}

} // namespace

// One line per phase with its hours. The decimal point is read once for all rows.
void TExportRun::GetPhaseList() {
    BeginBuffer(ImportLines::SubJobsHeader);
    const QString decimalPoint = QLocale::system().decimalPoint();
    ReadRows(qryPhases, [&](TQuery& query) {
        return ImportLines::SubJobLine(FAppRec.JobNumber, RowSubJob(query),
                                       Number(query, "Time_Qty"), decimalPoint);
    });
}

// One line per work-table row, in its stored order, under its phase's sub-job.
void TExportRun::GetPhaseTasks() {
    BeginBuffer(ImportLines::TasksHeader);
    const QString decimalPoint = QLocale::system().decimalPoint();
    ReadRows(qryLaborPhase, [&](TQuery& query) {
        return ImportLines::TaskLine(FAppRec.JobNumber, RowSubJob(query), Number(query, "Time_Qty"),
                                     Text(query, "Task"), Text(query, "ExportName"), decimalPoint);
    });
}

// The labour of all phases per task, every line under sub-job "00".
void TExportRun::GetCombinedTasks() {
    BeginBuffer(ImportLines::TasksHeader);
    const QString decimalPoint = QLocale::system().decimalPoint();
    ReadRows(qryLabor, [&](TQuery& query) {
        return ImportLines::TaskLine(FAppRec.JobNumber, QStringLiteral("00"),
                                     Number(query, "Time_Qty"), Text(query, "Task"),
                                     Text(query, "ExportName"), decimalPoint);
    });
}

// The buffer is copied into the pending file, so the next BeginBuffer does not touch it.
void TExportRun::WriteHVN(const QString& base) {
    if (ExportOk)
        FPending.push_back({base, FLines, ItemsFound});
}
