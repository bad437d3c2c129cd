// Times varnel-cli exporting every phase of a generated project of N line
// items with the write-back of a milestone and the reference, and the undo of
// that write-back, each as a separate process, against the baseline of the
// same export without the write-back, measured in the same run.
#include "BenchSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TBenchArgs args =
        ParseBenchArgs(app.arguments().mid(1), 3,
                       "usage: bench-write-back [--line-items N] [--runs N] [--keep DIR]");
    const QString& work = args.Work;
    ScaledProject(work, args.LineItems);
    CliHome(work, "[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\nINCREFLOG=1\n");

    const QString cli = QStringLiteral(VARNEL_CLI_TOOL);
    const QStringList exportArgs = {"export", "Scaled Estimate", "--all"};
    std::vector<double> plain;
    std::vector<double> written;
    std::vector<double> undone;
    // Each round leaves the line items as it found them: the undo takes back
    // what the write-back wrote.
    for (int i = 0; i < args.Runs; ++i) {
        plain.push_back(Spawn(cli, exportArgs).Seconds);
        written.push_back(Spawn(cli, exportArgs + QStringList{"--write-back"}).Seconds);
        undone.push_back(Spawn(cli, {"undo-write-back", "Scaled Estimate"}).Seconds);
    }
    std::printf("varnel-cli export --all of %lld line items, milestone and reference written "
                "back (median of %d)\n",
                static_cast<long long>(args.LineItems), args.Runs);
    const double baseline = Median(plain);
    ReportRatio("export with write-back", Median(written), baseline, "export alone");
    ReportRatio("undo of the write-back", Median(undone), baseline, "export alone");
    return 0;
}
