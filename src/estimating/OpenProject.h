#pragma once

#include "db/Query.h"

#include <QString>

class TPrompt;
struct TProgramState;

// The result of a project choice.
struct TOpenRec {
    bool Selected = false; // a project was chosen and its folder exists
    QString ProjectPath;   // ProjectFolderIn(DataPath, ShortName)
    QString ShortName;
    QString LongName;
};

// The project spaces the project-space box offers: the user's recent ones and
// the current one, with the entry to select (-1: none).
struct TProjectSpaceList {
    QStringList Items;
    int Selected = -1;
};

// What the project list allows after it was (re)opened.
struct TProjectListState {
    bool OpenEnabled = false;   // there is a project to open
    bool SearchEnabled = false; // the title search works on the list
};

// The outcome of a change of the project-space box's text.
enum class TDirPathChange {
    Switched,         // DataPath is the new project space and its list is open
    NotAProjectSpace, // warned; the box goes back to DataPath
    Failed,           // the new space's list could not be opened; the dialog cancels
};

// The project list of the project space (DataPath of the state), the
// look-ups on it that need no window and the logic of the project selection
// dialog. Failures are shown through the prompt and not passed on.
class TOpenProject {
public:
    // The fixed text of the project list query: every Projname row that is no
    // reserved library.
    static const QString ProjectsSQL;

    TOpenProject(TProgramState& state, TPrompt& prompt);

    TProgramState& State() const { return FState; }

    TOpenRec OpenRec;
    QString LastProject;

    // The project list query. OpenProjectList (re)opens it on DataPath/System
    // and raises the engine's error when it cannot.
    TQuery& qryProjects() { return FqryProjects; }
    void OpenProjectList();
    // The folder the project list is read from.
    QString SystemFolder() const;

    void ClearOpenRec();
    // Takes the current row of the open project list as the choice when its
    // folder exists; otherwise leaves OpenRec cleared.
    void GetProjectData();
    // Takes the project titled `title` (any case) as the choice; clears the
    // choice when there is none. A failure leaves OpenRec as it was.
    void GetProject(const QString& title);
    // True when Projname lists `title` (any case); the folder is not tested.
    bool IsProjectHere(const QString& title);

    // The recent project spaces (PATH1 to PATH4 of the user's MRUList key)
    // and the current one, added last when it is not among them. DataPath
    // "D:" shows as "D:" plus the separator. Registry errors are dropped.
    TProjectSpaceList RecentProjectSpaces() const;
    // Clears the choice and (re)opens the project list on its first row, or on
    // the row titled LastProject (any case). A failure is shown as
    // "Error - OpenActivate " and disables both.
    TProjectListState ActivateProjectList();
    // Switches to the project space `text` names (one trailing separator
    // dropped) when it has System and Projects folders: DataPath changes, no
    // project is open, the session points at the new space and the list is
    // reopened. Otherwise warns and changes nothing.
    TDirPathChange ChangeDirPath(const QString& text);
    // Moves the list to the first title that begins with `text` (any case) and
    // returns that title, or an empty text when none does (the list stays).
    QString SearchTitle(const QString& text);
    // The user confirmed: the current row becomes the choice when its folder
    // exists (nothing when the list is empty), and the list closes.
    void Confirm();

private:
    void ReportError(const QString& head, const QString& title, const std::exception& error);

    TProgramState& FState;
    TPrompt& FPrompt;
    TQuery FqryProjects;
};
