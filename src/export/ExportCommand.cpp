#include "export/ExportCommand.h"

#include "estimating/PhaseChecklist.h"
#include "estimating/StatusView.h"
#include "estimating/WriteBack.h"
#include "estimating/WriteBackJournal.h"
#include "platform/Prompt.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

TExportCommand::TExportCommand(TAppRec& appRec, TOstraneRec& ostraneRec, TPrompt& prompt,
                               TStatusView& status)
    : FAppRec(appRec), FOstraneRec(ostraneRec), FPrompt(prompt), FStatus(status) {}

QString TExportCommand::WriteBackQuestion(const TAppRec& appRec, const TOstraneRec& ostraneRec) {
    const int mile = appRec.MileIndex + 1;
    const QString count = QString::number(appRec.ExportList.size());
    if (mile < ostraneRec.Labels.Mile.Low() || mile > ostraneRec.Labels.Mile.High())
        return QStringLiteral("Write logging to Ostrane Reference for Phases(") + count +
               QStringLiteral(")?");
    return QStringLiteral("Write logging to Ostrane Milestone ") + ostraneRec.Labels.Mile[mile] +
           QStringLiteral("/Reference for Phases(") + count + QStringLiteral(")?");
}

bool TExportCommand::Execute(TPhaseChecklist& checklist, const std::function<bool()>& runExport) {
    FAppRec.ExportList = checklist.RebuildExportList();
    FAppRec.MRUPhases = checklist.SaveDonePhases();
    if (FAppRec.ExportList.isEmpty()) {
        FPrompt.Message(QStringLiteral("No items selected\r\n - grey checkmarks are complete\r\n - "
                                       "white boxes are unselected"),
                        TMsgType::Information, TMsgButtons::Ok);
        return false;
    }
    if (!runExport()) {
        FStatus.ShowStatus(QStringLiteral("Project export Aborted"));
        return false;
    }
    if ((FAppRec.IncMileLog || FAppRec.IncRefLog) &&
        FPrompt.Message(WriteBackQuestion(FAppRec, FOstraneRec), TMsgType::Confirmation,
                        TMsgButtons::YesNo) == TMsgAnswer::Yes) {
        TWriteBack writeBack(FStatus, FPrompt, TWriteBackJournal::Folder(FAppRec.ExePath));
        writeBack.IncMileLog = FAppRec.IncMileLog;
        writeBack.IncRefLog = FAppRec.IncRefLog;
        writeBack.MileIndex = FAppRec.MileIndex;
        writeBack.Now = Now;
        QList<qint64> phases;
        for (const QString& id : FAppRec.ExportList)
            phases << id.toLongLong();
        writeBack.DoLogging(phases, FOstraneRec.ProjectPath);
    }
    FStatus.ShowStatus(QStringLiteral("Project exported to ") + FAppRec.Inbox + QLatin1Char('/') +
                       FAppRec.JobNumber);
    return true;
}
