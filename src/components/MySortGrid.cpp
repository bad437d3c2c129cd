/*
 * Shows a dataset in a row-selecting table view whose column titles sort it. The grid and the
 * dataset follow each other's current row. A title click goes through TitleButtonClick, which
 * works out the direction, to SortOnColumn, which dispatches on the kind of dataset. A query is
 * re-sorted by rewriting a saved copy of its text, and a table or SQLite table through an index.
 * The header draws the arrow from the sort outcome, the delegate hands each cell's colours to the
 * form, and every paint first adjusts the scroll bar and the last column's width.
 */
#include "components/MySortGrid.h"

#include "components/ComponentResources.h"
#include "components/QuerySort.h"
#include "components/TableSort.h"
#include "db/Query.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// Loads an arrow image; magenta pixels are transparent.
QPixmap LoadArrow(const QString& resource) {
    InitComponentResources();
    QPixmap pixmap(resource);
    // Pixels of exactly this colour become transparent; every other pixel stays opaque.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return pixmap;
}

// Memo, binary, BCD and raw-byte columns are not sorted on.
bool IsSortableType(TFieldType type) {
    return !IsBlobType(type) && type != TFieldType::BCD && type != TFieldType::Bytes;
}

// Shows the hourglass for its lifetime.
class TWaitCursor {
public:
    // The override cursor is restored when the object leaves scope, so a sort that raises still
    // ends the hourglass.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// The title row: clickable titles, the sort arrow drawn over the sorted one.
class TMySortGrid::THeader : public QHeaderView {
public:
    explicit THeader(TMySortGrid& grid) : QHeaderView(Qt::Horizontal, &grid), FGrid(grid) {
        setSectionsClickable(true);
        setSortIndicatorShown(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // Saving and restoring the painter keeps whatever state the base painting leaves behind
        // from affecting the arrow.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        // A section's logical index is never -1 or -300, so no arrow is drawn before the first
        // sort or after a failed one.
        if (logicalIndex != FGrid.SortedColumn())
            return;
        const QPixmap& arrow = FGrid.SortArrow(FGrid.DescendingArrow());
        const int x = rect.right() - arrow.width() - 4;
        // The arrow is centred vertically: with top 0, bottom 19 and an arrow 8 high, y is (0 + 19
        // - 8) / 2 = 5.
        const int y = (rect.top() + rect.bottom() - arrow.height()) / 2;
        painter->drawPixmap(x, y, arrow);
    }

private:
    TMySortGrid& FGrid;
};

// Lets the form set each cell's colours.
class TMySortGrid::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TMySortGrid& grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base class runs first so the state and palette read below are already those of this
        // cell.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!FGrid.OnCalcCellColors)
            return;
        TCellColors colors;
        const TField* field = FGrid.FModel.ColumnField(index.column());
        colors.FieldName = field ? field->FieldName() : QString();
        colors.Highlighted = option->state.testFlag(QStyle::State_Selected);
        // The row counts from the top row of the viewport: if model row 10 is at the top, row 12
        // gives 2.
        colors.VisibleRow = index.row() - FGrid.rowAt(0);
        const QPalette& palette = option->palette;
        colors.Font =
            palette.color(colors.Highlighted ? QPalette::HighlightedText : QPalette::Text);
        colors.Brush = palette.color(colors.Highlighted ? QPalette::Highlight : QPalette::Base);
        FGrid.OnCalcCellColors(colors);
        // Selected cells are drawn with the highlight roles, so the form's colours go there; other
        // cells take the text colour and a background brush.
        if (colors.Highlighted) {
            option->palette.setColor(QPalette::HighlightedText, colors.Font);
            option->palette.setColor(QPalette::Highlight, colors.Brush);
        } else {
            option->palette.setColor(QPalette::Text, colors.Font);
            option->backgroundBrush = colors.Brush;
        }
    }

private:
    TMySortGrid& FGrid;
};

TMySortGrid::TMySortGrid(QWidget* parent)
    : QTableView(parent), FHeader(new THeader(*this)),
      FSortArrows{LoadArrow(QStringLiteral(":/components/BMPASCENDING.bmp")),
                  LoadArrow(QStringLiteral(":/components/BMPDESCENDING.bmp"))} {
    setHorizontalHeader(FHeader);
    setItemDelegate(new TDelegate(*this));
    // The model is a member, so the view uses it without owning it.
    setModel(&FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6 pixels; FullyVisibleRows depends on this
    // fixed size.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) + 6);
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    // A section with no resolved field sends an empty name. Sort errors are caught here so none
    // leaves the slot, and with no Prompt they are dropped.
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int section) {
        const TField* field = FModel.ColumnField(section);
        try {
            TitleButtonClick(field ? field->FieldName() : QString());
        } catch (const std::exception& error) {
            // A query the engine refuses to reopen (the old text is back), or
            // a table whose index cannot change while another session has it.
            if (Prompt)
                Prompt->StandardError(QString::fromUtf8(error.what()));
        }
    });
    connect(&FModel, &TDataSetModel::CurrentRowChanged, this, &TMySortGrid::CurrentRowChanged);
    // A reset comes with every open, close, refilter or re-sort, so the described widths and a
    // fresh fill state return each time.
    connect(&FModel, &QAbstractItemModel::modelReset, this, &TMySortGrid::ApplyColumnWidths);
    // The dataset is moved only when the row differs from its current one. When CurrentRowChanged
    // sets the selection back, the rows match and the loop stops.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                TDataSet* dataSet = FModel.DataSet();
                if (current.isValid() && dataSet && dataSet->Active() &&
                    current.row() != FModel.CurrentRow())
                    dataSet->MoveTo(current.row());
            });
}

TMySortGrid::~TMySortGrid() {
    // The model stops observing the dataset before the view goes.
    FModel.SetDataSet(nullptr);
}

void TMySortGrid::SetDataSet(TDataSet* dataSet, std::vector<TGridColumn> columns) {
    // The columns are given before the dataset, so the model binds the dataset with the new
    // descriptions.
    FModel.SetColumns(std::move(columns));
    FModel.SetDataSet(dataSet);
    ApplyColumnWidths();
}

void TMySortGrid::SetIndicator(bool on) {
    verticalHeader()->setVisible(on);
}

void TMySortGrid::SetColLines(bool on) {
    setShowGrid(on);
}

void TMySortGrid::ApplyColumnWidths() {
    const int digit = fontMetrics().averageCharWidth();
    const auto& columns = FModel.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        FHeader->resizeSection(static_cast<int>(i), columns[i].Width * digit + 4);
    FFillSavedWidth = 0;
    FFillField.clear();
}

void TMySortGrid::CurrentRowChanged(int row) {
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    // The column of the current cell is kept, and column 0 is used when there is none.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex index = FModel.index(row, column);
    if (index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    scrollTo(index);
}

void TMySortGrid::TitleButtonClick(const QString& fieldName) {
    // A click during a sort, for instance from events handled while the query reopens, is ignored.
    // TClear resets the flag on every exit, a raised error included.
    if (FSorting)
        return;
    FSorting = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FSorting};

    bool ascending = DefaultSortAscending;
    // With the default ascending, a first click on a field sorts ascending, a second descending
    // and a third ascending again.
    if (fieldName == FLastSortField) {
        ascending = !FLastAscending;
    } else {
        FLastSortField = fieldName;
    }
    // The text is copied before any rewrite; QueryReSort builds the new text from this copy and
    // falls back to it.
    FSqlCopy.clear();
    if (const auto* query = dynamic_cast<TQuery*>(FModel.DataSet()))
        FSqlCopy = query->SQL();
    // When no column shows the field, column 0 is sorted.
    int column = 0;
    for (int i = 0; i < FModel.columnCount(); ++i) {
        const TField* field = FModel.ColumnField(i);
        if (field && field->FieldName() == fieldName) {
            column = i;
            break;
        }
    }
    // The direction is remembered also when the sort fails or raises.
    struct TRemember {
        bool& Last;
        bool Value;
        ~TRemember() { Last = Value; }
    } remember{FLastAscending, ascending};
    SortOnColumn(column, ascending, false);
}

bool TMySortGrid::SortOnColumn(int column, bool ascending, bool caseSensitive) {
    TDataSet* dataSet = FModel.DataSet();
    const TField* field = FModel.ColumnField(column);
    bool result = false;
    // Whatever happens, the arrow shows the outcome and the grid repaints.
    struct TShowOutcome {
        TMySortGrid& Grid;
        const bool& Result;
        int Column;
        bool Descending;
        ~TShowOutcome() {
            // Result is held by reference, so the destructor sees the final value. A failure
            // leaves the arrow's direction as it was.
            Grid.FSortedColumn = Result ? Column : -300;
            if (Result)
                Grid.FDescendingArrow = Descending;
            Grid.FHeader->viewport()->update();
            Grid.viewport()->update();
        }
    } outcome{*this, result, column, !ascending};
    // A refused sort also passes through the destructor, which marks the outcome as failed with
    // -300.
    if (!dataSet || !dataSet->Active() || !field || !IsSortableType(field->DataType()))
        return false;
    const TWaitCursor wait;
    // A copy: the field goes when the query closes for the re-sort.
    const QString fieldName = field->FieldName();
    if (auto* query = dynamic_cast<TQuery*>(dataSet))
        result = QueryReSort(*query, fieldName, ascending);
    else if (auto* table = dynamic_cast<TTable*>(dataSet))
        result = SortTableOnIndex(*table, fieldName, ascending, caseSensitive);
    else if (auto* sqlite = dynamic_cast<TSqliteTable*>(dataSet)) {
        FSortColumnName = fieldName;
        result = SortSqliteTableOnIndex(
            *sqlite, FSortColumnName, ascending, caseSensitive, [this](const QString& text) {
                if (Prompt)
                    Prompt->Message(text, TMsgType::Information, TMsgButtons::Ok);
            });
    }
    return result;
}

bool TMySortGrid::QueryReSort(TQuery& query, const QString& fieldName, bool ascending) {
    // TEnable re-enables controls on every exit, including the rethrows below.
    query.DisableControls();
    struct TEnable {
        TQuery& Query;
        ~TEnable() { Query.EnableControls(); }
    } enable{query};
    query.Close();
    bool result = false;
    try {
        query.SetSQL(QuerySortText(FSqlCopy, fieldName, ascending));
        result = true;
    } catch (const std::exception&) {
        // If the rewrite raises, the old text goes back and the query reopens with it. False is
        // returned without an error.
        query.SetSQL(FSqlCopy);
    }
    try {
        query.Open();
    } catch (const std::exception&) {
        // A rewritten text the engine refuses: the grid shows the old order
        // again rather than an empty list, and the caller hears of the error.
        if (!result)
            throw;
        query.SetSQL(FSqlCopy);
        query.Open();
        query.First();
        throw;
    }
    // After a reopen the first record is made current.
    query.First();
    return result;
}

int TMySortGrid::FullyVisibleRows() const {
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // Integer division counts only whole rows: a 200-pixel viewport with 22-pixel rows gives 9.
    return rowHeight > 0 ? viewport()->height() / rowHeight : 0;
}

int TMySortGrid::FullyVisibleColumns() const {
    const int width = viewport()->width();
    int count = 0;
    // Sections are counted from the leftmost one shown until one ends past the viewport's right
    // edge.
    for (int visual = FHeader->visualIndexAt(0); visual >= 0 && visual < FHeader->count();
         ++visual) {
        const int logical = FHeader->logicalIndex(visual);
        if (FHeader->sectionViewportPosition(logical) + FHeader->sectionSize(logical) > width)
            break;
        ++count;
    }
    return count;
}

void TMySortGrid::UpdateScrollBar() {
    const bool fits = FModel.rowCount() <= FullyVisibleRows();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    // The policy is set only when it changes, because every paint calls this.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

// The last column takes the width the others leave; once stretched it is
// never left narrower than it was before, and a column that is no longer last
// gets its own width back.
void TMySortGrid::FitLastColumn() {
    const int columns = FHeader->count();
    const int visible = FullyVisibleColumns();
    if (columns == 0 || visible == 0)
        return;
    int sum = 0;
    // The width used by the columns before the target is summed, and a column that once filled
    // gets its saved width back.
    for (int c = 0; c <= visible - 2; ++c) {
        const TField* field = FModel.ColumnField(c);
        if (FFillSavedWidth != 0 && field && field->FieldName() == FFillField)
            FHeader->resizeSection(c, FFillSavedWidth);
        sum += FHeader->sectionSize(c);
    }
    int target = 0;
    // Either every column fits and the last one fills, or the indicator is hidden and only one
    // column is cut off. With 4 columns, 3 fully visible and no indicator, columns 0 to 2 are
    // summed and column 3 fills.
    if (visible == columns) {
        target = visible - 1;
    } else if (!verticalHeader()->isVisible() && visible + 1 == columns) {
        sum += FHeader->sectionSize(visible - 1);
        target = visible;
    } else {
        return;
    }
    const int avail = viewport()->width() - sum;
    const TField* field = FModel.ColumnField(target);
    const QString name = field ? field->FieldName() : QString();
    // A new fill column saves its own width before it is stretched.
    if (!FFillField.isEmpty() && FFillField != name) {
        FFillField = name;
        FFillSavedWidth = FHeader->sectionSize(target);
        FHeader->resizeSection(target, avail);
        return;
    }
    FFillField = name;
    // With a saved 80 pixels, 50 available keeps 80, and 120 available widens the column to 120.
    if (avail < FFillSavedWidth) {
        FHeader->resizeSection(target, FFillSavedWidth);
    } else {
        if (FFillSavedWidth == 0)
            FFillSavedWidth = FHeader->sectionSize(target);
        FHeader->resizeSection(target, avail);
    }
}

void TMySortGrid::paintEvent(QPaintEvent* event) {
    TDataSet* dataSet = FModel.DataSet();
    // Without a dataset, or with no column fully shown, nothing is painted at all.
    if (!dataSet || FullyVisibleColumns() == 0)
        return;
    if (dataSet->Active()) {
        UpdateScrollBar();
        if (FillFullWidth && FModel.columnCount() > 0)
            FitLastColumn();
    }
    QTableView::paintEvent(event);
}

void TMySortGrid::wheelEvent(QWheelEvent* event) {
    // One row per notch; a high-resolution wheel adds up to whole notches.
    FWheelRemainder += event->angleDelta().y();
    QScrollBar* bar = verticalScrollBar();
    // 120 angle units make one notch; two 60-unit events scroll one row. At the top, up notches
    // are used up without scrolling.
    for (; FWheelRemainder >= 120; FWheelRemainder -= 120) {
        if (bar->value() - 1 >= 0)
            bar->setValue(bar->value() - 1);
    }
    for (; FWheelRemainder <= -120; FWheelRemainder += 120)
        bar->setValue(bar->value() + 1);
    event->accept();
}
