/*
 * Provides the base of all datasets. A subclass supplies the rows through DoOpen, SourceRowCount,
 * SourceValue and DoClose. The base holds the field objects and FRows, the ascending list of
 * source row numbers that pass the filter, along with a cursor FCurrent into FRows and the Eof and
 * Bof flags. Navigation and Locate move the cursor and tell observers, while disabling controls
 * suppresses every notification. Values written in Edit state wait in FPending by field index; the
 * base Edit raises a read-only error, so only subclasses enter Edit. A successful Open registers
 * the dataset with the session, and Close unregisters it.
 */
#include "db/DataSet.h"

#include "db/Session.h"
#include "db/format/DBEngineError.h"

#include <algorithm>

// Tells the observers of a change of rows or fields around the scope it lives
// in, also when the change fails half-way.
TDataSet::TChangeScope::TChangeScope(TDataSet& dataSet) : FDataSet(dataSet) {
    FDataSet.NotifyChanging();
}

TDataSet::TChangeScope::~TChangeScope() {
    FDataSet.NotifyChanged();
}

// The session is made before any dataset, so that it outlives them all, also
// datasets with static storage.
TDataSet::TDataSet() {
    Session();
}

TDataSet::~TDataSet() {
    // Subclasses close in their own destructors (DoClose is theirs); this only
    // makes sure the session forgets the dataset.
    Session().Unregister(this);
}

void TDataSet::Open() {
    // Opening an active dataset does nothing and sends no notices.
    if (Active())
        return;
    const TChangeScope change(*this);
    std::vector<TFieldDef> defs;
    // DoOpen fills the definitions. They are numbered 1, 2, ... here, whatever numbers DoOpen gave
    // them.
    DoOpen(defs);
    FFields.clear();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        defs[i].Number = static_cast<int>(i) + 1;
        FFields.emplace_back(*this, defs[i]);
    }
    FState = TDataSetState::Browse;
    // If filtering fails, the dataset is made inactive again and the subclass closes its source.
    // The session never sees a failed open.
    try {
        ApplyFilter();
    } catch (...) {
        FState = TDataSetState::Inactive;
        FFields.clear();
        DoClose();
        throw;
    }
    // Registration comes last, only after the open has fully succeeded.
    Session().Register(this);
}

void TDataSet::Close() {
    if (!Active())
        return;
    const TChangeScope change(*this);
    // Pending edits are discarded, not posted.
    FPending.clear();
    FState = TDataSetState::Inactive;
    FRows.clear();
    FFields.clear();
    FCurrent = 0;
    FEof = FBof = true;
    DoClose();
    Session().Unregister(this);
}

void TDataSet::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TDataSet::RequireActive() const {
    if (!Active())
        throw EDBEngineError(
            DBErrorCode::ClosedDataset,
            QStringLiteral("Cannot perform this operation on a closed dataset (%1)")
                .arg(DisplayName()));
}

void TDataSet::ApplyFilter() {
    // The filter text is parsed only while Filtered is set, and then against the current field
    // definitions.
    const TRecordFilter filter = FFiltered
                                     ? TRecordFilter::Parse(FFilter,
                                                            [this] {
                                                                std::vector<TFieldDef> defs;
                                                                for (const TField& f : FFields)
                                                                    defs.push_back(f.Def());
                                                                return defs;
                                                            }())
                                     : TRecordFilter();
    // Rows are tested in source order, so FRows stays ascending. MoveToSourceRow relies on this
    // for its binary search.
    FRows.clear();
    const int n = SourceRowCount();
    for (int row = 0; row < n; ++row)
        if (filter.Accepts([this, row](int field) { return SourceValue(row, field); }))
            FRows.push_back(row);
    FCurrent = 0;
    // When no row passes, Eof and Bof are both true and the cursor stays at 0.
    FEof = FBof = FRows.empty();
}

void TDataSet::First() {
    RequireActive();
    CheckBrowseMode();
    FCurrent = 0;
    FBof = true;
    // On an empty dataset, First leaves both Eof and Bof true.
    FEof = FRows.empty();
    NotifyMoved();
}

void TDataSet::Next() {
    RequireActive();
    CheckBrowseMode();
    // With 3 rows and the cursor at position 2, Next only sets Eof. It neither moves nor notifies.
    if (FCurrent + 1 < static_cast<int>(FRows.size())) {
        ++FCurrent;
        FBof = false;
        NotifyMoved();
    } else {
        FEof = true;
    }
}

void TDataSet::Prior() {
    RequireActive();
    CheckBrowseMode();
    // At the first row, Prior only sets Bof, as Next does at the end.
    if (FCurrent > 0) {
        --FCurrent;
        FEof = false;
        NotifyMoved();
    } else {
        FBof = true;
    }
}

void TDataSet::Last() {
    RequireActive();
    CheckBrowseMode();
    // Last leaves the cursor on the last row with Eof already true. Bof is true only when there
    // are no rows.
    FCurrent = FRows.empty() ? 0 : static_cast<int>(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.empty();
    NotifyMoved();
}

bool TDataSet::Eof() const {
    RequireActive();
    return FEof;
}

bool TDataSet::Bof() const {
    RequireActive();
    return FBof;
}

int TDataSet::RecordCount() const {
    RequireActive();
    return static_cast<int>(FRows.size());
}

TValue TDataSet::ValueAt(int index, int field) const {
    RequireActive();
    // index is a position in the filtered rows. Out-of-range indexes give a blank value instead of
    // an error.
    if (index < 0 || index >= static_cast<int>(FRows.size()) || field < 0 || field >= FieldCount())
        return std::monostate{};
    return SourceValue(FRows[static_cast<std::size_t>(index)], field);
}

void TDataSet::MoveTo(int index) {
    RequireActive();
    // index is zero-based, while the message shows it one-based.
    if (index < 0 || index >= static_cast<int>(FRows.size()))
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Record %1 out of range in %2").arg(index + 1).arg(DisplayName()));
    CheckBrowseMode();
    FCurrent = index;
    FEof = FBof = false;
    NotifyMoved();
}

int TDataSet::RecNo() const {
    RequireActive();
    // The record number is one-based, or 0 when no row passes.
    return FRows.empty() ? 0 : FCurrent + 1;
}

TField& TDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Field index %1 out of range in %2").arg(index).arg(DisplayName()));
    return FFields[static_cast<std::size_t>(index)];
}

TField* TDataSet::FindField(const QString& name) {
    // Names are compared case-insensitively, and the first match wins.
    for (TField& f : FFields)
        if (f.FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) {
    if (TField* f = FindField(name))
        return *f;
    throw EDBEngineError(DBErrorCode::NotFound,
                         QStringLiteral("%1: Field '%2' not found").arg(DisplayName(), name));
}

void TDataSet::SetFilter(const QString& filter) {
    if (filter == FFilter)
        return;
    const QString old = FFilter;
    FFilter = filter;
    // When the dataset is inactive or unfiltered, the text is only stored and takes effect later.
    if (Active() && FFiltered) {
        const TChangeScope change(*this);
        try {
            CheckBrowseMode();
            ApplyFilter();
        } catch (...) {
            // The old text is restored before the error propagates.
            FFilter = old;
            throw;
        }
    }
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == FFiltered)
        return;
    FFiltered = filtered;
    if (Active()) {
        const TChangeScope change(*this);
        try {
            CheckBrowseMode();
            ApplyFilter();
        } catch (...) {
            // The flag is set back before the error propagates.
            FFiltered = !filtered;
            throw;
        }
    }
}

bool TDataSet::Locate(const QString& fieldName, const TValue& value, TLocateOptions options) {
    RequireActive();
    const TField& field = FieldByName(fieldName);
    const int index = field.FieldNo() - 1;
    const bool text = std::holds_alternative<QString>(value);
    // A text search that ignores case or matches a prefix compares texts. Any other search
    // converts the value to the field's type and compares with ==. For example, "sm" with
    // PartialKey and CaseInsensitive matches "Smith".
    const TValue wanted = text && (options.CaseInsensitive || options.PartialKey)
                              ? value
                              : ConvertValue(value, field.DataType(), field.FieldName());
    const Qt::CaseSensitivity cs =
        options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The search always starts at the first filtered row, not at the cursor, and stops at the
    // first match.
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const TValue v = SourceValue(FRows[i], index);
        bool match = false;
        // A blank search value matches only blank values, and a blank value matches nothing else.
        if (IsBlank(wanted)) {
            match = IsBlank(v);
        } else if (IsBlank(v)) {
            match = false;
        } else if (text && (options.CaseInsensitive || options.PartialKey)) {
            const QString s = ValueToText(v);
            const QString& w = std::get<QString>(wanted);
            match = options.PartialKey ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
        } else {
            match = v == wanted;
        }
        if (match) {
            // Pending edits are posted only when a match is found. A failed search leaves the
            // cursor and the state as they were.
            CheckBrowseMode();
            FCurrent = static_cast<int>(i);
            FEof = FBof = false;
            NotifyMoved();
            return true;
        }
    }
    return false;
}

void TDataSet::Edit() {
    throw EDBEngineError(
        DBErrorCode::ReadOnly,
        QStringLiteral("Cannot modify a read-only dataset (%1)").arg(DisplayName()));
}

void TDataSet::Post() {
    // The base Post only checks the state; it writes nothing and does not leave Edit.
    if (FState != TDataSetState::Edit)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: dataset not in edit mode").arg(DisplayName()));
}

void TDataSet::Cancel() {
    // Outside Edit, Cancel does nothing.
    if (FState == TDataSetState::Edit) {
        FPending.clear();
        FState = TDataSetState::Browse;
    }
}

void TDataSet::CheckBrowseMode() {
    // Every navigation calls this first, so pending values go through Post before the cursor
    // moves.
    if (FState == TDataSetState::Edit)
        Post();
}

bool TDataSet::MoveToSourceRow(int row) {
    // The binary search is valid because FRows is kept ascending.
    const auto it = std::lower_bound(FRows.begin(), FRows.end(), row);
    if (it == FRows.end() || *it != row)
        return false;
    FCurrent = static_cast<int>(it - FRows.begin());
    FEof = FBof = false;
    NotifyMoved();
    return true;
}

int TDataSet::CurrentSourceRow() const {
    // Returns -1 when the dataset is inactive or no row passes, so callers can tell "no row" from
    // row 0.
    if (!Active() || FRows.empty())
        return -1;
    return FRows[static_cast<std::size_t>(FCurrent)];
}

void TDataSet::SetState(TDataSetState state) {
    FState = state;
}

TValue TDataSet::CurrentValue(int field) const {
    RequireActive();
    // In Edit state a pending value takes precedence over the stored one.
    if (FState == TDataSetState::Edit) {
        const auto it = FPending.find(field);
        if (it != FPending.end())
            return it->second;
    }
    const int row = CurrentSourceRow();
    if (row < 0 || field < 0 || field >= FieldCount())
        return std::monostate{};
    return SourceValue(row, field);
}

void TDataSet::SetCurrentValue(int field, const TValue& value) {
    if (FState != TDataSetState::Edit)
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("%1: dataset not in edit or insert mode").arg(DisplayName()));
    // FitValue lets a subclass adjust the value for its field before it is held. The base returns
    // it unchanged.
    FPending[field] = FitValue(field, value);
}

TValue TDataSet::FitValue(int /*field*/, const TValue& value) const {
    return value;
}

void TDataSet::AddObserver(TDataSetObserver* observer) {
    // An observer that is already registered is not added a second time.
    if (std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TDataSet::RemoveObserver(TDataSetObserver* observer) {
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

void TDataSet::DisableControls() {
    // Calls nest. After two DisableControls and one EnableControls, notices stay suppressed.
    if (FDisableCount++ == 0)
        NotifyChanging();
}

void TDataSet::EnableControls() {
    // An EnableControls with no matching DisableControls is ignored, so the count never goes below
    // 0.
    if (FDisableCount > 0 && --FDisableCount == 0)
        NotifyChanged();
}

// Observers may remove themselves while told, so each call works on a copy.
void TDataSet::NotifyChanging() {
    if (FDisableCount == 0)
        for (TDataSetObserver* observer : std::vector(FObservers))
            observer->DataSetChanging();
}

void TDataSet::NotifyChanged() {
    if (FDisableCount == 0)
        for (TDataSetObserver* observer : std::vector(FObservers))
            observer->DataSetChanged();
}

void TDataSet::NotifyMoved() {
    if (FDisableCount == 0)
        for (TDataSetObserver* observer : std::vector(FObservers))
            observer->RecordMoved();
}
