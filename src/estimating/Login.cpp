/*
 * Settles the start-up user and project. A command-line title selects the project directly;
 * otherwise the login dialog may change the user name. Then the user's details and recent projects
 * load, and the project dialog appears when nothing is selected yet. LoginName trims a typed name.
 */
#include "estimating/Login.h"

#include "estimating/OstraneSystem.h"
#include "platform/DebugLog.h"
#include "platform/Prompt.h"
#include "settings/ProgramState.h"

QString LoginName(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 0x20 counts as blank, so "  \tAnn \r" gives "Ann".
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

void GetUserAndProject(TProgramState& state, const QStringList& params, TOpenProject& openProject,
                       const TStartDialogs& dialogs, TPrompt& prompt) {
    openProject.ClearOpenRec();
    if (!params.isEmpty()) {
        DebugLog(QStringLiteral("Command param 1 = ") + params.first());
        openProject.GetProject(params.first());
    } else {
        const std::function<std::optional<QString>()> login = [&] {
            return dialogs.Login(state.Ostrane.UserName);
        };
        if (const auto name = ShowDialog(prompt, QStringLiteral("TLoginFrm"), login))
            state.Ostrane.UserName = *name;
    }
    DebugLog(QStringLiteral("User = ") + state.Ostrane.UserName);
    FillmyUser(state, prompt);
    FillMRU(state.Ostrane, state.Reg);
    // MRU[1] becomes LastProject, which ActivateProjectList later locates in the project list.
    openProject.LastProject = state.Ostrane.MRU[1];
    if (!openProject.OpenRec.Selected) {
        const auto choice =
            ShowDialog(prompt, QStringLiteral("TOpenProjectFrm"), dialogs.OpenProject);
        // A cancelled dialog leaves an empty record with Selected false.
        openProject.OpenRec = choice.value_or(TOpenRec());
    }
}
