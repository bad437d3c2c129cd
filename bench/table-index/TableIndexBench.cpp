// Times opening a keyed table of N records (100,000 unless --line-items says
// otherwise) and reading every record's text fields in the order of a
// secondary index that a grid sort made (case-insensitive, on a text field),
// against the same in key order, in the same run, and reports the medians of
// --runs runs and their ratio.

#include "BenchSupport.h"

#include "components/TableSort.h"
#include "db/Table.h"
#include "varnel-sample/SampleProject.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char* const Usage = "Usage: bench-table-index [--line-items N] [--runs N]";

// Line items keyed by number, their descriptions in no particular order.
void WriteItems(const QString& file, qint64 records) {
    TParadoxWriter writer(file.toStdString(),
                          NumberFields({SampleField("Id", TFieldType::Long, 4),
                                        SampleField("Description", TFieldType::Alpha, 40),
                                        SampleField("Qty", TFieldType::Number, 8)}),
                          1, 1252, TFileEnv::Default());
    for (qint64 i = 1; i <= records; ++i)
        writer.Append({i, QStringLiteral("Item %1 of the tender").arg((i * 7919) % records),
                       static_cast<double>(i) * 0.5});
    writer.Commit();
}

// Opens the table in its active index's order and reads every record's
// description; dies when a record is missing.
double ReadAll(TTable& table, qint64 records) {
    return Seconds([&] {
        table.Open();
        qint64 characters = 0;
        for (int row = 0; row < table.RecordCount(); ++row)
            characters += ValueToText(table.ValueAt(row, 1)).size();
        if (table.RecordCount() != records || characters == 0)
            Die(QStringLiteral("read %1 records").arg(table.RecordCount()));
        table.Close();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args = ParseBenchArgs(app.arguments().mid(1), 5, Usage);
    QTemporaryDir dir;
    WriteItems(dir.filePath("items.db"), args.LineItems);

    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("items");
    table.Open();
    if (!SortTableOnIndex(table, "Description", true, false))
        Die(QStringLiteral("the sort made no index"));
    const QString index = table.IndexName();
    table.Close();

    const double keyOrder = MedianOf(args.Runs, [&] {
        table.SetIndexName({});
        return ReadAll(table, args.LineItems);
    });
    const double indexOrder = MedianOf(args.Runs, [&] {
        table.SetIndexName(index);
        return ReadAll(table, args.LineItems);
    });
    std::printf("%lld records, index %s, median of %d runs\n",
                static_cast<long long>(args.LineItems), qPrintable(index), args.Runs);
    ReportRatio("index", indexOrder, keyOrder, "key order");
    return 0;
}
