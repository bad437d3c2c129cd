/*
 * Checks the record filter by parsing each filter text against a fixed list of five typed fields
 * and applying it to three fixed records. The result is written as the indexes of the passing
 * records, so a single string shows which records a filter selects. A second test feeds filters
 * that are malformed, name an unknown field or hold a literal that cannot be converted, and checks
 * the error code of the engine error that Parse throws.
 */
#include "db/RecordFilter.h"
#include "db/format/DBEngineError.h"

#include <gtest/gtest.h>

namespace {

// Field list that the filter resolves names against. The fifth name contains a space, so a filter
// can only refer to it in brackets, as in [Phase Name].
std::vector<TFieldDef> Fields() {
    auto f = [](const char* name, TFieldType type) {
        TFieldDef d;
        d.Name = QString::fromLatin1(name);
        d.Type = type;
        return d;
    };
    return {f("PhaseID", TFieldType::Long), f("Name", TFieldType::Alpha),
            f("Qty", TFieldType::Number), f("Day", TFieldType::Date),
            f("Phase Name", TFieldType::Alpha)};
}

// PhaseID, Name, Qty, Day, Phase Name
const std::vector<std::vector<TValue>> Records = {
    {qint64{12}, QString("Walls"), 2.5, QDate(2024, 1, 5), QString("A")},
    {qint64{15}, QString("Doors"), TValue(), QDate(2024, 2, 1), QString("B")},
    {qint64{31}, TValue(), 10.0, TValue(), QString("it's")},
};

// Parses the filter once, then appends the index of each record it accepts. So "02" means the
// first and third records pass, and an empty string means none do. The lambda gives Accepts the
// value of field i of record r, in the order of Fields().
QString Passing(const QString& filter) {
    const TRecordFilter f = TRecordFilter::Parse(filter, Fields());
    QString out;
    for (std::size_t r = 0; r < Records.size(); ++r)
        if (f.Accepts([r](int i) { return Records[r][static_cast<std::size_t>(i)]; }))
            out += QString::number(r);
    return out;
}

// Record 1 has a blank Qty and record 2 has a blank Name and Day. The expected strings show that a
// comparison with a blank fails, and that only = NULL and <> NULL test for a blank. Field names
// match regardless of case, and a quoted literal is converted to its field's type, as '12' is for
// PhaseID.
TEST(RecordFilter, ExpressionsSelectTheRecords) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "012"},
        {"   ", "012"},
        {"(PhaseID=12) OR (PhaseID=15) OR (PhaseID=31)", "012"},
        {"(PhaseID=12) OR (PhaseID=31)", "02"},
        {"phaseid=15", "1"},
        {"PhaseID <> 15", "02"},
        {"PhaseID >= 15 AND PhaseID < 31", "1"},
        {"PhaseID > 12 and not (PhaseID <= 15)", "2"},
        {"NOT PhaseID = 12 OR Name = 'Walls'", "012"},
        {"PhaseID = '12'", "0"},
        {"PhaseID = -12", ""},
        {"Qty > 2", "02"}, // a blank compares as false ...
        {"Qty <= 2.5", "0"},
        {"NOT (Qty > 2)", "1"}, // ... so its negation passes
        {"Qty = NULL", "1"},
        {"Name <> NULL", "01"},
        {"Name = \"Doors\"", "1"},
        {"Name = 'doors'", ""}, // texts compare with case
        {"Name < 'E'", "1"},
        {"[Phase Name] = 'it''s'", "2"},
        {"Day = '2024-02-01'", "1"},
        {"Day < '2024-02-01'", "0"},
        {"PhaseID = PhaseID AND Qty > 1e0", "02"},
        // Equalities of one field joined by OR, in any order and either way round.
        {"(PhaseID=31) OR (PhaseID=99) OR (PhaseID=12)", "02"},
        {"(PhaseID=15) OR (31=PhaseID)", "12"},
        {"NOT ((PhaseID=12) OR (PhaseID=15))", "2"},
        {"((PhaseID=12) OR (PhaseID=15)) AND Qty > 1", "0"},
        // Other disjunctions are tested term by term.
        {"(PhaseID=15) OR (Qty=10) OR (PhaseID=12)", "012"},
        {"(PhaseID=15) OR (Name='Walls')", "01"},
        {"(PhaseID=15) OR (PhaseID>20)", "12"},
        {"(12=12) OR (15=PhaseID)", "012"},
        {"(Qty=10) OR (Qty=2.5)", "02"},
    };
    // The filter text is streamed into each failure message so that a failing case names itself.
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(Passing(QString::fromLatin1(filter)), QString::fromLatin1(expected)) << filter;
}

// Unbalanced parentheses, missing operands, trailing text and NULL used with an ordering operator
// are syntax errors. An unknown field gives NotFound, and a literal its field's type cannot take
// gives General.
TEST(RecordFilter, BadExpressionsAreEngineErrors) {
    const std::pair<const char*, int> cases[] = {
        {"PhaseID=", DBErrorCode::SqlSyntax},
        {"(PhaseID=12", DBErrorCode::SqlSyntax},
        {"PhaseID=12)", DBErrorCode::SqlSyntax},
        {"PhaseID 12", DBErrorCode::SqlSyntax},
        {"PhaseID=12 OR", DBErrorCode::SqlSyntax},
        {"Name = 'open", DBErrorCode::SqlSyntax},
        {"PhaseID = 12 ; drop", DBErrorCode::SqlSyntax},
        {"Qty < NULL", DBErrorCode::SqlSyntax},
        {"Link_Phs=12", DBErrorCode::NotFound},
        {"PhaseID = 'twelve'", DBErrorCode::General},
        {"Day = 'soon'", DBErrorCode::General},
    };
    for (const auto& [filter, code] : cases) {
        try {
            TRecordFilter::Parse(QString::fromLatin1(filter), Fields());
            // Reached only when Parse returns without throwing.
            ADD_FAILURE() << "accepted: " << filter;
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), code) << filter << ": " << e.what();
        }
    }
}

} // namespace
