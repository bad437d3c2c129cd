/*
 * Checks the job number and the three import file base names, returning the first problem found as
 * a sentence, or an empty string when there is none. Checks run in a fixed order, so a value with
 * several faults is reported only for its earliest one. The duplicate-name test runs only after
 * all three names pass their single-name checks.
 */
#include "settings/ImportNames.h"

#include "platform/FileText.h"

#include <array>

namespace {

// The character as a message shows it: itself, or its code for a control.
QString Shown(QChar c) {
    // A control character is shown as its code in four upper-case hex digits, so a tab becomes
    // "U+0009". Any other character is shown in quotes.
    return c.category() == QChar::Other_Control
               ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()
               : QStringLiteral("\"%1\"").arg(c);
}

} // namespace

QString JobNumberProblem(const QString& jobNumber) {
    // trimmed() runs first, so a job number made only of spaces also counts as empty.
    if (jobNumber.trimmed().isEmpty())
        return QStringLiteral("The job number is empty: the import files need one to name the "
                              "job.");
    // Comma, quote and line breaks are tested before the general control test, so CR and LF get
    // the line-break message rather than the generic one.
    for (const QChar c : jobNumber) {
        if (c == QLatin1Char(','))
            return QStringLiteral("The job number holds a comma, which would add a column to "
                                  "every line of the import files.");
        if (c == QLatin1Char('"'))
            return QStringLiteral("The job number holds a double quote, which the time-tracking "
                                  "system would read as the start of a quoted field.");
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return QStringLiteral("The job number holds a line break, which would split the "
                                  "lines of the import files.");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The job number holds the control character %1, which "
                                  "cannot stand in an import file.")
                .arg(Shown(c));
    }
    QString lost;
    (void)EncodeWindows1252Lossy(jobNumber, &lost);
    if (!lost.isEmpty())
        return QStringLiteral("The job number holds \"%1\", which the import files' code page "
                              "(Windows-1252) cannot hold.")
            .arg(lost);
    return {};
}

QString ImportFileNamesProblem(const QString& jobFile, const QString& subJobsFile,
                               const QString& tasksFile) {
    // Each name is paired with the word its messages use, so an error reads, for example, "The
    // tasks file has no name."
    const std::array<std::pair<QString, QString>, 3> files{
        {{QStringLiteral("job"), jobFile},
         {QStringLiteral("sub-jobs"), subJobsFile},
         {QStringLiteral("tasks"), tasksFile}}};
    for (const auto& [kind, base] : files) {
        if (base.trimmed().isEmpty())
            return QStringLiteral("The %1 file has no name.").arg(kind);
        for (const QChar c : base) {
            if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
                return QStringLiteral("The %1 file name \"%2\" holds a path separator: the "
                                      "import files are all written into the inbox.")
                    .arg(kind, base);
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("The %1 file name holds the control character %2.")
                    .arg(kind, Shown(c));
        }
        // The test ignores letter case, so "Tasks.CSV" is refused as well.
        if (base.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            return QStringLiteral("The %1 file name \"%2\" ends in \".csv\", which is added to "
                                  "every import file's name: leave it out.")
                .arg(kind, base);
    }
    // Each pair is compared once: job with sub-jobs, job with tasks, then sub-jobs with tasks.
    // "Job" and "JOB" count as the same name.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (files[i].second.compare(files[j].second, Qt::CaseInsensitive) == 0)
                return QStringLiteral("The %1 file and the %2 file are both named \"%3\": each "
                                      "import file needs a name of its own.")
                    .arg(files[i].first, files[j].first, files[j].second);
    return {};
}
