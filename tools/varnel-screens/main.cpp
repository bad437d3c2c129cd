// varnel-screens OUTDIR
//
// Shows each dialog of the windowed program over the project space that
// VARNEL_HOME and VARNEL_REGISTRY point at, as a user meets it, and saves what
// the display shows of it as PNG files in OUTDIR. Run it on a real X display
// (scripts/screenshots.sh starts one).

#include "app/AboutFrm.h"
#include "app/ExportHVNFrm.h"
#include "app/ExportHistoryFrm.h"
#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/PreferencesFrm.h"
#include "app/QtPrompt.h"
#include "app/SetupFrm.h"
#include "app/VarnelMainFrm.h"
#include "components/MySortGrid.h"
#include "db/Table.h"
#include "estimating/OstraneSystem.h"
#include "estimating/StatusView.h"
#include "platform/ProgramPaths.h"
#include "settings/ProgramState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

// Waits until `dialog` is on the display and painted, then saves it.
void Shoot(QWidget& dialog, const QString& file) {
    if (!QTest::qWaitForWindowExposed(&dialog))
        throw std::runtime_error("the dialog never showed: " + file.toStdString());
    QTest::qWait(300);
    const QPixmap shot = dialog.screen()->grabWindow(
        0, dialog.frameGeometry().x(), dialog.frameGeometry().y(), dialog.frameGeometry().width(),
        dialog.frameGeometry().height());
    if (!shot.save(file))
        throw std::runtime_error("cannot write " + file.toStdString());
    std::printf("%s\n", qPrintable(file));
}

// The history dialog's sending again is not shot; its status goes nowhere.
struct TNoStatus : TStatusView {
    void ShowStatus(const QString&) override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
};

// One more hour on the first labour cost line of a line item of phase `phase`.
void AddAnHour(const QString& project, qint64 phase) {
    TTable items;
    items.SetDatabaseName(project);
    items.SetTableName(QStringLiteral("ostr_prd.db"));
    items.Open();
    TTable costs;
    costs.SetDatabaseName(project);
    costs.SetTableName(QStringLiteral("ostr_cst.db"));
    costs.Open();
    for (costs.First(); !costs.Eof(); costs.Next()) {
        if (costs.FieldByName(QStringLiteral("GrpType")).AsString() == QStringLiteral("L") &&
            items.Locate(QStringLiteral("Link_OstranePrd"),
                         costs.FieldByName(QStringLiteral("Link_OstranePrd")).AsInteger()) &&
            items.FieldByName(QStringLiteral("Link_Phs")).AsInteger() == phase) {
            TField& qty = costs.FieldByName(QStringLiteral("Qty"));
            costs.Edit();
            qty.SetValue(qty.AsFloat() + 1);
            costs.Post();
            return;
        }
    }
    throw std::runtime_error("no labour cost line to change");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    if (argc != 2) {
        std::fprintf(stderr, "Usage: varnel-screens OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    try {
        QDir().mkpath(out);
        TProgramState state;
        InitAppRec(state);
        TQtPrompt prompt;
        SetNetFileDir(state, prompt);
        FillMRU(state.Ostrane, state.Reg);

        // The set-up of a first start, the import chosen; its registry store
        // is a temporary one, which nothing is written into.
        QTemporaryDir setupHome;
        TSetupFrm setup(prompt, setupHome.path(),
                        setupHome.filePath(QStringLiteral("Registry.reg")));
        setup.show();
        setup.findChild<QRadioButton*>(QStringLiteral("rbImport"))->setChecked(true);
        auto* registry = setup.findChild<QLineEdit*>(QStringLiteral("edtRegistry"));
        registry->setText(
            QDir::toNativeSeparators(state.Ostrane.DataPath + QStringLiteral("/Registry.reg")));
        emit registry->editingFinished();
        setup.findChild<QLineEdit*>(QStringLiteral("edtMapped"))->setText(state.Ostrane.DataPath);
        setup.findChild<QLabel*>(QStringLiteral("lblReason"))
            ->setText(
                QStringLiteral("Varnel reads the projects of Ostrane from its project space: a "
                               "folder that holds System, with the project list, and Projects. "
                               "Neither the data path of the registry %1 nor the program "
                               "folder %2 is one. Choose where the projects are:")
                    .arg(setupHome.filePath(QStringLiteral("Registry.reg")), setupHome.path()));
        Shoot(setup, out + QStringLiteral("/setup.png"));
        setup.hide();

        TLoginFrm login;
        login.LoginUserName = state.Ostrane.UserName;
        login.show();
        Shoot(login, out + QStringLiteral("/login.png"));
        login.hide();

        TOpenProject logic(state, prompt);
        logic.LastProject = state.Ostrane.MRU[1];
        TOpenProjectFrm open(logic, prompt);
        open.show();
        Shoot(open, out + QStringLiteral("/open-project.png"));

        // Sorted by folder, descending, then a title found by typing.
        auto* grid = open.findChild<TMySortGrid*>(QStringLiteral("dbGridProjects"));
        grid->TitleButtonClick(QStringLiteral("ShortName"));
        grid->TitleButtonClick(QStringLiteral("ShortName"));
        auto* search = open.findChild<QComboBox*>(QStringLiteral("wwDBLookupCombo"));
        search->lineEdit()->setFocus();
        QTest::keyClicks(search->lineEdit(), QStringLiteral("ri"));
        Shoot(open, out + QStringLiteral("/open-project-sorted.png"));
        open.reject();

        // The main window: the splash page, then the clinic estimate with two
        // phases ticked and one exported before (grey).
        TVarnelMainFrm window(state, prompt, {});
        window.show();
        Shoot(window, out + QStringLiteral("/main-splash.png"));
        TExportHVNFrm exportWindow(state, prompt, &window);
        window.SetDialogs({&login, &open, nullptr, &exportWindow, nullptr});
        logic.GetProject(QStringLiteral("Riverside Clinic Fit-out"));
        window.DoOpen();
        auto* phases = window.findChild<QListWidget*>(QStringLiteral("CheckListPhase"));
        phases->item(0)->setCheckState(Qt::PartiallyChecked);
        phases->item(2)->setCheckState(Qt::Checked);
        phases->item(3)->setCheckState(Qt::Checked);
        phases->setCurrentRow(3);
        Shoot(window, out + QStringLiteral("/main-export.png"));
        // The check list's tooltip, which explains its three states.
        QToolTip::showText(phases->mapToGlobal(QPoint(60, 40)), phases->toolTip(), phases);
        Shoot(window, out + QStringLiteral("/main-checklist-tooltip.png"));
        QToolTip::hideText();

        // The Edit menu opened, with the undo of a write-back below Preferences.
        auto* edit = window.findChild<QMenu*>(QStringLiteral("mnuEdit"));
        QMenuBar* bar = window.menuBar();
        edit->popup(bar->mapToGlobal(bar->actionGeometry(edit->menuAction()).bottomLeft()));
        Shoot(window, out + QStringLiteral("/main-edit-menu.png"));
        edit->hide();

        // The export of those phases: the export window once its run ended.
        auto* ok = exportWindow.findChild<QPushButton*>(QStringLiteral("btnOk"));
        std::function<void()> whenDone;
        whenDone = [&] {
            if (!exportWindow.isVisible() || !ok->isEnabled()) {
                QTimer::singleShot(50, whenDone);
                return;
            }
            Shoot(exportWindow, out + QStringLiteral("/export.png"));
            ok->click();
        };
        QTimer::singleShot(50, whenDone);
        window.findChild<QAction*>(QStringLiteral("tbExportHVN"))->trigger();

        // An export that fails, as the inbox cannot be made (a file stands
        // where it should go): the export window once the run has ended.
        // Every other box that comes up is closed.
        const QString inbox = state.App.Inbox;
        QTemporaryDir blocked;
        QFile blocker(blocked.filePath(QStringLiteral("blocker")));
        if (!blocker.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + blocker.fileName().toStdString());
        blocker.close();
        state.App.Inbox = blocker.fileName() + QStringLiteral("/HVNInbox");
        phases->item(4)->setCheckState(Qt::Checked);
        bool exporting = true;
        bool shot = false;
        std::function<void()> whenFailed;
        whenFailed = [&] {
            if (!exporting)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != &exportWindow) {
                modal->close();
            } else if (!shot && exportWindow.isVisible() && ok->isEnabled()) {
                Shoot(exportWindow, out + QStringLiteral("/export-failed.png"));
                shot = true;
                ok->click();
            }
            QTimer::singleShot(50, whenFailed);
        };
        QTimer::singleShot(50, whenFailed);
        window.findChild<QAction*>(QStringLiteral("tbExportHVN"))->trigger();
        exporting = false;
        state.App.Inbox = inbox;

        // The export history of the estimate, the run above chosen.
        TNoStatus noStatus;
        TExportHistoryFrm history(prompt, noStatus, &window);
        history.Load(TExportHistory::Folder(state.App.ExePath), state.Ostrane.ProjectPath,
                     state.App, state.Ostrane.UserName);
        history.show();
        Shoot(history, out + QStringLiteral("/export-history.png"));
        history.hide();

        // A phase sent above and changed since: the check list marks it and
        // its tip gives both totals.
        const qint64 changed = phases->item(2)->data(Qt::UserRole).toLongLong();
        AddAnHour(state.Ostrane.ProjectPath, changed);
        // As Preferences' Ok reads the project again: the check list, then
        // the grid of the ticked phases (none now).
        window.FormRepaint();
        window.RefreshItems();
        phases->clearSelection();
        QTest::qWait(100);
        QToolTip::showText(phases->mapToGlobal(phases->visualItemRect(phases->item(2)).center()),
                           phases->item(2)->toolTip(), phases);
        Shoot(window, out + QStringLiteral("/main-changed-phase.png"));
        QToolTip::hideText();

        // The preferences over the open estimate, each of the three pages,
        // then the about box.
        TPreferences preferencesLogic(state, prompt);
        TPreferencesFrm preferences(preferencesLogic, &window);
        preferences.show();
        auto* pages = preferences.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        const QStringList pageNames{QStringLiteral("export"), QStringLiteral("tasks"),
                                    QStringLiteral("logging")};
        for (int page = 0; page < pageNames.size(); ++page) {
            pages->setCurrentIndex(page);
            Shoot(preferences,
                  out + QStringLiteral("/preferences-") + pageNames[page] + QStringLiteral(".png"));
        }
        // The inbox folder browser with its instruction.
        pages->setCurrentIndex(0);
        QTimer::singleShot(50, [&out] {
            QWidget* browser = QApplication::activeModalWidget();
            if (!browser)
                return;
            Shoot(*browser, out + QStringLiteral("/preferences-browse.png"));
            browser->close();
        });
        preferences.findChild<QToolButton*>(QStringLiteral("SpeedButtonInbox"))->click();
        preferences.reject();

        TAboutFrm about(state, &window);
        about.show();
        Shoot(about, out + QStringLiteral("/about.png"));
        about.hide();

        // With milestone logging, the end of the list.
        state.App.IncMileLog = true;
        state.App.MileIndex = 2;
        about.show();
        auto* list = about.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        list->moveCursor(QTextCursor::End);
        list->ensureCursorVisible();
        Shoot(about, out + QStringLiteral("/about-logging.png"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varnel-screens: %s\n", error.what());
        return 1;
    }
    return 0;
}
