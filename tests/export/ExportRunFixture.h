#pragma once

#include "ExportFixture.h"

#include "db/BatchMove.h"
#include "db/Query.h"
#include "db/Table.h"
#include "estimating/PhaseChecklist.h"
#include "export/ExportRun.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedPrompt.h"
#include "varnel-sample/SampleSpace.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The worked example of the sample project space, a program folder, an
// inbox and a temporary folder of the test's own, and an export run over them.
class ExportRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The worked example of the sample project space.
        WriteSampleSpace(FDir.filePath(QStringLiteral("space")).toStdString(), std::nullopt);
        Project = FDir.filePath(QStringLiteral("space/Projects/WORKEX"));
        ASSERT_TRUE(QDir().mkpath(FDir.filePath(QStringLiteral("exe"))));
        ASSERT_TRUE(QDir().mkpath(FDir.filePath(QStringLiteral("temp"))));

        App.ExePath = FDir.filePath(QStringLiteral("exe"));
        App.MyTemp = FDir.filePath(QStringLiteral("temp"));
        App.Inbox = FDir.filePath(QStringLiteral("exe/HVNInbox"));
        App.JobFile = QStringLiteral("Job");
        App.SubJobsFile = QStringLiteral("SubJobs");
        App.TasksFile = QStringLiteral("Tasks");
        App.JobNumber = QStringLiteral("1207");
        App.CollapseTasks = 2;
        App.ShowHeader = true;
        App.AsPhases = true;
        App.ExportList = QStringList{QStringLiteral("12"), QStringLiteral("15")};
        Ostrane.ProjectTitle = QStringLiteral("Main Street Offices");
        Ostrane.ProjectPath = Project;
        Ostrane.ProjectOpen = true;
    }

    QString Inbox(const QString& name) const { return App.Inbox + QLatin1Char('/') + name; }
    QString WorkTable() const { return App.MyTemp + QStringLiteral("/tmpHVN.db"); }

    // The log's three head lines as a run started today writes them.
    QStringList Head() const {
        return {QStringLiteral("Horvane Export - ") +
                    QLocale::system().toString(QDate::currentDate(),
                                               QStringLiteral("dddd, MMMM d, yyyy")),
                Ostrane.ProjectTitle, QString()};
    }
    QStringList Section(const QString& base, const QStringList& lines, int items) const {
        QStringList section{base};
        section << lines << QString()
                << (items ? QString::number(items) + QStringLiteral(" Items found")
                          : QStringLiteral("Warning - No Items found"))
                << QStringLiteral("** Exported to: ") + Inbox(base + QStringLiteral(".csv"))
                << QString();
        return section;
    }

    // Writes TExportFixture's tables, with `products` when given, into a
    // project folder of their own and points the run at it.
    void UseFixtureProject(
        const std::optional<std::vector<TExportFixture::TProduct>>& products = std::nullopt) {
        Ostrane.ProjectPath = FDir.filePath(QStringLiteral("grouping"));
        ASSERT_TRUE(QDir().mkpath(Ostrane.ProjectPath));
        TExportFixture fixture;
        if (products) {
            fixture.Products = *products;
        }
        fixture.Write(Ostrane.ProjectPath);
    }

    // The work table as a plain copy of the filtered rows of the move query
    // `sql` followed by a record-by-record fill of the empty export texts
    // leaves it in MyTemp, and the fill's error text ("" when there is none).
    std::pair<QByteArray, QString> FilledRecordByRecord(const QString& sql) {
        TQuery move;
        move.SetDatabaseName(Ostrane.ProjectPath);
        move.SetSQL(sql);
        move.SetFiltered(true);
        move.SetFilter(PhaseFilterText(App.ExportList));
        TTable table;
        table.SetDatabaseName(App.MyTemp);
        table.SetTableName(QStringLiteral("tmpHVN"));
        TBatchMove copy;
        copy.SetSource(&move);
        copy.SetDestination(&table);
        copy.Execute();
        QString error;
        table.Open();
        try {
            for (table.First(); !table.Eof(); table.Next()) {
                TField& name = table.FieldByName(QStringLiteral("ExportName"));
                if (name.AsString().isEmpty()) {
                    table.Edit();
                    name.SetAsString(table.FieldByName(QStringLiteral("Task")).AsString());
                    table.Post();
                }
            }
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        table.Close();
        return {ReadBytes(WorkTable()), error};
    }

    bool RunExport(TExportView* view = nullptr, bool dryRun = false) {
        TExportRun run(App, Ostrane, Prompt, view);
        run.SetDryRun(dryRun);
        const bool ended = run.Run();
        ExportOk = run.ExportOk;
        Log = run.Log();
        WorkTableLeft = QFileInfo::exists(WorkTable());
        return ended;
    }

    QTemporaryDir FDir;
    // The diagnostic log goes to the program folder of the test.
    TScopedEnv FHome{"VARNEL_HOME", FDir.filePath(QStringLiteral("exe"))};
    QString Project;
    TAppRec App;
    TOstraneRec Ostrane;
    TScriptedPrompt Prompt;
    bool ExportOk = false;
    bool WorkTableLeft = false;
    QStringList Log;
};
