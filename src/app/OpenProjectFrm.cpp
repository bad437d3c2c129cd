/*
 * Builds the open-project dialog as four stacked panels: the project-space box, the title search,
 * a sortable grid over FLogic's project query, and the buttons. The user's actions go to
 * TOpenProject (changing the space, searching a title, moving to a record, confirming), and the
 * widgets then reflect the states the logic returns. The search combo shares the grid's model, so
 * its entries are the grid's rows. Each showing refills the space list and activates the project
 * list. Every finish closes the query, so the next showing depends on FormActivate to bring the
 * list back.
 */
#include "app/OpenProjectFrm.h"

#include "components/MySortGrid.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A panel of the dialog: a strip of a fixed least height holding its controls.
QWidget* Panel(QWidget* parent, const QString& name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    // The height is only a lower bound; a panel can grow with its layout.
    panel->setMinimumHeight(height);
    return panel;
}

const QColor MoneyGreen(192, 220, 192);

} // namespace

TOpenProjectFrm::TOpenProjectFrm(TOpenProject& logic, TPrompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FLogic(logic), FPrompt(prompt) {
    setObjectName(QStringLiteral("TOpenProjectFrm"));
    setWindowTitle(QStringLiteral("Select Project to Open"));
    setSizeGripEnabled(true);

    QWidget* pnlCombo1 = BuildProjectSpaceBox();
    QWidget* pnlCombo2 = BuildTitleSearch();
    QWidget* pnlUnder = BuildProjectList();
    QWidget* pnlButtons = BuildButtons();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlCombo1);
    layout->addWidget(pnlCombo2);
    layout->addWidget(pnlUnder, 1);
    layout->addWidget(pnlButtons);
    resize(600, 600);

    setTabOrder(cbDirPath, wwDBLookupCombo);
    setTabOrder(wwDBLookupCombo, dbGridProjects);
    setTabOrder(dbGridProjects, btnOk);
    setTabOrder(btnOk, btnCancel);

    // Only the user's own changes of the box count: a pick or a keystroke.
    connect(cbDirPath, &QComboBox::activated, this,
            [this](int index) { cbDirPathChange(cbDirPath->itemText(index)); });
    // textEdited fires only for typing, not for setEditText, so SetDirPathText and the refill in
    // FormActivate never reach cbDirPathChange.
    connect(cbDirPath->lineEdit(), &QLineEdit::textEdited, this, &TOpenProjectFrm::cbDirPathChange);
    // The filter sees each key press before the line edit handles it, so the deletion flag is
    // already set when that key's textEdited reaches TitleSearch.
    wwDBLookupCombo->lineEdit()->installEventFilter(this);
    connect(wwDBLookupCombo->lineEdit(), &QLineEdit::textEdited, this,
            &TOpenProjectFrm::TitleSearch);
    connect(wwDBLookupCombo, &QComboBox::activated, this, [this](int index) {
        // Only a picked row of an open query moves it; the combo's row is passed to MoveTo as the
        // record position.
        if (FLogic.qryProjects().Active() && index >= 0)
            FLogic.qryProjects().MoveTo(index);
    });
    connect(btnOk, &QPushButton::clicked, this, &TOpenProjectFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TOpenProjectFrm::btnCancelClick);
    connect(dbGridProjects, &QAbstractItemView::doubleClicked, this,
            &TOpenProjectFrm::dbGridProjectsDblClick);
    connect(this, &QDialog::finished, this, &TOpenProjectFrm::FormCloseQuery);
}

// The project space box and the (never enabled) button beside it.
QWidget* TOpenProjectFrm::BuildProjectSpaceBox() {
    QWidget* pnlCombo1 = Panel(this, QStringLiteral("pnlCombo1"), 41);
    cbDirPath = new QComboBox(pnlCombo1);
    cbDirPath->setObjectName(QStringLiteral("cbDirPath"));
    cbDirPath->setEditable(true);
    cbDirPath->setInsertPolicy(QComboBox::NoInsert);
    cbDirPath->setCompleter(nullptr);
    cbDirPath->setToolTip(QStringLiteral("Other projects spaces"));
    cbDirPath->setAccessibleName(QStringLiteral("Other projects spaces"));
    QPalette green = cbDirPath->palette();
    green.setColor(QPalette::Base, MoneyGreen);
    cbDirPath->setPalette(green);
    btnAddPath = new QPushButton(QStringLiteral("+"), pnlCombo1);
    btnAddPath->setObjectName(QStringLiteral("btnAddPath"));
    btnAddPath->setFixedWidth(20);
    btnAddPath->setEnabled(false);
    btnAddPath->setAutoDefault(false);
    auto* combo1 = new QHBoxLayout(pnlCombo1);
    combo1->setContentsMargins(4, 8, 4, 4);
    combo1->setSpacing(4);
    combo1->addWidget(cbDirPath, 1);
    combo1->addWidget(btnAddPath);
    return pnlCombo1;
}

// The incremental title search, as wide as the project space box.
QWidget* TOpenProjectFrm::BuildTitleSearch() {
    QWidget* pnlCombo2 = Panel(this, QStringLiteral("pnlCombo2"), 41);
    wwDBLookupCombo = new QComboBox(pnlCombo2);
    wwDBLookupCombo->setObjectName(QStringLiteral("wwDBLookupCombo"));
    wwDBLookupCombo->setEditable(true);
    wwDBLookupCombo->setInsertPolicy(QComboBox::NoInsert);
    wwDBLookupCombo->setCompleter(nullptr);
    wwDBLookupCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    wwDBLookupCombo->setToolTip(QStringLiteral("Incremental title search"));
    wwDBLookupCombo->setAccessibleName(QStringLiteral("Incremental title search"));
    auto* combo2 = new QHBoxLayout(pnlCombo2);
    // The right margin of 28 matches the space box above: its 4-pixel margin, the 20-pixel button
    // and 4 pixels of spacing.
    combo2->setContentsMargins(4, 4, 28, 8);
    combo2->addWidget(wwDBLookupCombo);
    return pnlCombo2;
}

// The project list.
QWidget* TOpenProjectFrm::BuildProjectList() {
    QWidget* pnlUnder = Panel(this, QStringLiteral("pnlUnder"), 0);
    dbGridProjects = new TMySortGrid(pnlUnder);
    dbGridProjects->setObjectName(QStringLiteral("dbGridProjects"));
    dbGridProjects->setAccessibleName(QStringLiteral("Projects"));
    dbGridProjects->Prompt = &FPrompt;
    dbGridProjects->DefaultSortAscending = true;
    dbGridProjects->FillFullWidth = true;
    dbGridProjects->SetIndicator(true);
    dbGridProjects->SetColLines(true);
    dbGridProjects->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbGridProjects->SetDataSet(&FLogic.qryProjects(),
                               {{QStringLiteral("LongName"), QStringLiteral("Project Title"), 40},
                                {QStringLiteral("ShortName"), QStringLiteral("Folder"), 20},
                                {QStringLiteral("Modified"), QStringLiteral("Last Modified"), 16}});
    dbGridProjects->OnCalcCellColors = [](TCellColors& cell) {
        // Black on white, white on the selection, every fourth visible row tinted.
        cell.Font = Qt::black;
        if (cell.Highlighted) {
            cell.Font = Qt::white;
            return;
        }
        // With zero-based visible rows, rows 3, 7, 11 and so on get the tooltip base colour. A
        // highlighted cell returns before any brush is set, so the grid keeps its own selection
        // background.
        cell.Brush = (cell.VisibleRow + 1) % 4 == 0
                         ? QApplication::palette().color(QPalette::ToolTipBase)
                         : QColor(Qt::white);
    };
    auto* under = new QVBoxLayout(pnlUnder);
    under->setContentsMargins(0, 0, 0, 0);
    under->addWidget(dbGridProjects);
    // The search list shows column 0 (Project Title) of the grid's model, in the grid's order.
    wwDBLookupCombo->setModel(&dbGridProjects->Model());
    wwDBLookupCombo->setModelColumn(0);
    return pnlUnder;
}

// Open and Cancel at the right.
QWidget* TOpenProjectFrm::BuildButtons() {
    QWidget* pnlButtons = Panel(this, QStringLiteral("pnlButtons"), 42);
    btnOk = new QPushButton(QStringLiteral("&Open"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is not auto-default, so Enter goes to Open.
    btnCancel->setAutoDefault(false);
    for (QPushButton* button : {btnOk, btnCancel})
        button->setMinimumWidth(77);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(8, 10, 8, 8);
    buttons->setSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    return pnlButtons;
}

TOpenProjectFrm::~TOpenProjectFrm() = default;

std::optional<TOpenRec> TOpenProjectFrm::Execute() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // OpenRec was filled by Confirm in btnOkClick before accept ended the loop.
    return FLogic.OpenRec;
}

void TOpenProjectFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TOpenProjectFrm::FormActivate() {
    // The lookups below run only while the dialog is actually on screen.
    if (!isVisible())
        return;
    const TProjectSpaceList spaces = FLogic.RecentProjectSpaces();
    {
        // The blocker keeps clear, addItems and setCurrentIndex from running any handler connected
        // to the box.
        const QSignalBlocker block(cbDirPath);
        cbDirPath->clear();
        cbDirPath->addItems(spaces.Items);
        cbDirPath->setCurrentIndex(spaces.Selected);
    }
    const TProjectListState state = FLogic.ActivateProjectList();
    wwDBLookupCombo->setEnabled(state.SearchEnabled);
    // Open and the search follow the state that activating the list reports, so either can start
    // disabled.
    btnOk->setEnabled(state.OpenEnabled);
    // No events are processed here: the dialog is still being shown, and a
    // key that closed it now would leave its modal loop waiting for a window
    // that is already gone. It paints as soon as that loop runs.
    dbGridProjects->setFocus();
}

void TOpenProjectFrm::SetDirPathText(const QString& text) {
    // Sets the text without the box running its handlers, so the restored path is not taken as a
    // new change.
    const QSignalBlocker block(cbDirPath);
    cbDirPath->setEditText(text);
}

void TOpenProjectFrm::cbDirPathChange(const QString& text) {
    switch (FLogic.ChangeDirPath(text)) {
    case TDirPathChange::Switched:
        break;
    case TDirPathChange::NotAProjectSpace:
        // A path that is not a project space is replaced in the box by the current data path.
        SetDirPathText(FLogic.State().Ostrane.DataPath);
        break;
    case TDirPathChange::Failed:
        // A failed switch closes the dialog as Cancel does.
        btnCancelClick();
        break;
    }
}

bool TOpenProjectFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == wwDBLookupCombo->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Every key press resets the flag, so any key other than Backspace or Delete clears it.
        FSearchDeleting = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    }
    return QDialog::eventFilter(watched, event);
}

void TOpenProjectFrm::TitleSearch(const QString& text) {
    // Typing completes the title found and selects what was not typed; a
    // deletion only searches, so that the user can shorten the text.
    const QString found = FLogic.SearchTitle(text);
    // For example, typing "Mai" when the title "Main Hall" is found gives "Main Hall" with "n
    // Hall" selected (from position 3, length 6), so the next key typed replaces the selection.
    // After a deletion the field is left as typed.
    if (found.isEmpty() || FSearchDeleting)
        return;
    QLineEdit* edit = wwDBLookupCombo->lineEdit();
    edit->setText(found);
    edit->setSelection(static_cast<int>(text.size()), static_cast<int>(found.size() - text.size()));
}

void TOpenProjectFrm::btnOkClick() {
    // Confirm runs before accept so that OpenRec is ready when Execute reads it.
    FLogic.Confirm();
    accept();
}

void TOpenProjectFrm::btnCancelClick() {
    reject();
}

void TOpenProjectFrm::dbGridProjectsDblClick() {
    // A double-click on a row acts exactly like Open.
    btnOkClick();
}

void TOpenProjectFrm::FormCloseQuery() {
    // finished fires on accept and on reject alike, so the query is closed however the dialog
    // ends.
    FLogic.qryProjects().Close();
}
