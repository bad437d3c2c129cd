// Measures a design the export does not use, for the choice between them: the
// labour per phase and labour-task product and the material value per phase
// summed in one pass of our own over the project's Paradox tables (hash
// tables keyed by the links, each cost line read once), where the export runs
// its query texts through the SQL engine. It times the pass from the table
// files, checks that its rows are those of the labour-task query, in the same
// order and bit for bit, and compares it with the sqlite3 shell running that
// query on the same data in a native SQLite file (the export's floor).
//
// The pass knows the generated project's shape: every link found, no blank
// keys or sums. A pass in the export would have to give the query's results
// for every project: blank values, missing links, duplicate keys, grouping on
// the texts, SQLite's order among equal sort keys.
#include "BenchSupport.h"

#include "db/Query.h"
#include "db/format/FileEnv.h"
#include "db/format/ParadoxTable.h"
#include "export/ExportQueries.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

struct TTaskRow {
    qint64 PhaseId = 0;
    qint64 ProdId = 0;
    const QString* PhaseName = nullptr;
    const QString* Task = nullptr;
    double Qty = 0;
    double Cost = 0;
};

struct TPassResult {
    std::vector<TTaskRow> Tasks;
    std::unordered_map<qint64, double> Material;
};

// The names the pass keeps, by link.
struct TNames {
    std::unordered_map<qint64, QString> Phase;
    std::unordered_map<qint64, QString> Product;
};

qint64 Integer(const TRecordView& r, int field) {
    return std::get<qint64>(r.Value(field));
}

double Number(const TRecordView& r, int field) {
    const TValue v = r.Value(field);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
}

std::unique_ptr<TParadoxTable> OpenTable(const QString& folder, const char* name) {
    return TParadoxTable::Open((folder + "/" + name).toStdString(), 1252, TFileEnv::Default());
}

TPassResult Pass(const QString& folder, TNames& names) {
    names = {};
    const auto phase = OpenTable(folder, "phase.db");
    const int phaseName = phase->FieldIndex("Name");
    phase->ForEachRecord([&](const TRecordView& r) {
        names.Phase[Integer(r, 0)] = std::get<QString>(r.Value(phaseName));
        return true;
    });
    const auto product = OpenTable(folder, "product.db");
    const int desct = product->FieldIndex("Desct");
    product->ForEachRecord([&](const TRecordView& r) {
        names.Product[Integer(r, 0)] = std::get<QString>(r.Value(desct));
        return true;
    });
    const auto items = OpenTable(folder, "ostr_prd.db");
    const int itemPhase = items->FieldIndex("Link_Phs");
    std::unordered_map<qint64, qint64> phaseOfItem;
    phaseOfItem.reserve(static_cast<std::size_t>(items->RecordCount()));
    items->ForEachRecord([&](const TRecordView& r) {
        phaseOfItem[Integer(r, 0)] = Integer(r, itemPhase);
        return true;
    });

    // Sums in the order of the cost lines, as SQLite's stable sort for the
    // GROUP BY hands them to SUM.
    std::unordered_map<qint64, std::unordered_map<qint64, std::pair<double, double>>> labour;
    TPassResult result;
    const auto costs = OpenTable(folder, "ostr_cst.db");
    const int item = costs->FieldIndex("Link_OstranePrd"), cost = costs->FieldIndex("Link_Cost"),
              group = costs->FieldIndex("GrpType"), qty = costs->FieldIndex("Qty"),
              value = costs->FieldIndex("Cost");
    costs->ForEachRecord([&](const TRecordView& r) {
        const auto type = r.FieldBytes(group);
        const bool one = type.size() == 1 || (type.size() > 1 && type[1] == 0);
        if (!one || (type[0] != 'L' && type[0] != 'C'))
            return true;
        const auto found = phaseOfItem.find(Integer(r, item));
        if (found == phaseOfItem.end())
            return true;
        if (type[0] == 'L') {
            auto& sums = labour[found->second][Integer(r, cost)];
            sums.first += Number(r, qty);
            sums.second += Number(r, value);
        } else {
            result.Material[found->second] += Number(r, value);
        }
        return true;
    });
    for (const auto& [phaseId, tasks] : labour)
        for (const auto& [prodId, sums] : tasks)
            result.Tasks.push_back({phaseId, prodId, &names.Phase[phaseId], &names.Product[prodId],
                                    sums.first, sums.second});
    // ORDER BY PH.Name, P.Desct; equal keys in the GROUP BY's order.
    std::sort(result.Tasks.begin(), result.Tasks.end(), [](const TTaskRow& a, const TTaskRow& b) {
        return std::tie(*a.PhaseName, *a.Task, a.PhaseId, a.ProdId) <
               std::tie(*b.PhaseName, *b.Task, b.PhaseId, b.ProdId);
    });
    return result;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The labour-task query's rows, run as the export runs it; dies where the
// pass's rows differ in number, order or any bit of a sum.
int CheckAgainstQuery(const QString& folder, const std::vector<TTaskRow>& rows) {
    TQuery q;
    q.SetDatabaseName(folder);
    q.SetSQL(ExportQueries::MoveTask);
    q.Open();
    std::size_t i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
        if (i >= rows.size())
            Die("the query gave more rows than the pass");
        const TTaskRow& row = rows[i];
        if (q.FieldByName("PhaseID").AsInteger() != row.PhaseId ||
            q.FieldByName("ProdID").AsInteger() != row.ProdId ||
            !SameBits(q.FieldByName("Time_Qty").AsFloat(), row.Qty) ||
            !SameBits(q.FieldByName("Time_Value").AsFloat(), row.Cost))
            Die(QStringLiteral("row %1 differs from the query's").arg(i + 1));
    }
    if (i != rows.size())
        Die("the query gave fewer rows than the pass");
    q.Close();
    return static_cast<int>(i);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args =
        ParseBenchArgs(app.arguments().mid(1), 5,
                       "usage: bench-single-pass [--line-items N] [--runs N] [--keep DIR]");
    const QString folder = ScaledProject(args.Work, args.LineItems);
    try {
        TNames names;
        std::size_t rows = 0;
        const double pass = MedianOf(
            args.Runs, [&] { return Seconds([&] { rows = Pass(folder, names).Tasks.size(); }); });
        const int checked = CheckAgainstQuery(folder, Pass(folder, names).Tasks);
        const double floorTime = ShellFloor(args.Work, folder, args.Runs, checked);
        std::printf("labour-task and material sums of %lld line items in one pass: %zu task rows, "
                    "each as the query gives it, bit for bit\n",
                    static_cast<long long>(args.LineItems), rows);
        ReportRatio("pass", pass, floorTime, "sqlite3 shell, labour-task query");
    } catch (const std::exception& e) {
        Die(QString::fromUtf8(e.what()));
    }
    return 0;
}
