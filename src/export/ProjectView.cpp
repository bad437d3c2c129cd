/*
 * Keeps the open project's phase check list and line items in step with the program state. Open
 * closes the old line items and saves the settings. For a selected project it then sets the
 * line-item path, reads and marks the check list, and refreshes. Refresh always rebuilds the
 * state's ExportList from the check list before querying the line items. A line-item error becomes
 * a message and an empty result. An export history that cannot be read only reaches the debug log.
 */
#include "export/ProjectView.h"

#include "estimating/ErrorText.h"
#include "estimating/OpenProject.h"
#include "estimating/ProjectOpen.h"
#include "estimating/StatusView.h"
#include "export/ExportHistory.h"
#include "platform/DebugLog.h"
#include "platform/Prompt.h"
#include "settings/ProgramState.h"

QString ActiveProjectText(const QString& title) {
    return QStringLiteral("Project ") + title + QStringLiteral(" Active, select for export.");
}

TProjectView::TProjectView(TProgramState& state, TPrompt& prompt, TStatusView& view)
    : FState(state), FPrompt(prompt), FView(view) {}

// The line items are closed and the settings saved even when nothing was chosen, so a cancelled
// choice still leaves the old items closed.
std::optional<TItemsShown> TProjectView::Open(const TOpenRec& chosen) {
    FLineItems.Close();
    SaveSettings(FState);
    if (!chosen.Selected)
        return std::nullopt;
    FLineItems.SetProjectPath(chosen.ProjectPath);
    FView.ShowStatus(QStringLiteral("Select Phase"));
    OpenChosenProject(FState, chosen, FChecklist, FPrompt, FView);
    MarkChangedPhases();
    return Refresh();
}

void TProjectView::ReadChecklist() {
    DoPhaseChecklist(FState, FChecklist, FPrompt, FView);
    MarkChangedPhases();
}

void TProjectView::Close() {
    FChecklist.Clear();
    FLineItems.Close();
}

// The state's ExportList is replaced before the query, so what is queried always matches the ticks
// as they stand now.
TItemsShown TProjectView::Refresh() {
    FState.App.ExportList = FChecklist.RebuildExportList();
    TItemsShown shown;
    std::optional<TItemsSummary> summary;
    try {
        summary = FLineItems.Refresh(FState.App.ExportList);
    } catch (const std::exception& error) {
        FPrompt.Message(QStringLiteral("Open error: ") + ErrorText(error), TMsgType::Information,
                        TMsgButtons::Ok);
        return shown;
    }
    // Reopened follows any summary, even one with no rows; Exportable also needs a row. For
    // example, Rows 0 gives Reopened true, Exportable false, and the ActiveProjectText status.
    shown.Reopened = summary.has_value();
    shown.Exportable = summary && summary->Rows > 0;
    shown.Status = shown.Exportable ? ItemsSummaryText(*summary, FState.Ostrane.Labels)
                                    : ActiveProjectText(FState.Ostrane.ProjectTitle);
    return shown;
}

// Does nothing without an open project; the history folder is derived from the App state's
// ExePath.
void TProjectView::MarkChangedPhases() {
    if (!FState.Ostrane.ProjectOpen)
        return;
    // A history that cannot be read leaves the phases unmarked; the export
    // says what is wrong with it.
    try {
        ::MarkChangedPhases(FChecklist, TExportHistory::Folder(FState.App.ExePath),
                            FState.Ostrane.ProjectPath);
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Export history: ") + ErrorText(error));
    }
}
