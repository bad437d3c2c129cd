/*
 * Generates sample project spaces into temporary folders and reads them back through the Paradox
 * table reader and the registry reader to check what was written. ReadTable loads a whole table
 * into TTableRows, whose Col finds a column by name. Text and Link turn blank values into an empty
 * string or -1, so lookups and joins can be written as plain map and set operations. The tests
 * rebuild the worked example's labour and material totals by joining cost lines to line items,
 * phases, products and categories. They also check the project list, key field counts, users and
 * registry values, check that the clinic project keeps its dangling links, blanks and duplicate
 * names, and compare two generated spaces byte for byte.
 */
#include "varnel-sample/SampleSpace.h"

#include "db/format/ParadoxTable.h"
#include "platform/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// A table read back whole, through the engine's reader.
struct TTableRows {
    // Field definitions in table order; every row in Rows holds one value per field at the same
    // index, so an index from Col is valid for any row.
    std::vector<TFieldDef> Fields;
    // Number of key fields as the reader reports them for the table.
    int KeyFields = 0;
    std::vector<std::vector<TValue>> Rows;

    // Scans the fields in order and ignores case, so the first match wins. An unknown name records
    // a non-fatal test failure and returns 0, so the caller goes on reading the first column
    // instead of stopping.
    std::size_t Col(const char* name) const {
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            if (Fields[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
};

// Opens the table with code page 1252 and copies every visited record into memory; the visitor
// returns true after each record it stores.
TTableRows ReadTable(const fs::path& file) {
    const auto table = TParadoxTable::Open(file, 1252, TFileEnv::Default());
    TTableRows rows{table->Fields(), table->KeyFieldCount(), {}};
    table->ForEachRecord([&](const TRecordView& record) {
        std::vector<TValue> values;
        // Reads exactly Fields.size() values per record, which keeps the row width equal to the
        // field count that Col relies on.
        for (int i = 0; i < static_cast<int>(rows.Fields.size()); ++i) {
            values.push_back(record.Value(i));
        }
        rows.Rows.push_back(std::move(values));
        return true;
    });
    return rows;
}

QString Text(const TValue& value) {
    // Any non-blank value must hold a QString; a value of another type makes std::get throw
    // std::bad_variant_access, which fails the test.
    return IsBlank(value) ? QString() : std::get<QString>(value);
}

// Blank and dangling links both read as -1 where a join would drop them.
qint64 Link(const TValue& value) {
    // A non-blank link must hold a qint64, or std::get throws.
    return IsBlank(value) ? -1 : std::get<qint64>(value);
}

// The folder path goes through UTF-8 bytes from toStdString before it becomes a filesystem path.
fs::path Path(const QTemporaryDir& dir) {
    return fs::path(dir.path().toStdString());
}

// A labour sum's key: sub-job name, task name, export text.
using TLabourKey = std::tuple<QString, QString, QString>;

} // namespace

// Each cost line is traced to its line item, and from there to the item's phase. Material lines
// (group "C") are summed per phase. Labour lines (group "L") sum quantity and cost twice: once
// keyed by the product's own texts and once by its category's. Lines of any other group are left
// out.
TEST(SampleSpace, WorkedExampleAddsUpToTheExportExample) {
    QTemporaryDir dir;
    WriteSampleSpace(Path(dir), std::nullopt);
    const fs::path project = Path(dir) / "Projects" / "WORKEX";

    const TTableRows phases = ReadTable(project / "phase.db");
    const TTableRows items = ReadTable(project / "ostr_prd.db");
    const TTableRows costs = ReadTable(project / "ostr_cst.db");
    const TTableRows products = ReadTable(project / "product.db");
    const TTableRows categories = ReadTable(project / "prod_cat.db");

    std::map<qint64, QString> subJob;
    for (const auto& r : phases.Rows) {
        // The first column is each table's row id; a phase named A100 with description Foundation
        // becomes the key "A100: Foundation" used in the expected sums below.
        subJob[Link(r[0])] = Text(r[phases.Col("Name")]) + ": " + Text(r[phases.Col("Desct")]);
    }
    std::map<qint64, qint64> itemPhase;
    // Totals over every line item; std::get<double> requires LabQty1 and LabQty2 to be filled in
    // each row of this project.
    double labQty1 = 0, labQty2 = 0;
    for (const auto& r : items.Rows) {
        itemPhase[Link(r[0])] = Link(r[items.Col("Link_Phs")]);
        labQty1 += std::get<double>(r[items.Col("LabQty1")]);
        labQty2 += std::get<double>(r[items.Col("LabQty2")]);
    }
    std::map<qint64, std::pair<QString, QString>> category;
    for (const auto& r : categories.Rows) {
        category[Link(r[0])] = {Text(r[categories.Col("Name")]), Text(r[categories.Col("Export")])};
    }
    std::map<qint64, std::array<QString, 4>> product; // desct, export, category name, its export
    for (const auto& r : products.Rows) {
        // at() throws for a product whose category is missing, so the worked example must have no
        // dangling category link.
        const auto& cat = category.at(Link(r[products.Col("Link_cat")]));
        product[Link(r[0])] = {Text(r[products.Col("Desct")]), Text(r[products.Col("Export")]),
                               cat.first, cat.second};
    }

    std::map<TLabourKey, std::pair<double, double>> byTask, byCategory;
    std::map<QString, double> material;
    for (const auto& r : costs.Rows) {
        // Both at() calls throw when a cost line's item or that item's phase is missing, so every
        // cost line here must be fully linked.
        const QString phase = subJob.at(itemPhase.at(Link(r[costs.Col("Link_OstranePrd")])));
        const double qty = std::get<double>(r[costs.Col("Qty")]);
        const double cost = std::get<double>(r[costs.Col("Cost")]);
        const QString group = Text(r[costs.Col("GrpType")]);
        if (group == "C") {
            material[phase] += cost;
        } else if (group == "L") {
            // p holds description, export, category name and category export, in that order, so
            // byTask keys on p[0] and p[1] and byCategory on p[2] and p[3].
            const auto& p = product.at(Link(r[costs.Col("Link_Cost")]));
            auto& t = byTask[{phase, p[0], p[1]}];
            t.first += qty;
            t.second += cost;
            auto& c = byCategory[{phase, p[2], p[3]}];
            c.first += qty;
            c.second += cost;
        }
    }

    // byTask and byCategory must both equal this map, which holds only when each labour product
    // carries the same name and export as its category. The rates are consistent: 12.5 h give
    // 937.50 at 75, 40 h give 1800.00 at 45, and both laborer rows work out at 35 (8 h for 280.00,
    // 6.25 h for 218.75).
    const std::map<TLabourKey, std::pair<double, double>> expected = {
        {{"A100: Foundation", "Excavator operator", "EXC"}, {12.5, 937.50}},
        {{"A100: Foundation", "Laborer", ""}, {8, 280.00}},
        {{"B200: Framing", "Carpenter", "CARP"}, {40, 1800.00}},
        {{"B200: Framing", "Laborer", ""}, {6.25, 218.75}},
    };
    EXPECT_EQ(byTask, expected);
    EXPECT_EQ(byCategory, expected);
    // The size check comes first because the operator[] lookups below would insert a missing phase
    // with 0 instead of failing.
    ASSERT_EQ(material.size(), 2u);
    EXPECT_DOUBLE_EQ(material["A100: Foundation"], 1500.00);
    EXPECT_DOUBLE_EQ(material["B200: Framing"], 3250.40);
    // 52.5 equals the 12.5 and 40 hours above, and 14.25 equals the 8 and 6.25 hours.
    EXPECT_DOUBLE_EQ(labQty1, 52.5);
    EXPECT_DOUBLE_EQ(labQty2, 14.25);
}

// Writes with a scale of 23 into a folder whose name holds spaces, quotes and a backslash; the
// returned collection must have three entries.
TEST(SampleSpace, ProjectListUsersRegistryAndTableLayout) {
    QTemporaryDir temp;
    // A folder name with a backslash and quotes, which the registry file must escape.
    const QString space = temp.filePath("space \"q\" \\ x");
    const fs::path root(space.toStdString());
    const auto written = WriteSampleSpace(root, 23);
    ASSERT_EQ(written.size(), 3u);

    const TTableRows list = ReadTable(root / "System" / "Projname.db");
    std::vector<std::tuple<QString, QString, qint64>> rows;
    // ReservedLibrary goes through Link, so a blank flag reads -1 and would not match the expected
    // 0.
    for (const auto& r : list.Rows) {
        rows.emplace_back(Text(r[list.Col("LongName")]), Text(r[list.Col("ShortName")]),
                          Link(r[list.Col("ReservedLibrary")]));
    }
    const std::vector<std::tuple<QString, QString, qint64>> expectedRows = {
        {"Worked Example", "WORKEX", 0},
        {"Standard Library", "STDLIB", 1},
        {"Riverside Clinic Fit-out", "RIVERSIDE", 0},
        {"Scaled Estimate", "SCALED", 0}};
    EXPECT_EQ(rows, expectedRows);

    // ostr_cst.db is the one table expected to have no key field; each other table has one.
    const std::map<std::string, int> keyFields = {
        {"phase.db", 1},    {"ostr_prd.db", 1}, {"ostr_cst.db", 0}, {"product.db", 1},
        {"prod_cat.db", 1}, {"prod_lib.db", 1}, {"Location.db", 1}, {"uom.db", 1}};
    for (const char* shortName : {"WORKEX", "RIVERSIDE", "SCALED"}) {
        for (const auto& [file, keys] : keyFields) {
            SCOPED_TRACE(std::string(shortName) + "/" + file);
            const auto table = TParadoxTable::Open(root / "Projects" / shortName / file, 1252,
                                                   TFileEnv::Default());
            EXPECT_EQ(table->KeyFieldCount(), keys);
        }
        const auto items = TParadoxTable::Open(root / "Projects" / shortName / "ostr_prd.db", 1252,
                                               TFileEnv::Default());
        // A negative FieldIndex means the field is absent.
        for (const char* field : {"M1", "M8", "REFERENCE", "LabQty2"}) {
            EXPECT_GE(items->FieldIndex(field), 0) << field;
        }
    }

    // The scale of 23 becomes 23 line items in SCALED, each with exactly five cost lines grouped
    // by the first column of ostr_cst.db, 115 lines in all.
    const TTableRows scaledItems = ReadTable(root / "Projects" / "SCALED" / "ostr_prd.db");
    const TTableRows scaledCosts = ReadTable(root / "Projects" / "SCALED" / "ostr_cst.db");
    EXPECT_EQ(scaledItems.Rows.size(), 23u);
    std::map<qint64, int> linesPerItem;
    for (const auto& r : scaledCosts.Rows) {
        ++linesPerItem[Link(r[0])];
    }
    EXPECT_EQ(linesPerItem.size(), 23u);
    for (const auto& [item, lines] : linesPerItem) {
        EXPECT_EQ(lines, 5) << "line item " << item;
    }

    // FindKey must report a match for both user keys; the second visitor requires that user's full
    // name to be blank.
    const auto users = TParadoxTable::Open(root / "System" / "Users.db", 1252, TFileEnv::Default());
    EXPECT_EQ(users->KeyFieldCount(), 1);
    const int fullName = users->FieldIndex("Fullname");
    QString found;
    EXPECT_TRUE(users->FindKey({QString("estimator")},
                               [&](const TRecordView& r) { found = Text(r.Value(fullName)); }));
    EXPECT_EQ(found, "Dana Whitfield");
    EXPECT_TRUE(users->FindKey({QString("trainee")},
                               [&](const TRecordView& r) { EXPECT_TRUE(r.IsBlank(fullName)); }));

    // The registry file is read back with the same awkward folder name, so DATAPATH and PATH1 come
    // back equal to it only if the writer escaped the quotes and backslash and the reader
    // unescaped them.
    TRegistry registry(TRegAccess::Read, space + "/Registry.reg");
    registry.RootKey = TRegRoots::LOCAL_MACHINE;
    // Each doubled backslash in the literal is one key separator in the registry path.
    const QString base = "SOFTWARE\\Calvero Software Corp.\\Ostrane\\2.0\\";
    ASSERT_TRUE(registry.OpenKey(base + "SYSTEM", false));
    EXPECT_EQ(registry.ReadString("DATAPATH"), space);
    EXPECT_EQ(registry.ReadString("LASTUSER"), "estimator");
    ASSERT_TRUE(registry.OpenKey(base + "USERS\\estimator\\MRULIST", false));
    EXPECT_EQ(registry.ReadString("MRU1"), "Worked Example");
    EXPECT_EQ(registry.ReadString("PATH1"), space);
    ASSERT_TRUE(registry.OpenKey(base + "Labels", false));
    EXPECT_EQ(registry.ReadString("Mile3"), "Reviewed");
}

// The SQL and export tests rely on these rows being there; a change of the
// generator that lost one would leave those tests passing for nothing.
TEST(SampleSpace, ClinicHoldsTheAwkwardCases) {
    QTemporaryDir dir;
    WriteSampleSpace(Path(dir), std::nullopt);
    const fs::path project = Path(dir) / "Projects" / "RIVERSIDE";
    const TTableRows phases = ReadTable(project / "phase.db");
    const TTableRows items = ReadTable(project / "ostr_prd.db");
    const TTableRows costs = ReadTable(project / "ostr_cst.db");
    const TTableRows products = ReadTable(project / "product.db");
    const TTableRows categories = ReadTable(project / "prod_cat.db");
    const TTableRows libraries = ReadTable(project / "prod_lib.db");
    const TTableRows locations = ReadTable(project / "Location.db");
    const TTableRows units = ReadTable(project / "uom.db");

    // Collects the first-column ids of a table; a blank id would read as -1.
    const auto ids = [](const TTableRows& t) {
        std::set<qint64> s;
        for (const auto& r : t.Rows) {
            s.insert(Link(r[0]));
        }
        return s;
    };
    const std::set<qint64> phaseIds = ids(phases), locationIds = ids(locations),
                           productIds = ids(products), unitIds = ids(units),
                           categoryIds = ids(categories), itemIds = ids(items);
    std::map<QString, qint64> phaseByName;
    for (const auto& r : phases.Rows) {
        phaseByName[Text(r[phases.Col("Name")])] = Link(r[0]);
        // Phase B150 must keep an empty description.
        if (Text(r[phases.Col("Name")]) == "B150") {
            EXPECT_TRUE(Text(r[phases.Col("Desct")]).isEmpty());
        }
    }
    EXPECT_EQ(phases.Rows.size(), 34u);
    EXPECT_GT(items.Rows.size(), 300u);

    std::map<qint64, qint64> itemPhase;
    std::map<qint64, int> itemsPerPhase, measuredPerPhase;
    int missingPhase = 0, missingLocation = 0, missingProduct = 0, missingUnit = 0;
    std::map<qint64, qint64> productUnit;
    for (const auto& r : products.Rows) {
        productUnit[Link(r[0])] = Link(r[products.Col("Link_Uom")]);
    }
    // Counts dangling links per line item. A blank link reads -1 and so counts as missing too,
    // unless a table itself has a blank id.
    for (const auto& r : items.Rows) {
        const qint64 phase = Link(r[items.Col("Link_Phs")]);
        const qint64 prod = Link(r[items.Col("Link_prod")]);
        itemPhase[Link(r[0])] = phase;
        ++itemsPerPhase[phase];
        // Counts only items with a filled-in Qty; phase Z900 must have items, but none of them may
        // be counted.
        measuredPerPhase[phase] += IsBlank(r[items.Col("Qty")]) ? 0 : 1;
        missingPhase += phaseIds.count(phase) ? 0 : 1;
        missingLocation += locationIds.count(Link(r[items.Col("Link_loc")])) ? 0 : 1;
        missingProduct += productIds.count(prod) ? 0 : 1;
        // The unit is checked only for products that exist, so an item whose product is missing is
        // not counted again here.
        missingUnit += productIds.count(prod) && !unitIds.count(productUnit[prod]) ? 1 : 0;
    }
    EXPECT_GE(missingPhase, 2);
    EXPECT_GE(missingLocation, 2);
    EXPECT_GE(missingProduct, 1);
    EXPECT_GE(missingUnit, 1);
    EXPECT_EQ(itemsPerPhase.count(phaseByName["X990"]), 0u) << "a phase without line items";
    EXPECT_GT(itemsPerPhase[phaseByName["Z900"]], 0);
    EXPECT_EQ(measuredPerPhase[phaseByName["Z900"]], 0) << "a phase whose items lack quantities";

    std::set<QString> groups;
    std::map<qint64, std::set<QString>> groupsPerPhase;
    std::map<qint64, std::set<QString>> labourCategoriesPerPhase; // "name/id"
    int orphanCosts = 0, labourWithoutCategory = 0, negativeMaterial = 0;
    std::map<qint64, qint64> productCategory;
    for (const auto& r : products.Rows) {
        productCategory[Link(r[0])] = Link(r[products.Col("Link_cat")]);
    }
    std::map<qint64, QString> categoryName;
    for (const auto& r : categories.Rows) {
        categoryName[Link(r[0])] = Text(r[categories.Col("Name")]);
    }
    // For each cost line this records its group, whether its item exists and the groups seen per
    // phase of that item. It counts labour lines whose product points at a missing category and
    // negative material costs. It also keeps, per phase, the categories of labour lines as
    // "name/id", so two categories sharing a name stay separate entries.
    for (const auto& r : costs.Rows) {
        const QString group = Text(r[costs.Col("GrpType")]);
        const qint64 item = Link(r[costs.Col("Link_OstranePrd")]);
        const qint64 task = Link(r[costs.Col("Link_Cost")]);
        groups.insert(group);
        orphanCosts += itemIds.count(item) ? 0 : 1;
        if (itemPhase.count(item)) {
            groupsPerPhase[itemPhase[item]].insert(group);
        }
        if (group == "L" && productIds.count(task) && !categoryIds.count(productCategory[task])) {
            ++labourWithoutCategory;
        }
        if (group == "L" && itemPhase.count(item) && productIds.count(task) &&
            categoryIds.count(productCategory[task])) {
            labourCategoriesPerPhase[itemPhase[item]].insert(
                categoryName[productCategory[task]] + "/" + QString::number(productCategory[task]));
        }
        negativeMaterial += group == "C" && std::get<double>(r[costs.Col("Cost")]) < 0 ? 1 : 0;
    }
    // The exact set of groups; the empty group comes from a blank GrpType, which Text reads as "".
    EXPECT_EQ(groups, (std::set<QString>{"", "C", "E", "L", "S"}));
    EXPECT_GE(orphanCosts, 1);
    EXPECT_GT(labourWithoutCategory, 0);
    EXPECT_GT(negativeMaterial, 0);
    // Phase A050 must have material lines and no labour line.
    const auto& siteGroups = groupsPerPhase[phaseByName["A050"]];
    EXPECT_TRUE(siteGroups.count("C") && !siteGroups.count("L")) << "material but no labour";

    std::map<QString, std::multiset<QString>> exportsByCategoryName;
    for (const auto& r : categories.Rows) {
        exportsByCategoryName[Text(r[categories.Col("Name")])].insert(
            Text(r[categories.Col("Export")]));
    }
    // A multiset keeps both entries: the two categories named Concrete labour share the export
    // CONC, while the two named Finishes differ.
    EXPECT_EQ(exportsByCategoryName["Concrete labour"], (std::multiset<QString>{"CONC", "CONC"}));
    EXPECT_EQ(exportsByCategoryName["Finishes"], (std::multiset<QString>{"FIN-EXT", "FIN-INT"}));
    // Both same-named pairs of categories must meet in one phase to be summed or kept apart there.
    for (const char* name : {"Concrete labour", "Finishes"}) {
        // Some phase must hold exactly two "name/id" entries for the name, which is possible only
        // when both same-named categories have labour there.
        EXPECT_TRUE(std::any_of(labourCategoriesPerPhase.begin(), labourCategoriesPerPhase.end(),
                                [&](const auto& phase) {
                                    return std::count_if(phase.second.begin(), phase.second.end(),
                                                         [&](const QString& c) {
                                                             return c.startsWith(QString(name) +
                                                                                 "/");
                                                         }) == 2;
                                }))
            << name;
    }
    // Products, categories and libraries must each have at least one row whose Export is blank or
    // empty.
    for (const TTableRows* table : {&products, &categories, &libraries}) {
        const std::size_t exportCol = table->Col("Export");
        EXPECT_TRUE(std::any_of(table->Rows.begin(), table->Rows.end(),
                                [&](const auto& r) { return Text(r[exportCol]).isEmpty(); }));
    }
}

// Generates two spaces with the same scale of 40 and compares every file in the first with its
// counterpart in the second.
TEST(SampleSpace, OutputIsDeterministic) {
    QTemporaryDir first, second;
    WriteSampleSpace(Path(first), 40);
    WriteSampleSpace(Path(second), 40);
    int files = 0;
    QDirIterator it(first.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(first.path()).relativeFilePath(file);
        QFile a(file), b(second.filePath(relative));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly))
            << relative.toStdString();
        QByteArray bytesA = a.readAll(), bytesB = b.readAll();
        // Only the registry file holds the space's own folder path, so each copy's path is
        // replaced with "@" before the bytes are compared.
        if (relative == "Registry.reg") {
            bytesA.replace(first.path().toUtf8(), "@");
            bytesB.replace(second.path().toUtf8(), "@");
        }
        EXPECT_EQ(bytesA, bytesB) << relative.toStdString();
        ++files;
    }
    // 3 + 3 × 8 = 27: the eight tables checked per project, in three projects, plus three more
    // files.
    EXPECT_GE(files, 3 + 3 * 8);
}

// A folder holding a single empty file must make the writer throw std::runtime_error before it
// creates the System folder.
TEST(SampleSpace, RefusesAFolderThatIsNotEmpty) {
    QTemporaryDir dir;
    QFile stray(dir.filePath("notes.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_THROW(WriteSampleSpace(Path(dir), std::nullopt), std::runtime_error);
    EXPECT_FALSE(QDir(dir.filePath("System")).exists());
}
