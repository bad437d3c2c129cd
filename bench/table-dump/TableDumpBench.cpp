// Times `varnel-table FILE` dumping the cost lines of a generated project (5
// per line item: 500,000 for the default 100,000 line items) as text, against
// a dump of the same table through pxlib, each as a child process writing to
// /dev/null, measured in the same run. The pxlib dump is this program itself,
// started with --pxlib FILE: every field of every record, tab-separated, the
// numbers in the same shortest form as ours; the two texts are checked to be
// the same before the timing.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <charconv>
#include <cstdio>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

int DumpWithPxlib(const char* file) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, file) < 0) {
        std::fprintf(stderr, "pxlib cannot open %s\n", file);
        return 2;
    }
    const int records = PX_get_num_records(doc);
    const int fields = PX_get_num_fields(doc);
    const pxfield_t* defs = PX_get_fields(doc);
    for (int i = 0; i < fields; ++i)
        std::printf(i ? "\t%s" : "%s", defs[i].px_fname);
    std::putchar('\n');
    char number[32];
    for (int r = 0; r < records; ++r) {
        pxval_t** values = PX_retrieve_record(doc, r);
        if (!values)
            continue;
        for (int i = 0; i < fields; ++i) {
            if (i)
                std::putchar('\t');
            const pxval_t* value = values[i];
            if (!value->isnull) {
                switch (value->type) {
                case pxfAlpha:
                    std::fputs(value->value.str.val, stdout);
                    break;
                case pxfNumber:
                case pxfCurrency: {
                    const auto end =
                        std::to_chars(number, number + sizeof number, value->value.dval).ptr;
                    std::fwrite(number, 1, static_cast<std::size_t>(end - number), stdout);
                    break;
                }
                default:
                    std::printf("%ld", value->value.lval);
                }
            }
            if (value->type == pxfAlpha && !value->isnull)
                doc->free(doc, value->value.str.val);
            doc->free(doc, values[i]);
        }
        std::putchar('\n');
        doc->free(doc, values);
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--pxlib")
        return DumpWithPxlib(argv[2]);
    QCoreApplication app(argc, argv);
    const TBenchArgs args =
        ParseBenchArgs(app.arguments().mid(1), 3,
                       "usage: bench-table-dump [--line-items N] [--runs N] [--keep DIR]");
    const QString& work = args.Work;
    const QString table = ScaledProject(work, args.LineItems) + "/ostr_cst.db";
    const QString self = QCoreApplication::applicationFilePath();
    const QString ours = QStringLiteral(VARNEL_TABLE_TOOL);
    // Both must write the same text, or the ratio compares different work.
    const auto dump = [](const QString& program, const QStringList& arguments) {
        QProcess child;
        child.start(program, arguments);
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            Die(program + " failed");
        return child.readAllStandardOutput();
    };
    if (dump(self, {"--pxlib", table}) != dump(ours, {table}))
        Die("the two dumps differ");
    std::vector<double> theirs;
    std::vector<double> mine;
    for (int i = 0; i < args.Runs; ++i) {
        theirs.push_back(Spawn(self, {"--pxlib", table}).Seconds);
        mine.push_back(Spawn(ours, {table}).Seconds);
    }
    std::printf("dump of the %lld cost lines to text (median of %d)\n",
                static_cast<long long>(args.LineItems * 5), args.Runs);
    const double pxlib = Median(theirs);
    const double varnel = Median(mine);
    ReportRatio("varnel-table", varnel, pxlib, "pxlib");
    std::printf("pxlib time / our time: %.2f\n", pxlib / varnel);
    return 0;
}
