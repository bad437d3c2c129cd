#pragma once

#include "db/DataSet.h"

#include <vector>

// A read-only dataset over rows held in memory: what a grid shows of records
// that live in no table, such as the runs of the export history.
class TRowsDataSet : public TDataSet {
public:
    // Closes the dataset and gives it `fields` and `rows` (one value per
    // field); the next Open shows them.
    void SetRows(std::vector<TFieldDef> fields, std::vector<std::vector<TValue>> rows);

    QString DisplayName() const override { return QStringLiteral("rows"); }

protected:
    void DoOpen(std::vector<TFieldDef>& fields) override { fields = FFields; }
    void DoClose() override {}
    int SourceRowCount() const override { return static_cast<int>(FRows.size()); }
    TValue SourceValue(int row, int field) const override;

private:
    std::vector<TFieldDef> FFields;
    std::vector<std::vector<TValue>> FRows;
};
