#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

struct TAppRec;
struct TOstraneRec;
class TPhaseChecklist;
class TPrompt;
class TStatusView;
struct TWriteBackResult;

// How an export command ended.
enum class TExportResult {
    NothingSelected, // no phase was ticked
    Failed,          // the export failed: nothing was sent
    Exported,        // the files were sent (and written back where asked)
    WriteBackFailed, // the files were sent, but the write-back stopped short
};

// The export command of every front end: the window's "Export Horvane" and
// varnel-cli export. It takes the ticked phases of the check list, marks them
// exported, runs the export (the front end's own way: the export window, or
// the run on the console), then asks whether to write the milestone and
// reference back into the exported line items and does so, reporting in the
// status view.
class TExportCommand {
public:
    TExportCommand(TAppRec& appRec, TOstraneRec& ostraneRec, TPrompt& prompt, TStatusView& status);

    // The clock of the write-back's reference texts, read for every record.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // The question before the write-back: "Write logging to Ostrane Milestone
    // <caption>/Reference for Phases(<n>)?", or, when the milestone index names
    // no milestone (only the reference can then be on), "Write logging to
    // Ostrane Reference for Phases(<n>)?".
    static QString WriteBackQuestion(const TAppRec& appRec, const TOstraneRec& ostraneRec);

    // ExportList := the ticked phases. With no phase ticked: MRUPhases := the
    // grey ones and the "No items selected" box. Otherwise `runExport` runs
    // the export and returns whether its files were sent. Only then do the
    // ticked phases turn grey (MRUPhases := the ticked and grey ones); with
    // milestone or reference logging on, the write-back of every exported
    // phase follows when the user answers Yes; the status reads "Project
    // exported to <Inbox>/<JobNumber>", after a write-back followed by ", "
    // and WrittenBackText. A failed export leaves the phases ticked and shows
    // the status "Project export Aborted".
    TExportResult Execute(TPhaseChecklist& checklist, const std::function<bool()>& runExport);

    // "<n> line items written back", or for a write-back that stopped short
    // "<n> of <m> line items written back (failed)" or "(cancelled)", or
    // "no line item written back (failed)" or "(cancelled)".
    static QString WrittenBackText(const TWriteBackResult& result);

private:
    TAppRec& FAppRec;
    TOstraneRec& FOstraneRec;
    TPrompt& FPrompt;
    TStatusView& FStatus;
};
