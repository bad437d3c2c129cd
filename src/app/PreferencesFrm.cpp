/*
 * Builds the preferences dialog from three tab pages and a row of buttons, then moves one
 * TPreferenceValues record between TPreferences and the controls. Each showing reloads the
 * controls from the stored settings through FormActivate. Ok gathers them back with Values and
 * closes only when TPreferences::Accepts agrees. Picking a grouping asks TPreferences for that
 * grouping's tasks and fills the read-only guide, and the milestone box is enabled only while its
 * check box is ticked. EditPreferences hands Execute to TPreferences::Edit as the function it
 * calls.
 */
#include "app/PreferencesFrm.h"

#include "settings/ProgramState.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Appends the page as the next tab, so the order of the Build...Page calls is the order of the
// tabs.
QWidget* Page(QTabWidget* tabs, const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}

QLineEdit* Edit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Ties a caption to its field. The buddy links the label to the field, and the caption becomes the
// field's accessible name, so every field is named by the text beside it. The buddy must not be
// null.
QLabel* Label(QWidget* parent, const QString& name, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// CustomizeWindowHint drops the default title-bar buttons, so only the title and the close button
// remain: there is no minimize, maximize or help button.
TPreferencesFrm::TPreferencesFrm(TPreferences& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FLogic(logic) {
    setObjectName(QStringLiteral("TPreferencesFrm"));
    setWindowTitle(QStringLiteral("Edit Varnel Preferences"));
    // The controls are created in their tab order.
    QLabel* pnlTop = BuildTop();
    // Created before the page builders run, because each of them adds its tab to it.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedHeight(290);
    BuildExportPage();
    BuildTasksPage();
    BuildLoggingPage();
    QLayout* buttons = BuildButtons();

    auto* pages = new QVBoxLayout;
    pages->setContentsMargins(4, 0, 4, 0);
    pages->addWidget(PageControl1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addLayout(pages);
    layout->addLayout(buttons);
    // The size is fixed at 592 by 366 and grows only where the layout's minimum size hint needs
    // more, so the dialog can't be resized and never cuts off its controls.
    setFixedSize(QSize(592, 366).expandedTo(minimumSizeHint()));

    // Connected only after every Build step has run, since those steps set the member pointers
    // used here.
    connect(SpeedButtonInbox, &QToolButton::clicked, this, &TPreferencesFrm::SpeedButtonInboxClick);
    // idToggled fires for the button turned off as well as for the one turned on. Only the check
    // calls rgTasksClick, so the guide is filled once per change, with the new grouping.
    connect(rgTasksItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgTasksClick();
    });
    connect(cbIncMileLog, &QCheckBox::toggled, this, &TPreferencesFrm::cbIncMileLogClick);
    connect(btnOk, &QPushButton::clicked, this, &TPreferencesFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The heading above the pages.
QLabel* TPreferencesFrm::BuildTop() {
    auto* pnlTop = new QLabel(QStringLiteral("Please provide Export settings:"), this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(40);
    pnlTop->setIndent(8);
    pnlTop->setAutoFillBackground(true);
    // The Dark role becomes the background, with white text. A QLabel paints its Window colour
    // only with autoFillBackground set.
    QPalette top = pnlTop->palette();
    top.setColor(QPalette::Window, top.color(QPalette::Dark));
    top.setColor(QPalette::WindowText, Qt::white);
    pnlTop->setPalette(top);
    QFont topFont = pnlTop->font();
    topFont.setPointSize(12);
    topFont.setBold(true);
    pnlTop->setFont(topFont);
    return pnlTop;
}

// "Export": the inbox, the import files' names and their header line.
void TPreferencesFrm::BuildExportPage() {
    QWidget* tabExport = Page(PageControl1, QStringLiteral("tabExport"), QStringLiteral("Export"));
    SpeedButtonInbox = new QToolButton(tabExport);
    SpeedButtonInbox->setObjectName(QStringLiteral("SpeedButtonInbox"));
    SpeedButtonInbox->setText(QStringLiteral("Export Path .."));
    SpeedButtonInbox->setAutoRaise(true);
    // The edit is 450 wide, and the stretch at the end of the row keeps the button and the edit
    // against the left edge.
    EditExportHome = Edit(tabExport, QStringLiteral("EditExportHome"));
    EditExportHome->setFixedWidth(450);
    EditExportHome->setToolTip(QStringLiteral("Where should the export file go?"));
    EditExportHome->setAccessibleName(QStringLiteral("Export Path"));
    auto* inbox = new QHBoxLayout;
    inbox->setSpacing(8);
    inbox->addWidget(SpeedButtonInbox);
    inbox->addWidget(EditExportHome);
    inbox->addStretch(1);

    auto* gbExport1 = new QGroupBox(QStringLiteral("Filenames (without extension)"), tabExport);
    gbExport1->setObjectName(QStringLiteral("gbExport1"));
    gbExport1->setToolTip(QStringLiteral("Names of export files"));
    // The edits come before their labels because Label needs its buddy to exist.
    EditJob = Edit(gbExport1, QStringLiteral("EditJob"));
    EditSubJobs = Edit(gbExport1, QStringLiteral("EditSubJobs"));
    EditTasks = Edit(gbExport1, QStringLiteral("EditTasks"));
    auto* names = new QGridLayout(gbExport1);
    names->setHorizontalSpacing(12);
    // The labels sit in column 0 and their edits in column 1, on rows 0 to 2.
    names->addWidget(Label(gbExport1, QStringLiteral("lblJob"), QStringLiteral("Job"), EditJob), 0,
                     0);
    names->addWidget(EditJob, 0, 1);
    names->addWidget(
        Label(gbExport1, QStringLiteral("lblSubJob"), QStringLiteral("SubJobs"), EditSubJobs), 1,
        0);
    names->addWidget(EditSubJobs, 1, 1);
    names->addWidget(
        Label(gbExport1, QStringLiteral("lblTask"), QStringLiteral("Tasks"), EditTasks), 2, 0);
    names->addWidget(EditTasks, 2, 1);

    auto* gbExport22 = new QGroupBox(QStringLiteral("File text options"), tabExport);
    gbExport22->setObjectName(QStringLiteral("gbExport22"));
    gbExport22->setToolTip(QStringLiteral("Export file properties"));
    CheckBoxHeader =
        CheckBox(gbExport22, QStringLiteral("CheckBoxHeader"), QStringLiteral("Header"));
    CheckBoxHeader->setToolTip(QStringLiteral("Does first line of export include header?"));
    auto* text = new QVBoxLayout(gbExport22);
    text->addWidget(CheckBoxHeader);
    text->addStretch(1);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(8);
    // The two group boxes share the width in the ratio 3 to 2.
    groups->addWidget(gbExport1, 3);
    groups->addWidget(gbExport22, 2);
    auto* exportLayout = new QVBoxLayout(tabExport);
    exportLayout->setContentsMargins(8, 12, 8, 8);
    exportLayout->setSpacing(12);
    exportLayout->addLayout(inbox);
    exportLayout->addLayout(groups);
    exportLayout->addStretch(1);
}

// "Tasks": the grouping, and beside its items the tasks it gives.
void TPreferencesFrm::BuildTasksPage() {
    QWidget* tabTasks = Page(PageControl1, QStringLiteral("tabTasks"), QStringLiteral("Tasks"));
    auto* rgTasks = new QGroupBox(QStringLiteral("Labor task grouping"), tabTasks);
    rgTasks->setObjectName(QStringLiteral("rgTasks"));
    rgTasks->setToolTip(QStringLiteral("Labor detail level to export"));
    // The ids are 0, 1 and 2 in caption order. CollapseTasks stores the same id, and TaskList
    // receives it.
    rgTasksItems = new QButtonGroup(rgTasks);
    auto* items = new QVBoxLayout;
    const QStringList captions{QStringLiteral("Library"), QStringLiteral("Category"),
                               QStringLiteral("Labor task")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* item = new QRadioButton(captions[i], rgTasks);
        rgTasksItems->addButton(item, i);
        items->addWidget(item);
    }
    items->addStretch(1);
    memoTasks = new QPlainTextEdit(rgTasks);
    memoTasks->setObjectName(QStringLiteral("memoTasks"));
    memoTasks->setReadOnly(true);
    // The guide reads like disabled text: it is read-only, has the button colour as its base and
    // gray text.
    memoTasks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoTasks->setAccessibleName(QStringLiteral("Tasks of the grouping"));
    QPalette guide = memoTasks->palette();
    guide.setColor(QPalette::Base, guide.color(QPalette::Button));
    guide.setColor(QPalette::Text, Qt::gray);
    memoTasks->setPalette(guide);
    auto* grouping = new QHBoxLayout(rgTasks);
    grouping->setSpacing(12);
    grouping->addLayout(items);
    grouping->addWidget(memoTasks, 1);
    auto* tasksLayout = new QVBoxLayout(tabTasks);
    tasksLayout->setContentsMargins(8, 8, 8, 8);
    tasksLayout->addWidget(rgTasks);
}

// "Logging": what an export writes back into the project.
void TPreferencesFrm::BuildLoggingPage() {
    QWidget* tabLogging =
        Page(PageControl1, QStringLiteral("tabLogging"), QStringLiteral("Logging"));
    auto* gbTags = new QGroupBox(QStringLiteral("Log type"), tabLogging);
    gbTags->setObjectName(QStringLiteral("gbTags"));
    cbIncMileLog = CheckBox(gbTags, QStringLiteral("cbIncMileLog"),
                            QStringLiteral("Include Milstone logging"));
    comboMiles = new QComboBox(gbTags);
    comboMiles->setObjectName(QStringLiteral("comboMiles"));
    comboMiles->setAccessibleName(QStringLiteral("Milestone"));
    // The combo's entries come from MilestoneCaptions over the Labels of FLogic's state. What is
    // stored in MileIndex is the position in this list, not the text.
    comboMiles->addItems(TPreferences::MilestoneCaptions(FLogic.State().Ostrane.Labels));
    comboMiles->setCurrentIndex(0);
    cbIncRefLog = CheckBox(gbTags, QStringLiteral("cbIncRefLog"),
                           QStringLiteral("Include Reference field logging"));
    auto* tags = new QVBoxLayout(gbTags);
    tags->setSpacing(8);
    tags->addWidget(cbIncMileLog);
    auto* mile = new QHBoxLayout;
    // The 20-pixel indent sets the combo under its check box.
    mile->setContentsMargins(20, 0, 0, 0);
    mile->addWidget(comboMiles, 1);
    tags->addLayout(mile);
    tags->addSpacing(8);
    tags->addWidget(cbIncRefLog);
    tags->addStretch(1);
    auto* loggingLayout = new QHBoxLayout(tabLogging);
    loggingLayout->setContentsMargins(8, 8, 8, 8);
    loggingLayout->addWidget(gbTags, 1);
    loggingLayout->addStretch(1);
}

// Ok and Cancel, in a row of their own.
QLayout* TPreferencesFrm::BuildButtons() {
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter in any box saves, as Ok does.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With autoDefault off, Cancel never becomes the default button while it has focus, so Enter
    // stays with Ok.
    btnCancel->setAutoDefault(false);
    for (QPushButton* button : {btnOk, btnCancel})
        button->setMinimumWidth(75);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 5, 8, 6);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    return buttons;
}

// exec triggers showEvent, which loads the controls. The dialog is accepted only through
// btnOkClick. The controls still exist after exec returns, so Values can read them.
std::optional<TPreferenceValues> TPreferencesFrm::Execute() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Values();
}

void TPreferencesFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once per showing, not on every activation: a message box of the task
    // guide that closes reactivates the dialog, and loading again would show
    // the same box again, without end, and drop what the user changed.
    FormActivate();
    btnOk->setFocus();
}

void TPreferencesFrm::FormActivate() {
    // The settings are read afresh each time, so edits left behind by a Cancel never reach the
    // next showing.
    const TPreferenceValues values = TPreferences::Load(FLogic.State().App);
    EditExportHome->setText(values.ExportHome);
    EditJob->setText(values.JobFile);
    EditSubJobs->setText(values.SubJobsFile);
    EditTasks->setText(values.TasksFile);
    CheckBoxHeader->setChecked(values.ShowHeader);
    // No grouping selected leaves the guide as it was; selecting one fills it.
    rgTasksItems->setExclusive(false);
    for (QAbstractButton* item : rgTasksItems->buttons())
        item->setChecked(false);
    rgTasksItems->setExclusive(true);
    // button returns null for an id outside 0 to 2, such as -1. No grouping is then checked, and
    // Values reports -1 unless the user picks one.
    if (QAbstractButton* item = rgTasksItems->button(values.CollapseTasks))
        item->setChecked(true);
    cbIncMileLog->setChecked(values.IncMileLog);
    cbIncRefLog->setChecked(values.IncRefLog);
    comboMiles->setCurrentIndex(values.MileIndex);
    // Called directly because setChecked emits toggled only on a change. On the first showing the
    // box starts unchecked and the combo enabled; loading false would emit nothing and leave the
    // combo enabled.
    cbIncMileLogClick();
}

void TPreferencesFrm::SpeedButtonInboxClick() {
    // Whatever BrowseInboxParent returns replaces the text. It receives the current text as its
    // starting point.
    EditExportHome->setText(FLogic.BrowseInboxParent(EditExportHome->text()));
}

void TPreferencesFrm::rgTasksClick() {
    // The tasks of the checked grouping fill the guide, one per line.
    memoTasks->setPlainText(FLogic.TaskList(rgTasksItems->checkedId()).join(u'\n'));
}

void TPreferencesFrm::cbIncMileLogClick() {
    // Only enabled is toggled: the combo keeps its index, and Values stores it whether logging is
    // on or off.
    comboMiles->setEnabled(cbIncMileLog->isChecked());
}

void TPreferencesFrm::btnOkClick() {
    // Names the import files cannot have keep the dialog open, with the
    // user's text, so that they can be put right.
    if (FLogic.Accepts(Values()))
        accept();
}

TPreferenceValues TPreferencesFrm::Values() const {
    TPreferenceValues values;
    values.ExportHome = EditExportHome->text();
    values.JobFile = EditJob->text();
    values.SubJobsFile = EditSubJobs->text();
    values.TasksFile = EditTasks->text();
    values.ShowHeader = CheckBoxHeader->isChecked();
    // checkedId is -1 when no grouping is checked.
    values.CollapseTasks = rgTasksItems->checkedId();
    values.IncMileLog = cbIncMileLog->isChecked();
    values.IncRefLog = cbIncRefLog->isChecked();
    // currentIndex is -1 when the combo holds no entries.
    values.MileIndex = comboMiles->currentIndex();
    return values;
}

bool EditPreferences(TPreferencesFrm& form) {
    // Edit receives a callable, so TPreferences decides when the dialog is shown. Its result is
    // returned as is.
    return form.Logic().Edit([&form] { return form.Execute(); });
}
