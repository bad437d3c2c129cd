#include "db/sql/JoinSum.h"

#include "db/Field.h"
#include "db/format/ParadoxTable.h"
#include "db/sql/RisingKey.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// The joins a group is told apart by: at most this many.
constexpr std::size_t MaxGrouped = 4;

bool IsInteger(TFieldType type) {
    return type == TFieldType::Short || type == TFieldType::Long || type == TFieldType::AutoInc;
}

// The types SQLite holds as REAL, which SUM adds as doubles.
bool IsReal(TFieldType type) {
    return type == TFieldType::Number || type == TFieldType::Money || type == TFieldType::BCD;
}

// Alpha values are texts or blank, integer values integers or blank: the only
// kinds Compare has to order.
bool IsGroupable(TFieldType type) {
    return type == TFieldType::Alpha || IsInteger(type);
}

// SQLite's order of such values: blank first, then integers, then texts in
// code point order (its binary collation compares UTF-8 bytes, which orders as
// UTF-16 code units do for texts decoded from a code page, all in the BMP).
int Compare(const TValue& a, const TValue& b) {
    const auto rank = [](const TValue& v) {
        return std::holds_alternative<std::monostate>(v) ? 0
               : std::holds_alternative<qint64>(v)       ? 1
                                                         : 2;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        const qint64 x = std::get<qint64>(a), y = std::get<qint64>(b);
        return (x > y) - (x < y);
    }
    if (ra == 2)
        return std::get<QString>(a).compare(std::get<QString>(b));
    return 0;
}

struct TKeyLess {
    bool operator()(const std::vector<TValue>& a, const std::vector<TValue>& b) const {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (const int c = Compare(a[i], b[i]); c != 0)
                return c < 0;
        return false;
    }
};

// One table of the plan: the fields read of its records, and for a lookup
// table those fields of every record with the record's index by key.
struct TSide {
    QString Alias;
    std::unique_ptr<TParadoxTable> Table;
    std::vector<int> Kept; // field indexes, in the order of Rows' values
    std::vector<std::vector<TValue>> Rows;
    std::unordered_map<qint64, int> ByKey;
};

// A field of the plan: its table (0: the scanned one) and its index there.
struct TPlace {
    std::size_t Side = 0;
    int Field = -1;
    std::size_t Slot = 0; // its place in TSide::Kept
};

using TCombo = std::array<int, MaxGrouped>;

struct TComboHash {
    std::size_t operator()(const TCombo& c) const {
        std::size_t h = 0;
        for (const int v : c)
            h = h * std::size_t{0x9E3779B97F4A7C15} + static_cast<unsigned>(v);
        return h;
    }
};

struct TGroup {
    std::vector<double> Sums;
    std::vector<bool> Summed; // whether any value was added: else SUM is blank
};

class TPass {
public:
    TPass(const TJoinSum& plan, const std::filesystem::path& folder, TFileEnv& env,
          const std::function<void(qint64, qint64)>& progress)
        : FPlan(plan), FFolder(folder), FEnv(env), FProgress(progress) {}

    std::optional<TSqlResult> Run() {
        if (!Open() || !Resolve())
            return std::nullopt;
        for (std::size_t s = 1; s < FSides.size(); ++s)
            if (!ReadLookup(FSides[s]))
                return std::nullopt;
        Scan();
        return Result();
    }

private:
    bool Open() {
        const auto open = [this](const QString& table, const QString& alias) {
            const auto file = FindTableFile(FFolder, table, FEnv);
            if (!file)
                return false;
            FSides.push_back({alias, TParadoxTable::Open(*file, 1252, FEnv), {}, {}, {}});
            return true;
        };
        if (!open(FPlan.Table, FPlan.Alias) || FSides.front().Table->KeyFieldCount() != 0)
            return false;
        for (const TJoinSum::TJoin& join : FPlan.Joins) {
            if (!open(join.Table, join.Alias))
                return false;
            const TParadoxTable& table = *FSides.back().Table;
            if (table.KeyFieldCount() != 1 || !IsInteger(table.Fields().front().Type) ||
                table.Fields().front().Name.compare(join.Key, Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    }

    // Finds `ref` among the tables opened before `before`; on a lookup table
    // its field is kept for every record.
    std::optional<TPlace> Place(const TJoinSum::TRef& ref, std::size_t before) {
        for (std::size_t s = 0; s < before; ++s) {
            TSide& side = FSides[s];
            if (side.Alias.compare(ref.Alias, Qt::CaseInsensitive) != 0)
                continue;
            const int field = side.Table->FieldIndex(ref.Field);
            if (field < 0)
                return std::nullopt;
            auto kept = std::find(side.Kept.begin(), side.Kept.end(), field);
            if (kept == side.Kept.end())
                kept = side.Kept.insert(kept, field);
            return TPlace{s, field, static_cast<std::size_t>(kept - side.Kept.begin())};
        }
        return std::nullopt;
    }

    TFieldType TypeOf(const TPlace& place) const {
        return FSides[place.Side].Table->Fields()[static_cast<std::size_t>(place.Field)].Type;
    }

    // Places every field of the plan and checks each is of a type the pass
    // handles as SQLite does.
    bool Resolve() {
        const std::size_t all = FSides.size();
        const auto where = Place(FPlan.Where, 1);
        if (!where || TypeOf(*where) != TFieldType::Alpha)
            return false;
        FWhere = where->Field;
        for (std::size_t j = 0; j < FPlan.Joins.size(); ++j) {
            const auto from = Place(FPlan.Joins[j].From, j + 1);
            if (!from || !IsInteger(TypeOf(*from)))
                return false;
            FFrom.push_back(*from);
        }
        for (const TJoinSum::TRef& ref : FPlan.GroupBy) {
            const auto place = Place(ref, all);
            if (!place || place->Side == 0 || !IsGroupable(TypeOf(*place)))
                return false;
            FGroup.push_back(*place);
            if (std::find(FGrouped.begin(), FGrouped.end(), place->Side) == FGrouped.end())
                FGrouped.push_back(place->Side);
        }
        if (FGrouped.size() > MaxGrouped)
            return false;
        // Every grouped field is selected and every selected field grouped, so
        // that DISTINCT leaves the groups as they are.
        std::vector<bool> selected(FGroup.size(), false);
        for (const TJoinSum::TColumn& column : FPlan.Columns) {
            if (column.Kind == TJoinSum::TKind::Zero) {
                FColumns.push_back({});
                continue;
            }
            const auto place = Place(column.Ref, all);
            if (!place)
                return false;
            if (column.Kind == TJoinSum::TKind::Sum) {
                if (place->Side != 0 || !IsReal(TypeOf(*place)))
                    return false;
                FSummed.push_back(place->Field);
                FColumns.push_back(FSummed.size() - 1);
                continue;
            }
            const auto index = GroupIndex(*place);
            if (!index)
                return false;
            selected[*index] = true;
            FColumns.push_back(*index);
        }
        if (std::find(selected.begin(), selected.end(), false) != selected.end())
            return false;
        for (const TJoinSum::TRef& ref : FPlan.OrderBy) {
            const auto place = Place(ref, all);
            const auto index = place ? GroupIndex(*place) : std::nullopt;
            if (!index)
                return false;
            FOrder.push_back(*index);
        }
        return true;
    }

    std::optional<std::size_t> GroupIndex(const TPlace& place) const {
        for (std::size_t i = 0; i < FGroup.size(); ++i)
            if (FGroup[i].Side == place.Side && FGroup[i].Field == place.Field)
                return i;
        return std::nullopt;
    }

    // Keeps the fields read of every record, by key. A key blank or not above
    // the one before it is not what the engine's loader stores by key, whose
    // lookups the pass stands in for: the plan is then left to SQLite.
    bool ReadLookup(TSide& side) {
        const qint64 total = side.Table->RecordCount();
        qint64 done = 0;
        TRisingKey keys;
        bool rising = true;
        side.Rows.reserve(static_cast<std::size_t>(total));
        side.ByKey.reserve(static_cast<std::size_t>(total));
        side.Table->ForEachRecord([&](const TRecordView& record) {
            Report(++done, total);
            const std::optional<qint64> key = keys.Next(record);
            rising = key.has_value();
            if (!rising)
                return false;
            std::vector<TValue> values;
            values.reserve(side.Kept.size());
            for (const int field : side.Kept)
                values.push_back(record.Value(field));
            side.ByKey.emplace(*key, static_cast<int>(side.Rows.size()));
            side.Rows.push_back(std::move(values));
            return true;
        });
        if (rising && FProgress)
            FProgress(total, total);
        return rising;
    }

    void Report(qint64 done, qint64 total) const {
        if (FProgress && done % 4096 == 0)
            FProgress(done, total);
    }

    // The lookup table's record that `value` names, or -1.
    static int Find(const TSide& side, const TValue& value) {
        const auto* key = std::get_if<qint64>(&value);
        if (!key)
            return -1;
        const auto found = side.ByKey.find(*key);
        return found == side.ByKey.end() ? -1 : found->second;
    }

    // Reads the scanned table once, in its record order, which is the order
    // in which SQLite's plan hands a group's values to SUM.
    void Scan() {
        const TSide& scan = FSides.front();
        const qint64 total = scan.Table->RecordCount();
        qint64 done = 0;
        std::vector<int> rows(FSides.size(), -1);
        std::unordered_map<TCombo, std::size_t, TComboHash> byCombo;
        scan.Table->ForEachRecord([&](const TRecordView& record) {
            Report(++done, total);
            if (!Wanted(record))
                return true;
            for (std::size_t j = 0; j < FFrom.size(); ++j) {
                const TPlace& from = FFrom[j];
                const TValue link =
                    from.Side == 0
                        ? record.Value(from.Field)
                        : FSides[from.Side]
                              .Rows[static_cast<std::size_t>(rows[from.Side])][from.Slot];
                rows[j + 1] = Find(FSides[j + 1], link);
                if (rows[j + 1] < 0)
                    return true;
            }
            TCombo combo{};
            for (std::size_t g = 0; g < FGrouped.size(); ++g)
                combo[g] = rows[FGrouped[g]];
            auto found = byCombo.find(combo);
            if (found == byCombo.end())
                found = byCombo.emplace(combo, GroupOf(rows)).first;
            TGroup& group = FGroups[found->second];
            for (std::size_t s = 0; s < FSummed.size(); ++s) {
                const TValue value = record.Value(FSummed[s]);
                if (const auto* v = std::get_if<double>(&value)) {
                    group.Sums[s] += *v;
                    group.Summed[s] = true;
                }
            }
            return true;
        });
        if (FProgress)
            FProgress(total, total);
    }

    // Whether the record's text field Where holds the literal. A text is its
    // bytes up to the first zero byte; each distinct one is decoded once, as
    // the cost lines repeat a handful of group types.
    bool Wanted(const TRecordView& record) {
        const auto bytes = record.FieldBytes(FWhere);
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        std::string stored(bytes.begin(), end);
        if (const auto known = FWanted.find(stored); known != FWanted.end())
            return known->second;
        const TValue where = record.Value(FWhere);
        const auto* text = std::get_if<QString>(&where);
        const bool wanted = text && *text == FPlan.Equals;
        FWanted.emplace(std::move(stored), wanted);
        return wanted;
    }

    // The group of the joined records `rows`: records of different rows with
    // equal grouped values share one.
    std::size_t GroupOf(const std::vector<int>& rows) {
        std::vector<TValue> key;
        key.reserve(FGroup.size());
        for (const TPlace& place : FGroup)
            key.push_back(
                FSides[place.Side].Rows[static_cast<std::size_t>(rows[place.Side])][place.Slot]);
        const auto [it, added] = FKeys.emplace(std::move(key), FGroups.size());
        if (added)
            FGroups.push_back({std::vector<double>(FSummed.size(), 0.0),
                               std::vector<bool>(FSummed.size(), false)});
        return it->second;
    }

    TSqlResult Result() const {
        TSqlResult result;
        for (std::size_t c = 0; c < FPlan.Columns.size(); ++c) {
            const TJoinSum::TColumn& column = FPlan.Columns[c];
            TFieldDef def;
            def.Name = column.Name;
            def.Number = static_cast<int>(c) + 1;
            switch (column.Kind) {
            case TJoinSum::TKind::Sum:
                def.Type = TFieldType::Number;
                def.Size = 8;
                break;
            case TJoinSum::TKind::Zero:
                def.Type = TFieldType::Long;
                def.Size = 4;
                break;
            case TJoinSum::TKind::Field: {
                const TPlace& place = FGroup[*FColumns[c]];
                const TFieldDef& source =
                    FSides[place.Side].Table->Fields()[static_cast<std::size_t>(place.Field)];
                def.Type = source.Type;
                def.Size = source.Size;
                def.Decimals = source.Decimals;
                break;
            }
            }
            result.Fields.push_back(def);
        }
        // The groups in the GROUP BY's order, then a stable sort on the ORDER
        // BY's fields, as SQLite's two sorts leave them.
        std::vector<const std::vector<TValue>*> keys;
        std::vector<const TGroup*> groups;
        for (const auto& [key, index] : FKeys) {
            keys.push_back(&key);
            groups.push_back(&FGroups[index]);
        }
        std::vector<std::size_t> order(keys.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            for (const std::size_t g : FOrder)
                if (const int c = Compare((*keys[a])[g], (*keys[b])[g]); c != 0)
                    return c < 0;
            return false;
        });
        result.Rows.reserve(order.size());
        for (const std::size_t i : order) {
            std::vector<TValue> row;
            row.reserve(FPlan.Columns.size());
            for (std::size_t c = 0; c < FPlan.Columns.size(); ++c) {
                const TFieldDef& def = result.Fields[c];
                TValue value;
                switch (FPlan.Columns[c].Kind) {
                case TJoinSum::TKind::Sum:
                    if (groups[i]->Summed[*FColumns[c]])
                        value = groups[i]->Sums[*FColumns[c]];
                    break;
                case TJoinSum::TKind::Zero:
                    value = qint64{0};
                    break;
                case TJoinSum::TKind::Field:
                    value = (*keys[i])[*FColumns[c]];
                    break;
                }
                row.push_back(IsBlank(value) ? value : ConvertValue(value, def.Type, def.Name));
            }
            result.Rows.push_back(std::move(row));
        }
        return result;
    }

    const TJoinSum& FPlan;
    std::filesystem::path FFolder;
    TFileEnv& FEnv;
    const std::function<void(qint64, qint64)>& FProgress;

    std::vector<TSide> FSides; // the scanned table, then the joins in order
    int FWhere = -1;
    std::unordered_map<std::string, bool> FWanted; // by the Where field's stored text
    std::vector<TPlace> FFrom;                     // per join, the field it is looked up by
    std::vector<TPlace> FGroup;                    // the GROUP BY's fields
    std::vector<std::size_t> FGrouped;             // the tables those fields come from
    std::vector<int> FSummed;                      // the scanned table's fields summed
    // Per select item: its sum (Sum), its group field (Field), none (Zero).
    std::vector<std::optional<std::size_t>> FColumns;
    std::vector<std::size_t> FOrder; // the ORDER BY's fields, as group fields
    std::map<std::vector<TValue>, std::size_t, TKeyLess> FKeys;
    std::vector<TGroup> FGroups;
};

} // namespace

std::optional<TSqlResult> RunJoinSum(const TJoinSum& plan, const std::filesystem::path& folder,
                                     TFileEnv& env,
                                     const std::function<void(qint64, qint64)>& progress) {
    return TPass(plan, folder, env, progress).Run();
}
