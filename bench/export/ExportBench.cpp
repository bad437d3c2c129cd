// Times a whole command-line export (varnel-cli export --all --tasks task
// --subjobs --header) of a generated project of N line items, as a separate
// process, as a dry run (with its peak memory) and as a real run, against the
// floor for its main work: the labour-task aggregation run by the sqlite3
// shell on the same data in a native SQLite file.
#include "BenchSupport.h"

#include "db/Query.h"
#include "db/Session.h"
#include "db/sql/SqlEngine.h"
#include "export/ExportQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args = ParseBenchArgs(
        app.arguments().mid(1), 3, "usage: bench-export [--line-items N] [--runs N] [--keep DIR]");
    QTemporaryDir temp;
    const QString work = args.Keep.isEmpty() ? temp.path() : args.Keep;
    const QString folder = ScaledProject(work, args.LineItems);
    // The command line runs in a program folder of its own, on the space's registry.
    const QString home = CliHome(work);
    const QStringList exportArgs = {"export",    "Scaled Estimate", "--all", "--tasks", "task",
                                    "--subjobs", "--header",        "--job", "1207"};
    // The dry run does all the SQL work and writes nothing; the real run
    // also writes the files and keeps the run in the export history.
    std::vector<double> dryTimes;
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < args.Runs; ++i) {
        const TChildRun dry =
            Spawn(QStringLiteral(VARNEL_CLI_TOOL), exportArgs + QStringList{"--dry-run"});
        dryTimes.push_back(dry.Seconds);
        peak = std::max(peak, dry.PeakKiB);
        times.push_back(Spawn(QStringLiteral(VARNEL_CLI_TOOL), exportArgs).Seconds);
    }
    const QByteArray tasks = [&] {
        QFile f(home + "/HVNInbox/Tasks.csv");
        if (!f.open(QIODevice::ReadOnly))
            Die("no Tasks.csv written");
        return f.readAll();
    }();

    try {
        TQuery q;
        q.SetDatabaseName(folder);
        q.SetSQL(ExportQueries::MoveTask);
        q.Open();
        const int rows = q.RecordCount();
        q.Close();
        const double floorTime = ShellFloor(work, folder, args.Runs, rows);
        const double dry = Median(dryTimes);
        const double cli = Median(times);
        std::printf("varnel-cli %s, %lld line items: %lld task lines written\n",
                    exportArgs.join(' ').toUtf8().constData(),
                    static_cast<long long>(args.LineItems),
                    static_cast<long long>(tasks.count('\n')) - 0);
        std::printf(
            "sqlite3 shell, labour-task aggregation on a native file (floor, median of %d): "
            "%.3f s\n",
            args.Runs, floorTime);
        std::printf("varnel-cli export --dry-run (median of %d): %.3f s  ratio %.2f  peak RSS "
                    "%.1f MiB\n",
                    args.Runs, dry, dry / floorTime, static_cast<double>(peak) / 1024.0);
        std::printf("varnel-cli export, files sent and kept (median of %d): %.3f s  ratio %.2f\n",
                    args.Runs, cli, cli / floorTime);
    } catch (const std::exception& e) {
        Die(QString::fromUtf8(e.what()));
    }
    return 0;
}
