// varnel-cli: the export of the windowed program for scripts and schedules,
// over the same program folder, Varnel.INI and registry.

#include "ConsolePrompt.h"

#include "estimating/ErrorText.h"
#include "estimating/OpenProject.h"
#include "estimating/OstraneSystem.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/ProjectOpen.h"
#include "estimating/StatusView.h"
#include "estimating/UndoWriteBack.h"
#include "export/ExportCommand.h"
#include "export/ExportHistory.h"
#include "export/ExportRun.h"
#include "export/ExportView.h"
#include "platform/DebugLog.h"
#include "platform/Processes.h"
#include "platform/ProgramPaths.h"
#include "platform/RegistryStore.h"
#include "platform/VersionInfo.h"
#include "settings/ImportNames.h"
#include "settings/ProgramState.h"
#include "settings/ProjectSpace.h"
#include "varnel-sample/ProjectSpaceSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// These values match the exit statuses in the usage text: 2 also covers an unknown project, phase
// or run.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// On --help this is printed to standard output; after a usage error it is printed to standard
// error, below the message.
const char* const UsageText =
    "Usage:\n"
    "  varnel-cli projects\n"
    "  varnel-cli phases TITLE\n"
    "  varnel-cli export TITLE [--phase NAME]... [--all] [--job NUMBER]\n"
    "             [--subjobs|--no-subjobs] [--header|--no-header]\n"
    "             [--tasks library|category|task] [--write-back] [--dry-run]\n"
    "             [--ignore-engine-locks]\n"
    "  varnel-cli write-backs TITLE\n"
    "  varnel-cli undo-write-back TITLE [--ignore-engine-locks]\n"
    "  varnel-cli history TITLE\n"
    "  varnel-cli send-again TITLE RUN\n"
    "  varnel-cli set-data-path DIR\n"
    "  varnel-cli import-registry FILE [--data-path DIR]\n"
    "  varnel-cli --help | --version\n"
    "\n"
    "projects  lists the project space's projects: title, short name, last modified\n"
    "phases    lists a project's phases: Link_Phs, check-list text, exported, changed\n"
    "          (exported, but its labour differs from that sent) or -\n"
    "export    exports the named phases (--all: every phase) into the inbox as the\n"
    "          export command does and prints the export log; the other options\n"
    "          override Varnel.INI for this run. --write-back then writes the\n"
    "          milestone and reference of Varnel.INI into the exported line items;\n"
    "          --dry-run writes, moves and saves nothing.\n"
    "          Where the estimating system's engine has its lock files in the\n"
    "          project folder (it may have the project open), the write-back and\n"
    "          the undo write nothing unless --ignore-engine-locks is given.\n"
    "write-backs      lists a project's journalled write-backs, oldest first: date,\n"
    "                 phases (Link_Phs), records written\n"
    "undo-write-back  undoes the project's most recent write-back where the line\n"
    "                 items still hold what it wrote, and names those changed since\n"
    "history          lists a project's exports that sent files, newest first: run,\n"
    "                 date, user, job number, phases (Link_Phs), labour hours,\n"
    "                 labour cost, material value, write-back, the run sent again\n"
    "send-again       sends the files of run RUN of the history into the inbox\n"
    "                 again, the current ones moved to backups, as a run of its own\n"
    "set-data-path    points the registry's data path at the project space DIR (a\n"
    "                 folder with System, holding the project list, and Projects)\n"
    "import-registry  takes a registry export (.reg) from the estimating system's\n"
    "                 machine as Varnel's registry (labels, last user, recent\n"
    "                 projects), its data path set to DIR or, without --data-path,\n"
    "                 kept where it names a project space here\n"
    "\n"
    "Exit status: 0 done, 1 failed (the export, the write-back or the undo, a\n"
    "project space that cannot be set up or is not set up, or reading or saving\n"
    "the registry or the settings), 2 usage error (a job number that the import\n"
    "files cannot hold included) or unknown project or phase.\n";

// Writes to standard output in the local 8-bit encoding. It neither clears the progress line nor
// flushes, so callers that may share a terminal with progress clear it first.
void Out(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// The status bar of the command line: texts to standard error and into the
// diagnostic log, as the main window's status bar logs them.
class TConsoleStatus : public TStatusView {
public:
    explicit TConsoleStatus(TConsolePrompt& prompt) : FPrompt(prompt) {}
    // The text appears on standard error, clearing any progress line, and also goes into the
    // diagnostic log.
    void ShowStatus(const QString& text) override {
        FPrompt.WriteLine(text);
        DebugLog(text);
    }
    void SetProgressMaximum(int maximum) override { FPrompt.SetProgressMaximum(maximum); }
    void SetProgressPosition(int position) override { FPrompt.SetProgressPosition(position); }

private:
    // This holds a reference to the prompt, so the prompt must outlive the object; each use here
    // is a local inside a command function.
    TConsolePrompt& FPrompt;
};

// The export log goes to standard output line by line as the run writes it;
// the progress of its long steps to a terminal on standard error.
class TConsoleExportView : public TExportView {
public:
    explicit TConsoleExportView(TConsolePrompt& prompt) : FPrompt(prompt) {}
    void AppendLog(const QString& line) override {
        // On a terminal, the progress count sits on a line with no line break. Erasing it first
        // keeps the log line from continuing after a half-drawn count.
        FPrompt.ClearProgress();
        Out(line);
    }
    void SetProgressMaximum(int maximum) override { FPrompt.SetProgressMaximum(maximum); }
    void SetProgressPosition(int position) override { FPrompt.SetProgressPosition(position); }

private:
    TConsolePrompt& FPrompt;
};

// An empty optional keeps the Varnel.INI value for the run. CollapseTasks holds the index that
// TaskLevel gives: 0 for library, 1 for category, 2 for task.
struct TExportOptions {
    QStringList Phases;
    bool All = false;
    std::optional<QString> Job;
    std::optional<bool> AsPhases;
    std::optional<bool> ShowHeader;
    std::optional<int> CollapseTasks;
    bool WriteBack = false;
    bool DryRun = false;
};

// The history folder depends only on the program path, so the phases, history, send-again and undo
// commands all read the same history.
QString HistoryFolder(const TProgramState& state) {
    return TExportHistory::Folder(state.App.ExePath);
}

// This returns ExitUsage so that callers can return its result directly.
int UsageError(const QString& text) {
    std::fprintf(stderr, "varnel-cli: %s\n\n%s", text.toLocal8Bit().constData(), UsageText);
    return ExitUsage;
}

// Reads the settings and the installation's configuration and points the
// session at the project space, as the windowed program's start does. Where
// no project space can be found, says so and how to set one up, and returns
// false having written nothing.
bool StartUp(TProgramState& state, TConsolePrompt& prompt, bool dryRun) {
    const QString store = TRegistryStore::DefaultPath();
    // An empty result means neither the registry's data path nor the program folder holds a
    // project space.
    if (FoundProjectSpace(store, ExePath()).isEmpty()) {
        std::fprintf(stderr,
                     "varnel-cli: no project space of Ostrane is set up: neither the data path of "
                     "the registry %s nor the program folder %s holds System, with the project "
                     "list, and Projects. Set one up with\n"
                     "  varnel-cli set-data-path DIR\n"
                     "  varnel-cli import-registry FILE [--data-path DIR]\n"
                     "(varnel-sample DIR writes a sample project space to try Varnel on.)\n",
                     store.toLocal8Bit().constData(), ExePath().toLocal8Bit().constData());
        return false;
    }
    InitAppRec(state);
    // The flag given here is the inverse of dryRun. The listing commands pass dryRun true, while
    // send-again, the undo and a real export pass false.
    StartSession(state, prompt, !dryRun);
    return true;
}

// set-data-path and import-registry: the project space set up as the
// window's set-up dialog does it.
int SetUp(const TSetupChoice& choice) {
    try {
        // Any exception from the setup becomes a message on standard error and exit status 1.
        const QString folder = SetUpProjectSpace(choice, ExePath(), TRegistryStore::DefaultPath());
        Out(QStringLiteral("Project space: ") + folder);
        return ExitOk;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varnel-cli: %s\n", error.what());
        return ExitFailed;
    }
}

int ListProjects(TProgramState& state, TConsolePrompt& prompt) {
    TOpenProject open(state, prompt);
    try {
        // The project list is read as a query and walked from First until Eof, one tab-separated
        // line per project.
        open.OpenProjectList();
        TQuery& list = open.qryProjects();
        for (list.First(); !list.Eof(); list.Next()) {
            const QDateTime modified = list.FieldByName(QStringLiteral("Modified")).AsDateTime();
            Out(list.FieldByName(QStringLiteral("LongName")).AsString() + QLatin1Char('\t') +
                list.FieldByName(QStringLiteral("ShortName")).AsString() + QLatin1Char('\t') +
                (modified.isValid() ? modified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                    : QString()));
        }
        list.Close();
    } catch (const std::exception& error) {
        // The error is shown in the windowed program's form. Information with Ok makes Message
        // only write the text and answer Ok.
        prompt.Message(QStringLiteral("Error - OpenActivate \r\n") + open.SystemFolder() +
                           QStringLiteral("\r\n") + ErrorText(error),
                       TMsgType::Information, TMsgButtons::Ok);
        return ExitFailed;
    }
    return ExitOk;
}

// Opens the project titled `title` into `checklist`; returns an exit status
// when it cannot.
std::optional<int> OpenByTitle(TProgramState& state, const QString& title,
                               TPhaseChecklist& checklist, TConsolePrompt& prompt) {
    TOpenProject open(state, prompt);
    open.GetProject(title);
    // A title that selects no project is a usage error (2), not a failure (1).
    if (!open.OpenRec.Selected) {
        prompt.WriteLine(QStringLiteral("varnel-cli: unknown project: ") + title);
        return ExitUsage;
    }
    // Reading the project's tables shows its progress on a terminal.
    TConsoleStatus status(prompt);
    // Opening the project reports back only through state.Ostrane.ProjectOpen; false means exit
    // status 1.
    OpenChosenProject(state, open.OpenRec, checklist, prompt, status);
    if (!state.Ostrane.ProjectOpen)
        return ExitFailed;
    // An empty result means the project is open. Callers use it in an if-with-initializer to
    // return early only on failure.
    return std::nullopt;
}

int ListPhases(TProgramState& state, const QString& title, TConsolePrompt& prompt) {
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    try {
        // An unreadable history is only a warning here: the phases are still listed, without the
        // changed mark.
        MarkChangedPhases(checklist, HistoryFolder(state), state.Ostrane.ProjectPath);
    } catch (const std::exception& error) {
        prompt.WriteLine(QStringLiteral("varnel-cli: the export history cannot be read: ") +
                         ErrorText(error));
    }
    // The third column is "-" for any state but Grey. A Grey phase with an empty ChangedSince
    // prints "exported"; otherwise it prints "changed".
    for (const TPhaseItem& item : checklist.Items())
        Out(QString::number(item.PhaseId) + QLatin1Char('\t') + item.Text + QLatin1Char('\t') +
            (item.State != TPhaseState::Grey ? QStringLiteral("-")
             : item.ChangedSince.isEmpty()   ? QStringLiteral("exported")
                                             : QStringLiteral("changed")));
    return ExitOk;
}

int Export(TProgramState& state, const QString& title, const TExportOptions& options,
           TConsolePrompt& prompt) {
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    // --all ticks every phase first; each --phase name is still checked, so "--all --phase X"
    // fails if X does not exist.
    if (options.All)
        checklist.SelectAll();
    for (const QString& name : options.Phases) {
        bool found = false;
        for (TPhaseItem& item : checklist.Items()) {
            // Names match case-insensitively, and one name ticks every item of that name. A name
            // that matches none stops the command with status 2 before anything is exported.
            if (item.Name.compare(name, Qt::CaseInsensitive) == 0) {
                item.State = TPhaseState::Ticked;
                found = true;
            }
        }
        if (!found) {
            prompt.WriteLine(QStringLiteral("varnel-cli: unknown phase: ") + name);
            return ExitUsage;
        }
    }

    // The options stand for this run only: it works on a copy of the
    // settings, and of that copy only what the export itself keeps for the
    // project is taken back to be saved: the job number (as the window keeps
    // the one typed) and the phases exported.
    TAppRec run = state.App;
    if (options.Job)
        run.JobNumber = *options.Job;
    if (options.AsPhases)
        run.AsPhases = *options.AsPhases;
    if (options.ShowHeader)
        run.ShowHeader = *options.ShowHeader;
    if (options.CollapseTasks)
        run.CollapseTasks = *options.CollapseTasks;

    TConsoleStatus status(prompt);
    // Confirmations are answered Yes only for --write-back without --dry-run. A dry run therefore
    // answers No to the write-back's question.
    prompt.SetConfirmAnswer(options.WriteBack && !options.DryRun);
    TExportCommand command(run, state.Ostrane, prompt, status);
    // The command is handed a function that does the run. The view is built inside it, so the
    // export log streams to standard output while the run works.
    const TExportResult result = command.Execute(checklist, [&] {
        TConsoleExportView view(prompt);
        TExportRun exportRun(run, state.Ostrane, prompt, &view);
        exportRun.SetDryRun(options.DryRun);
        return exportRun.Run();
    });
    // Only TExportResult::Exported counts as success; any other result gives status 1.
    const bool exportOk = result == TExportResult::Exported;

    // A dry run returns before SaveSettings, so neither the job number nor the phases exported are
    // kept.
    if (options.DryRun)
        return exportOk ? ExitOk : ExitFailed;
    // Only the job number and the recent phases are taken back from the run's copy; the other
    // overrides are dropped with it.
    state.App.JobNumber = run.JobNumber;
    state.App.MRUPhases = run.MRUPhases;
    SaveSettings(state);
    return exportOk ? ExitOk : ExitFailed;
}

int ListWriteBacks(TProgramState& state, const QString& title, TConsolePrompt& prompt) {
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    TConsoleStatus status(prompt);
    const TUndoWriteBack undo(status, prompt, TWriteBackJournal::Folder(state.App.ExePath));
    // One line per journal: the date, the phase ids joined by commas, and the count of records
    // written.
    for (const TWriteBackJournal& journal : undo.WriteBacks(state.Ostrane.ProjectPath)) {
        QStringList phases;
        for (const qint64 id : journal.Phases)
            phases << QString::number(id);
        Out(journal.When.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\t') +
            phases.join(QLatin1Char(',')) + QLatin1Char('\t') +
            QString::number(journal.WrittenRecords()));
    }
    return ExitOk;
}

// The undo asks its question as the window does; the command is the answer.
int UndoWriteBack(TProgramState& state, const QString& title, TConsolePrompt& prompt) {
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    TConsoleStatus status(prompt);
    // The undo's own question is answered Yes. A question about the engine's lock files still
    // takes the caution answer set from --ignore-engine-locks.
    prompt.SetConfirmAnswer(true);
    TUndoWriteBack undo(status, prompt, TWriteBackJournal::Folder(state.App.ExePath));
    return UndoWriteBackCommand(undo, state.Ostrane, HistoryFolder(state), prompt) ? ExitOk
                                                                                   : ExitFailed;
}

// Fixed-point with a set number of decimals; for example, Number(12.5, 3) gives "12.500".
QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

int ListHistory(TProgramState& state, const QString& title, TConsolePrompt& prompt) {
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    // Without a history there is nothing to list, and that counts as success.
    if (!TExportHistory::Exists(HistoryFolder(state)))
        return ExitOk;
    try {
        TExportHistory history(HistoryFolder(state));
        for (const THistoryRun& run : history.Runs(state.Ostrane.ProjectPath)) {
            QStringList phases;
            for (const THistoryPhase& phase : run.Phases)
                phases << QString::number(phase.PhaseId);
            // Ten tab-separated columns per run. A SentAgainFrom of 0 marks a run that was not a
            // re-send and prints "-".
            Out(QStringList{
                QString::number(run.Id), run.When.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                run.User, run.JobNumber, phases.join(QLatin1Char(',')), Number(run.LaborHours, 3),
                Number(run.LaborCost, 2), Number(run.MaterialValue, 2), run.WriteBackText(),
                run.SentAgainFrom != 0 ? QString::number(run.SentAgainFrom) : QStringLiteral("-")}
                    .join(QLatin1Char('\t')));
        }
    } catch (const std::exception& error) {
        prompt.WriteLine(QStringLiteral("varnel-cli: the export history cannot be read: ") +
                         ErrorText(error));
        return ExitFailed;
    }
    return ExitOk;
}

// Sending again asks as the window does; the command is the answer.
int SendAgainCommand(TProgramState& state, const QString& title, const QString& runText,
                     TConsolePrompt& prompt) {
    // The run number is checked before the project is opened, so "send-again X abc" fails with
    // status 2 without reading any project.
    bool numeric = false;
    const qint64 id = runText.toLongLong(&numeric);
    if (!numeric)
        return UsageError(QStringLiteral("send-again takes a run number of the history"));
    TPhaseChecklist checklist;
    if (const auto status = OpenByTitle(state, title, checklist, prompt))
        return *status;
    TConsoleStatus status(prompt);
    // The command line is the answer to send-again's confirmation, so it is answered Yes.
    prompt.SetConfirmAnswer(true);
    const QString noRun =
        QStringLiteral("varnel-cli: the history of %1 has no run %2").arg(title, runText);
    // A missing history is reported exactly like a missing run, as a usage error.
    if (!TExportHistory::Exists(HistoryFolder(state))) {
        prompt.WriteLine(noRun);
        return ExitUsage;
    }
    try {
        TExportHistory history(HistoryFolder(state));
        const std::optional<THistoryRun> run = history.Run(id);
        // A run of another project counts as missing, so this title cannot send another project's
        // files.
        if (!run || run->ProjectPath != state.Ostrane.ProjectPath) {
            prompt.WriteLine(
                QStringLiteral("varnel-cli: the history of %1 has no run %2").arg(title, runText));
            return ExitUsage;
        }
        // The re-send is stamped with the session's user and the current time.
        return SendAgain(history, *run, state.App, state.Ostrane.UserName,
                         QDateTime::currentDateTime(), prompt, status)
                   ? ExitOk
                   : ExitFailed;
    } catch (const std::exception& error) {
        prompt.WriteLine(QStringLiteral("varnel-cli: the export history cannot be read: ") +
                         ErrorText(error));
        return ExitFailed;
    }
}

std::optional<int> TaskLevel(const QString& text) {
    const QStringList levels = {QStringLiteral("library"), QStringLiteral("category"),
                                QStringLiteral("task")};
    // Matching is case-insensitive; for example, "Category" gives 1, and any other word gives no
    // value.
    const auto level = levels.indexOf(text.toLower());
    if (level < 0)
        return std::nullopt;
    return static_cast<int>(level);
}

// Parses `arguments` and runs the command; returns the exit status.
int RunCommand(const QStringList& arguments, TConsolePrompt& prompt) {
    TProgramState state;
    QCommandLineParser parser;
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption phase(QStringLiteral("phase"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption job(QStringLiteral("job"), QString(), QStringLiteral("NUMBER"));
    const QCommandLineOption subjobs(QStringLiteral("subjobs"));
    const QCommandLineOption noSubjobs(QStringLiteral("no-subjobs"));
    const QCommandLineOption header(QStringLiteral("header"));
    const QCommandLineOption noHeader(QStringLiteral("no-header"));
    const QCommandLineOption tasks(QStringLiteral("tasks"), QString(), QStringLiteral("LEVEL"));
    const QCommandLineOption writeBack(QStringLiteral("write-back"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption dataPath(QStringLiteral("data-path"), QString(),
                                      QStringLiteral("DIR"));
    const QCommandLineOption ignoreEngineLocks(QStringLiteral("ignore-engine-locks"));
    const QList<QCommandLineOption> exportOptions = {phase,  all,      job,   subjobs,   noSubjobs,
                                                     header, noHeader, tasks, writeBack, dryRun};
    parser.addOptions(exportOptions);
    parser.addOption(dataPath);
    parser.addOption(ignoreEngineLocks);
    parser.addOption(help);
    parser.addOption(version);
    // With this mode a single-dash word is taken as a long option; for example, -all is read as
    // --all.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse, not process, so that a bad option becomes this program's usage error with status 2.
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
    // --help is checked before --version, so help wins when both are given.
    if (parser.isSet(help)) {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        Out(QStringLiteral("varnel-cli ") + VersionInfo().FileVersion);
        return ExitOk;
    }

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const auto expectArgs = [&](qsizetype count) { return args.size() == count; };
    // Export-only options given to any other command are refused by name; for example, "phases X
    // --all" reports --all.
    if (command != QLatin1String("export")) {
        for (const QCommandLineOption& option : exportOptions)
            if (parser.isSet(option))
                return UsageError(QStringLiteral("--%1 is an option of export only")
                                      .arg(option.names().constFirst()));
    }

    if (command != QLatin1String("import-registry") && parser.isSet(dataPath))
        return UsageError(QStringLiteral("--data-path is an option of import-registry only"));
    if (command != QLatin1String("export") && command != QLatin1String("undo-write-back") &&
        parser.isSet(ignoreEngineLocks))
        return UsageError(QStringLiteral(
            "--ignore-engine-locks is an option of export and undo-write-back only"));
    // Writing into a project that the estimating system may have open is
    // refused unless asked for.
    prompt.SetCautionAnswer(parser.isSet(ignoreEngineLocks),
                            QStringLiteral("varnel-cli: not written; --ignore-engine-locks writes "
                                           "all the same"));
    if (command == QLatin1String("set-data-path")) {
        if (!expectArgs(2))
            return UsageError(QStringLiteral("set-data-path takes one folder"));
        // A plain folder choice carries no registry file.
        return SetUp({TSetupChoice::TKind::Folder, args[1], {}});
    }
    if (command == QLatin1String("import-registry")) {
        if (!expectArgs(2))
            return UsageError(QStringLiteral("import-registry takes one registry export"));
        // Without --data-path the export's own data path, where it names a
        // folder here.
        QString folder = parser.value(dataPath);
        // Without --data-path, the .reg file's own DataPath is read. It must be a project space on
        // this machine, or the command fails with status 1 before anything is set up.
        if (folder.isEmpty()) {
            try {
                folder = ReadRegistryExport(args[1]).DataPath;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "varnel-cli: %s\n", error.what());
                return ExitFailed;
            }
            if (const QString problem = ProjectSpaceProblem(folder); !problem.isEmpty()) {
                std::fprintf(stderr,
                             "varnel-cli: the export's data path is no project space here: %s "
                             "Name the folder that stands for it with --data-path DIR.\n",
                             problem.toLocal8Bit().constData());
                return ExitFailed;
            }
        }
        return SetUp({TSetupChoice::TKind::Import, folder, args[1]});
    }
    if (command == QLatin1String("projects")) {
        if (!expectArgs(1))
            return UsageError(QStringLiteral("projects takes no title"));
        // The listing commands start up as dry runs, passing true.
        return StartUp(state, prompt, true) ? ListProjects(state, prompt) : ExitFailed;
    }
    if (command == QLatin1String("phases")) {
        if (!expectArgs(2))
            return UsageError(QStringLiteral("phases takes one project title"));
        return StartUp(state, prompt, true) ? ListPhases(state, args[1], prompt) : ExitFailed;
    }
    if (command == QLatin1String("history")) {
        if (!expectArgs(2))
            return UsageError(QStringLiteral("history takes one project title"));
        return StartUp(state, prompt, true) ? ListHistory(state, args[1], prompt) : ExitFailed;
    }
    if (command == QLatin1String("send-again")) {
        if (!expectArgs(3))
            return UsageError(QStringLiteral("send-again takes a project title and a run number"));
        // send-again starts up as a real run, since it moves files into the inbox.
        return StartUp(state, prompt, false) ? SendAgainCommand(state, args[1], args[2], prompt)
                                             : ExitFailed;
    }
    if (command == QLatin1String("write-backs") || command == QLatin1String("undo-write-back")) {
        if (!expectArgs(2))
            return UsageError(command + QStringLiteral(" takes one project title"));
        const bool list = command == QLatin1String("write-backs");
        // Listing write-backs starts up as a dry run; the undo starts up as a real run.
        if (!StartUp(state, prompt, list))
            return ExitFailed;
        return list ? ListWriteBacks(state, args[1], prompt)
                    : UndoWriteBack(state, args[1], prompt);
    }
    // export is checked last, so every other word, or none, ends here as a usage error.
    if (command != QLatin1String("export"))
        return UsageError(command.isEmpty() ? QStringLiteral("no command given")
                                            : QStringLiteral("unknown command: ") + command);
    if (!expectArgs(2))
        return UsageError(QStringLiteral("export takes one project title"));

    TExportOptions options;
    options.Phases = parser.values(phase);
    options.All = parser.isSet(all);
    if (parser.isSet(job)) {
        options.Job = parser.value(job);
        // The job number is checked before start-up, so a number the import files cannot hold
        // fails with status 2 before any project is opened.
        if (const QString problem = JobNumberProblem(*options.Job); !problem.isEmpty())
            return UsageError(QStringLiteral("--job: ") + problem);
    }
    if (parser.isSet(subjobs) && parser.isSet(noSubjobs))
        return UsageError(QStringLiteral("--subjobs and --no-subjobs exclude each other"));
    // Giving both forms is refused above. Giving either one sets the optional to whether the
    // positive form was given; giving neither leaves Varnel.INI's value.
    if (parser.isSet(subjobs) || parser.isSet(noSubjobs))
        options.AsPhases = parser.isSet(subjobs);
    if (parser.isSet(header) && parser.isSet(noHeader))
        return UsageError(QStringLiteral("--header and --no-header exclude each other"));
    if (parser.isSet(header) || parser.isSet(noHeader))
        options.ShowHeader = parser.isSet(header);
    if (parser.isSet(tasks)) {
        options.CollapseTasks = TaskLevel(parser.value(tasks));
        if (!options.CollapseTasks)
            return UsageError(QStringLiteral("--tasks takes library, category or task"));
    }
    options.WriteBack = parser.isSet(writeBack);
    options.DryRun = parser.isSet(dryRun);
    // A dry run starts up the same way as the listing commands.
    return StartUp(state, prompt, options.DryRun) ? Export(state, args[1], options, prompt)
                                                  : ExitFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    ReportFileSizeLimitAsError();
    QCoreApplication app(argc, argv);
    // By default the prompt writes to standard error.
    TConsolePrompt prompt;
    // An error that no step of the command catches, such as a registry or a
    // settings file that cannot be read or written, is shown as the standard
    // error box shows it, and the command has failed.
    try {
        // Any exception that leaves the command is logged, shown as the standard error box shows
        // it, and gives status 1.
        return RunCommand(app.arguments(), prompt);
    } catch (const std::exception& error) {
        const QString text = ErrorText(error);
        DebugLog(text);
        prompt.StandardError(text);
        return ExitFailed;
    }
}
