/*
 * Shared helpers for the benchmarks. They parse the common options and make or reuse the generated
 * project. They time the sqlite3 shell on queries translated and saved by the session's SQL
 * engine, time child processes with their own peak memory, and set up the environment those
 * children run in. ShellTime depends on an order of calls: translating loads the tables into the
 * session, and only then are they saved to a native file for the shell. Any failure ends the
 * process through Die, so callers never see an error value.
 */
#include "BenchSupport.h"

#include "db/Session.h"
#include "db/sql/SqlEngine.h"
#include "export/ExportQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

TBenchArgs ParseBenchArgs(const QStringList& args, int defaultRuns, const char* usage) {
    TBenchArgs result;
    result.Runs = defaultRuns;
    // Options come in flag and value pairs, so an odd count means a flag is missing its value.
    if (args.size() % 2 != 0)
        Die(QString::fromUtf8(usage));
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--line-items")
            result.LineItems = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            result.Runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--keep")
            result.Work = args[i + 1];
        else
            Die(QString::fromUtf8(usage));
    }
    // toLongLong gives 0 for a non-number, so a bad --line-items value is caught here as well.
    if (result.LineItems < 1)
        Die(QString::fromUtf8(usage));
    if (result.Work.isEmpty()) {
        result.Temp = std::make_unique<QTemporaryDir>();
        if (!result.Temp->isValid())
            Die(QStringLiteral("cannot make a temporary folder"));
        result.Work = result.Temp->path();
    }
    return result;
}

void Die(const QString& why) {
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toUtf8().constData(),
                 why.toUtf8().constData());
    std::exit(1);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this returns the upper middle value: {1,2,3,4} gives 3. An empty vector
    // has no element to return.
    return values[values.size() / 2];
}

QString ScaledProject(const QString& work, qint64 lineItems) {
    const QString space = work + "/space";
    const QString folder = space + "/Projects/SCALED";
    // The table file marks a project that was already generated, so a --keep folder is reused
    // without running the tool again.
    if (QFile::exists(folder + "/ostr_cst.db"))
        return folder;
    QProcess sample;
    // The tool's error output appears on ours, so its own message explains a failure.
    sample.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sample.start(QStringLiteral(VARNEL_SAMPLE_TOOL),
                 {space, "--line-items", QString::number(lineItems)});
    // A timeout of -1 waits with no limit, since generating many line items can take long.
    if (!sample.waitForFinished(-1) || sample.exitCode() != 0)
        Die("varnel-sample failed");
    return folder;
}

namespace {

double RunShell(const QString& database, const QString& sql, int& rows) {
    QElapsedTimer timer;
    // The timer starts before the shell does, so the shell's startup and exit are part of each
    // measured time.
    timer.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {database});
    if (!shell.waitForStarted())
        Die(QStringLiteral("cannot start the sqlite3 shell"));
    // The final ";\n" ends the last statement. Closing the write channel gives the shell end of
    // input, so it exits.
    shell.write((sql + QStringLiteral(";\n")).toUtf8());
    shell.closeWriteChannel();
    // 600000 ms is ten minutes.
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        Die(QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(shell.readAllStandardError()));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // This counts lines of output across all the queries, so with several queries it is their
    // total.
    rows = static_cast<int>(shell.readAllStandardOutput().count('\n'));
    return seconds;
}

} // namespace

double ShellTime(const QString& work, const QString& folder, const QStringList& queries, int runs,
                 int& rows) {
    // Translating loads the tables the queries name, so it comes before the save.
    QStringList sql;
    for (const QString& query : queries)
        sql << Session().SqlEngine().Translate(folder.toStdString(), query);
    const QString native = work + "/native.sqlite";
    // Removing the file first means the save writes a new file rather than adding to one from an
    // earlier run.
    QFile::remove(native);
    Session().SqlEngine().SaveLoadedTables(native.toStdString());
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(RunShell(native, sql.join(QStringLiteral(";\n")), rows));
    return Median(times);
}

double ShellFloor(const QString& work, const QString& folder, int runs, int expectedRows) {
    int rows = 0;
    const double floor = ShellTime(work, folder, {ExportQueries::MoveTask}, runs, rows);
    if (rows != expectedRows)
        Die(QStringLiteral("the shell gave %1 rows, the query %2").arg(rows).arg(expectedRows));
    return floor;
}

double Seconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double MedianOf(int runs, const std::function<double()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    return Median(times);
}

void ReportRatio(const char* what, double measured, double floor, const char* floorName) {
    // For example, 0.150 s measured against 0.100 s prints 150.00 ms, 100.00 ms and ratio 1.50.
    std::printf("%-7s %9.2f ms   %s %9.2f ms   ratio %5.2f\n", what, measured * 1e3, floorName,
                floor * 1e3, measured / floor);
}

// Runs `program` with `args` (output to /dev/null) and waits for exactly that
// child, so that its own peak resident size is known.
TChildRun Spawn(const QString& program, const QStringList& args) {
    // argv points into these arrays, so they must stay alive until posix_spawn has returned.
    std::vector<QByteArray> bytes = {program.toLocal8Bit()};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are reopened on /dev/null in the child only.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path to the executable.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        Die("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // Waiting on this pid alone makes the rusage that child's own. On Linux, ru_maxrss is in
    // kilobytes.
    if (wait4(pid, &status, 0, &usage) != pid)
        Die("lost " + program);
    TChildRun run{static_cast<double>(timer.nsecsElapsed()) / 1e9, usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die(program + " " + args.join(' ') + " failed");
    return run;
}

QString CliHome(const QString& work, const QByteArray& ini) {
    const QString home = work + "/home";
    // Removing and recreating the folder means no Varnel.INI from an earlier run stays when ini is
    // empty.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    if (!ini.isEmpty()) {
        QFile file(home + "/Varnel.INI");
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            Die("cannot write " + file.fileName());
    }
    // Later children inherit these variables through environ.
    qputenv("VARNEL_HOME", home.toLocal8Bit());
    qputenv("VARNEL_REGISTRY", (work + "/space/Registry.reg").toLocal8Bit());
    return home;
}
