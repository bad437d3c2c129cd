/*
 * Carries out the export command: it rebuilds the export list from the check list, runs the export
 * through the caller's callback and, when asked, writes milestone and reference back into the
 * exported line items and notes that write-back in the export history. Execute reads the project's
 * newest history run before the export. After the write-back it attaches the journal only to a run
 * newer than that one, which is the run the export itself recorded. The status text and the
 * returned result come from the write-back's result through WrittenBackText. The application and
 * project records are held by reference, and Execute changes their ExportList and MRUPhases.
 */
#include "export/ExportCommand.h"

#include "estimating/PhaseChecklist.h"
#include "estimating/StatusView.h"
#include "estimating/WriteBack.h"
#include "estimating/WriteBackJournal.h"
#include "export/ExportHistory.h"
#include "platform/Prompt.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

TExportCommand::TExportCommand(TAppRec& appRec, TOstraneRec& ostraneRec, TPrompt& prompt,
                               TStatusView& status)
    : FAppRec(appRec), FOstraneRec(ostraneRec), FPrompt(prompt), FStatus(status) {}

QString TExportCommand::WriteBackQuestion(const TAppRec& appRec, const TOstraneRec& ostraneRec) {
    // MileIndex is shifted by one to index the milestone labels. Any result outside their
    // Low()..High() range names no milestone, so the question then offers only the reference.
    const int mile = appRec.MileIndex + 1;
    const QString count = QString::number(appRec.ExportList.size());
    if (mile < ostraneRec.Labels.Mile.Low() || mile > ostraneRec.Labels.Mile.High())
        return QStringLiteral("Write logging to Ostrane Reference for Phases(") + count +
               QStringLiteral(")?");
    return QStringLiteral("Write logging to Ostrane Milestone ") + ostraneRec.Labels.Mile[mile] +
           QStringLiteral("/Reference for Phases(") + count + QStringLiteral(")?");
}

TExportResult TExportCommand::Execute(TPhaseChecklist& checklist,
                                      const std::function<bool()>& runExport) {
    // The export list is rebuilt first. When it is empty, the done phases are still saved and the
    // command returns NothingSelected without running the export.
    FAppRec.ExportList = checklist.RebuildExportList();
    if (FAppRec.ExportList.isEmpty()) {
        FAppRec.MRUPhases = checklist.SaveDonePhases();
        FPrompt.Message(QStringLiteral("No items selected\r\n - grey checkmarks are complete\r\n - "
                                       "white boxes are unselected"),
                        TMsgType::Information, TMsgButtons::Ok);
        return TExportResult::NothingSelected;
    }
    // The run the export records is the project's newest, newer than this one.
    const QString historyFolder = TExportHistory::Folder(FAppRec.ExePath);
    qint64 newestBefore = 0;
    // A history that cannot be opened or read leaves newestBefore at 0 and does not stop the
    // export.
    try {
        if (TExportHistory::Exists(historyFolder))
            newestBefore = TExportHistory(historyFolder).NewestRun(FOstraneRec.ProjectPath);
    } catch (const std::exception&) {
        // The export run reports a history it cannot use.
    }
    // The ticked phases stay ticked until their files have been sent.
    if (!runExport()) {
        FStatus.ShowStatus(QStringLiteral("Project export Aborted"));
        return TExportResult::Failed;
    }
    // MRUPhases is saved only after the export succeeded, so a failed export leaves the ticked
    // phases ticked.
    FAppRec.MRUPhases = checklist.SaveDonePhases();
    const QString exported = QStringLiteral("Project exported to ") + FAppRec.Inbox +
                             QLatin1Char('/') + FAppRec.JobNumber;
    // The question is asked only when milestone or reference logging is on; otherwise the && skips
    // the prompt.
    if ((FAppRec.IncMileLog || FAppRec.IncRefLog) &&
        FPrompt.Message(WriteBackQuestion(FAppRec, FOstraneRec), TMsgType::Confirmation,
                        TMsgButtons::YesNo) == TMsgAnswer::Yes) {
        TWriteBack writeBack(FStatus, FPrompt, TWriteBackJournal::Folder(FAppRec.ExePath));
        writeBack.IncMileLog = FAppRec.IncMileLog;
        writeBack.IncRefLog = FAppRec.IncRefLog;
        writeBack.MileIndex = FAppRec.MileIndex;
        writeBack.Now = Now;
        // The write-back takes phase ids as numbers. An id string that is not a number gives 0
        // through toLongLong.
        QList<qint64> phases;
        for (const QString& id : FAppRec.ExportList)
            phases << id.toLongLong();
        // The stamp is taken before the write-back. AttachWriteBack swaps in the stamp taken after
        // it only while the run still holds this one, so the write-back's own change to the tables
        // is not later shown as an edit.
        const QString stampBefore = LaborTablesStamp(FOstraneRec.ProjectPath);
        const TWriteBackResult written = writeBack.DoLogging(phases, FOstraneRec.ProjectPath);
        // The history is touched only when a journal was written. ChangeHistory reports its
        // failures as a warning and does not throw.
        if (!written.Journal.isEmpty())
            ChangeHistory(
                historyFolder, QStringLiteral("The export history could not note the write-back"),
                FPrompt, [&](TExportHistory& history) {
                    const qint64 run = history.NewestRun(FOstraneRec.ProjectPath);
                    // Example: if newestBefore is 41 and the export recorded run 42, the journal
                    // goes to 42. If the export recorded nothing, the newest run is still 41 and
                    // nothing is attached.
                    if (run > newestBefore)
                        history.AttachWriteBack(run, written.Journal, written.Written, stampBefore,
                                                LaborTablesStamp(FOstraneRec.ProjectPath));
                });
        FStatus.ShowStatus(exported + QStringLiteral(", ") + WrittenBackText(written));
        return written.Ok() ? TExportResult::Exported : TExportResult::WriteBackFailed;
    }
    FStatus.ShowStatus(exported);
    return TExportResult::Exported;
}

// Example: Written 3, Records 10 and Cancelled give "3 of 10 line items written back (cancelled)".
QString TExportCommand::WrittenBackText(const TWriteBackResult& result) {
    if (result.Ok())
        return QStringLiteral("%1 line items written back").arg(result.Written);
    const QString why = result.Cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed");
    if (result.Written == 0)
        return QStringLiteral("no line item written back (%1)").arg(why);
    return QStringLiteral("%1 of %2 line items written back (%3)")
        .arg(result.Written)
        .arg(result.Records)
        .arg(why);
}
