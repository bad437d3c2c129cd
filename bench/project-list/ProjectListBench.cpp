// Times what the user waits for in the project selection dialog over a
// project space of many projects, each against the bare query of the same
// text over the same table in the same run (the engine's own floor):
//   open    showing the dialog until its grid has painted, against opening
//           the project list query;
//   sort    a title click until the grid has painted the new order, against
//           opening the query with that ORDER BY;
//   search  one keystroke of the incremental title search until the grid
//           has moved, against opening the project list query.
// The tables are warm in the session's cache for all of them.

#include "BenchSupport.h"

#include "app/OpenProjectFrm.h"
#include "app/QtPrompt.h"
#include "components/MySortGrid.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/format/ParadoxTable.h"
#include "settings/ProgramState.h"
#include "varnel-sample/SampleProject.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

const char* const Usage = "Usage: bench-project-list [--projects N] [--runs N]";

// A project list of `count` projects with titles in no particular order.
void WriteProjectList(const QString& system, int count) {
    QDir().mkpath(system);
    TParadoxWriter writer((system + "/Projname.db").toStdString(),
                          NumberFields({SampleField("LongName", TFieldType::Alpha, 40),
                                        SampleField("ShortName", TFieldType::Alpha, 40),
                                        SampleField("Modified", TFieldType::Timestamp, 8),
                                        SampleField("Password", TFieldType::Alpha, 10),
                                        SampleField("ReservedLibrary", TFieldType::Short, 2)}),
                          0, 1252, TFileEnv::Default());
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7919) % count;
        writer.Append({QStringLiteral("Project %1 Tender").arg(n, 5, 10, QLatin1Char('0')),
                       QStringLiteral("P%1").arg(n),
                       QDateTime(QDate(2020, 1, 1).addDays(n % 2000), QTime(9, 30), Qt::UTC),
                       QString(), qint64(i % 100 == 0 ? 1 : 0)});
    }
    writer.Commit();
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int projects = 10000;
    int runs = 5;
    const QStringList args = QApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        const int value = ok ? args[i + 1].toInt(&ok) : 0;
        if (!ok || value <= 0 || (args[i] != "--projects" && args[i] != "--runs"))
            Die(Usage);
        (args[i] == "--projects" ? projects : runs) = value;
        ++i;
    }

    QTemporaryDir work;
    TProgramState state;
    state.Ostrane.DataPath = work.path();
    state.Ostrane.UserName = QStringLiteral("estimator");
    QDir().mkpath(work.path() + "/Projects");
    WriteProjectList(work.path() + "/System", projects);
    qputenv("VARNEL_REGISTRY", (work.path() + "/Registry.reg").toLocal8Bit());

    const auto bareQuery = [&](const QString& sql) {
        return Seconds([&] {
            TQuery query;
            query.SetDatabaseName(work.path() + "/System");
            query.SetSQL(sql);
            query.Open();
            query.Close();
        });
    };
    const double cold = bareQuery(TOpenProject::ProjectsSQL);
    const double listFloor = MedianOf(runs, [&] { return bareQuery(TOpenProject::ProjectsSQL); });
    const double sortFloor = MedianOf(
        runs, [&] { return bareQuery(TOpenProject::ProjectsSQL + " ORDER BY LONGNAME DESC"); });

    TQtPrompt prompt;
    TOpenProject logic(state, prompt);
    TOpenProjectFrm form(logic, prompt);
    auto* grid = form.findChild<TMySortGrid*>(QStringLiteral("dbGridProjects"));
    QLineEdit* search = form.findChild<QComboBox*>(QStringLiteral("wwDBLookupCombo"))->lineEdit();

    const double open = MedianOf(runs, [&] {
        const double t = Seconds([&] {
            form.show();
            grid->viewport()->repaint();
        });
        form.hide();
        return t;
    });
    form.show();
    const double sort = MedianOf(runs, [&] {
        return Seconds([&] {
            grid->TitleButtonClick(QStringLiteral("LongName"));
            grid->viewport()->repaint();
        });
    });
    // One keystroke of the search: the mean over typing a whole title.
    const QString typed = QStringLiteral("Project 09998");
    const double find = MedianOf(runs, [&] {
        search->clear();
        return Seconds([&] {
                   for (const QChar c : typed) {
                       QTest::keyClicks(search, QString(c));
                       grid->viewport()->repaint();
                   }
               }) /
               static_cast<double>(typed.size());
    });
    if (grid->currentIndex().siblingAtColumn(0).data().toString() !=
        QStringLiteral("Project 09998 Tender"))
        Die(QStringLiteral("the search did not find its title"));

    std::printf("project list of %d projects, median of %d runs\n", projects, runs);
    std::printf("cold    bare query %9.2f ms (first load of the table)\n", cold * 1e3);
    ReportRatio("open", open, listFloor);
    ReportRatio("sort", sort, sortFloor);
    ReportRatio("search", find, listFloor);
    return 0;
}
