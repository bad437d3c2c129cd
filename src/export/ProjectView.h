#pragma once

#include "estimating/LineItems.h"
#include "estimating/PhaseChecklist.h"

#include <QString>

#include <optional>

class TPrompt;
class TStatusView;
struct TOpenRec;
struct TProgramState;

// The status of an open project with nothing to export shown:
// "Project <title> Active, select for export."
QString ActiveProjectText(const QString& title);

// What a refresh of the line items leaves to show.
struct TItemsShown {
    // The status text: the sums of the line items, or ActiveProjectText when
    // none are shown; empty after an error, which was shown as a message.
    QString Status;
    // Line items are shown, so that there is something to export.
    bool Exportable = false;
    // The line-item query was opened anew: a grid over it fits its columns.
    bool Reopened = false;
};

// The open project as the main window shows it: its phase check list, with
// the phases whose labour changed since they were sent marked, and the line
// items of the ticked phases with their sums. The window maps what this
// returns onto its widgets; the reading of the project's tables reports on
// `view` and its failures through `prompt`.
class TProjectView {
public:
    TProjectView(TProgramState& state, TPrompt& prompt, TStatusView& view);

    TPhaseChecklist& Checklist() { return FChecklist; }
    TLineItems& LineItems() { return FLineItems; }

    // Saves the settings and, when `chosen` is selected, makes its project
    // the open one: its check list read and marked, its line items refreshed
    // (returned). Returns nothing when no project was chosen.
    std::optional<TItemsShown> Open(const TOpenRec& chosen);
    // Reads the check list of the open project again (nothing ticked, the
    // phases sent before grey, the changed ones marked); empty when the
    // project's tables cannot be read, which closes the project.
    void ReadChecklist();
    // Forgets the project: an empty check list, the line items closed.
    void Close();
    // The line items of the ticked phases, as the state's ExportList now
    // names them.
    TItemsShown Refresh();

private:
    void MarkChangedPhases();

    TProgramState& FState;
    TPrompt& FPrompt;
    TStatusView& FView;
    TPhaseChecklist FChecklist;
    TLineItems FLineItems;
};
