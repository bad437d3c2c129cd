#pragma once

#include "db/Query.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class TPrompt;
struct TAppRec;
struct TProgramState;
struct TLabelRec;

// The export options as the preferences dialog's controls hold them: what it
// shows when it comes up and what it decides when it closes with Ok.
struct TPreferenceValues {
    QString ExportHome; // the inbox, or a folder to hold a new inbox
    QString JobFile;
    QString SubJobsFile;
    QString TasksFile;
    bool ShowHeader = false;
    int CollapseTasks = -1; // the task grouping chosen: 0 to 2, -1 for none
    bool IncMileLog = false;
    bool IncRefLog = false;
    int MileIndex = -1; // the milestone chosen: 0 to 7 for M1 to M8, -1 for none

    bool operator==(const TPreferenceValues&) const = default;
};

// `folder` without trailing separators, joined with "HVNInbox": the inbox
// that the preferences create below a folder the user names.
QString InboxBelow(QString folder);

// The logic of the preferences dialog and of the command that shows it, over
// the program state. Messages and the folder browser go through `prompt`.
class TPreferences {
public:
    // The task guide's query text for the groupings 0 library, 1 category and
    // 2 labour task.
    static const std::array<QString, 3> TaskSQL;

    TPreferences(TProgramState& state, TPrompt& prompt);

    TProgramState& State() const { return FState; }

    // The eight milestone captions, M1 first.
    static QStringList MilestoneCaptions(const TLabelRec& labels);

    // What the controls show for `app`. A grouping below 0 selects none and one
    // above 2 the labour task; a milestone outside 0 to 7 selects none.
    static TPreferenceValues Load(const TAppRec& app);

    // The task guide: "<Export> - <Name>" per task of the open project under
    // `grouping`, in export order. Empty when no project is open or for a
    // grouping outside 0 to 2. A query that fails shows "Open error <folder>"
    // and the error's text, and gives the lines read before the failure.
    QStringList TaskList(int grouping);
    TQuery& Query1() { return FQuery1; }

    // Asks for the folder to hold the inbox, starting at `exportHome` when it
    // is a folder, else at the program folder; the browser's instruction says
    // that the inbox is made below it. Returns the folder chosen, or
    // `exportHome` when the browser was cancelled.
    QString BrowseInboxParent(const QString& exportHome) const;

    // Whether Ok may take `values`: the export path must be a whole path, and
    // the import files' names, empty ones as their defaults, must make three
    // distinct files in the inbox. When they do not, a warning says what is
    // wrong and the result is false.
    bool Accepts(const TPreferenceValues& values) const;

    // Takes the options decided into `app`. A box text other than the inbox
    // (letter case counts) makes InboxBelow(text) the inbox, created with its
    // parents and reported ("Path created: ..."). One that cannot be created
    // stays the inbox, and a warning gives the system's reason and says that
    // exports cannot use it until it can be created. Empty file names get
    // their defaults; milestone logging without a milestone is off. Returns
    // true when the inbox was set anew, so that a view of it follows.
    bool Apply(const TPreferenceValues& values, TAppRec& app) const;

    // The preferences command: saves and reloads the settings, shows the
    // dialog through the prompt as "TPreferencesFrm" (`dialog` runs it and
    // returns the values on Ok), and on Ok applies them, saves and reloads.
    // Cancel changes nothing more. Returns what Apply returned (false on
    // Cancel). Raises what SaveSettings and LoadSettings raise, ending the
    // command there.
    bool Edit(const std::function<std::optional<TPreferenceValues>()>& dialog);

private:
    TProgramState& FState;
    TPrompt& FPrompt;
    TQuery FQuery1;
};
