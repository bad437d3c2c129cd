#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// The options every benchmark over a generated project takes, and the folder
// it works in.
struct TBenchArgs {
    qint64 LineItems = 100000;
    int Runs = 3;
    // The folder of --keep, where the generated data stays (reused when
    // present), or else a temporary folder removed when the benchmark ends.
    QString Work;
    std::unique_ptr<QTemporaryDir> Temp;
};

// Parses --line-items N, --runs N and --keep DIR; dies with `usage` on anything else.
TBenchArgs ParseBenchArgs(const QStringList& args, int defaultRuns, const char* usage);

// Prints "<program>: why" on standard error and exits 1.
[[noreturn]] void Die(const QString& why);

double Median(std::vector<double> values);
// The seconds `step` takes, and the median of `runs` runs of a timing.
double Seconds(const std::function<void()>& step);
double MedianOf(int runs, const std::function<double()>& run);
// Prints "<what> <ms>   <floorName> <ms>   ratio <measured / floor>".
void ReportRatio(const char* what, double measured, double floor,
                 const char* floorName = "bare query");

// Makes work/home an empty program folder, with `ini` as its Varnel.INI when
// given, and points VARNEL_HOME at it and VARNEL_REGISTRY at the registry of
// work/space, so that varnel-cli run as a child works there. Returns the folder.
QString CliHome(const QString& work, const QByteArray& ini = {});

// How a program run as a child went: its time and its own peak resident size.
struct TChildRun {
    double Seconds = 0;
    long PeakKiB = 0;
};

// Runs `program` with `args` (output to /dev/null) and waits for exactly that
// child; dies when it fails.
TChildRun Spawn(const QString& program, const QStringList& args);

// Writes the sample project space with a scaled project of `lineItems` line
// items into work/space unless it is there already; returns the project's folder.
QString ScaledProject(const QString& work, qint64 lineItems);

// The time of the sqlite3 shell running `queries` (texts of the local dialect,
// translated for `folder`) one after another in one process, on the tables the
// session has loaded for `folder`, saved into a native SQLite file in `work`.
// Returns the median of `runs` runs in seconds and the lines printed in `rows`.
double ShellTime(const QString& work, const QString& folder, const QStringList& queries, int runs,
                 int& rows);

// The floor for the export's main work: ShellTime of the labour-task
// aggregation; dies when the shell's row count differs from `expectedRows`.
double ShellFloor(const QString& work, const QString& folder, int runs, int expectedRows);
