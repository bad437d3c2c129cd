/*
 * Keeps the export history in an SQLite database in a History folder. Each sending is a Runs row,
 * with its phases' labour in RunPhases and its import files in RunFiles, and each file is also
 * saved as CSV under runs/<id>. Record inserts a run and its files in one transaction and trims
 * the project's runs to the newest KeptRuns. Other members attach a write-back journal, mark it
 * undone, read runs back through Fill, and re-read saved files after checking their size and
 * SHA-256. Free functions build the history grid and details text, wrap history changes so
 * failures only warn, resend a run's files as a new run, and compare labour-table stamps and
 * current labour with what was last sent, to flag changed phases.
 */
#include "export/ExportHistory.h"

#include "db/Query.h"
#include "db/Session.h"
#include "db/format/FileEnv.h"
#include "db/format/ParadoxTable.h"
#include "db/sql/SqliteDatabase.h"
#include "estimating/ErrorText.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/StatusView.h"
#include "estimating/UndoWriteBack.h"
#include "export/ExportQueries.h"
#include "platform/DebugLog.h"
#include "platform/Prompt.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace {

// Times are stored as text to the second and read back with this same format, so sub-second parts
// are lost.
const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Every statement uses IF NOT EXISTS, so the constructor can run the script on each open. The
// RunsOfProject index serves the per-project queries ordered by Id. SentAgainFrom and Journal may
// be NULL.
const QString Schema = QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS Runs (
  Id INTEGER PRIMARY KEY,
  ProjectPath TEXT NOT NULL,
  Title TEXT NOT NULL,
  ShortName TEXT NOT NULL,
  At TEXT NOT NULL,
  User TEXT NOT NULL,
  JobNumber TEXT NOT NULL,
  SubJobs INTEGER NOT NULL,
  Header INTEGER NOT NULL,
  TaskLevel INTEGER NOT NULL,
  Bases TEXT NOT NULL,
  LaborHours REAL NOT NULL,
  LaborCost REAL NOT NULL,
  MaterialValue REAL NOT NULL,
  Log TEXT NOT NULL,
  LaborStamp TEXT NOT NULL,
  SentAgainFrom INTEGER,
  Journal TEXT,
  WrittenBack INTEGER NOT NULL DEFAULT 0,
  Undone INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS RunsOfProject ON Runs (ProjectPath, Id);
CREATE TABLE IF NOT EXISTS RunPhases (
  Run INTEGER NOT NULL REFERENCES Runs (Id) ON DELETE CASCADE,
  PhaseId INTEGER NOT NULL,
  Name TEXT NOT NULL,
  LaborHours REAL NOT NULL,
  LaborCost REAL NOT NULL,
  PRIMARY KEY (Run, PhaseId));
CREATE TABLE IF NOT EXISTS RunFiles (
  Run INTEGER NOT NULL REFERENCES Runs (Id) ON DELETE CASCADE,
  Base TEXT NOT NULL,
  Size INTEGER NOT NULL,
  Sha256 TEXT NOT NULL,
  PRIMARY KEY (Run, Base));
)");

// The column order here fixes the row indices RunOf reads, so the two must change together.
const QString RunColumns = QStringLiteral(
    "Id, ProjectPath, Title, ShortName, At, User, JobNumber, SubJobs, Header, TaskLevel, Bases, "
    "LaborHours, LaborCost, MaterialValue, Log, LaborStamp, SentAgainFrom, Journal, WrittenBack, "
    "Undone");

// Bases comes back split on newlines, as Record joined it. NULL SentAgainFrom and Journal read
// back as 0 and as an empty string.
THistoryRun RunOf(const TSqliteDatabase::TRow& row) {
    THistoryRun run;
    run.Id = row[0].toLongLong();
    run.ProjectPath = row[1].toString();
    run.Title = row[2].toString();
    run.ShortName = row[3].toString();
    run.When = QDateTime::fromString(row[4].toString(), DateFormat);
    run.User = row[5].toString();
    run.JobNumber = row[6].toString();
    run.SubJobs = row[7].toBool();
    run.Header = row[8].toBool();
    run.TaskLevel = row[9].toInt();
    run.Bases = row[10].toString().split(QLatin1Char('\n'));
    run.LaborHours = row[11].toDouble();
    run.LaborCost = row[12].toDouble();
    run.MaterialValue = row[13].toDouble();
    run.Log = row[14].toString();
    run.LaborStamp = row[15].toString();
    run.SentAgainFrom = row[16].toLongLong();
    run.Journal = row[17].toString();
    run.WrittenBack = row[18].toInt();
    run.Undone = row[19].toBool();
    return run;
}

QString HistoryFile(const QString& folder) {
    return folder + QStringLiteral("/history.sqlite");
}

// The digest is the lowercase hex SHA-256 as text, in the form stored in RunFiles and compared in
// Files.
QString Digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Two sums differ once they differ in the three decimals the import files carry.
bool Differs(double a, double b) {
    // Example: 2.000 and 2.001 differ by 0.001 and count as changed; 2.0001 and 2.0003 differ by
    // 0.0002 and do not.
    return std::abs(a - b) >= 0.0005;
}

// Hours are shown with three decimals and cost with two, e.g. "12.500 h, 830.25".
QString Labor(const THistoryPhase& phase) {
    return QStringLiteral("%1 h, %2")
        .arg(phase.LaborHours, 0, 'f', 3)
        .arg(phase.LaborCost, 0, 'f', 2);
}

} // namespace

// Shows "-" when no journal was attached, else the written count, e.g. "14 line items, undone".
QString THistoryRun::WriteBackText() const {
    if (Journal.isEmpty())
        return QStringLiteral("-");
    const QString written = QStringLiteral("%1 line items").arg(WrittenBack);
    return Undone ? written + QStringLiteral(", undone") : written;
}

QString THistoryRun::PhaseNames() const {
    QStringList names;
    for (const THistoryPhase& phase : Phases)
        names << phase.Name;
    return names.join(QStringLiteral(", "));
}

QString TExportHistory::Folder(const QString& programFolder) {
    return programFolder + QStringLiteral("/History");
}

bool TExportHistory::Exists(const QString& folder) {
    return QFile::exists(HistoryFile(folder));
}

// Creates the folder and the database when they are missing, so callers that only read check
// Exists before constructing. A folder that cannot be made throws std::runtime_error.
TExportHistory::TExportHistory(const QString& folder) : FFolder(folder) {
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("The history folder %1 cannot be created").arg(folder).toStdString());
    FDb = std::make_unique<TSqliteDatabase>(HistoryFile(folder));
    TSqliteTransaction transaction(*FDb);
    FDb->ExecuteScript(Schema);
    transaction.Commit();
}

TExportHistory::~TExportHistory() = default;

QString TExportHistory::RunFolder(qint64 id) const {
    return FFolder + QStringLiteral("/runs/") + QString::number(id);
}

// Inserts the run, its phases and its files, then drops the project's runs beyond KeptRuns, all in
// one transaction. It sets run.Id and run.Files. The folders of dropped runs are removed only
// after the commit.
qint64 TExportHistory::Record(THistoryRun& run, const std::vector<TImportFile>& files) {
    std::vector<qint64> dropped;
    {
        TSqliteTransaction transaction(*FDb);
        FDb->Query(QStringLiteral("INSERT INTO Runs (ProjectPath, Title, ShortName, At, User, "
                                  "JobNumber, SubJobs, Header, TaskLevel, Bases, LaborHours, "
                                  "LaborCost, MaterialValue, Log, LaborStamp, SentAgainFrom) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                  "?14, ?15, ?16)"),
                   {run.ProjectPath, run.Title, run.ShortName, run.When.toString(DateFormat),
                    run.User, run.JobNumber, run.SubJobs, run.Header, run.TaskLevel,
                    run.Bases.join(QLatin1Char('\n')), run.LaborHours, run.LaborCost,
                    run.MaterialValue, run.Log, run.LaborStamp,
                    run.SentAgainFrom != 0 ? QVariant(run.SentAgainFrom) : QVariant()});
        // The new Id keys the phase rows, the file rows and the run's folder.
        run.Id = FDb->LastInsertId();
        for (const THistoryPhase& phase : run.Phases)
            FDb->Query(QStringLiteral("INSERT INTO RunPhases VALUES (?1, ?2, ?3, ?4, ?5)"),
                       {run.Id, phase.PhaseId, phase.Name, phase.LaborHours, phase.LaborCost});
        // The files are in place before the run that names them is committed.
        const QString folder = RunFolder(run.Id);
        QDir(folder).removeRecursively(); // left by a run whose commit failed
        if (!QDir().mkpath(folder))
            throw std::runtime_error(
                QStringLiteral("The folder %1 cannot be created").arg(folder).toStdString());
        // Files is rebuilt from what was actually written, so it matches the RunFiles rows.
        run.Files.clear();
        for (const TImportFile& file : files) {
            // QSaveFile writes to a temporary file and renames it on commit, so a CSV is either
            // complete or absent.
            QSaveFile out(folder + QLatin1Char('/') + file.Base + QStringLiteral(".csv"));
            // Any failed open, short write or failed commit throws before transaction.Commit is
            // reached.
            if (!out.open(QIODevice::WriteOnly) || out.write(file.Bytes) != file.Bytes.size() ||
                !out.commit())
                throw std::runtime_error(
                    (out.fileName() + QStringLiteral(": ") + out.errorString()).toStdString());
            run.Files.push_back({file.Base, file.Bytes.size(), Digest(file.Bytes)});
            FDb->Query(QStringLiteral("INSERT INTO RunFiles VALUES (?1, ?2, ?3, ?4)"),
                       {run.Id, file.Base, file.Bytes.size(), run.Files.back().Sha256});
        }
        // In SQLite, LIMIT -1 means no limit, so OFFSET KeptRuns selects every run of the project
        // except the newest KeptRuns. Were KeptRuns 20, a project with 22 runs would drop its two
        // lowest Ids.
        for (const auto& row :
             FDb->Query(QStringLiteral("SELECT Id FROM Runs WHERE ProjectPath = ?1 ORDER BY Id "
                                       "DESC LIMIT -1 OFFSET ?2"),
                        {run.ProjectPath, KeptRuns}))
            dropped.push_back(row[0].toLongLong());
        for (const qint64 id : dropped)
            FDb->Query(QStringLiteral("DELETE FROM Runs WHERE Id = ?1"), {id});
        transaction.Commit();
    }
    // The folders go only after the commit, so a failed commit never deletes the files of runs the
    // database still names.
    for (const qint64 id : dropped)
        QDir(RunFolder(id)).removeRecursively();
    return run.Id;
}

// With no run for the project, MAX gives a NULL row that reads as 0, and an empty result also
// gives 0. So 0 means no run.
qint64 TExportHistory::NewestRun(const QString& projectPath) {
    const auto rows = FDb->Query(QStringLiteral("SELECT MAX(Id) FROM Runs WHERE ProjectPath = ?1"),
                                 {projectPath});
    return rows.empty() ? 0 : rows.front()[0].toLongLong();
}

// The CASE keeps the run's stamp unless it still equals stampBefore. A stamp that was changed by
// anything else stays as it is.
void TExportHistory::AttachWriteBack(qint64 id, const QString& journal, int written,
                                     const QString& stampBefore, const QString& stampAfter) {
    FDb->Query(QStringLiteral("UPDATE Runs SET Journal = ?2, WrittenBack = ?3, LaborStamp = CASE "
                              "WHEN LaborStamp = ?4 THEN ?5 ELSE LaborStamp END WHERE Id = ?1"),
               {id, journal, written, stampBefore, stampAfter});
}

// Marks every run holding this journal path. SendAgain clears the journal of its copies, so only
// the run the write-back belonged to matches.
void TExportHistory::MarkUndone(const QString& journal) {
    FDb->Query(QStringLiteral("UPDATE Runs SET Undone = 1 WHERE Journal = ?1"), {journal});
}

// Appends the phases, ordered by name, and the files in insert order. The run is expected to
// arrive with empty lists, as RunOf gives it.
void TExportHistory::Fill(THistoryRun& run) {
    for (const auto& row : FDb->Query(QStringLiteral("SELECT PhaseId, Name, LaborHours, LaborCost "
                                                     "FROM RunPhases WHERE Run = ?1 ORDER BY Name"),
                                      {run.Id}))
        run.Phases.push_back(
            {row[0].toLongLong(), row[1].toString(), row[2].toDouble(), row[3].toDouble()});
    for (const auto& row :
         FDb->Query(QStringLiteral(
                        "SELECT Base, Size, Sha256 FROM RunFiles WHERE Run = ?1 ORDER BY rowid"),
                    {run.Id}))
        run.Files.push_back({row[0].toString(), row[1].toLongLong(), row[2].toString()});
}

// Runs come newest first, each with its phases and files.
std::vector<THistoryRun> TExportHistory::Runs(const QString& projectPath) {
    std::vector<THistoryRun> runs;
    for (const auto& row : FDb->Query(QStringLiteral("SELECT ") + RunColumns +
                                          QStringLiteral(" FROM Runs WHERE ProjectPath = ?1 "
                                                         "ORDER BY Id DESC"),
                                      {projectPath})) {
        runs.push_back(RunOf(row));
        Fill(runs.back());
    }
    return runs;
}

std::optional<THistoryRun> TExportHistory::Run(qint64 id) {
    const auto rows = FDb->Query(
        QStringLiteral("SELECT ") + RunColumns + QStringLiteral(" FROM Runs WHERE Id = ?1"), {id});
    if (rows.empty())
        return std::nullopt;
    THistoryRun run = RunOf(rows.front());
    Fill(run);
    return run;
}

// Reads every saved CSV of the run and throws on the first one that is missing, unreadable, or
// different in size or SHA-256 from what Record noted. The caller gets all files or an exception.
std::vector<TImportFile> TExportHistory::Files(const THistoryRun& run) const {
    std::vector<TImportFile> files;
    for (const THistoryFile& kept : run.Files) {
        QFile file(RunFolder(run.Id) + QLatin1Char('/') + kept.Base + QStringLiteral(".csv"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                (file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        if (bytes.size() != kept.Size || Digest(bytes) != kept.Sha256)
            throw std::runtime_error(
                QStringLiteral("%1 is not the file the export sent: it has been changed or damaged")
                    .arg(file.fileName())
                    .toStdString());
        files.push_back({kept.Base, bytes});
    }
    return files;
}

// Maps each phase id to its newest sending. Rows come newest run first and try_emplace keeps the
// first entry per id, so older sendings are ignored. A phase appears at most once per run, by the
// RunPhases key.
std::map<qint64, TExportHistory::TSent> TExportHistory::LastSent(const QString& projectPath) {
    std::map<qint64, TSent> last;
    // Newest first: the first run naming a phase is its last sending.
    for (const auto& row : FDb->Query(
             QStringLiteral("SELECT P.PhaseId, P.Name, P.LaborHours, P.LaborCost, R.At, "
                            "R.LaborStamp FROM RunPhases AS P JOIN Runs AS R ON R.Id = P.Run "
                            "WHERE R.ProjectPath = ?1 ORDER BY R.Id DESC"),
             {projectPath}))
        last.try_emplace(
            row[0].toLongLong(),
            TSent{{row[0].toLongLong(), row[1].toString(), row[2].toDouble(), row[3].toDouble()},
                  QDateTime::fromString(row[4].toString(), DateFormat),
                  row[5].toString()});
    return last;
}

// The columns follow the value order of HistoryGridRows one to one.
std::vector<TFieldDef> HistoryGridFields() {
    const auto field = [](const char* name, TFieldType type, int size) {
        return TFieldDef{QLatin1String(name), type, size, 0, 0};
    };
    return {field("Run", TFieldType::Long, 4),          field("Sent", TFieldType::Timestamp, 8),
            field("User", TFieldType::Alpha, 40),       field("Job", TFieldType::Alpha, 20),
            field("Phases", TFieldType::Alpha, 255),    field("Hours", TFieldType::Number, 8),
            field("Labour", TFieldType::Number, 8),     field("Material", TFieldType::Number, 8),
            field("Write-back", TFieldType::Alpha, 40), field("Again", TFieldType::Long, 4)};
}

// Again is left empty for a run that is not a resend.
std::vector<std::vector<TValue>> HistoryGridRows(const std::vector<THistoryRun>& runs) {
    std::vector<std::vector<TValue>> rows;
    for (const THistoryRun& run : runs)
        rows.push_back({run.Id, run.When, run.User, run.JobNumber, run.PhaseNames(), run.LaborHours,
                        run.LaborCost, run.MaterialValue, run.WriteBackText(),
                        run.SentAgainFrom != 0 ? TValue(run.SentAgainFrom) : TValue()});
    return rows;
}

// TaskLevel 0, 1 and 2 read as library, category and task. Any other level is shown as its number,
// e.g. 5 as "5".
QString RunDetails(const THistoryRun& run) {
    static const QStringList levels = {QStringLiteral("library"), QStringLiteral("category"),
                                       QStringLiteral("task")};
    QStringList lines;
    lines << QStringLiteral("Run %1, sent %2 by %3")
                 .arg(run.Id)
                 .arg(run.When.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), run.User);
    if (run.SentAgainFrom != 0)
        lines << QStringLiteral("The files of run %1 sent again").arg(run.SentAgainFrom);
    lines << QStringLiteral("%1 (%2), job %3").arg(run.Title, run.ShortName, run.JobNumber)
          << QStringLiteral("Sub-jobs %1, header %2, tasks by %3")
                 .arg(run.SubJobs ? QStringLiteral("yes") : QStringLiteral("no"),
                      run.Header ? QStringLiteral("yes") : QStringLiteral("no"),
                      levels.value(run.TaskLevel, QString::number(run.TaskLevel)))
          << QStringLiteral("Labour %1 h, %2; material %3")
                 .arg(run.LaborHours, 0, 'f', 3)
                 .arg(run.LaborCost, 0, 'f', 2)
                 .arg(run.MaterialValue, 0, 'f', 2)
          << QString() << QStringLiteral("Phases:");
    for (const THistoryPhase& phase : run.Phases)
        lines
            << QStringLiteral("  %1 (%2): %3").arg(phase.Name).arg(phase.PhaseId).arg(Labor(phase));
    lines << QStringLiteral("Files:");
    for (const THistoryFile& file : run.Files)
        lines << QStringLiteral("  %1.csv, %2 bytes, SHA-256 %3")
                     .arg(file.Base)
                     .arg(file.Size)
                     .arg(file.Sha256);
    lines << QStringLiteral("Write-back: ") + run.WriteBackText() << QString() << run.Log;
    return lines.join(QLatin1Char('\n'));
}

// Opens the history, creating it when missing, and applies `change`. Any std::exception from
// opening or changing is logged and shown as a warning, headed by `what`, and does not propagate.
void ChangeHistory(const QString& historyFolder, const QString& what, TPrompt& prompt,
                   const std::function<void(TExportHistory&)>& change) {
    try {
        TExportHistory history(historyFolder);
        change(history);
    } catch (const std::exception& error) {
        const QString text = what + QStringLiteral("\r\n") + ErrorText(error);
        DebugLog(text);
        prompt.Message(text, TMsgType::Warning, TMsgButtons::Ok);
    }
}

// Returns false only when the undo itself did not run. Marking the history is tried only when a
// history exists, so an undo never creates one, and a failed mark only warns.
bool UndoWriteBackCommand(TUndoWriteBack& undo, const TOstraneRec& ostraneRec,
                          const QString& historyFolder, TPrompt& prompt) {
    if (!undo.Execute(ostraneRec.ProjectTitle, ostraneRec.ProjectPath))
        return false;
    if (TExportHistory::Exists(historyFolder))
        ChangeHistory(historyFolder, QStringLiteral("The export history could not note the undo"),
                      prompt,
                      [&](TExportHistory& history) { history.MarkUndone(undo.UndoneJournal()); });
    return true;
}

// Builds a text of "name size ticks" for each labour table, joined by ';'. A table that is not
// found, or whose size or time cannot be read, gives "name -". Equal stamps mean the four tables
// look unchanged.
QString LaborTablesStamp(const QString& projectPath) {
    // A change of the same size within the file system's clock tick would go
    // unseen; an estimator's edit after an export is no such change.
    QStringList stamp;
    for (const char* name : {"ostr_cst.db", "ostr_prd.db", "product.db", "phase.db"}) {
        const auto file =
            FindTableFile(projectPath.toStdString(), QLatin1String(name), Session().FileEnv());
        std::error_code error;
        const auto size = file ? std::filesystem::file_size(*file, error) : 0;
        const auto changed = file ? std::filesystem::last_write_time(*file, error)
                                  : std::filesystem::file_time_type();
        stamp << (file && !error ? QStringLiteral("%1 %2 %3")
                                       .arg(QLatin1String(name))
                                       .arg(size)
                                       .arg(changed.time_since_epoch().count())
                                 : QLatin1String(name) + QStringLiteral(" -"));
    }
    return stamp.join(QLatin1Char(';'));
}

// Runs two queries into one map keyed by phase id. The names query comes first, so a phase with no
// labour rows still appears, with zero hours and cost; the labour query then fills hours and cost.
// The result is ordered by phase id. No ids give an empty result without any query.
std::vector<THistoryPhase> PhaseLabor(const QString& projectPath, const QStringList& ids) {
    std::map<qint64, THistoryPhase> phases;
    // The labour query comes with its plan; the names query reads no labour.
    const auto read = [&](const QString& sql, const TJoinSum* labor) {
        TQuery query;
        query.SetDatabaseName(projectPath);
        if (labor)
            query.SetSQL(sql, *labor);
        else
            query.SetSQL(sql);
        query.SetFiltered(true);
        query.SetFilter(PhaseFilterText(ids));
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            // operator[] makes the entry the first time a phase id is seen, and later rows update
            // it.
            THistoryPhase& phase = phases[query.FieldByName(QStringLiteral("PhaseID")).AsInteger()];
            phase.PhaseId = query.FieldByName(QStringLiteral("PhaseID")).AsInteger();
            phase.Name = query.FieldByName(QStringLiteral("PhaseName")).AsString();
            if (labor) {
                phase.LaborHours = query.FieldByName(QStringLiteral("Time_Qty")).AsFloat();
                phase.LaborCost = query.FieldByName(QStringLiteral("Time_Value")).AsFloat();
            }
        }
        query.Close();
    };
    if (ids.isEmpty())
        return {};
    read(ExportQueries::PhaseNames, nullptr);
    read(ExportQueries::PhaseLabor, &ExportQueries::PhaseLaborPlan);
    std::vector<THistoryPhase> result;
    for (auto& [id, phase] : phases)
        result.push_back(std::move(phase));
    return result;
}

// Sets ChangedSince on grey phases whose labour differs from their last sending. Every note is
// cleared first, so stale notes vanish even when there is no history. The cheap stamp comparison
// picks the phases whose labour is queried again; Differs then decides.
void MarkChangedPhases(TPhaseChecklist& checklist, const QString& historyFolder,
                       const QString& projectPath) {
    for (TPhaseItem& item : checklist.Items())
        item.ChangedSince.clear();
    if (!TExportHistory::Exists(historyFolder))
        return;
    TExportHistory history(historyFolder);
    const auto last = history.LastSent(projectPath);
    const QString stamp = LaborTablesStamp(projectPath);
    QStringList ids;
    for (const TPhaseItem& item : checklist.Items()) {
        const auto sent = last.find(item.PhaseId);
        // Only grey, that is already sent, phases whose last sending's stamp differs from the
        // current one are queried again.
        if (item.State == TPhaseState::Grey && sent != last.end() &&
            sent->second.LaborStamp != stamp)
            ids << QString::number(item.PhaseId);
    }
    if (ids.isEmpty())
        return;
    std::map<qint64, THistoryPhase> now;
    for (THistoryPhase& phase : PhaseLabor(projectPath, ids))
        now[phase.PhaseId] = std::move(phase);
    for (TPhaseItem& item : checklist.Items()) {
        const auto sent = last.find(item.PhaseId);
        if (sent == last.end() || !ids.contains(QString::number(item.PhaseId)))
            continue;
        const THistoryPhase& then = sent->second.Phase;
        // count is checked first so that operator[] adds no entry. A phase the labour query no
        // longer finds is compared as zero hours and zero cost.
        const THistoryPhase current =
            now.count(item.PhaseId) != 0 ? now[item.PhaseId] : THistoryPhase{};
        if (Differs(then.LaborHours, current.LaborHours) ||
            Differs(then.LaborCost, current.LaborCost))
            item.ChangedSince =
                QStringLiteral("Changed since it was sent on %1: labour %2 then, "
                               "%3 now")
                    .arg(sent->second.When.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                         Labor(then), Labor(current));
    }
}

// Asks first, then reads and checks the saved files and sends them. If any of that fails, it
// reports that nothing was sent and returns false. After a successful send it records a new run
// pointing back at the original. It returns true even when that record fails, since the files did
// go out.
bool SendAgain(TExportHistory& history, const THistoryRun& run, const TAppRec& app,
               const QString& user, const QDateTime& now, TPrompt& prompt, TStatusView& status) {
    const QString date = run.When.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (prompt.Message(QStringLiteral("Send the files of the export of %1 again? The files now in "
                                      "the inbox move to its backups folder.")
                           .arg(date),
                       TMsgType::Confirmation, TMsgButtons::YesNo) != TMsgAnswer::Yes)
        return false;
    std::vector<TImportFile> files;
    try {
        files = history.Files(run);
        QStringList bases = run.Bases;
        // The job, sub-jobs and tasks file names are added to the run's bases when they are
        // missing.
        for (const QString& base : {app.JobFile, app.SubJobsFile, app.TasksFile})
            if (!bases.contains(base))
                bases << base;
        SendImportFiles(app.Inbox, bases, files, Session().FileEnv());
    } catch (const std::exception& error) {
        prompt.Message(QStringLiteral("Nothing was sent: the inbox and its backups are as they "
                                      "were.\r\n") +
                           ErrorText(error),
                       TMsgType::Error, TMsgButtons::Ok);
        return false;
    }
    status.ShowStatus(QStringLiteral("Export of %1 sent again to %2").arg(date, app.Inbox));
    THistoryRun again = run;
    again.When = now;
    again.User = user;
    again.SentAgainFrom = run.Id;
    // The copy has no journal of its own. It shows "-" as its write-back, and an undo of the
    // original's journal does not mark it.
    again.Journal.clear();
    again.WrittenBack = 0;
    again.Undone = false;
    try {
        history.Record(again, files);
    } catch (const std::exception& error) {
        const QString text =
            QStringLiteral("The files were sent, but the export history could not keep the "
                           "sending\r\n") +
            ErrorText(error);
        DebugLog(text);
        prompt.Message(text, TMsgType::Warning, TMsgButtons::Ok);
    }
    return true;
}
