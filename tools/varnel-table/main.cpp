// varnel-table: prints a Paradox table for support and checks.
//   varnel-table FILE           field names, then every record, tab-separated
//   varnel-table --schema FILE  version, code page, counts and the fields
//   varnel-table --sql FOLDER TEXT [--filter EXPR]
//                               the result of a query against FOLDER's tables
//   varnel-table --help | --version
#include "SqlCommand.h"
#include "TableModes.h"
#include "platform/Processes.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The usage on `out`; returns `status`.
int Usage(std::FILE* out, int status) {
    std::fputs("usage: varnel-table FILE\n"
               "       varnel-table --schema FILE\n"
               "       varnel-table --sql FOLDER TEXT [--filter EXPR]\n"
               "       varnel-table --help | --version\n",
               out);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    ReportFileSizeLimitAsError();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--help")})
        return Usage(stdout, 0);
    if (args == QStringList{QStringLiteral("--version")}) {
        std::printf("varnel-table %s\n", VersionInfo().FileVersion.toLocal8Bit().constData());
        return 0;
    }
    // One branch per mode; each mode lives in its own source file and reports
    // every error it meets with exit status 1, so that none ends the program.
    if (args.size() == 2 && args[0] == QStringLiteral("--schema"))
        return PrintSchema(args[1], stdout, stderr);
    if (!args.isEmpty() && args[0] == QStringLiteral("--sql") &&
        (args.size() == 3 || (args.size() == 5 && args[3] == QStringLiteral("--filter"))))
        return RunSql(args[1], args[2], args.value(4), stdout, stderr);
    if (args.size() == 1 && !args[0].startsWith(QStringLiteral("--")))
        return DumpTable(args[0], stdout, stderr);
    return Usage(stderr, 2);
}
