/*
 * Builds the export-history dialog: a table over a row data set, shown through a sorting proxy,
 * with a read-only details pane below it and Send Again and Close buttons. Load picks the history
 * and project, and Reload rebuilds FRuns and the grid rows from that history and then reselects
 * the top row. Each change of current row refreshes the details text and whether Send Again is
 * enabled. ChosenRun maps the proxy's current index back to the model row and uses that row as an
 * index into FRuns, so FRows must be rebuilt each time FRuns changes. A successful Send Again
 * records that something was sent and reloads the grid.
 */
#include "app/ExportHistoryFrm.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>

TExportHistoryFrm::TExportHistoryFrm(TPrompt& prompt, TStatusView& status, QWidget* parent)
    : QDialog(parent), FPrompt(prompt), FStatus(status), FSorted(new QSortFilterProxyModel(this)) {
    setObjectName(QStringLiteral("TExportHistoryFrm"));
    setWindowTitle(QStringLiteral("Export History"));
    resize(900, 560);
    BuildGrid();
    BuildButtons();
}

TExportHistoryFrm::~TExportHistoryFrm() {
    // Detaches the model from FRows before the dialog's members are destroyed, so the model no
    // longer points at the row set during teardown.
    FModel.SetDataSet(nullptr);
}

namespace {

// The position of "Phases" in the column list that BuildGrid sets (the fifth entry, counting from
// 0); Reload caps this column's width.
constexpr int PhasesColumn = 4;

// A number of the grid with a fixed count of decimals, as the import files
// and the log show it.
std::function<QString(const TValue&)> Decimals(int decimals) {
    // Values that are not doubles, such as an empty cell, show as empty text. With three decimals,
    // 12.5 shows as "12.500", and 1234.5 shows as "1234.500" because group separators are turned
    // off; the decimal sign follows the system locale.
    return [decimals](const TValue& value) {
        QLocale locale = QLocale::system();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const auto* number = std::get_if<double>(&value);
        return number ? locale.toString(*number, 'f', decimals) : QString();
    };
}

} // namespace

void TExportHistoryFrm::BuildGrid() {
    FModel.SetDataSet(&FRows);
    // Hours get three decimals and the money columns get two; the other columns have no formatter
    // here.
    FModel.SetColumns({{QStringLiteral("Run"), QStringLiteral("Run"), 5},
                       {QStringLiteral("Sent"), QStringLiteral("Sent"), 18},
                       {QStringLiteral("User"), QStringLiteral("User"), 10},
                       {QStringLiteral("Job"), QStringLiteral("Job"), 8},
                       {QStringLiteral("Phases"), QStringLiteral("Phases"), 16},
                       {QStringLiteral("Hours"), QStringLiteral("Hours"), 10, Decimals(3)},
                       {QStringLiteral("Labour"), QStringLiteral("Labour"), 10, Decimals(2)},
                       {QStringLiteral("Material"), QStringLiteral("Material"), 10, Decimals(2)},
                       {QStringLiteral("Write-back"), QStringLiteral("Write-back"), 14},
                       {QStringLiteral("Again"), QStringLiteral("Copy of Run"), 8}});
    FSorted->setSourceModel(&FModel);
    // The proxy compares the model's ValueRole data rather than the displayed text, so numbers
    // sort by value and not as strings.
    FSorted->setSortRole(TDataSetModel::ValueRole);
    dbGridHistory = new QTableView(this);
    dbGridHistory->setObjectName(QStringLiteral("dbGridHistory"));
    dbGridHistory->setAccessibleName(QStringLiteral("Exports"));
    dbGridHistory->setModel(FSorted);
    dbGridHistory->setSortingEnabled(true);
    dbGridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGridHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridHistory->verticalHeader()->hide();
    dbGridHistory->horizontalHeader()->setStretchLastSection(true);
    // setModel replaces the view's selection model, so this connection can only be made after the
    // model has been set.
    connect(dbGridHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { dbGridHistoryRowChanged(); });

    memoRunDetails = new QPlainTextEdit(this);
    memoRunDetails->setObjectName(QStringLiteral("memoRunDetails"));
    memoRunDetails->setAccessibleName(QStringLiteral("Run details and log"));
    memoRunDetails->setReadOnly(true);
    memoRunDetails->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(dbGridHistory);
    splitter->addWidget(memoRunDetails);
    splitter->setStretchFactor(0, 1);
    // The stretch factors 1 and 2 give the details pane twice the grid's share of any extra
    // height.
    splitter->setStretchFactor(1, 2);
    // This layout is the one that BuildButtons later fetches through layout(), so BuildGrid must
    // run first.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
}

void TExportHistoryFrm::BuildButtons() {
    btnSendAgain = new QPushButton(QStringLiteral("&Send Again"), this);
    btnSendAgain->setObjectName(QStringLiteral("btnSendAgain"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnSendAgain, &QPushButton::clicked, this, [this] { btnSendAgainClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSendAgain);
    buttons->addWidget(btnClose);
    // The cast holds because BuildGrid installed a QVBoxLayout on the dialog; if BuildButtons ran
    // first, layout() would be null.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
}

void TExportHistoryFrm::Load(const QString& historyFolder, const QString& projectPath,
                             const TAppRec& app, const QString& user) {
    // With no history yet the grid stays empty and none is made.
    FHistory = TExportHistory::Exists(historyFolder)
                   ? std::make_unique<TExportHistory>(historyFolder)
                   : nullptr;
    FProjectPath = projectPath;
    FApp = &app;
    FUser = user;
    // Each Load starts with nothing sent. FApp keeps only a pointer to `app`, which is used later
    // by Send Again.
    FSent = false;
    Reload();
}

void TExportHistoryFrm::Reload() {
    // Without a history, FRuns stays empty: the grid shows no rows and the details pane shows the
    // "no export" text.
    FRuns = FHistory ? FHistory->Runs(FProjectPath) : std::vector<THistoryRun>();
    FRows.SetRows(HistoryGridFields(), HistoryGridRows(FRuns));
    FRows.Open();
    // Sorting by Run descending puts the highest Run value at proxy row 0, which is the row made
    // current below.
    dbGridHistory->sortByColumn(0, Qt::DescendingOrder);
    dbGridHistory->resizeColumnsToContents();
    // A run of many phases would push the totals out of sight: the names
    // are cut to a width of their own, and the details below list them all.
    const int phasesWidth = dbGridHistory->fontMetrics().averageCharWidth() * 24;
    if (dbGridHistory->columnWidth(PhasesColumn) > phasesWidth)
        dbGridHistory->setColumnWidth(PhasesColumn, phasesWidth);
    // Fitting the columns fitted the last one too; it takes the rest again.
    dbGridHistory->horizontalHeader()->setStretchLastSection(false);
    // Turning the stretch off and then on again makes the last column fill the remaining width
    // after resizeColumnsToContents.
    dbGridHistory->horizontalHeader()->setStretchLastSection(true);
    if (FSorted->rowCount() > 0)
        dbGridHistory->setCurrentIndex(FSorted->index(0, 0));
    // setCurrentIndex signals only when the current row actually changes. The direct call here
    // refreshes the details when row 0 was already current, and also when the grid is empty.
    dbGridHistoryRowChanged();
}

bool TExportHistoryFrm::Execute() {
    // The exec result is ignored. FSent is true when any Send Again succeeded during this showing,
    // even if the dialog was then closed with Escape.
    exec();
    return FSent;
}

const THistoryRun* TExportHistoryFrm::ChosenRun() const {
    const QModelIndex current = dbGridHistory->currentIndex();
    if (!current.isValid())
        return nullptr;
    // The proxy row is translated to the model's row, which is then taken as the position in
    // FRuns. A row outside FRuns gives nullptr.
    const int row = FSorted->mapToSource(current).row();
    return row >= 0 && row < static_cast<int>(FRuns.size()) ? &FRuns[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

void TExportHistoryFrm::dbGridHistoryRowChanged() {
    const THistoryRun* run = ChosenRun();
    memoRunDetails->setPlainText(run ? RunDetails(*run)
                                     : QStringLiteral("No export of this project has sent files "
                                                      "yet."));
    // With no run chosen, Send Again is disabled.
    btnSendAgain->setEnabled(run != nullptr);
}

void TExportHistoryFrm::btnSendAgainClick() {
    const THistoryRun* run = ChosenRun();
    if (!run)
        return;
    // A run can be chosen only when FRuns has entries, and FRuns is filled only when FHistory
    // exists, so the dereference of FHistory has a history behind it. The stamp comes from the
    // replaceable Now clock.
    if (SendAgain(*FHistory, *run, *FApp, FUser, Now(), FPrompt, FStatus)) {
        FSent = true;
        // Reload rebuilds FRuns, so `run` no longer points into it afterwards; it is not used
        // after this line. Reload also moves the selection back to the top row.
        Reload();
    }
}
