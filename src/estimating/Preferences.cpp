/*
 * Turns the preferences dialog's values into settings and back. Load clamps the stored options
 * into what the controls can show. Accepts vets an Ok before Apply writes the values into the
 * application record, and Edit wraps the dialog between saves and reloads of the settings.
 * TaskList fills the task guide from one of three fixed queries over the open project, and
 * BrowseInboxParent lets the user pick the folder that will hold the inbox. Empty import file
 * names fall back to Job, SubJobs and Tasks in both Accepts and Apply.
 */
#include "estimating/Preferences.h"

#include "estimating/ErrorText.h"
#include "platform/Prompt.h"
#include "settings/ImportNames.h"
#include "settings/OstraneRec.h"
#include "settings/ProgramState.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// Creates `folder` with its missing parents. Returns the system's reason when
// that fails.
std::optional<QString> CreateFolder(const QString& folder) {
    // The error_code overload reports a failure through `error` instead of throwing; a folder that
    // already exists gives no error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

QString OrDefault(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// The import files' base names that `values` give: empty boxes give the defaults.
struct TFileNames {
    QString Job, SubJobs, Tasks;
};
TFileNames FileNames(const TPreferenceValues& values) {
    return {OrDefault(values.JobFile, QStringLiteral("Job")),
            OrDefault(values.SubJobsFile, QStringLiteral("SubJobs")),
            OrDefault(values.TasksFile, QStringLiteral("Tasks"))};
}

} // namespace

QString InboxBelow(QString folder) {
    // Separators of either kind are stripped before joining, so "/data//" gives "/data/HVNInbox"
    // rather than a doubled separator.
    while (folder.endsWith(u'/') || folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder + QStringLiteral("/HVNInbox");
}

const std::array<QString, 3> TPreferences::TaskSQL = {
    QStringLiteral("SELECT L.Export, L.Name FROM Prod_Lib AS L WHERE Lib_level=1 "
                   "ORDER BY Export, Name"),
    QStringLiteral("SELECT C.Export, C.Name FROM Prod_Lib AS L JOIN Prod_Cat AS C ON "
                   "(Prod_Lib.Link_Lib=Prod_cat.Link_Lib) WHERE Lib_level=1 "
                   "ORDER BY C.Export, C.Name"),
    QStringLiteral("SELECT P.Export, P.Desct AS Name FROM Product AS P WHERE "
                   "(P.Type=\"L0\")OR(P.Type=\"L1\") ORDER BY Export, Name"),
};

TPreferences::TPreferences(TProgramState& state, TPrompt& prompt)
    : FState(state), FPrompt(prompt) {}

QStringList TPreferences::MilestoneCaptions(const TLabelRec& labels) {
    QStringList captions;
    for (const QString& caption : labels.Mile)
        captions << caption;
    return captions;
}

TPreferenceValues TPreferences::Load(const TAppRec& app) {
    TPreferenceValues values;
    values.ExportHome = app.Inbox;
    values.JobFile = app.JobFile;
    values.SubJobsFile = app.SubJobsFile;
    values.TasksFile = app.TasksFile;
    values.ShowHeader = app.ShowHeader;
    // A stored grouping of 5 becomes 2 and one of -3 becomes -1, so the control receives either -1
    // or a value from 0 to 2.
    values.CollapseTasks = app.CollapseTasks < 0 ? -1 : std::min(app.CollapseTasks, 2);
    values.IncMileLog = app.IncMileLog;
    values.IncRefLog = app.IncRefLog;
    // A stored milestone of 9 becomes -1, which selects none.
    values.MileIndex = app.MileIndex >= 0 && app.MileIndex <= 7 ? app.MileIndex : -1;
    return values;
}

QStringList TPreferences::TaskList(int grouping) {
    QStringList lines;
    // The query is closed, emptied and pointed at the project before the guard, so an early return
    // leaves it without any SQL.
    FQuery1.Close();
    FQuery1.SetSQL(QString());
    FQuery1.SetDatabaseName(FState.Ostrane.ProjectPath);
    if (!FState.Ostrane.ProjectOpen || grouping < 0 || grouping >= static_cast<int>(TaskSQL.size()))
        return lines;
    FQuery1.SetSQL(TaskSQL[static_cast<std::size_t>(grouping)]);
    try {
        FQuery1.Open();
        TField& exportName = FQuery1.FieldByName(QStringLiteral("Export"));
        TField& name = FQuery1.FieldByName(QStringLiteral("Name"));
        // Each row gives one line, e.g. Export "10" and Name "Framing" give "10 - Framing".
        for (; !FQuery1.Eof(); FQuery1.Next())
            lines << exportName.AsString() + QStringLiteral(" - ") + name.AsString();
    } catch (const std::exception& error) {
        FPrompt.Message(QStringLiteral("Open error ") + FQuery1.DatabaseName() +
                            QStringLiteral("\r\n") + ErrorText(error),
                        TMsgType::Information, TMsgButtons::Ok);
    }
    FQuery1.Close();
    return lines;
}

QString TPreferences::BrowseInboxParent(const QString& exportHome) const {
    // A saved path that no longer names a folder falls back to the program folder as the browser's
    // starting point.
    const QString start =
        !exportHome.isEmpty() && QFileInfo(exportHome).isDir() ? exportHome : FState.App.ExePath;
    const QString instruction = QDir::toNativeSeparators(QStringLiteral("/HVNInbox")) +
                                QStringLiteral(" will be created below.");
    const QString chosen = FPrompt.BrowseFolder(
        QStringLiteral("Please locate Horvane import folder\n") + instruction, start);
    // An empty result from the browser counts as a cancel and keeps the old text.
    return chosen.isEmpty() ? exportHome : chosen;
}

bool TPreferences::Accepts(const TPreferenceValues& values) const {
    const TFileNames names = FileNames(values);
    // A folder named relatively would be made wherever the program happened
    // to be started, not where the time-tracking system looks.
    const QString problem =
        QDir::isRelativePath(values.ExportHome)
            ? QStringLiteral("The export path \"%1\" is not a whole path: give it from the top "
                             "folder, starting with \"/\".")
                  .arg(values.ExportHome)
            : ImportFileNamesProblem(names.Job, names.SubJobs, names.Tasks);
    // The relative-path check takes precedence: a relative path's file-name problems are not
    // reported until the path is made whole.
    if (problem.isEmpty())
        return true;
    FPrompt.Message(problem, TMsgType::Warning, TMsgButtons::Ok);
    return false;
}

bool TPreferences::Apply(const TPreferenceValues& values, TAppRec& app) const {
    // The comparison is exact. Typing /data makes the inbox /data/HVNInbox; the next Load shows
    // that path, so Ok without edits does not make a new inbox.
    const bool newInbox = values.ExportHome != app.Inbox;
    if (newInbox) {
        app.Inbox = InboxBelow(values.ExportHome);
        // The inbox is already assigned here, so it stays set even when creating the folder fails
        // below.
        if (!QFileInfo(app.Inbox).isDir()) {
            // A folder that cannot be made now stays the user's choice: a
            // silent switch to another inbox would send the next export
            // where nobody looks for it.
            if (const auto reason = CreateFolder(app.Inbox)) {
                FPrompt.Message(QStringLiteral("Unable to create folder ") + app.Inbox +
                                    QStringLiteral("\r\n") + *reason +
                                    QStringLiteral("\r\nExports cannot use this inbox until "
                                                   "the folder can be created."),
                                TMsgType::Warning, TMsgButtons::Ok);
            } else {
                FPrompt.Message(QStringLiteral("Path created: ") + app.Inbox, TMsgType::Information,
                                TMsgButtons::Ok);
            }
        }
    }
    const TFileNames names = FileNames(values);
    app.JobFile = names.Job;
    app.SubJobsFile = names.SubJobs;
    app.TasksFile = names.Tasks;
    // Milestone logging is kept only when a milestone from 0 to 7 is chosen; with MileIndex -1 it
    // is switched off.
    app.IncMileLog = values.IncMileLog && values.MileIndex >= 0 && values.MileIndex <= 7;
    app.IncRefLog = values.IncRefLog;
    app.MileIndex = values.MileIndex;
    app.ShowHeader = values.ShowHeader;
    app.CollapseTasks = values.CollapseTasks;
    return newInbox;
}

bool TPreferences::Edit(const std::function<std::optional<TPreferenceValues>()>& dialog) {
    // Saving and then loading first means the dialog starts from the settings as they are stored.
    SaveSettings(FState);
    LoadSettings(FState);
    const std::optional<TPreferenceValues> decided =
        ShowDialog(FPrompt, QStringLiteral("TPreferencesFrm"), dialog);
    if (!decided)
        return false;
    // Apply changes FState.App in memory; the save that follows makes the change lasting, and the
    // reload reads it back.
    const bool newInbox = Apply(*decided, FState.App);
    SaveSettings(FState);
    LoadSettings(FState);
    return newInbox;
}
