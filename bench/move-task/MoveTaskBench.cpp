// Times the labour-task move query of the export over a generated project of
// N line items (five cost lines each), all phases ticked, against the same
// aggregation run by the sqlite3 shell on the same data in a native SQLite
// file, which is the floor for this work: as the export runs it (its plan, one
// pass over the table files), and its text run by SQLite on a first run (the
// tables read from their Paradox files) and cached.
#include "BenchSupport.h"

#include "db/Query.h"
#include "db/Session.h"
#include "db/format/ParadoxTable.h"
#include "db/sql/SqlEngine.h"
#include "export/ExportQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

// The phase filter with every phase of the project ticked.
QString AllPhasesFilter(const QString& folder) {
    QStringList parts;
    const auto table =
        TParadoxTable::Open((folder + "/phase.db").toStdString(), 1252, TFileEnv::Default());
    table->ForEachRecord([&parts](const TRecordView& r) {
        parts << QStringLiteral("(PhaseID=%1)").arg(std::get<qint64>(r.Value(0)));
        return true;
    });
    return parts.join(QStringLiteral(" OR "));
}

// Runs the move query with its plan, as the export does, or its text alone;
// returns seconds, rows and a checksum.
double RunOurs(const QString& folder, const QString& filter, bool plan, int& rows, double& sum) {
    QElapsedTimer timer;
    timer.start();
    TQuery q;
    q.SetDatabaseName(folder);
    if (plan)
        q.SetSQL(ExportQueries::MoveTask, ExportQueries::MoveTaskPlan);
    else
        q.SetSQL(ExportQueries::MoveTask);
    q.SetFilter(filter);
    q.SetFiltered(true);
    q.Open();
    rows = 0;
    sum = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        ++rows;
        sum += q.FieldByName("Time_Value").AsFloat();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args =
        ParseBenchArgs(app.arguments().mid(1), 5,
                       "usage: bench-move-task [--line-items N] [--runs N] [--keep DIR]");
    const QString& work = args.Work;
    const QString folder = ScaledProject(work, args.LineItems);
    const QString filter = AllPhasesFilter(folder);

    try {
        Session().DropConnections();
        int rows = 0;
        double sum = 0;
        const double first = RunOurs(folder, filter, false, rows, sum);
        const auto runs = [&](bool plan) {
            std::vector<double> times;
            for (int i = 0; i < args.Runs; ++i) {
                int r = 0;
                double s = 0;
                times.push_back(RunOurs(folder, filter, plan, r, s));
                if (r != rows || s != sum)
                    Die(plan ? "the plan gave another result" : "cached run gave another result");
            }
            return Median(times);
        };
        const double cached = runs(false);
        const double planned = runs(true);
        const double floorTime = ShellFloor(work, folder, args.Runs, rows);
        std::printf(
            "qryMoveTask, %lld line items, all phases ticked: %d rows, Time_Value sum %.2f\n",
            static_cast<long long>(args.LineItems), rows, sum);
        std::printf("sqlite3 shell on a native file (floor, median of %d): %.3f s\n", args.Runs,
                    floorTime);
        std::printf("the plan, as the export runs it (median of %d): %.3f s  ratio %.2f\n",
                    args.Runs, planned, planned / floorTime);
        std::printf("the text in SQLite, first run (tables read from their files):  %.3f s  ratio "
                    "%.2f\n",
                    first, first / floorTime);
        std::printf("the text in SQLite, cached (median of %d):  %.3f s  ratio %.2f\n", args.Runs,
                    cached, cached / floorTime);
    } catch (const std::exception& e) {
        Die(QString::fromUtf8(e.what()));
    }
    return 0;
}
