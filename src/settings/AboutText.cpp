/*
 * Builds the about box's text as tab-separated label and value lines grouped under headings, with
 * empty strings as blank separator lines. Values from TAppRec and TOstraneRec are appended
 * unchanged. Only CollapseTasks and the yes/no flags are turned into words.
 */
#include "settings/AboutText.h"

#include "platform/FileUtils.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

namespace {

// Any CollapseTasks value other than 0, 1 or 2, such as 5 read from the INI file, shows "NA"
// rather than failing.
QString GroupingName(int collapseTasks) {
    switch (collapseTasks) {
    case 0:
        return QStringLiteral("Library");
    case 1:
        return QStringLiteral("Category");
    case 2:
        return QStringLiteral("Activity");
    default:
        return QStringLiteral("NA");
    }
}

} // namespace

QStringList AboutLines(const TAppRec& app, const TOstraneRec& ostrane) {
    QStringList lines{QString(),
                      QStringLiteral("Application"),
                      QStringLiteral("\tConnect\t") + app.ExePath,
                      QStringLiteral("\tTEMP\t") + app.MyTemp,
                      QStringLiteral("\tPRIV\t") + app.MyPriv,
                      QString(),
                      QStringLiteral("Ostrane"),
                      QStringLiteral("\tConnect\t") + app.ExePath,
                      QStringLiteral("\tData\t") + ostrane.DataPath,
                      QStringLiteral("\tUser\t") + ostrane.UserName,
                      QString(),
                      QStringLiteral("Logging"),
                      QStringLiteral("\tInclude Milestones\t") + YesNo(app.IncMileLog)};
    // The range check keeps the Labels.Mile index in bounds. MileIndex 2 shows "M3: " followed by
    // Labels.Mile[3], so labels are read one-based. There are 13 lines above and 15 below, so the
    // list has 29 lines with this one and 28 without it.
    if (app.IncMileLog && app.MileIndex >= 0 && app.MileIndex <= 7)
        lines << QStringLiteral("\tMilestone\t\tM%1: ").arg(app.MileIndex + 1) +
                     ostrane.Labels.Mile[app.MileIndex + 1];
    lines << QStringLiteral("\tInclude Reference\t") + YesNo(app.IncRefLog) << QString()
          << QStringLiteral("My file") << QStringLiteral("\tProject\t") + ostrane.ProjectTitle
          << QStringLiteral("\tFolder\t") + ostrane.ProjectPath << QString()
          << QStringLiteral("Horvane") << QStringLiteral("\tInbox\t") + app.Inbox
          << QStringLiteral("\tJobFile\t") + app.JobFile
          << QStringLiteral("\tSubJobs\t") + app.SubJobsFile
          << QStringLiteral("\tTaskFile\t") + app.TasksFile << QString()
          << QStringLiteral("\tTasks sum by\t") + GroupingName(app.CollapseTasks)
          << QStringLiteral("\tByPhase\t\t") + YesNo(app.AsPhases)
          << QStringLiteral("\tShow Headers\t") + YesNo(app.ShowHeader);
    return lines;
}
