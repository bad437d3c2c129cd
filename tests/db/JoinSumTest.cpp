// The export's aggregation plans against their SQL texts: on random projects
// full of what real ones hold (blank links and sums, links that find nothing,
// names shared by several records, texts that sort by more than ASCII, sums
// whose value depends on the order of addition), the engine must give the same
// fields and the same rows, bit for bit, whether it runs the text or the plan.
#include "DbTestTables.h"

#include "db/format/FileEnv.h"
#include "db/sql/JoinSum.h"
#include "db/sql/SqlEngine.h"
#include "export/ExportQueries.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sqlite3.h>

namespace {

const TFieldType A = TFieldType::Alpha;
const TFieldType L = TFieldType::Long;
const TFieldType Num = TFieldType::Number;

struct TPlanCase {
    const char* Name;
    const QString& Sql;
    const TJoinSum& Plan;
};

const TPlanCase Plans[] = {
    {"MoveLib", ExportQueries::MoveLib, ExportQueries::MoveLibPlan},
    {"MoveCat", ExportQueries::MoveCat, ExportQueries::MoveCatPlan},
    {"MoveTask", ExportQueries::MoveTask, ExportQueries::MoveTaskPlan},
    {"MaterialPhase", ExportQueries::MaterialPhase, ExportQueries::MaterialPhasePlan},
    {"PhaseLabor", ExportQueries::PhaseLabor, ExportQueries::PhaseLaborPlan},
};

// A project of random tables: `rows` cost lines over a few dozen records of
// every other table, keys rising with gaps.
class TRandomProject {
public:
    explicit TRandomProject(unsigned seed) : FRandom(seed) {}

    void Write(const std::filesystem::path& folder, int rows) {
        const auto phases = Keys(12), products = Keys(30), categories = Keys(8),
                   libraries = Keys(4), items = Keys(60);
        // A table keyed by its first field, a record per key, the other
        // fields from `rest`.
        const auto keyed = [&folder](const char* name, const std::vector<TCol>& cols,
                                     const std::vector<qint64>& keys,
                                     const std::function<std::vector<TValue>()>& rest) {
            std::vector<std::vector<TValue>> table;
            for (const qint64 id : keys) {
                std::vector<TValue> row = {id};
                for (TValue& value : rest())
                    row.push_back(std::move(value));
                table.push_back(std::move(row));
            }
            WriteTable(folder / name, cols, table, 1);
        };
        const auto texts = [this] { return std::vector<TValue>{Text(), Text()}; };
        keyed("phase.db", {{"Link_Phs", L}, {"Name", A, 20}, {"Desct", A, 20}}, phases, texts);
        keyed("prod_lib.db", {{"Link_lib", L}, {"Name", A, 20}, {"Export", A, 20}}, libraries,
              texts);
        keyed("prod_cat.db", {{"Link_cat", L}, {"Name", A, 20}, {"Export", A, 20}, {"Link_lib", L}},
              categories, [&] {
                  return std::vector<TValue>{Text(), Text(), Link(libraries)};
              });
        keyed("product.db",
              {{"Link_Prod", L}, {"Desct", A, 20}, {"Export", A, 20}, {"Link_cat", L}}, products,
              [&] {
                  return std::vector<TValue>{Text(), Text(), Link(categories)};
              });
        keyed("ostr_prd.db", {{"Link_OstranePrd", L}, {"Link_Phs", L}}, items,
              [&] { return std::vector<TValue>{Link(phases)}; });
        std::vector<std::vector<TValue>> table;
        const std::vector<TValue> groupTypes = {
            QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("l"), {}};
        for (int r = 0; r < rows; ++r)
            table.push_back({Link(items), Link(products), Pick(groupTypes), Value(), Value()});
        WriteTable(folder / "ostr_cst.db",
                   {{"Link_OstranePrd", L},
                    {"Link_Cost", L},
                    {"GrpType", A, 1},
                    {"Qty", Num},
                    {"Cost", Num}},
                   table);
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

    std::vector<qint64> Keys(int count) {
        std::vector<qint64> keys;
        qint64 key = Below(3) - 1;
        for (int i = 0; i < count; ++i)
            keys.push_back(key += 1 + Below(3));
        return keys;
    }

    TValue Pick(const std::vector<TValue>& values) {
        return values[static_cast<std::size_t>(Below(static_cast<int>(values.size())))];
    }

    // Mostly a key of `keys`; now and then blank or a key no record has.
    TValue Link(const std::vector<qint64>& keys) {
        const int roll = Below(20);
        if (roll == 0)
            return {};
        if (roll == 1)
            return keys.back() + 1 + Below(5);
        return keys[static_cast<std::size_t>(Below(static_cast<int>(keys.size())))];
    }

    // Few distinct texts, so that records share names; blank among them.
    TValue Text() {
        static const char* const texts[] = {"Walls", "walls", "Éaves", "Zinc",  "a b",
                                            "ab",    "Ab",    "€ sum", "Walls", "Roof"};
        if (Below(8) == 0)
            return {};
        return QString::fromUtf8(texts[Below(10)]);
    }

    // Sums whose last bits depend on the order of addition: magnitudes far
    // apart, fractions, negatives, zeros of both signs, blanks.
    TValue Value() {
        switch (Below(8)) {
        case 0:
            return {};
        case 1:
            return -0.0;
        case 2:
            return static_cast<double>(Below(1000));
        case 3:
            return 1e15 * (1 + Below(9));
        default:
            return std::uniform_real_distribution<double>(-1000, 1000)(FRandom) / (1 + Below(1000));
        }
    }

    std::mt19937 FRandom;
};

bool SameValue(const TValue& a, const TValue& b) {
    if (const auto* x = std::get_if<double>(&a)) {
        const auto* y = std::get_if<double>(&b);
        return y && std::memcmp(x, y, sizeof *x) == 0;
    }
    return a == b;
}

class JoinSumTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // A random project in a folder of its own, which becomes Folder.
    void WriteProject(unsigned seed, int rows) {
        Folder = std::filesystem::path(FDir.path().toStdString()) / std::to_string(++FProjects);
        std::filesystem::create_directory(Folder);
        TRandomProject(seed).Write(Folder, rows);
    }

    // Runs every plan against its text and expects the same result; returns
    // how many of the runs the plans answered.
    int ExpectPlansGiveTheTextsResults() {
        const int before = Engine.PlannedCount();
        for (const TPlanCase& c : Plans) {
            SCOPED_TRACE(c.Name);
            const TSqlResult text = Engine.Run(Folder, c.Sql);
            const TSqlResult plan = Engine.Run(Folder, c.Sql, c.Plan);
            EXPECT_EQ(plan.Fields.size(), text.Fields.size());
            for (std::size_t f = 0; f < std::min(plan.Fields.size(), text.Fields.size()); ++f) {
                const TFieldDef &p = plan.Fields[f], &t = text.Fields[f];
                EXPECT_EQ(p.Name, t.Name);
                EXPECT_EQ(p.Type, t.Type) << t.Name.toStdString();
                EXPECT_EQ(p.Size, t.Size) << t.Name.toStdString();
                EXPECT_EQ(p.Decimals, t.Decimals) << t.Name.toStdString();
                EXPECT_EQ(p.Number, t.Number) << t.Name.toStdString();
            }
            EXPECT_EQ(plan.Rows.size(), text.Rows.size());
            for (std::size_t r = 0; r < std::min(plan.Rows.size(), text.Rows.size()); ++r)
                for (std::size_t f = 0; f < text.Fields.size(); ++f)
                    EXPECT_TRUE(SameValue(plan.Rows[r][f], text.Rows[r][f]))
                        << "row " << r << ", " << text.Fields[f].Name.toStdString() << ": "
                        << ValueToText(plan.Rows[r][f]).toStdString() << " against "
                        << ValueToText(text.Rows[r][f]).toStdString();
        }
        return Engine.PlannedCount() - before;
    }

    QTemporaryDir FDir;
    int FProjects = 0;
    std::filesystem::path Folder;
    TSqlEngine Engine{TFileEnv::Default()};
};

// The pass stands in for SQLite only before 3.43, whose SUM adds with
// compensation; from there on the texts are run and the results agree anyway.
int PlansExpected() {
    return sqlite3_libversion_number() < 3043000 ? static_cast<int>(std::size(Plans)) : 0;
}

TEST_F(JoinSumTest, PlansGiveTheTextsResultsOnRandomProjects) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        WriteProject(seed, seed % 3 == 0 ? 40 : 3000);
        EXPECT_EQ(ExpectPlansGiveTheTextsResults(), PlansExpected());
    }
}

// Where the tables are not what the pass relies on, the texts are run: a lookup
// table whose keys do not rise (a damaged one holding a key twice), a lookup
// table without a key, a keyed table of cost lines, sums of integers.
TEST_F(JoinSumTest, TablesOfAnotherShapeAreLeftToTheText) {
    const auto rewrite = [this](const char* table, const std::vector<TCol>& cols,
                                const std::vector<std::vector<TValue>>& rows, int keys) {
        WriteProject(7, 500);
        std::filesystem::path file = Folder / table;
        std::filesystem::remove(file);
        std::filesystem::remove(file.replace_extension(".px"));
        WriteTable(Folder / table, cols, rows, keys);
        return Folder / table;
    };
    const auto ids = [](const std::vector<qint64>& keys) {
        std::vector<std::vector<TValue>> rows;
        for (const qint64 key : keys)
            rows.push_back({key, QStringLiteral("Walls"), QStringLiteral("Walls")});
        return rows;
    };
    const std::vector<TCol> phase = {{"Link_Phs", L}, {"Name", A, 20}, {"Desct", A, 20}};
    const std::vector<TCol> costs = {
        {"Link_OstranePrd", L}, {"Link_Cost", L}, {"GrpType", A, 1}, {"Qty", Num}, {"Cost", Num}};
    const TValue labour = QStringLiteral("L");

    // Keys 1 to 4, then the stored key 4 (sign bit set, big-endian) made a 2.
    const auto damaged = rewrite("phase.db", phase, ids({1, 2, 3, 4}), 1);
    QFile file(QString::fromStdString(damaged.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray four("\x80\x00\x00\x04", 4);
    ASSERT_EQ(bytes.count(four), 1);
    bytes.replace(four, QByteArray("\x80\x00\x00\x02", 4));
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_EQ(ExpectPlansGiveTheTextsResults(), 0);

    rewrite("phase.db", phase, ids({1, 2, 3, 4}), 0);
    EXPECT_EQ(ExpectPlansGiveTheTextsResults(), 0);

    rewrite("ostr_cst.db", costs, {{qint64{1}, qint64{1}, labour, 1.5, 2.5}}, 1);
    EXPECT_EQ(ExpectPlansGiveTheTextsResults(), 0);

    std::vector<TCol> integers = costs;
    integers[3].Type = integers[4].Type = L;
    rewrite("ostr_cst.db", integers, {{qint64{1}, qint64{1}, labour, qint64{1}, qint64{2}}}, 0);
    EXPECT_EQ(ExpectPlansGiveTheTextsResults(), 0);
}

} // namespace
