#pragma once

#include "db/DataSet.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

// A grid column made from a description rather than from the field objects:
// the field it shows, its title, its width in characters and whether the user
// may change it. `Format` turns a value into the cell's text; empty: DisplayText.
struct TGridColumn {
    TGridColumn(QString fieldName, QString title, int width,
                std::function<QString(const TValue&)> format = {})
        : FieldName(std::move(fieldName)), Title(std::move(title)), Width(width),
          Format(std::move(format)) {}

    QString FieldName;
    QString Title;
    int Width = 10;
    bool ReadOnly = true;
    std::function<QString(const TValue&)> Format;
};

// The text of a value as a grid shows it, in the user's locale: numbers with
// the locale's decimal separator, dates in the short date format, times in the
// long time format (a date-time at midnight shows its date only), Booleans as
// True and False, memo and binary values by their kind.
QString DisplayText(const TValue& value, TFieldType type);

// The item model of every grid: the rows of a dataset, read by position
// without moving its current record, so a view asks only for the rows it
// shows. The columns are the given descriptions, or every field of the dataset
// when none are given. The model resets whenever the dataset is opened,
// closed, refiltered or re-sorted, and reports moves of the current record.
// The dataset must outlive the model (or be unset first).
class TDataSetModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT

public:
    // The cell's value itself (a number as a number, a date as a date), for
    // a proxy that sorts by it: setSortRole(TDataSetModel::ValueRole).
    static constexpr int ValueRole = Qt::UserRole;

    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    const std::vector<TGridColumn>& Columns() const { return FColumns; }
    void SetColumns(std::vector<TGridColumn> columns);

    // The dataset's field shown in `column`, or nullptr (closed dataset, no such field).
    TField* ColumnField(int column) const;
    // The 0-based row of the current record; -1 when the dataset is closed or empty.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The dataset's current record is now `row` (-1: none).
    void CurrentRowChanged(int row);

private:
    void DataSetChanging() override;
    void DataSetChanged() override;
    void RecordMoved() override;
    // Which dataset field each column shows, resolved when the dataset opens.
    void ResolveFields();

    TDataSet* FDataSet = nullptr;
    std::vector<TGridColumn> FColumns;
    std::vector<int> FFieldIndex; // per column: 0-based field, -1 when missing
    int FRowCount = 0;
    int FCurrentRow = -1;
};
