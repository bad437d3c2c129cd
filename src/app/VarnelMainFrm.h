#pragma once

#include "estimating/StatusView.h"
#include "export/ProjectView.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
struct TProgramState;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolBar;
class QTreeView;
class TDataSetModel;
class TAboutFrm;
class TExportHVNFrm;
class TLoginFrm;
class TOpenProject;
class TOpenProjectFrm;
class TPreferencesFrm;
class TSetupFrm;
class TPrompt;
class TSplashPanel;

// The dialogs the main window shows; any may be missing where a command
// needs none of them (screenshots, benchmarks).
struct TMainDialogs {
    TLoginFrm* Login = nullptr;
    TOpenProjectFrm* OpenProject = nullptr;
    TPreferencesFrm* Preferences = nullptr;
    TExportHVNFrm* Export = nullptr;
    TAboutFrm* About = nullptr;
    TSetupFrm* Setup = nullptr;
};

// The main window: a splash page while no project is open, else the export
// page with the phase check list beside the line items of the ticked phases,
// and the inbox's import files on a second tab; menus, tool bar and status
// bar. Its commands are the project-opening steps of the core; the window
// maps them onto its widgets. Every entry from the event loop is guarded: an
// error that escapes a command shows in the standard error box.
class TVarnelMainFrm : public QMainWindow, private TStatusView {
    Q_OBJECT

public:
    // Creates the window (the start-up's FormCreate): the settings are read
    // here. `params` are the command-line parameters after the program name.
    TVarnelMainFrm(TProgramState& state, TPrompt& prompt, QStringList params,
                   QWidget* parent = nullptr);
    // FormDestroy: closes the session and empties MyTemp.
    ~TVarnelMainFrm() override;

    // The dialogs the window shows, created after it in the start-up order.
    void SetDialogs(const TMainDialogs& dialogs) { FDialogs = dialogs; }
    // The clock of the write-back's reference texts.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    void ShowStatus(int panel, const QString& text);
    void SetButtons(bool enabled);
    // Shows the window as the settings and the open project say; the check
    // list is read again from the project unless `readChecklist` is false
    // (it was read just before).
    void FormRepaint(bool readChecklist = true);
    void DoOpen();
    void RefreshItems();
    void DoPhaseChecklist(bool read = true);

    TPhaseChecklist& Checklist() { return FProject.Checklist(); }
    TLineItems& LineItems() { return FProject.LineItems(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The construction's steps, in their order.
    void BuildMenus();
    void BuildToolBar();
    QWidget* BuildPages();
    void BuildPhasesTab();
    void BuildCsvTab();
    void BuildStatusBar(QWidget* exportPage);
    void FormActivate();
    void FirstActivation();
    void FormResize();
    void mnuFileClick();
    void mnuFileOpenClick();
    void mnuFileProjectSpaceClick();
    void mnuFileExportHistoryClick();
    void MenuFileMRUClick(QAction* item);
    void CheckListPhaseClickCheck(QListWidgetItem* item);
    void mnuEditPrefClick();
    void mnuEditUndoWriteBackClick();
    void mnuAboutClick();
    void tbExportHVNClick();
    void EditJobNoChange();
    // Runs `refresh` and then shows again the result that panel 0 showed
    // before it, so that a command's result stays until the user's next action.
    void KeepingResult(const std::function<void()>& refresh);
    // Sets status panel `panel`'s text and, as its tip, the same text.
    void SetPanelText(int panel, const QString& text);
    void tbSelectAllClick();
    void tbClearAllClick();
    void ShowChecklist();
    // Fits the grid, shows the status and enables the export as a refresh
    // of the line items left them.
    void ShowItems(const TItemsShown& shown);
    void ShowInbox();
    void FileContextMenu(const QPoint& pos);
    // Runs a command from the event loop: the standard error box shows an
    // error that escapes it.
    void Guarded(const std::function<void()>& command);
    // The status view of the export command: panel 0 and the progress bar.
    void ShowStatus(const QString& text) override { ShowStatus(0, text); }
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    // Asked between two steps that can stop safely: shows the Cancel button.
    bool CancelRequested() override;

    TProgramState& FState;
    TPrompt& FPrompt;
    QStringList FParams;
    TMainDialogs FDialogs;
    bool FirstActivate = true;
    bool FBusy = false;           // a command from the event loop is at work
    QElapsedTimer FProgressShown; // since the progress bar was last painted
    bool FCancelRequested = false;
    TProjectView FProject;
    // Not a child of the window: it must go before FProject's line items, which it
    // observes, also when the constructor raises.
    std::unique_ptr<TDataSetModel> dsItems;
    // The item grid's column widths as last fitted or sized by the user;
    // empty until the grid was first fitted while shown.
    std::vector<int> FItemWidths;
    bool FFittingColumns = false;

    QToolBar* ToolBar;
    QAction* tbExportHVN;
    QAction* tbSelectAll;
    QAction* tbClearAll;
    QAction* mnuEditUndoWriteBack;
    QAction* mnuFileExportHistory;
    QStackedWidget* NotebookMain;
    TSplashPanel* SplashPanel;
    QLabel* imgLogo;
    QTabWidget* PageControl1;
    QLineEdit* EditJobNo;
    QCheckBox* CheckBoxAsPhases;
    QListWidget* CheckListPhase;
    QTableView* DBGridItems;
    QLabel* pnlFileHeader;
    QTreeView* Shell_ListView;
    QFileSystemModel* FInboxModel;
    std::array<QLabel*, 4> FPanels{};
    QProgressBar* pbStatus;
    QPushButton* btnCancel;
    QMenu* mnuFile;
    QMenu* mnuPhases;
    std::array<QAction*, 5> FFileItems{};
};
