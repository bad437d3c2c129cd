#include "GuiFixture.h"

#include "app/ExportHVNFrm.h"
#include "app/QtPrompt.h"
#include "app/VarnelMainFrm.h"
#include "app/VarnelProgram.h"
#include "db/Table.h"
#include "platform/IniFile.h"
#include "settings/ImportNames.h"
#include "support/RunProgram.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

namespace {

using TRecords = std::vector<std::vector<TValue>>;

// Every record of the project's line-item table, every field.
TRecords LineItems(const QString& project) {
    TTable table;
    table.SetDatabaseName(project);
    table.SetTableName("OSTR_PRD.db");
    table.Open();
    TRecords records;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<TValue> record;
        for (int f = 0; f < table.FieldCount(); ++f)
            record.push_back(table.Fields(f).Value());
        records.push_back(record);
    }
    return records;
}

// The export command through the real main window and export window, with
// milestone logging on M3.
class ExportTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        TIniFile ini(Home + "/Varnel.INI");
        ini.WriteString("OPTIONS", "INCMILELOG", "1");
        ini.WriteString("OPTIONS", "MILEINDEX", "2");
        ini.UpdateFile();
        Program.Start({"Riverside Clinic Fit-out"});
        Main = &Program.MainFrm();
        Export = &Program.ExportHVNFrm();
        Main->Now = [] { return QDateTime(QDate(2026, 3, 3), QTime(14, 5)); };
        QTRY_VERIFY_WITH_TIMEOUT(Logged("Varnel Stat panel= LOG=ON"), 5000);
    }
    void TearDown() override {
        Program.Stop();
        GuiTest::TearDown();
    }

    QListWidget* Checklist() { return Main->findChild<QListWidget*>("CheckListPhase"); }
    QAction* ExportButton() { return Main->findChild<QAction*>("tbExportHVN"); }
    QString Panel0() { return Main->findChild<QLabel*>("pnlStatus0")->text(); }
    QString Id(int row) { return Checklist()->item(row)->data(Qt::UserRole).toString(); }
    QString Name(int row) { return Checklist()->item(row)->text().section(" - ", 0, 0); }
    // Waits for the export window's run to end, then presses Ok.
    void PressOkWhenDone() {
        auto* ok = Export->findChild<QPushButton*>("btnOk");
        When([this, ok] { return Export->isVisible() && ok->isEnabled(); },
             [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    }

    // Exports phase 1 and presses Print, on the real default printer, then Ok;
    // `printError` is the error box the print shows (none when empty).
    void ExportPrintingTheLog(const QString& printError) {
        Prompt.Printer = [](const TPrintJob& job) { TQtPrompt().Print(job); };
        Checklist()->item(1)->setCheckState(Qt::Checked);
        Prompt.ExpectDialogRun("TExportHVNFrm").ExpectPrint("Export Log Riverside Clinic Fit-out");
        if (!printError.isEmpty())
            Prompt.ExpectStandardError(printError);
        Prompt.ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?",
                             TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
        auto* ok = Export->findChild<QPushButton*>("btnOk");
        auto* print = Export->findChild<QPushButton*>("btnPrint");
        When([this, ok] { return Export->isVisible() && ok->isEnabled(); },
             [ok, print] {
                 QTest::mouseClick(print, Qt::LeftButton);
                 QTest::mouseClick(ok, Qt::LeftButton);
             });
        ExportButton()->trigger();
    }

    TVarnelProgram Program{Prompt};
    TVarnelMainFrm* Main = nullptr;
    TExportHVNFrm* Export = nullptr;
};

} // namespace

TEST_F(ExportTest, ExportsTheTickedPhasesAndWritesTheMilestoneBack) {
    const QString project = ProjectFolder("RIVERSIDE");
    const TRecords before = LineItems(project);
    // Phase 0 was exported before (grey); phases 1 and 2 are ticked.
    Checklist()->item(0)->setCheckState(Qt::PartiallyChecked);
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Checklist()->item(2)->setCheckState(Qt::Checked);
    ASSERT_TRUE(ExportButton()->isEnabled());
    const QStringList ids{Id(0), Id(1), Id(2)};
    const QStringList names{Name(1), Name(2)};

    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(2)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    PressOkWhenDone();
    ExportButton()->trigger();

    // The log as the window showed it, and its caption.
    const QString log = Export->findChild<QTextEdit*>("RichEditLog")->toPlainText();
    EXPECT_TRUE(
        log.startsWith("Horvane Export - Tuesday, March 3, 2026\nRiverside Clinic Fit-out\n"))
        << log.left(80).toStdString();
    EXPECT_EQ(Export->windowTitle(), "Exporting - Riverside Clinic Fit-out");
    // All three are grey now; the grid is closed; the result stays in view.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Checklist()->item(row)->checkState(), Qt::PartiallyChecked) << row;
    EXPECT_FALSE(ExportButton()->isEnabled());
    EXPECT_TRUE(Logged("HV logging to M3"));

    // M3 = 1 on every line item of the two phases, nothing else changed.
    const TRecords after = LineItems(project);
    ASSERT_EQ(after.size(), before.size());
    TTable shape;
    shape.SetDatabaseName(project);
    shape.SetTableName("OSTR_PRD.db");
    shape.Open();
    const int m3 = shape.FieldByName("M3").FieldNo() - 1;
    const int phase = shape.FieldByName("Link_Phs").FieldNo() - 1;
    int written = 0;
    for (std::size_t r = 0; r < after.size(); ++r) {
        const QString id = ValueToText(before[r][static_cast<std::size_t>(phase)]);
        for (std::size_t f = 0; f < after[r].size(); ++f) {
            if (static_cast<int>(f) == m3 && (id == ids[1] || id == ids[2])) {
                EXPECT_EQ(after[r][f], TValue(qint64(1)));
                ++written;
            } else {
                EXPECT_EQ(after[r][f], before[r][f]) << "record " << r << " field " << f;
            }
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_EQ(Panel0(), QString("Project exported to %1/HVNInbox/9999, %2 line items written back")
                            .arg(Home)
                            .arg(written));

    // The next save records the three ids in check-list order.
    Program.Stop();
    EXPECT_EQ(TIniFile(Home + "/Varnel.INI").ReadString("RIVERSIDE", "MRU_PHASE", ""),
              ids.join(','));

    // The import files are those of varnel-cli for the same choice.
    const QString otherSpace = Temp.filePath("other");
    const QString otherHome = Temp.filePath("otherhome");
    WriteSampleSpace(otherSpace.toStdString(), std::nullopt);
    QDir().mkpath(otherHome);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HOME", otherHome);
    env.insert("VARNEL_REGISTRY", otherSpace + "/Registry.reg");
    const TProgramResult cli =
        RunProgram(VARNEL_CLI,
                   {"export", "Riverside Clinic Fit-out", "--phase", names[0], "--phase", names[1],
                    "--job", "9999", "--no-subjobs"},
                   env);
    ASSERT_EQ(cli.Exit, 0) << cli.Err.toStdString();
    for (const QString& file :
         {Program.State().App.JobFile + ".csv", Program.State().App.TasksFile + ".csv"})
        EXPECT_EQ(ReadTestFile(Home + "/HVNInbox/" + file),
                  ReadTestFile(otherHome + "/HVNInbox/" + file))
            << file.toStdString();
}

TEST_F(ExportTest, NoPhaseTickedAndAFailedExportAskNothing) {
    // Nothing ticked: the box, no export window.
    Prompt.ExpectMessage(
        "No items selected\r\n - grey checkmarks are complete\r\n - white boxes are unselected",
        TMsgType::Information, TMsgButtons::Ok);
    Main->findChild<QAction*>("tbExportHVN")->setEnabled(true);
    ExportButton()->trigger();

    // The export window reports failure: aborted, no write-back question, and
    // the phase stays ticked, as nothing was sent.
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Prompt.ExpectDialog<bool>("TExportHVNFrm", false);
    ExportButton()->trigger();
    EXPECT_EQ(Panel0(), "Project export Aborted");
    EXPECT_EQ(Checklist()->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(ExportButton()->isEnabled());
    Checklist()->item(1)->setCheckState(Qt::Unchecked);

    // A declined write-back changes nothing in the project.
    const TRecords before = LineItems(ProjectFolder("RIVERSIDE"));
    Checklist()->item(2)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    PressOkWhenDone();
    ExportButton()->trigger();
    EXPECT_EQ(LineItems(ProjectFolder("RIVERSIDE")), before);
    EXPECT_TRUE(Logged("Project exported to " + Home + "/HVNInbox/9999"));
}

// The Edit menu's undo, after Preferences, asks naming the project, the date
// and the records, and on Yes puts the line items back as they were.
TEST_F(ExportTest, TheEditMenuUndoesTheWriteBack) {
    QAction* undo = Main->findChild<QAction*>("mnuEditUndoWriteBack");
    ASSERT_NE(undo, nullptr);
    const QList<QAction*> edit = Main->findChild<QMenu*>("mnuEdit")->actions();
    ASSERT_EQ(edit.size(), 2);
    EXPECT_EQ(edit[0]->objectName(), "mnuEditPref");
    EXPECT_EQ(edit[1], undo);
    EXPECT_EQ(undo->text(), "&Undo Write-back");
    ASSERT_TRUE(undo->isEnabled());

    const QString project = ProjectFolder("RIVERSIDE");
    const TRecords before = LineItems(project);
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    PressOkWhenDone();
    ExportButton()->trigger();
    const TRecords written = LineItems(project);
    ASSERT_NE(written, before);
    int records = 0;
    for (std::size_t r = 0; r < before.size(); ++r)
        records += written[r] != before[r] ? 1 : 0;

    const QString question =
        QString(
            "Undo the write-back of Riverside Clinic Fit-out of 2026-03-03 14:05 on %1 records?")
            .arg(records);
    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    undo->trigger();
    EXPECT_EQ(LineItems(project), written);

    Prompt.ExpectMessage(question, TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    undo->trigger();
    EXPECT_EQ(LineItems(project), before);
    EXPECT_EQ(Panel0(),
              QString("Write-back of 2026-03-03 14:05 undone: %1 records restored").arg(records));

    Prompt.ExpectMessage("No write-back of Riverside Clinic Fit-out to undo", TMsgType::Information,
                         TMsgButtons::Ok);
    undo->trigger();
}

// A job number that would break the import files is marked as it is typed and
// refused at the export, with the reason; nothing is exported or marked.
TEST_F(ExportTest, AJobNumberTheFilesCannotHoldIsRefused) {
    auto* job = Main->findChild<QLineEdit*>("EditJobNo");
    job->clear();
    QTest::keyClicks(job, "J,41");
    const QString problem = JobNumberProblem("J,41");
    ASSERT_FALSE(problem.isEmpty());
    EXPECT_EQ(job->toolTip(), problem);
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Prompt.ExpectMessage(problem, TMsgType::Warning, TMsgButtons::Ok);
    ExportButton()->trigger();
    EXPECT_EQ(Checklist()->item(1)->checkState(), Qt::Checked);
    EXPECT_FALSE(QFile::exists(Home + "/HVNInbox/Job.csv"));
    EXPECT_TRUE(job->hasFocus() || !Main->isActiveWindow());
    QTest::keyClicks(job, "J41"); // over the selected text
    EXPECT_EQ(job->text(), "J41");
    EXPECT_EQ(job->toolTip(), "Horvane Job number");
}

// While the write-back works, clicks and keys on the main window are dropped
// (not carried out afterwards) and the window cannot be closed; its Cancel
// button stops the write-back between two line items, and the result says
// how far it got.
TEST_F(ExportTest, InputDuringTheWriteBackIsDroppedAndCancelStopsIt) {
    Program.State().App.IncRefLog = true;
    auto* tabs = Main->findChild<QTabWidget*>("PageControl1");
    auto* cancel = Main->findChild<QPushButton*>("btnCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
    bool closed = true;
    int calls = 0;
    // The clock is read for the export log, for the journal, then for every
    // line item: the input comes as the write-back starts, the cancel while
    // the first line item is written.
    Main->Now = [&] {
        ++calls;
        if (calls == 2) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(1).center());
            QTest::keyClick(Main, Qt::Key_A, Qt::ControlModifier);
            closed = Main->close();
        }
        if (calls == 3) {
            EXPECT_TRUE(cancel->isVisible());
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        return QDateTime(QDate(2026, 3, 3), QTime(14, 5));
    };
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::Yes);
    const QString line = QString(" of %1 line items")
                             .arg(Checklist()->item(1)->text().section('(', 1).section(')', 0, 0));
    Prompt.ExpectMessage("The write-back was cancelled.\r\n\r\n1" + line +
                             " were written; Undo Write-back takes them back.",
                         TMsgType::Information, TMsgButtons::Ok);
    PressOkWhenDone();
    ExportButton()->trigger();

    EXPECT_FALSE(closed);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Checklist()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(Panel0(), "Project exported to " + Home + "/HVNInbox/9999, 1" + line +
                            " written back (cancelled)");
    // Input after the command reaches the window again.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
}

// A real print on the default printer that scripts/test.sh sets up: a print
// server that keeps each job's document in its spool folder,
// VARNEL_PRINT_SPOOL, as the job's d<number>-001 file.
TEST_F(ExportTest, PrintsTheLogOnTheDefaultPrinter) {
    const QString spool = qEnvironmentVariable("VARNEL_PRINT_SPOOL");
    if (spool.isEmpty())
        GTEST_SKIP() << "no print server (scripts/test.sh starts one)";
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    ExportPrintingTheLog(QString());
    const QStringList log = Export->Run().Log();

    // The job's document, a PDF: its title, and the log as its text. The
    // document is complete once Print returned.
    QString pdf;
    for (const QFileInfo& file : QDir(spool).entryInfoList({"d*-001"}, QDir::Files, QDir::Time))
        if (file.lastModified() >= started && pdf.isEmpty())
            pdf = file.filePath();
    ASSERT_FALSE(pdf.isEmpty()) << "no job document in " << spool.toStdString();
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains("Export Log Riverside Clinic Fit-out"));
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Compared without white space: the page wraps a long line where it likes.
    const auto bare = [](QString value) { return value.remove(QRegularExpression("\\s")); };
    const QString printed = bare(QString::fromUtf8(text.readAllStandardOutput()));
    for (const QString& line : log)
        EXPECT_TRUE(printed.contains(bare(line))) << line.toStdString();
}

TEST_F(ExportTest, PrintingWithoutAPrinterShowsTheError) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    ExportPrintingTheLog("No default printer");
}

// However a run ends, Ok and Print are enabled afterwards; each run starts
// with an empty progress bar, not with the full bar of the run before.
TEST_F(ExportTest, AFailedRunEndsWithOkAndPrintEnabledAndEachRunStartsWithAnEmptyBar) {
    auto* bar = Export->findChild<QProgressBar*>("ProgressBar1");
    auto* ok = Export->findChild<QPushButton*>("btnOk");
    auto* print = Export->findChild<QPushButton*>("btnPrint");
    Checklist()->item(1)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(1)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    PressOkWhenDone();
    ExportButton()->trigger();
    ASSERT_GT(bar->value(), bar->minimum());

    // The inbox cannot be made: a file stands where its parent folder should be.
    const QString blocker = Temp.filePath("blocker");
    WriteTestFile(blocker, "a file, not a folder");
    Program.State().App.Inbox = blocker + "/HVNInbox";
    QList<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&values](int value) { values << value; });
    Checklist()->item(2)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectStandardError("Cannot create the folder \"" + Program.State().App.Inbox + "\".");
    bool enabled = false;
    When([this, ok] { return Export->isVisible() && Prompt.Pending() == 0 && ok->isEnabled(); },
         [&enabled, ok, print] {
             enabled = print->isEnabled();
             QTest::mouseClick(ok, Qt::LeftButton);
         });
    ExportButton()->trigger();
    EXPECT_TRUE(enabled);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.first(), bar->minimum());

    // The failure stood out in red; the next run's log is plain again.
    auto* log = Export->findChild<QTextEdit*>("RichEditLog");
    const auto red = [log] {
        QStringList texts;
        for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().foreground().color() == QColor(Qt::red))
                    texts << it.fragment().text();
        return texts;
    };
    EXPECT_FALSE(red().isEmpty());
    Program.State().App.Inbox = Home + "/HVNInbox";
    // The failed run's phase is still ticked.
    Checklist()->item(3)->setCheckState(Qt::Checked);
    Prompt.ExpectDialogRun("TExportHVNFrm")
        .ExpectMessage("Write logging to Ostrane Milestone Reviewed/Reference for Phases(2)?",
                       TMsgType::Confirmation, TMsgButtons::YesNo, TMsgAnswer::No);
    PressOkWhenDone();
    ExportButton()->trigger();
    EXPECT_TRUE(log->toPlainText().contains("** Exported to: "));
    EXPECT_EQ(red(), QStringList{});
}
