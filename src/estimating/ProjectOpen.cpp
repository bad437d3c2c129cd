#include "estimating/ProjectOpen.h"

#include "db/Session.h"
#include "db/sql/SqlEngine.h"
#include "estimating/OpenProject.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/StatusView.h"
#include "platform/DebugLog.h"
#include "platform/IniFile.h"
#include "platform/IniValues.h"
#include "platform/Prompt.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

void DoPhaseChecklist(TPhaseChecklist& checklist, TPrompt& prompt, TStatusView& view) {
    checklist.Clear();
    if (OstraneRec.ProjectOpen) {
        try {
            AppRec.ExportList.clear();
            const TSqlProgress progress(Session().SqlEngine(), [&view](qint64 done, qint64 total) {
                view.SetProgressMaximum(static_cast<int>(total));
                view.SetProgressPosition(static_cast<int>(done));
            });
            checklist.Fill(OstraneRec.ProjectPath);
            view.SetProgressPosition(0);
        } catch (const std::exception&) {
            view.SetProgressPosition(0);
            prompt.Message(QStringLiteral("Table open error @ ") + OstraneRec.ProjectPath +
                               QStringLiteral("\r\n\r\n Check path in Edit|Preferences"),
                           TMsgType::Warning, TMsgButtons::Ok);
            OstraneRec.ProjectOpen = false;
        }
    }
    checklist.MarkDonePhases(AppRec.MRUPhases);
    AppRec.ExportList = checklist.RebuildExportList();
}

void OpenChosenProject(const TOpenRec& openRec, TPhaseChecklist& checklist, TPrompt& prompt,
                       TStatusView& view) {
    if (!openRec.Selected)
        return;
    OstraneRec.ProjectTitle = openRec.LongName;
    OstraneRec.ProjectPath = openRec.ProjectPath;
    OstraneRec.ProjectShortName = openRec.ShortName;
    OstraneRec.ProjectOpen = true;
    const TIniFile ini(IniFileName(AppRec));
    AppRec.JobNumber = ini.ReadString(OstraneRec.ProjectShortName, QStringLiteral("JOBNUMBER"),
                                      QStringLiteral("9999"));
    AppRec.MRUPhases = DecodeCommaList(
        ini.ReadString(OstraneRec.ProjectShortName, QStringLiteral("MRU_PHASE"), QString()));
    DoPhaseChecklist(checklist, prompt, view);
    DebugLog(QStringLiteral("Project Open       = ") + OstraneRec.ProjectTitle);
}
