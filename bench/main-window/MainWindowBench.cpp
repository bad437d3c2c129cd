// Times what the user waits for in the main window on a large project, each
// against the engine's own floor, the bare query of the same text, measured in
// the same run with the tables warm in the session's cache:
//   open  DoOpen of the scaled project until its check list is filled,
//         against the check-list query;
//   tick  ticking one phase until the grid and the labour sums are refreshed
//         and the grid has painted, against the line-item query filtered to
//         that phase and read for its two sums.
// Also prints the process's peak memory after all of it.

#include "BenchSupport.h"

#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/QtPrompt.h"
#include "app/VarnelMainFrm.h"
#include "db/Query.h"
#include "estimating/LineItems.h"
#include "estimating/PhaseChecklist.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableView>

#include <cstdio>
#include <functional>

namespace {

const char* const Usage = "Usage: bench-main-window [--line-items N] [--runs N] [--keep DIR]";

// The peak resident memory of this process, in MiB.
double PeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ParseBenchArgs(QApplication::arguments().mid(1), 5, Usage);
    const QString& work = args.Work;
    const QString folder = ScaledProject(work, args.LineItems);
    const QString space = work + "/space";
    qputenv("VARNEL_HOME", (work + "/home").toLocal8Bit());
    qputenv("VARNEL_REGISTRY", (space + "/Registry.reg").toLocal8Bit());
    QDir().mkpath(work + "/home");
    QFile::remove(work + "/home/Varnel.INI");

    TQtPrompt prompt;
    TProgramState state;
    // Started on the project, as from the command line: no login dialog.
    TVarnelMainFrm window(state, prompt, {QStringLiteral("Scaled Estimate")});
    TOpenProject logic(state, prompt);
    TLoginFrm login(&window);
    TOpenProjectFrm open(logic, prompt, &window);
    window.SetDialogs({&login, &open, nullptr, nullptr, nullptr});
    window.resize(900, 600);
    window.show();
    while (!window.windowTitle().contains(QStringLiteral("Scaled Estimate")))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    // The floors, warm.
    const auto checklistQuery = [&] {
        return Seconds([&] {
            TQuery query;
            query.SetDatabaseName(folder);
            query.SetSQL(TPhaseChecklist::ChecklistSQL);
            query.Open();
            for (query.First(); !query.Eof(); query.Next()) {
            }
            query.Close();
        });
    };
    checklistQuery(); // the first activation loaded the tables; this one warms the query
    const double openFloor = MedianOf(args.Runs, checklistQuery);

    logic.GetProject(QStringLiteral("Scaled Estimate"));
    if (!logic.OpenRec.Selected)
        Die(QStringLiteral("the scaled project is not in the project list"));
    const double opened = MedianOf(args.Runs, [&] { return Seconds([&] { window.DoOpen(); }); });
    auto* phases = window.findChild<QListWidget*>(QStringLiteral("CheckListPhase"));
    auto* grid = window.findChild<QTableView*>(QStringLiteral("DBGridItems"));
    if (phases->count() < args.Runs + 1)
        Die(QStringLiteral("too few phases"));

    // One phase at a time, each run another one.
    std::vector<double> tickFloors;
    std::vector<double> ticks;
    int rows = 0;
    TLineItems bare;
    bare.SetProjectPath(folder);
    bare.Refresh({phases->item(0)->data(Qt::UserRole).toString()}); // warm
    for (int run = 0; run < args.Runs; ++run) {
        QListWidgetItem* item = phases->item(run + 1);
        const QString id = item->data(Qt::UserRole).toString();
        tickFloors.push_back(Seconds([&] { bare.Refresh({id}); }));
        window.Checklist().ClearAll();
        ticks.push_back(Seconds([&] {
            item->setCheckState(Qt::Checked); // Unticked to ticked, as a click does twice
            grid->viewport()->repaint();
        }));
        rows += grid->model()->rowCount();
        item->setCheckState(Qt::Unchecked);
    }
    std::printf("%lld line items, median of %d runs\n", static_cast<long long>(args.LineItems),
                args.Runs);
    ReportRatio("open", opened, openFloor);
    ReportRatio("tick", Median(ticks), Median(tickFloors));
    std::printf("line items shown per tick: %d on average\n", rows / args.Runs);
    std::printf("peak memory %.0f MiB\n", PeakMiB());
    return 0;
}
