/*
 * Stores the fields, numbered from 1, and the rows a TRowsDataSet shows, and reads one stored
 * value by zero-based row and field.
 */
#include "db/RowsDataSet.h"

void TRowsDataSet::SetRows(std::vector<TFieldDef> fields, std::vector<std::vector<TValue>> rows) {
    Close();
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].Number = static_cast<int>(i) + 1;
    FFields = std::move(fields);
    FRows = std::move(rows);
}

TValue TRowsDataSet::SourceValue(int row, int field) const {
    return FRows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(field));
}
