#pragma once

#include "estimating/OpenProject.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TPrompt;
struct TProgramState;

// The user name as the login dialog takes it: without leading and trailing
// blanks and control characters. Empty: no name, the dialog stays open.
QString LoginName(const QString& text);

// The two dialogs of the start-up choice, run for real by the windowed
// program: the login, shown with the current user name, decides a name; the
// project selection decides a project (not Selected: its folder is missing).
// Either decides nothing when cancelled.
struct TStartDialogs {
    std::function<std::optional<QString>(const QString& userName)> Login;
    std::function<std::optional<TOpenRec>()> OpenProject;
};

// Settles the user and the project to open, once at start-up. With a
// command-line parameter the project of that title is taken (GetProject) and
// no login is shown; otherwise the login dialog may change UserName. Then the
// user's details and recent projects are read, the project list pre-selects the
// most recent one, and the project selection dialog is shown when no project
// was chosen. `openProject.OpenRec` holds the choice afterwards. Raises only
// what FillMRU raises (a registry value of the wrong type).
void GetUserAndProject(TProgramState& state, const QStringList& params, TOpenProject& openProject,
                       const TStartDialogs& dialogs, TPrompt& prompt);
