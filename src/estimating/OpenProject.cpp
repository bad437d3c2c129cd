/*
 * Holds the project list query and the look-ups and dialog steps built on it. Several operations
 * reopen FqryProjects on DataPath/System through OpenProjectList, locate a row by LongName and
 * copy it into OpenRec with GetProjectData. Exceptions are caught, shown through the prompt and
 * logged, not passed on. ChangeDirPath writes the shared program state before it reopens the list.
 */
#include "estimating/OpenProject.h"

#include "estimating/ErrorText.h"
#include "estimating/OstraneSystem.h"
#include "platform/DebugLog.h"
#include "platform/FileUtils.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "settings/ProgramState.h"

#include <QDir>
#include <QFileInfo>

const QString TOpenProject::ProjectsSQL =
    QStringLiteral("Select * from Projname where not(Projname.reservedlibrary =1)");

TOpenProject::TOpenProject(TProgramState& state, TPrompt& prompt) : FState(state), FPrompt(prompt) {
    FqryProjects.SetSQL(ProjectsSQL);
}

QString TOpenProject::SystemFolder() const {
    return SystemFolderIn(FState.Ostrane.DataPath);
}

void TOpenProject::OpenProjectList() {
    FqryProjects.Close();
    FqryProjects.SetDatabaseName(SystemFolder());
    FqryProjects.Open();
}

void TOpenProject::ClearOpenRec() {
    OpenRec = TOpenRec();
}

void TOpenProject::GetProjectData() {
    ClearOpenRec();
    // An inactive or empty list leaves the choice cleared, with no row read.
    if (!FqryProjects.Active() || FqryProjects.IsEmpty())
        return;
    const QString shortName = FqryProjects.FieldByName(QStringLiteral("ShortName")).AsString();
    const QString folder = ProjectFolderIn(FState.Ostrane.DataPath, shortName);
    // A listed project whose folder is gone cannot be chosen: OpenRec stays cleared and Selected
    // stays false.
    if (!QFileInfo(folder).isDir())
        return;
    OpenRec.Selected = true;
    OpenRec.ProjectPath = folder;
    OpenRec.ShortName = shortName;
    OpenRec.LongName = FqryProjects.FieldByName(QStringLiteral("LongName")).AsString();
}

void TOpenProject::GetProject(const QString& title) {
    try {
        OpenProjectList();
        // The match ignores case; without PartialKey it is not the prefix search that SearchTitle
        // does.
        if (FqryProjects.Locate(QStringLiteral("LongName"), TValue(title),
                                {.CaseInsensitive = true}))
            GetProjectData();
        else
            ClearOpenRec();
        FqryProjects.Close();
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Error - GetProject "), title, error);
    }
}

bool TOpenProject::IsProjectHere(const QString& title) {
    bool result = false;
    try {
        OpenProjectList();
        result = FqryProjects.Locate(QStringLiteral("LongName"), TValue(title),
                                     {.CaseInsensitive = true});
        FqryProjects.Close();
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Error - IsProjectHere "), title, error);
    }
    return result;
}

void TOpenProject::ReportError(const QString& head, const QString& title,
                               const std::exception& error) {
    // Every failure path here closes the query, so the list never stays open after an error.
    FqryProjects.Close();
    const QString text = head + title + QStringLiteral("\r\n") + FqryProjects.DatabaseName() +
                         QStringLiteral("\r\n") + ErrorText(error);
    FPrompt.Message(text, TMsgType::Information, TMsgButtons::Ok);
    DebugLog(text);
}

TProjectSpaceList TOpenProject::RecentProjectSpaces() const {
    TProjectSpaceList list;
    QString current = FState.Ostrane.DataPath;
    // A bare drive such as "D:" gets a separator, so it names the drive's root folder.
    if (current.endsWith(QLatin1Char(':')))
        current += QDir::separator();
    try {
        const QString userKey = OstraneUsersKey + FState.Ostrane.UserName;
        TRegistry reg(TRegAccess::Full);
        reg.RootKey = TRegRoots::LOCAL_MACHINE;
        // If the user's key cannot be opened for writing, access drops to Read, and the MRUList
        // key is still tried.
        if (!reg.OpenKey(userKey, true)) {
            // A store that cannot be written still lists its project spaces.
            reg.Access = TRegAccess::Read;
        }
        if (reg.OpenKey(userKey + QStringLiteral("\\MRUList"), false)) {
            // Missing or empty PATH1 to PATH4 values are skipped, so the list holds 0 to 4 recent
            // entries before the current space.
            for (int i = 1; i <= 4; ++i) {
                const QString name = QStringLiteral("PATH") + QString::number(i);
                const QString path = reg.ValueExists(name) ? reg.ReadString(name) : QString();
                if (!path.isEmpty())
                    list.Items << path;
            }
        }
    } catch (const std::exception&) {
        // The box then lacks the recent entries.
    }
    if (!list.Items.contains(current))
        list.Items << current;
    // lastIndexOf finds the current space whether it came from the registry or was just appended.
    list.Selected = static_cast<int>(list.Items.lastIndexOf(current));
    return list;
}

TProjectListState TOpenProject::ActivateProjectList() {
    ClearOpenRec();
    try {
        OpenProjectList();
        // The enable state is taken before Locate. A LastProject that is not listed leaves the row
        // where Open put it.
        const TProjectListState state{!FqryProjects.IsEmpty(), true};
        FqryProjects.Locate(QStringLiteral("LongName"), TValue(LastProject),
                            {.CaseInsensitive = true});
        return state;
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Error - OpenActivate \r\n") +
                             FqryProjects.DatabaseName() + QStringLiteral("\r\n") +
                             ErrorText(error);
        FPrompt.Message(text, TMsgType::Information, TMsgButtons::Ok);
        DebugLog(text);
        // The default state has both flags false, so opening and searching are disabled.
        return {};
    }
}

TDirPathChange TOpenProject::ChangeDirPath(const QString& text) {
    QString path = text;
    // Only one trailing separator is dropped: "D:/Data/" becomes "D:/Data", but "D:/Data//"
    // becomes "D:/Data/".
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    if (!QFileInfo(SystemFolderIn(path)).isDir() ||
        !QFileInfo(SubFolder(path, QStringLiteral("Projects"))).isDir()) {
        const QString warning = path + QStringLiteral("/System;/Projects does not exist.");
        FPrompt.Message(warning, TMsgType::Warning, TMsgButtons::Ok);
        DebugLog(warning);
        return TDirPathChange::NotAProjectSpace;
    }
    // DataPath and ProjectOpen change before the list is reopened, so a Failed result still leaves
    // the new space in the state.
    FState.Ostrane.DataPath = path;
    FState.Ostrane.ProjectOpen = false;
    SetNetFileDir(FState, FPrompt);
    try {
        OpenProjectList();
        return TDirPathChange::Switched;
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("Error 01 opening ") + FqryProjects.DatabaseName() +
                                QStringLiteral("\r\n") + ErrorText(error);
        FPrompt.Message(message, TMsgType::Information, TMsgButtons::Ok);
        DebugLog(message);
        return TDirPathChange::Failed;
    }
}

QString TOpenProject::SearchTitle(const QString& text) {
    // Empty text or a closed list returns empty and leaves the row alone; with PartialKey, "mai"
    // finds "Main Street".
    if (text.isEmpty() || !FqryProjects.Active() ||
        !FqryProjects.Locate(QStringLiteral("LongName"), TValue(text),
                             {.CaseInsensitive = true, .PartialKey = true}))
        return QString();
    return FqryProjects.FieldByName(QStringLiteral("LongName")).AsString();
}

void TOpenProject::Confirm() {
    // GetProjectData clears first, so an empty list or a missing folder confirms no project.
    GetProjectData();
    FqryProjects.Close();
}
