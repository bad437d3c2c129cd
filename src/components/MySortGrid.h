#pragma once

#include "components/DataSetModel.h"

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QTableView>

#include <functional>

class TPrompt;
class TQuery;

// The colours of one cell, as a form may change them before it is painted.
struct TCellColors {
    QString FieldName;
    bool Highlighted = false; // the cell is in the selected row
    int VisibleRow = 0;       // the painted data row among the visible rows, 0 for the top one
    QColor Font;
    QColor Brush;
};

// A grid over a dataset whose column titles sort it: a click on a title
// orders the dataset by that column (a query by rewriting its ORDER BY), the
// sorted column's title shows an up or down arrow, the last column can be
// stretched to the grid's width, the vertical scroll bar shows only when the
// rows do not all fit, and a wheel notch scrolls one row without moving the
// current record. The grid's selection follows the dataset's current record
// and moves it.
class TMySortGrid : public QTableView {
    Q_OBJECT

public:
    explicit TMySortGrid(QWidget* parent = nullptr);
    ~TMySortGrid() override;

    // The direction of the first sort on a column.
    bool DefaultSortAscending = true;
    // Stretch the last column to the grid's width.
    bool FillFullWidth = false;
    // Kept for forms that set them; the grid does not use them.
    QString KeyField;
    QString KeyScanField;
    QString DesignSelected;

    TDataSetModel& Model() { return FModel; }
    // Binds the grid to `dataSet` with `columns` (empty: every field). Widths
    // are in characters of the grid's font.
    void SetDataSet(TDataSet* dataSet, std::vector<TGridColumn> columns = {});
    // The indicator column (a pointer at the current record) and the column lines.
    void SetIndicator(bool on);
    void SetColLines(bool on);

    // Handles a click on the title of the column showing field `fieldName`:
    // the same title again reverses the direction, another starts with
    // DefaultSortAscending. Ignored while a sort runs.
    void TitleButtonClick(const QString& fieldName);
    // Orders the dataset by the field of data column `column`; true when it now
    // is. Memo, binary, BCD and bytes columns, a closed dataset and datasets
    // other than queries and tables are refused (false) and leave the dataset
    // alone. A query whose new text fails to open raises the engine's error,
    // the old text restored. A table is ordered through an index
    // (SortTableOnIndex, SortSqliteTableOnIndex), which may raise
    // EExclusiveTableOpen; a failed restructure of an SQLite table is shown
    // through Prompt. The arrow follows the result.
    bool SortOnColumn(int column, bool ascending, bool caseSensitive);

    // -1: no arrow yet; -300: the last sort failed.
    int SortedColumn() const { return FSortedColumn; }
    bool DescendingArrow() const { return FDescendingArrow; }
    const QPixmap& SortArrow(bool descending) const { return FSortArrows[descending ? 1 : 0]; }

    // Shows an error that a title click raises (the standard error box).
    TPrompt* Prompt = nullptr;
    // Called for every painted cell to set its colours.
    std::function<void(TCellColors&)> OnCalcCellColors;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class THeader;
    class TDelegate;

    bool QueryReSort(TQuery& query, const QString& fieldName, bool ascending);
    // Shows the vertical scroll bar only when the rows do not all fit.
    void UpdateScrollBar();
    void FitLastColumn();
    int FullyVisibleRows() const;
    int FullyVisibleColumns() const;
    void ApplyColumnWidths();
    void CurrentRowChanged(int row);

    TDataSetModel FModel;
    THeader* FHeader;
    bool FSorting = false;
    int FFillSavedWidth = 0;
    QString FFillField;
    bool FLastAscending = false;
    int FSortedColumn = -1;
    bool FDescendingArrow = false;
    QString FLastSortField;
    // The field of the column an SQLite table is being sorted on.
    QString FSortColumnName;
    QStringList FSqlCopy;
    QPixmap FSortArrows[2];
    int FWheelRemainder = 0;
};
