/*
 * Opens a chosen project into the program state and refreshes its phase check list.
 * OpenChosenProject copies the project's names into the state and reads its job number and done
 * phases from the settings file section named by its short name. It then calls DoPhaseChecklist,
 * which fills the list, greys the done phases and recomputes the export list.
 */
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
#include "settings/ProgramState.h"

void DoPhaseChecklist(TProgramState& state, TPhaseChecklist& checklist, TPrompt& prompt,
                      TStatusView& view) {
    checklist.Clear();
    if (state.Ostrane.ProjectOpen) {
        try {
            state.App.ExportList.clear();
            // The progress object is bound to this block. Its callback sets the bar's maximum and
            // position from each report the engine gives while Fill reads the tables.
            const TSqlProgress progress(Session().SqlEngine(), [&view](qint64 done, qint64 total) {
                view.SetProgressMaximum(static_cast<int>(total));
                view.SetProgressPosition(static_cast<int>(done));
            });
            checklist.Fill(state.Ostrane.ProjectPath);
            view.SetProgressPosition(0);
        } catch (const std::exception&) {
            // The bar is reset on both paths; a failure also marks the project as not open.
            view.SetProgressPosition(0);
            prompt.Message(QStringLiteral("Table open error @ ") + state.Ostrane.ProjectPath +
                               QStringLiteral("\r\n\r\n Check path in Edit|Preferences"),
                           TMsgType::Warning, TMsgButtons::Ok);
            state.Ostrane.ProjectOpen = false;
        }
    }
    // These steps run even when no project is open or Fill failed. Every item here is unticked or
    // grey, so the rebuilt ExportList comes out empty.
    checklist.MarkDonePhases(state.App.MRUPhases);
    state.App.ExportList = checklist.RebuildExportList();
}

void OpenChosenProject(TProgramState& state, const TOpenRec& openRec, TPhaseChecklist& checklist,
                       TPrompt& prompt, TStatusView& view) {
    if (!openRec.Selected)
        return;
    state.Ostrane.ProjectTitle = openRec.LongName;
    state.Ostrane.ProjectPath = openRec.ProjectPath;
    state.Ostrane.ProjectShortName = openRec.ShortName;
    state.Ostrane.ProjectOpen = true;
    const TIniFile ini(IniFileName(state.App));
    // A project section with no JOBNUMBER entry gets 9999.
    state.App.JobNumber = ini.ReadString(state.Ostrane.ProjectShortName,
                                         QStringLiteral("JOBNUMBER"), QStringLiteral("9999"));
    // MRU_PHASE holds the done phases' ids as a comma list; a missing entry gives none.
    state.App.MRUPhases = DecodeCommaList(
        ini.ReadString(state.Ostrane.ProjectShortName, QStringLiteral("MRU_PHASE"), QString()));
    DoPhaseChecklist(state, checklist, prompt, view);
    DebugLog(QStringLiteral("Project Open       = ") + state.Ostrane.ProjectTitle);
}
