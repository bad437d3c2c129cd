// Times a whole command-line export (varnel-cli export --all --tasks task
// --subjobs --header) of a generated project of N line items, as a separate
// process, as a dry run (with its peak memory) and as a real run, against the
// floor for its main work: the labour-task aggregation run by the sqlite3
// shell on the same data in a native SQLite file. It also times the shell
// running the export's two aggregations over the cost lines.
#include "BenchSupport.h"

#include "db/Query.h"
#include "db/Session.h"
#include "db/sql/SqlEngine.h"
#include "export/ExportQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args = ParseBenchArgs(
        app.arguments().mid(1), 3, "usage: bench-export [--line-items N] [--runs N] [--keep DIR]");
    const QString& work = args.Work;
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
        // The export reads the cost lines twice, for the labour tasks and for
        // the material value; the shell running both shows how much of the
        // distance to the floor is the second pass.
        int bothRows = 0;
        const double bothTime =
            ShellTime(work, folder, {ExportQueries::MoveTask, ExportQueries::MaterialPhase},
                      args.Runs, bothRows);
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
        std::printf("sqlite3 shell, labour-task and material aggregations (median of %d): "
                    "%.3f s\n",
                    args.Runs, bothTime);
        std::printf("varnel-cli export --dry-run (median of %d): %.3f s  ratio %.2f  peak RSS "
                    "%.1f MiB  ratio to both aggregations %.2f\n",
                    args.Runs, dry, dry / floorTime, static_cast<double>(peak) / 1024.0,
                    dry / bothTime);
        std::printf("varnel-cli export, files sent and kept (median of %d): %.3f s  ratio %.2f\n",
                    args.Runs, cli, cli / floorTime);
    } catch (const std::exception& e) {
        Die(QString::fromUtf8(e.what()));
    }
    return 0;
}
