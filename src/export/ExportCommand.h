#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

struct TAppRec;
struct TOstraneRec;
class TPhaseChecklist;
class TPrompt;
class TStatusView;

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

    // ExportList := the ticked phases; MRUPhases := the ticked and grey ones,
    // and the ticked turn grey, whatever follows. With no phase ticked: the
    // "No items selected" box. Otherwise `runExport` runs the export and
    // returns its success; on success, with milestone or reference logging on,
    // the write-back of every exported phase when the user answers Yes, and
    // the status "Project exported to <Inbox>/<JobNumber>"; on failure the
    // status "Project export Aborted". Returns whether an export succeeded.
    bool Execute(TPhaseChecklist& checklist, const std::function<bool()>& runExport);

private:
    TAppRec& FAppRec;
    TOstraneRec& FOstraneRec;
    TPrompt& FPrompt;
    TStatusView& FStatus;
};
