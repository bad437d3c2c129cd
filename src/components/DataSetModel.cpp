/*
 * Presents a TDataSet to Qt views as a flat, read-only table. SetDataSet and SetColumns bracket
 * each change with DataSetChanging and DataSetChanged, which reset the model, map each shown
 * column to a field index, and cache the row count and current row. RecordMoved refreshes only the
 * vertical headers of the old and new current record. Cells are read on demand through ValueAt by
 * row and zero-based field index, and are formatted by a column's Format or else by DisplayText.
 */
#include "components/DataSetModel.h"

#include <QLocale>

#include <type_traits>
#include <variant>

namespace {

// The locale's long time format less its time-zone part: the tables hold
// wall-clock times, which belong to no zone.
QString LongTimeFormat(const QLocale& locale) {
    // For example, a long format of "HH:mm:ss t" becomes "HH:mm:ss".
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

// A blank value gives empty text for every type. Blob-like field types give fixed placeholders
// whatever their value; otherwise the text follows the type the variant holds. With no group
// separator, 12345 shows as "12345". The 'g' format with 15 digits shows 0.1 as "0.1".
QString DisplayText(const TValue& value, TFieldType type) {
    if (IsBlank(value))
        return QString();
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (type) {
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
        return QStringLiteral("(Memo)");
    case TFieldType::Binary:
    case TFieldType::Ole:
        return QStringLiteral("(Blob)");
    case TFieldType::Graphic:
        return QStringLiteral("(Graphic)");
    case TFieldType::Bytes:
        return QStringLiteral("(Bytes)");
    default:
        break;
    }
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* i = std::get_if<qint64>(&value))
        return locale.toString(*i);
    if (const auto* d = std::get_if<double>(&value))
        return locale.toString(*d, 'g', 15);
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* date = std::get_if<QDate>(&value))
        return locale.toString(*date, QLocale::ShortFormat);
    if (const auto* time = std::get_if<QTime>(&value))
        return locale.toString(*time, LongTimeFormat(locale));
    if (const auto* stamp = std::get_if<QDateTime>(&value)) {
        const QString date = locale.toString(stamp->date(), QLocale::ShortFormat);
        // A stamp at exactly midnight shows its short date alone.
        if (stamp->time() == QTime(0, 0))
            return date;
        return date + QLatin1Char(' ') + locale.toString(stamp->time(), LongTimeFormat(locale));
    }
    return QString();
}

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
    // Detaching stops the data set from calling back into a destroyed model.
    if (FDataSet)
        FDataSet->RemoveObserver(this);
}

void TDataSetModel::SetDataSet(TDataSet* dataSet) {
    // Passing the same data set again neither resets the model nor emits a signal.
    if (dataSet == FDataSet)
        return;
    // beginResetModel must come before the observer switch, so views never combine the new data
    // set with the old cached row count.
    DataSetChanging();
    if (FDataSet)
        FDataSet->RemoveObserver(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->AddObserver(this);
    DataSetChanged();
}

void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
    DataSetChanging();
    FColumns = std::move(columns);
    DataSetChanged();
}

void TDataSetModel::DataSetChanging() {
    beginResetModel();
}

void TDataSetModel::DataSetChanged() {
    ResolveFields();
    const bool active = FDataSet && FDataSet->Active();
    FRowCount = active ? FDataSet->RecordCount() : 0;
    // RecNo is one-based, so RecNo 3 gives row 2. The row is -1 when the set is inactive or has no
    // records. CurrentRowChanged is emitted even when the row is unchanged.
    FCurrentRow = active && FRowCount > 0 ? FDataSet->RecNo() - 1 : -1;
    endResetModel();
    emit CurrentRowChanged(FCurrentRow);
}

void TDataSetModel::RecordMoved() {
    const int old = FCurrentRow;
    FCurrentRow = CurrentRow();
    if (old == FCurrentRow)
        return;
    // The old row's header is refreshed only while it still lies within the cached row count.
    if (old >= 0 && old < FRowCount)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (FCurrentRow >= 0)
        emit headerDataChanged(Qt::Vertical, FCurrentRow, FCurrentRow);
    emit CurrentRowChanged(FCurrentRow);
}

void TDataSetModel::ResolveFields() {
    FFieldIndex.clear();
    const bool active = FDataSet && FDataSet->Active();
    // With no columns set, every field is shown in the data set's order, and only while the set is
    // active.
    if (FColumns.empty()) {
        for (int i = 0; active && i < FDataSet->FieldCount(); ++i)
            FFieldIndex.push_back(i);
        return;
    }
    for (const TGridColumn& column : FColumns) {
        const TField* field = active ? FDataSet->FindField(column.FieldName) : nullptr;
        // FieldNo is one-based. A name that is not found, or an inactive set, gives -1, which
        // keeps the column but leaves its cells empty.
        FFieldIndex.push_back(field ? field->FieldNo() - 1 : -1);
    }
}

TField* TDataSetModel::ColumnField(int column) const {
    if (!FDataSet || !FDataSet->Active() || column < 0 ||
        column >= static_cast<int>(FFieldIndex.size()))
        return nullptr;
    // columnCount is FFieldIndex's size, so a column set always shows as many columns as FColumns
    // has, even when the set is inactive.
    const int field = FFieldIndex[static_cast<std::size_t>(column)];
    return field >= 0 ? &FDataSet->Fields(field) : nullptr;
}

int TDataSetModel::CurrentRow() const {
    if (!FDataSet || !FDataSet->Active() || FDataSet->IsEmpty())
        return -1;
    return FDataSet->RecNo() - 1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRowCount;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FFieldIndex.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TField* field = ColumnField(index.column());
    if (!field)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // The value is read afresh on each call. A column's Format is used only when columns are
        // set and that Format is non-empty.
        const TValue value = FDataSet->ValueAt(index.row(), field->FieldNo() - 1);
        const auto& format = FColumns.empty()
                                 ? std::function<QString(const TValue&)>()
                                 : FColumns[static_cast<std::size_t>(index.column())].Format;
        return format ? format(value) : DisplayText(value, field->DataType());
    }
    case ValueRole:
        // An empty monostate gives an invalid QVariant; every other alternative is wrapped as it
        // is.
        return std::visit(
            [](const auto& value) -> QVariant {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                    return QVariant();
                else
                    return QVariant::fromValue(value);
            },
            FDataSet->ValueAt(index.row(), field->FieldNo() - 1));
    case Qt::TextAlignmentRole:
        // Numeric field types are right-aligned; every other type is left-aligned.
        switch (field->DataType()) {
        case TFieldType::Short:
        case TFieldType::Long:
        case TFieldType::AutoInc:
        case TFieldType::Money:
        case TFieldType::Number:
        case TFieldType::BCD:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The indicator column: a pointer at the current record.
        if (role == Qt::DisplayRole && section == FCurrentRow)
            return QStringLiteral("\u25B8");
        return QVariant();
    }
    if (section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // A column set supplies the titles; otherwise the field's own name is used.
        if (!FColumns.empty())
            return FColumns[static_cast<std::size_t>(section)].Title;
        const TField* field = ColumnField(section);
        return field ? field->FieldName() : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No editable flag is given, so views cannot edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
