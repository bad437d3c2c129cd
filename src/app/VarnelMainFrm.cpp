#include "app/VarnelMainFrm.h"

#include "app/AboutFrm.h"
#include "app/ExportHVNFrm.h"
#include "app/ExportHistoryFrm.h"
#include "app/InputBlocker.h"
#include "app/LoginFrm.h"
#include "app/MainLayout.h"
#include "app/OpenProjectFrm.h"
#include "app/PreferencesFrm.h"
#include "app/SetupFrm.h"
#include "app/StartDialogs.h"
#include "components/DataSetModel.h"
#include "components/Gradient.h"
#include "components/SplashPanel.h"
#include "db/Session.h"
#include "estimating/ErrorText.h"
#include "estimating/Login.h"
#include "estimating/OstraneSystem.h"
#include "estimating/ProjectOpen.h"
#include "estimating/UndoWriteBack.h"
#include "export/ExportCommand.h"
#include "export/ExportHistory.h"
#include "export/InboxFiles.h"
#include "export/ProjectView.h"
#include "platform/DebugLog.h"
#include "platform/FileUtils.h"
#include "platform/Prompt.h"
#include "platform/VersionInfo.h"
#include "settings/AppRec.h"
#include "settings/ImportNames.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <optional>

namespace {

// The check list's states as the user-tristate check box of an item shows
// them: clicking or Space cycles unticked, grey, ticked.
Qt::CheckState CheckStateOf(TPhaseState state) {
    switch (state) {
    case TPhaseState::Grey:
        return Qt::PartiallyChecked;
    case TPhaseState::Ticked:
        return Qt::Checked;
    default:
        return Qt::Unchecked;
    }
}

TPhaseState PhaseStateOf(Qt::CheckState state) {
    switch (state) {
    case Qt::PartiallyChecked:
        return TPhaseState::Grey;
    case Qt::Checked:
        return TPhaseState::Ticked;
    default:
        return TPhaseState::Unticked;
    }
}

// The tool bar, its background shading from white at the top to the darkened
// menu colour at the bottom; the buttons draw themselves over it.
class TGradientToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The shading spans the whole bar, whatever part of it is repainted,
        // so that a repainted button shows no band of its own.
        const QRect bar = rect();
        const QRect area = event->rect() & bar;
        if (area.height() <= 0)
            return;
        QPainter painter(this);
        const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
        const QColor bottom = ScaleColor(menu, 0.65);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            painter.setPen(GradientColor(Qt::white, bottom, y, bar.top(), bar.bottom()));
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
};

// Draws the grey state of the phase check list as a tick in the disabled
// text colour: the phase was exported before. The style would draw it as a
// filled square, which nothing explains.
class TPhaseCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (item.checkState != Qt::PartiallyChecked) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The item with an empty box, then the box again with its tick in
        // the disabled text colour (the style draws ticks in the text colour).
        item.checkState = Qt::Unchecked;
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        QStyleOptionViewItem tick = item;
        tick.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget);
        tick.state = (tick.state & ~QStyle::State_HasFocus) | QStyle::State_On;
        tick.palette.setColor(QPalette::Text,
                              item.palette.color(QPalette::Disabled, QPalette::Text));
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, widget);
    }
};

QLabel* StatusPanel(const QString& name) {
    auto* panel = new QLabel;
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

} // namespace

TVarnelMainFrm::TVarnelMainFrm(TProgramState& state, TPrompt& prompt, QStringList params,
                               QWidget* parent)
    : QMainWindow(parent), FState(state), FPrompt(prompt), FParams(std::move(params)),
      FProject(state, prompt, *this) {
    setObjectName(QStringLiteral("VarnelMainFrm"));
    setWindowTitle(QStringLiteral("Varnel"));
    resize(900, 600);
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));

    BuildMenus();
    BuildToolBar();
    QWidget* exportPage = BuildPages();
    BuildPhasesTab();
    BuildCsvTab();
    BuildStatusBar(exportPage);

    // FormCreate.
    SetButtons(false);
    NotebookMain->setCurrentWidget(SplashPanel);
    FirstActivate = true;
    FProgressShown.start();
    InitAppRec(FState);
    DebugLog(QStringLiteral("Main formCreate done."));
    FormResize();
    ShowStatus(
        3, QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMMM d, yyyy")));
}

// The menus and their commands.
void TVarnelMainFrm::BuildMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    QAction* mnuFileOpen = mnuFile->addAction(QStringLiteral("&Open Project"));
    mnuFileOpen->setObjectName(QStringLiteral("mnuFileOpen"));
    QAction* mnuFileProjectSpace = mnuFile->addAction(QStringLiteral("Project &Space..."));
    mnuFileProjectSpace->setObjectName(QStringLiteral("mnuFileProjectSpace"));
    mnuFileExportHistory = mnuFile->addAction(QStringLiteral("Export &History..."));
    mnuFileExportHistory->setObjectName(QStringLiteral("mnuFileExportHistory"));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    for (std::size_t i = 0; i < FFileItems.size(); ++i) {
        QAction* item = mnuFile->addAction(QString::number(i + 1));
        item->setObjectName(QStringLiteral("File%1").arg(i + 1));
        item->setVisible(false);
        connect(item, &QAction::triggered, this,
                [this, item] { Guarded([this, item] { MenuFileMRUClick(item); }); });
        FFileItems[i] = item;
    }
    mnuFile->addSeparator()->setObjectName(QStringLiteral("N2"));
    QAction* mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    QMenu* mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    QAction* mnuEditPref = mnuEdit->addAction(QStringLiteral("&Preferences"));
    mnuEditPref->setObjectName(QStringLiteral("mnuEditPref"));
    mnuEditUndoWriteBack = mnuEdit->addAction(QStringLiteral("&Undo Write-back"));
    mnuEditUndoWriteBack->setObjectName(QStringLiteral("mnuEditUndoWriteBack"));
    // The tool bar's commands, so that the keyboard reaches them too.
    mnuPhases = menuBar()->addMenu(QStringLiteral("&Phases"));
    mnuPhases->setObjectName(QStringLiteral("mnuPhases"));
    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    QAction* mnuAbout = mnuHelp->addAction(QStringLiteral("About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuFile, &QMenu::aboutToShow, this, [this] { Guarded([this] { mnuFileClick(); }); });
    connect(mnuFileOpen, &QAction::triggered, this,
            [this] { Guarded([this] { mnuFileOpenClick(); }); });
    connect(mnuFileProjectSpace, &QAction::triggered, this,
            [this] { Guarded([this] { mnuFileProjectSpaceClick(); }); });
    connect(mnuFileExportHistory, &QAction::triggered, this,
            [this] { Guarded([this] { mnuFileExportHistoryClick(); }); });
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuEditPref, &QAction::triggered, this,
            [this] { Guarded([this] { mnuEditPrefClick(); }); });
    connect(mnuEditUndoWriteBack, &QAction::triggered, this,
            [this] { Guarded([this] { mnuEditUndoWriteBackClick(); }); });
    connect(mnuAbout, &QAction::triggered, this, [this] { Guarded([this] { mnuAboutClick(); }); });
}

// The tool bar, whose commands the Phases menu holds too.
void TVarnelMainFrm::BuildToolBar() {
    ToolBar = new TGradientToolBar(QStringLiteral("ToolBar"), this);
    addToolBar(ToolBar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    tbExportHVN = ToolBar->addAction(QStringLiteral("Export Horvane"));
    tbExportHVN->setObjectName(QStringLiteral("tbExportHVN"));
    ToolBar->addSeparator()->setObjectName(QStringLiteral("tbSep"));
    tbSelectAll = ToolBar->addAction(QStringLiteral("Select All"));
    tbSelectAll->setObjectName(QStringLiteral("tbSelectAll"));
    tbClearAll = ToolBar->addAction(QStringLiteral("Clear All"));
    tbClearAll->setObjectName(QStringLiteral("tbClearAll"));
    for (QAction* action : {tbExportHVN, tbSelectAll, tbClearAll})
        if (QWidget* button = ToolBar->widgetForAction(action))
            button->setMinimumSize(91, 21);
    // The buttons show the texts without their mnemonics.
    tbExportHVN->setText(QStringLiteral("&Export Horvane"));
    tbExportHVN->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    tbSelectAll->setText(QStringLiteral("Select &All"));
    tbSelectAll->setShortcut(QKeySequence::SelectAll);
    tbClearAll->setText(QStringLiteral("&Clear All"));
    tbClearAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    mnuPhases->addAction(tbExportHVN);
    mnuPhases->addSeparator();
    mnuPhases->addAction(tbSelectAll);
    mnuPhases->addAction(tbClearAll);
    connect(tbExportHVN, &QAction::triggered, this,
            [this] { Guarded([this] { tbExportHVNClick(); }); });
    connect(tbSelectAll, &QAction::triggered, this,
            [this] { Guarded([this] { tbSelectAllClick(); }); });
    connect(tbClearAll, &QAction::triggered, this,
            [this] { Guarded([this] { tbClearAllClick(); }); });
}

// The two pages: the splash panel and the export page with its tabs; returns
// the export page.
QWidget* TVarnelMainFrm::BuildPages() {
    NotebookMain = new QStackedWidget(this);
    NotebookMain->setObjectName(QStringLiteral("NotebookMain"));
    setCentralWidget(NotebookMain);
    SplashPanel = new TSplashPanel(NotebookMain);
    SplashPanel->setObjectName(QStringLiteral("SplashPanel"));
    imgLogo = new QLabel(SplashPanel);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(ProgramLogo());
    imgLogo->setFixedSize(105, 105);
    imgLogo->hide();
    NotebookMain->addWidget(SplashPanel);

    auto* exportPage = new QWidget(NotebookMain);
    exportPage->setObjectName(QStringLiteral("Export"));
    NotebookMain->addWidget(exportPage);
    PageControl1 = new QTabWidget(exportPage);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    return exportPage;
}

// Tab "Phases": the job header, the check list and the item grid.
void TVarnelMainFrm::BuildPhasesTab() {
    auto* tabSheetPhases = new QWidget;
    tabSheetPhases->setObjectName(QStringLiteral("tabSheetPhases"));
    PageControl1->addTab(tabSheetPhases, QStringLiteral("Phases"));
    auto* pnJobHeader = new QWidget(tabSheetPhases);
    pnJobHeader->setObjectName(QStringLiteral("pnJobHeader"));
    pnJobHeader->setMinimumHeight(38);
    auto* lblJobNo = new QLabel(QStringLiteral("Job Number"), pnJobHeader);
    lblJobNo->setObjectName(QStringLiteral("lblJobNo"));
    EditJobNo = new QLineEdit(QStringLiteral("9999"), pnJobHeader);
    EditJobNo->setObjectName(QStringLiteral("EditJobNo"));
    EditJobNo->setMaxLength(12);
    EditJobNo->setToolTip(QStringLiteral("Horvane Job number"));
    EditJobNo->setMaximumWidth(EditJobNo->fontMetrics().averageCharWidth() * 16);
    lblJobNo->setBuddy(EditJobNo);
    connect(EditJobNo, &QLineEdit::textChanged, this, [this] { EditJobNoChange(); });
    EditJobNo->installEventFilter(this);
    CheckBoxAsPhases = new QCheckBox(QStringLiteral("Separate phases for subjobs"), pnJobHeader);
    CheckBoxAsPhases->setObjectName(QStringLiteral("CheckBoxAsPhases"));
    CheckBoxAsPhases->setLayoutDirection(Qt::RightToLeft);
    CheckBoxAsPhases->setChecked(true);
    CheckBoxAsPhases->setToolTip(QStringLiteral("Is subjob separation required?"));
    auto* header = new QHBoxLayout(pnJobHeader);
    header->setContentsMargins(8, 4, 8, 4);
    header->setSpacing(8);
    header->addWidget(lblJobNo);
    header->addWidget(EditJobNo);
    header->addSpacing(24);
    header->addWidget(CheckBoxAsPhases);
    header->addStretch(1);

    auto* Splitter1 = new QSplitter(Qt::Horizontal, tabSheetPhases);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    CheckListPhase = new QListWidget(Splitter1);
    CheckListPhase->setObjectName(QStringLiteral("CheckListPhase"));
    CheckListPhase->setAccessibleName(QStringLiteral("Phases"));
    QPalette info = CheckListPhase->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    CheckListPhase->setPalette(info);
    CheckListPhase->setItemDelegate(new TPhaseCheckDelegate(CheckListPhase));
    CheckListPhase->setToolTip(QStringLiteral("White box: not selected\n"
                                              "Tick: selected for export\n"
                                              "Grey tick: exported before"));
    DBGridItems = new QTableView(Splitter1);
    DBGridItems->setObjectName(QStringLiteral("DBGridItems"));
    DBGridItems->setAccessibleName(QStringLiteral("Line items"));
    dsItems = std::make_unique<TDataSetModel>();
    dsItems->setObjectName(QStringLiteral("dsItems"));
    dsItems->SetColumns({{QStringLiteral("PHASE"), QStringLiteral("PHASE"), 15},
                         {QStringLiteral("LOCATION"), QStringLiteral("LOCATION"), 30},
                         {QStringLiteral("OstraneID"), QStringLiteral("OstraneID"), 8},
                         {QStringLiteral("Quantity"), QStringLiteral("Quantity"), 8},
                         {QStringLiteral("Product"), QStringLiteral("Product"), 20},
                         {QStringLiteral("UOM"), QStringLiteral("UOM"), 20}});
    dsItems->SetDataSet(&FProject.LineItems().qryItems());
    DBGridItems->setModel(dsItems.get());
    DBGridItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridItems->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridItems->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    DBGridItems->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridItems->verticalHeader()->setDefaultSectionSize(DBGridItems->fontMetrics().height() + 6);
    DBGridItems->verticalHeader()->setFixedWidth(12);
    DBGridItems->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Splitter1->addWidget(CheckListPhase);
    Splitter1->addWidget(DBGridItems);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({264, 600});
    auto* phases = new QVBoxLayout(tabSheetPhases);
    phases->setContentsMargins(0, 0, 0, 0);
    phases->setSpacing(0);
    phases->addWidget(pnJobHeader);
    phases->addWidget(Splitter1, 1);
    // Ctrl+A ticks every phase only where the phases are: on the "CSV files"
    // tab it selects the files, as everywhere else.
    for (QAction* action : {tbSelectAll, tbClearAll}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tabSheetPhases->addAction(action);
    }

    // A column the user sizes keeps its width at the next fit.
    connect(DBGridItems->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (!FFittingColumns && column >= 0 &&
                    column < static_cast<int>(FItemWidths.size()))
                    FItemWidths[static_cast<std::size_t>(column)] = size;
            });
    connect(CheckListPhase, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        Guarded([this, item] { CheckListPhaseClickCheck(item); });
    });
}

// Tab "CSV files": the import files in the inbox.
void TVarnelMainFrm::BuildCsvTab() {
    auto* tabSheetCSV = new QWidget;
    tabSheetCSV->setObjectName(QStringLiteral("tabSheetCSV"));
    PageControl1->addTab(tabSheetCSV, QStringLiteral("CSV files"));
    pnlFileHeader = new QLabel(tabSheetCSV);
    pnlFileHeader->setObjectName(QStringLiteral("pnlFileHeader"));
    pnlFileHeader->setMinimumHeight(38);
    pnlFileHeader->setContentsMargins(8, 0, 8, 0);
    pnlFileHeader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FInboxModel = new QFileSystemModel(this);
    FInboxModel->setReadOnly(false);
    FInboxModel->setNameFilters({QStringLiteral("*.csv")});
    FInboxModel->setNameFilterDisables(false);
    FInboxModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    Shell_ListView = new QTreeView(tabSheetCSV);
    Shell_ListView->setObjectName(QStringLiteral("Shell_ListView"));
    Shell_ListView->setAccessibleName(QStringLiteral("Import files"));
    Shell_ListView->setModel(FInboxModel);
    Shell_ListView->setRootIsDecorated(false);
    Shell_ListView->setItemsExpandable(false);
    Shell_ListView->setSortingEnabled(true);
    Shell_ListView->sortByColumn(0, Qt::AscendingOrder);
    Shell_ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Shell_ListView->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::SelectedClicked);
    Shell_ListView->setDragDropMode(QAbstractItemView::DragDrop);
    Shell_ListView->setDefaultDropAction(Qt::CopyAction);
    Shell_ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Shell_ListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Guarded([this, pos] { FileContextMenu(pos); }); });
    connect(Shell_ListView, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(FInboxModel->filePath(index)));
    });
    auto* csv = new QVBoxLayout(tabSheetCSV);
    csv->setContentsMargins(0, 0, 0, 0);
    csv->setSpacing(0);
    csv->addWidget(pnlFileHeader);
    csv->addWidget(Shell_ListView, 1);
}

// The status bar under the tabs, with the progress bar in panel 1.
void TVarnelMainFrm::BuildStatusBar(QWidget* exportPage) {
    auto* statusBar = new QStatusBar(exportPage);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    FPanels = {StatusPanel(QStringLiteral("pnlStatus0")), StatusPanel(QStringLiteral("pnlStatus1")),
               StatusPanel(QStringLiteral("pnlStatus2")),
               StatusPanel(QStringLiteral("pnlStatus3"))};
    FPanels[0]->setText(QStringLiteral("text"));
    FPanels[2]->setText(QStringLiteral("LOG"));
    FPanels[3]->setText(QStringLiteral("date"));
    pbStatus = new QProgressBar(FPanels[1]);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setTextVisible(false);
    auto* progress = new QHBoxLayout(FPanels[1]);
    progress->setContentsMargins(2, 2, 2, 2);
    progress->addWidget(pbStatus);
    // Panel 0 takes the width the others leave, up to its share of the
    // window (FormResize); the date panel has what its text needs, so that
    // it is never cut, and the rest once panel 0 has its share.
    FPanels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar->addWidget(FPanels[0], 1);
    for (std::size_t i = 1; i < 3; ++i)
        statusBar->addWidget(FPanels[i]);
    FPanels[3]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    statusBar->addWidget(FPanels[3]);
    // Stops a long step that can stop safely; shown while one works.
    btnCancel = new QPushButton(QStringLiteral("Cancel"), statusBar);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    statusBar->addPermanentWidget(btnCancel);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        FCancelRequested = true;
        btnCancel->setEnabled(false);
    });
    auto* page = new QVBoxLayout(exportPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(PageControl1, 1);
    page->addWidget(statusBar);
}

TVarnelMainFrm::~TVarnelMainFrm() {
    try {
        Session().Close();
        Session().DropConnections();
    } catch (const std::exception&) {
        // The shutdown completes whatever the session says.
    }
    if (FState.App.MyTemp != FState.App.TempPath) {
        DeleteFiles(FState.App.MyTemp + QStringLiteral("/*.*"));
        DebugLog(QStringLiteral("Flushed myTemp ") + FState.App.MyTemp);
    }
    DebugLog(QStringLiteral("----<<Form Destroy done."));
}

void TVarnelMainFrm::SetProgressMaximum(int maximum) {
    pbStatus->setMaximum(maximum);
}

void TVarnelMainFrm::SetProgressPosition(int position) {
    pbStatus->setValue(position);
    // During a command the bar is seen to move: the window repaints a few
    // times a second (input stays dropped by the command's blocker).
    if (FBusy && FProgressShown.elapsed() >= 100) {
        FProgressShown.restart();
        TInputBlocker::ProcessEvents();
    }
}

void TVarnelMainFrm::mnuEditPrefClick() {
    // A new inbox is shown at once; the window then shows the settings as
    // they are now, also after Cancel. FormRepaint reads the check list
    // again, without ticks: the grid and the export button follow it.
    if (EditPreferences(*FDialogs.Preferences))
        ShowInbox();
    FormRepaint();
    if (FState.Ostrane.ProjectOpen)
        RefreshItems();
}

// The undo of the open project's most recent write-back, as varnel-cli
// undo-write-back runs it; the grid then shows the line items as they are.
void TVarnelMainFrm::mnuEditUndoWriteBackClick() {
    pbStatus->setValue(0);
    TUndoWriteBack undo(*this, FPrompt, TWriteBackJournal::Folder(FState.App.ExePath));
    if (UndoWriteBackCommand(undo, FState.Ostrane, TExportHistory::Folder(FState.App.ExePath),
                             FPrompt))
        KeepingResult([this] { RefreshItems(); });
}

void TVarnelMainFrm::KeepingResult(const std::function<void()>& refresh) {
    const QString result = FPanels[0]->text();
    refresh();
    SetPanelText(0, result);
}

void TVarnelMainFrm::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= static_cast<int>(FPanels.size()))
        return;
    QLabel* shown = FPanels[static_cast<std::size_t>(panel)];
    shown->setText(text);
    // A text longer than its panel, such as a result naming the inbox, can
    // be read whole in the tip.
    shown->setToolTip(text);
}

void TVarnelMainFrm::mnuAboutClick() {
    ShowAbout(*FDialogs.About, FPrompt);
}

void TVarnelMainFrm::tbExportHVNClick() {
    if (const QString problem = JobNumberProblem(EditJobNo->text()); !problem.isEmpty()) {
        FPrompt.Message(problem, TMsgType::Warning, TMsgButtons::Ok);
        EditJobNo->setFocus();
        EditJobNo->selectAll();
        return;
    }
    pbStatus->setValue(0);
    FState.App.JobNumber = EditJobNo->text();
    FState.App.AsPhases = CheckBoxAsPhases->isChecked();
    TExportCommand command(FState.App, FState.Ostrane, FPrompt, *this);
    command.Now = Now;
    FDialogs.Export->Run().Now = Now;
    command.Execute(FProject.Checklist(), [this] {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const std::function<std::optional<bool>()> run = [this] {
            return std::optional<bool>(FDialogs.Export->Execute());
        };
        return ShowDialog(FPrompt, QStringLiteral("TExportHVNFrm"), run).value_or(false);
    });
    ShowChecklist();
    KeepingResult([this] { RefreshItems(); });
}

// Marks a job number that the import files cannot hold as it is typed, with
// the reason as its tip; the export refuses it with the same reason.
void TVarnelMainFrm::EditJobNoChange() {
    const QString problem = JobNumberProblem(EditJobNo->text());
    QPalette palette = EditJobNo->palette();
    palette.setColor(QPalette::Text, problem.isEmpty()
                                         ? QApplication::palette(EditJobNo).color(QPalette::Text)
                                         : QColor(Qt::red));
    EditJobNo->setPalette(palette);
    EditJobNo->setToolTip(problem.isEmpty() ? QStringLiteral("Horvane Job number") : problem);
}

void TVarnelMainFrm::Guarded(const std::function<void()>& command) {
    // While a command runs, input to the window is dropped, never replayed
    // after it; a nested entry (an activation during the command) runs under
    // the blocker already there.
    std::optional<TInputBlocker> blocker;
    const bool outermost = !FBusy;
    if (outermost) {
        blocker.emplace(*this, btnCancel);
        FBusy = true;
    }
    try {
        command();
    } catch (const std::exception& error) {
        FPrompt.StandardError(ErrorText(error));
    }
    if (outermost) {
        FBusy = false;
        FCancelRequested = false;
        btnCancel->hide();
        btnCancel->setEnabled(true);
    }
}

bool TVarnelMainFrm::CancelRequested() {
    if (!btnCancel->isVisible()) {
        btnCancel->show();
        btnCancel->setFocus();
    }
    return FCancelRequested;
}

void TVarnelMainFrm::ShowStatus(int panel, const QString& text) {
    SetPanelText(panel, text);
    TInputBlocker::ProcessEvents();
    DebugLog(QStringLiteral("Varnel Stat panel= ") + text);
}

void TVarnelMainFrm::SetButtons(bool enabled) {
    tbSelectAll->setEnabled(enabled);
    tbClearAll->setEnabled(enabled);
    mnuEditUndoWriteBack->setEnabled(enabled);
    mnuFileExportHistory->setEnabled(enabled);
    if (!enabled)
        tbExportHVN->setEnabled(false);
}

// The job number box would take Ctrl+E as the end of its line; there it is
// the export's shortcut too, as the job number is typed just before.
bool TVarnelMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditJobNo && event->type() == QEvent::ShortcutOverride &&
        QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == tbExportHVN->shortcut())
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TVarnelMainFrm::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Guarded([this] { FormActivate(); });
    // The first activation follows the first showing also where the window
    // system activates no window (no window manager, off screen).
    if (event->type() == QEvent::Show && FirstActivate)
        QTimer::singleShot(0, this, [this] {
            if (FirstActivate)
                Guarded([this] { FormActivate(); });
        });
    return result;
}

void TVarnelMainFrm::FormActivate() {
    if (FirstActivate)
        FirstActivation();
    ShowInbox();
}

void TVarnelMainFrm::FirstActivation() {
    FirstActivate = false;
    DebugLog(QStringLiteral(">>---Activating  ") + GetProductInfo());
    DebugLog(QStringLiteral("myTemp             = ") + FState.App.MyTemp);
    try {
        StartSession(FState, FPrompt, true);
    } catch (const std::exception&) {
        // Both report their own failures.
    }
    FormResize();
    if (FDialogs.About)
        FDialogs.About->FillVersionLabels();
    SplashPanel->SetMyLogo(imgLogo->pixmap());
    SplashPanel->SetMyTitle(VersionInfoValue(QStringLiteral("FileDescription")));
    SplashPanel->SetMyCopyright(VersionInfoValue(QStringLiteral("LegalCopyright")));
    SplashPanel->SetMyVersion(QStringLiteral("Version ") +
                              VersionInfoValue(QStringLiteral("FileVersion")));
    SplashPanel->Relayout();
    if (!FDialogs.Login || !FDialogs.OpenProject)
        return;
    GetUserAndProject(FState, FParams, FDialogs.OpenProject->Logic(),
                      StartDialogs(*FDialogs.Login, *FDialogs.OpenProject), FPrompt);
    DoOpen();
}

void TVarnelMainFrm::ShowInbox() {
    if (FState.App.Inbox.isEmpty())
        FState.App.Inbox = FState.App.ExePath + QStringLiteral("/HVNInbox");
    QDir().mkpath(FState.App.Inbox);
    Shell_ListView->setRootIndex(FInboxModel->setRootPath(FState.App.Inbox));
    pnlFileHeader->setText(FState.App.Inbox);
}

void TVarnelMainFrm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TVarnelMainFrm::FormResize() {
    // The columns' widths fitted to the grid as it is now: first the columns'
    // own widths (in characters of the grid's font), then the widths they
    // have, the user's included. Fits while the grid is hidden (the window
    // being built, where it is narrow) are not kept, so that such a moment
    // cannot squeeze the columns for good.
    QHeaderView* header = DBGridItems->horizontalHeader();
    std::vector<int> widths = FItemWidths;
    std::vector<int> titles;
    if (widths.empty()) {
        const int digit = DBGridItems->fontMetrics().averageCharWidth();
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) + 4;
        for (const TGridColumn& column : dsItems->Columns()) {
            widths.push_back(column.Width * digit + 4);
            titles.push_back(header->fontMetrics().horizontalAdvance(column.Title) + margins);
        }
    }
    const TGridFrame frame{DBGridItems->width(),
                           DBGridItems->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                           DBGridItems->verticalHeader()->isVisible(), DBGridItems->showGrid(),
                           DBGridItems->frameShadow() != QFrame::Plain};
    // The first fit keeps every title whole; later ones keep what the user made.
    widths = KeepTitlesWhole(AdjustColumnWidths(std::move(widths), frame), titles);
    if (DBGridItems->isVisible())
        FItemWidths = widths;
    FFittingColumns = true;
    for (int c = 0; c < header->count() && c < static_cast<int>(widths.size()); ++c)
        header->resizeSection(c, std::max(widths[static_cast<std::size_t>(c)], 8));
    FFittingColumns = false;
    const auto panels = StatusPanelWidths(width());
    FPanels[0]->setMaximumWidth(panels[0]);
    for (std::size_t i = 1; i < panels.size(); ++i)
        FPanels[i]->setFixedWidth(panels[i]);
}

void TVarnelMainFrm::FormRepaint(bool readChecklist) {
    if (FState.Ostrane.ProjectOpen) {
        NotebookMain->setCurrentIndex(1);
        // The grid shows now: its columns are fitted as shown.
        FormResize();
        EditJobNo->setText(FState.App.JobNumber);
        CheckBoxAsPhases->setChecked(FState.App.AsPhases);
        setWindowTitle(
            MainWindowTitle(true, FState.Ostrane.ProjectPath, FState.Ostrane.ProjectTitle));
        ShowStatus(0, ActiveProjectText(FState.Ostrane.ProjectTitle));
        DoPhaseChecklist(readChecklist);
        SetButtons(true);
    } else {
        FProject.Close();
        ShowChecklist();
        NotebookMain->setCurrentWidget(SplashPanel);
        setWindowTitle(MainWindowTitle(false, QString(), QString()));
        ShowStatus(0, QStringLiteral("Project Not Active."));
        SetButtons(false);
    }
    ShowStatus(2, FState.App.IncMileLog || FState.App.IncRefLog ? QStringLiteral("LOG=ON")
                                                                : QStringLiteral("LOG=OFF"));
}

void TVarnelMainFrm::DoPhaseChecklist(bool read) {
    SetButtons(true);
    ShowStatus(0, QStringLiteral("Select Phase"));
    if (!read)
        return;
    FProject.ReadChecklist();
    if (!FState.Ostrane.ProjectOpen)
        SetButtons(false);
    ShowChecklist();
}

void TVarnelMainFrm::ShowChecklist() {
    const QSignalBlocker block(CheckListPhase);
    CheckListPhase->clear();
    for (const TPhaseItem& phase : FProject.Checklist().Items()) {
        auto* item = new QListWidgetItem(phase.Text, CheckListPhase);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsUserTristate);
        item->setData(Qt::UserRole, phase.PhaseId);
        item->setCheckState(CheckStateOf(phase.State));
        if (!phase.ChangedSince.isEmpty()) {
            // The text stays the phase's own; the mark and its tip tell the rest.
            item->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
            item->setToolTip(phase.ChangedSince);
            item->setData(Qt::AccessibleDescriptionRole, phase.ChangedSince);
        }
    }
}

void TVarnelMainFrm::mnuFileExportHistoryClick() {
    TExportHistoryFrm form(FPrompt, *this, this);
    form.Now = Now;
    try {
        form.Load(TExportHistory::Folder(FState.App.ExePath), FState.Ostrane.ProjectPath,
                  FState.App, FState.Ostrane.UserName);
    } catch (const std::exception& error) {
        FPrompt.Message(QStringLiteral("The export history cannot be read\r\n") + ErrorText(error),
                        TMsgType::Error, TMsgButtons::Ok);
        return;
    }
    const std::function<std::optional<bool>()> run = [&form] {
        return std::optional<bool>(form.Execute());
    };
    if (ShowDialog(FPrompt, QStringLiteral("TExportHistoryFrm"), run).value_or(false))
        ShowInbox();
}

void TVarnelMainFrm::DoOpen() {
    PageControl1->setCurrentIndex(0);
    const std::optional<TItemsShown> shown = FProject.Open(FDialogs.OpenProject->Logic().OpenRec);
    if (shown) {
        ShowChecklist();
        ShowItems(*shown);
    }
    // Opening the project has just read the check list.
    FormRepaint(!shown);
    // The phases are what the user works on next, by keyboard too: the
    // dialog that chose the project leaves no control of the window focused.
    if (FState.Ostrane.ProjectOpen)
        CheckListPhase->setFocus();
}

void TVarnelMainFrm::RefreshItems() {
    tbExportHVN->setEnabled(false);
    ShowItems(FProject.Refresh());
}

void TVarnelMainFrm::ShowItems(const TItemsShown& shown) {
    if (shown.Reopened)
        FormResize();
    if (!shown.Status.isEmpty())
        ShowStatus(0, shown.Status);
    tbExportHVN->setEnabled(shown.Exportable);
}

void TVarnelMainFrm::CheckListPhaseClickCheck(QListWidgetItem* item) {
    const int row = CheckListPhase->row(item);
    std::vector<TPhaseItem>& phases = FProject.Checklist().Items();
    if (row < 0 || row >= static_cast<int>(phases.size()))
        return;
    phases[static_cast<std::size_t>(row)].State = PhaseStateOf(item->checkState());
    RefreshItems();
}

void TVarnelMainFrm::tbSelectAllClick() {
    FProject.Checklist().SelectAll();
    ShowChecklist();
    RefreshItems();
}

void TVarnelMainFrm::tbClearAllClick() {
    FProject.Checklist().ClearAll();
    ShowChecklist();
    RefreshItems();
}

void TVarnelMainFrm::mnuFileClick() {
    for (int i = static_cast<int>(FFileItems.size()); i >= 1; --i) {
        const QString title = FState.Ostrane.MRU[i];
        const bool here = !title.isEmpty() && FDialogs.OpenProject->Logic().IsProjectHere(title);
        const TMruItem shown = MruItem(QStringLiteral("&%1 ").arg(i), title, here);
        QAction* item = FFileItems[static_cast<std::size_t>(i - 1)];
        item->setText(shown.Caption);
        item->setVisible(shown.Visible);
        item->setEnabled(shown.Enabled);
    }
}

void TVarnelMainFrm::mnuFileOpenClick() {
    const std::function<std::optional<TOpenRec>()> run = [this] {
        return FDialogs.OpenProject->Execute();
    };
    const auto choice = ShowDialog(FPrompt, QStringLiteral("TOpenProjectFrm"), run);
    if (choice) {
        FDialogs.OpenProject->Logic().OpenRec = *choice;
        DoOpen();
    } else {
        FormRepaint();
    }
}

// Another project space, set up as at a first start; the registry then names
// it (with an imported registry's labels and user too), and the user picks a
// project of it. A project open from the space before stays open.
void TVarnelMainFrm::mnuFileProjectSpaceClick() {
    const std::function<std::optional<QString>()> run = [this] {
        return FDialogs.Setup->Execute(
            QStringLiteral("Varnel reads the projects of Ostrane from %1. Choose another project "
                           "space: a folder that holds System, with the project list, and "
                           "Projects.")
                .arg(QDir::toNativeSeparators(FState.Ostrane.DataPath)));
    };
    if (!ShowDialog(FPrompt, QStringLiteral("TSetupFrm"), run))
        return;
    ReadOstraneConfig(FState.Ostrane, FState.Reg, FState.App.ExePath);
    DebugLog(QStringLiteral("Project space = ") + FState.Ostrane.DataPath);
    mnuFileOpenClick();
}

void TVarnelMainFrm::MenuFileMRUClick(QAction* item) {
    FDialogs.OpenProject->Logic().GetProject(MruTitle(item->text()));
    DoOpen();
}

void TVarnelMainFrm::closeEvent(QCloseEvent* event) {
    // A command at work (a write-back) ends before the window can close.
    if (FBusy) {
        event->ignore();
        return;
    }
    FState.App.JobNumber = EditJobNo->text();
    FState.App.AsPhases = CheckBoxAsPhases->isChecked();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Guarded([this] { DoneAppRec(FState); });
    event->accept();
}

void TVarnelMainFrm::FileContextMenu(const QPoint& pos) {
    const QModelIndex at = Shell_ListView->indexAt(pos);
    const QModelIndexList chosen = Shell_ListView->selectionModel()->selectedRows();
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("&Open"));
    QAction* folder = menu.addAction(QStringLiteral("Open &folder"));
    QAction* rename = menu.addAction(QStringLiteral("&Rename"));
    QAction* remove = menu.addAction(QStringLiteral("&Delete"));
    open->setEnabled(at.isValid());
    rename->setEnabled(at.isValid());
    remove->setEnabled(!chosen.isEmpty());
    QAction* picked = menu.exec(Shell_ListView->viewport()->mapToGlobal(pos));
    if (picked == open) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(FInboxModel->filePath(at)));
    } else if (picked == folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(FState.App.Inbox));
    } else if (picked == rename) {
        Shell_ListView->edit(at);
    } else if (picked == remove) {
        QStringList names;
        for (const QModelIndex& index : chosen)
            names << FInboxModel->fileName(index);
        DeleteInboxFiles(FState.App.Inbox, names, FPrompt);
    }
}
