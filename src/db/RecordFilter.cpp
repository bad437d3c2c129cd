/*
 * Parses a record filter expression into a tree and tests records against it. The text is first
 * cut into tokens ending with an End token. A recursive-descent parser then builds OR over AND
 * over NOT over comparisons, resolving field names to indexes in the given definitions and
 * converting each constant to the type of the field it meets. An OR chain of integer equalities on
 * one field collapses into a sorted-set test. Accepts evaluates the tree through a callback that
 * returns a field's value by index. A blank text yields no tree and accepts every record.
 */
#include "db/RecordFilter.h"

#include "db/Field.h"
#include "db/QuotedText.h"
#include "db/format/DBEngineError.h"

#include <algorithm>
#include <optional>

namespace {

enum class TOp { Eq, Ne, Lt, Gt, Le, Ge };

// One side of a comparison: a field index, a constant, or the word NULL/BLANK.
struct TOperand {
    int Field = -1; // -1: a constant
    TValue Constant;
    bool IsNull = false; // the word NULL: tests for a blank value
};

enum class TTokKind { Word, Number, Text, Field, Op, LParen, RParen, End };

// Pos is the 0-based offset of the token's first character; it is used only for error messages.
struct TTok {
    TTokKind Kind = TTokKind::End;
    QString Text;
    int Pos = 0;
};

// Positions are reported 1-based: in "X ! 1" the '!' at offset 2 is reported at position 3.
[[noreturn]] void SyntaxError(const QString& filter, const QString& why, int pos) {
    throw EDBEngineError(DBErrorCode::SqlSyntax,
                         QStringLiteral("Filter expression error: %1 at position %2 in \"%3\"")
                             .arg(why)
                             .arg(pos + 1)
                             .arg(filter));
}

// Whitespace only separates tokens. The End token placed at offset n lets the parser Peek after
// the last real token without leaving the vector.
std::vector<TTok> Tokenize(const QString& s) {
    std::vector<TTok> out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TTok t;
        t.Pos = i;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            t.Kind = c == QLatin1Char('(') ? TTokKind::LParen : TTokKind::RParen;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            t.Kind = TTokKind::Text;
            // No value from ReadQuotedText means the quote is never closed.
            const auto text = ReadQuotedText(s, i);
            if (!text)
                SyntaxError(s, QStringLiteral("unterminated text"), t.Pos);
            t.Text = *text;
        } else if (c == QLatin1Char('[')) {
            t.Kind = TTokKind::Field;
            // The name runs up to the first ']' and may hold spaces: "[Unit Price]" gives "Unit
            // Price". A ']' cannot be part of the name.
            const auto close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                SyntaxError(s, QStringLiteral("missing ]"), i);
            t.Text = s.mid(i + 1, close - i - 1);
            i = static_cast<int>(close) + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            t.Kind = TTokKind::Number;
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                t.Text += s[i++];
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                t.Text += s[i++];
                if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                    t.Text += s[i++];
                while (i < n && s[i].isDigit())
                    t.Text += s[i++];
            }
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Keywords, NULL/BLANK and bare field names all come out as Word tokens.
            t.Kind = TTokKind::Word;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') ||
                             s[i] == QLatin1Char('$') || s[i] == QLatin1Char('#')))
                t.Text += s[i++];
        } else if (QStringLiteral("=<>!-").contains(c)) {
            t.Kind = TTokKind::Op;
            t.Text = c;
            ++i;
            if (i < n && ((c == QLatin1Char('<') &&
                           (s[i] == QLatin1Char('>') || s[i] == QLatin1Char('='))) ||
                          (c == QLatin1Char('>') && s[i] == QLatin1Char('=')) ||
                          (c == QLatin1Char('!') && s[i] == QLatin1Char('='))))
                t.Text += s[i++];
            if (t.Text == QLatin1String("!"))
                SyntaxError(s, QStringLiteral("unexpected '!'"), t.Pos);
        } else {
            SyntaxError(s, QStringLiteral("unexpected character '%1'").arg(c), i);
        }
        out.push_back(std::move(t));
    }
    TTok end;
    end.Pos = n;
    out.push_back(end);
    return out;
}

// Only Word tokens match, so a quoted 'and' stays text.
bool IsWord(const TTok& t, const char* word) {
    return t.Kind == TTokKind::Word &&
           t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Orders two non-blank values: <0, 0, >0; nullopt when they do not compare.
std::optional<int> CompareValues(const TValue& a, const TValue& b) {
    // Integers, doubles and booleans compare as numbers; a true is 1.0.
    auto number = [](const TValue& v) -> std::optional<double> {
        if (const auto* i = std::get_if<qint64>(&v))
            return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&v))
            return *d;
        if (const auto* x = std::get_if<bool>(&v))
            return *x ? 1.0 : 0.0;
        return std::nullopt;
    };
    // Two integers are compared exactly before any conversion, because as doubles 9007199254740993
    // and 9007199254740992 would be equal.
    if (const auto* ia = std::get_if<qint64>(&a)) {
        if (const auto* ib = std::get_if<qint64>(&b))
            return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    }
    const auto na = number(a);
    const auto nb = number(b);
    // Mixed numeric kinds compare by value: integer 3 and double 3.0 give 0.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    // A number against a non-number has no order. Two different non-numeric kinds compare by their
    // display texts.
    if (a.index() != b.index()) {
        if (na || nb)
            return std::nullopt;
        const int c = ValueToText(a).compare(ValueToText(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Same kind: two blanks are equal, texts compare case-sensitively by code unit, and the
    // remaining kinds use their operator<.
    return std::visit(
        [&b](const auto& x) -> std::optional<int> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, QString>) {
                const int c = x.compare(std::get<T>(b));
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                const T& y = std::get<T>(b);
                return x < y ? -1 : (y < x ? 1 : 0);
            }
        },
        a);
}

} // namespace

struct TRecordFilter::TNode {
    enum class TKind { And, Or, Not, Compare, In } Kind = TKind::Compare;
    std::unique_ptr<TNode> Left;
    std::unique_ptr<TNode> Right;
    TOp Op = TOp::Eq;
    TOperand A;
    TOperand B;
    // In: field A.Field equals one of Set (sorted).
    std::vector<qint64> Set;

    // `value` returns a field's value by its 0-based index. And and Or short-circuit, so the right
    // side is not evaluated once the left side decides.
    bool Eval(const std::function<TValue(int)>& value) const {
        switch (Kind) {
        case TKind::In:
            return InSet(value(A.Field));
        case TKind::And:
            return Left->Eval(value) && Right->Eval(value);
        case TKind::Or:
            return Left->Eval(value) || Right->Eval(value);
        case TKind::Not:
            return !Left->Eval(value);
        case TKind::Compare:
            break;
        }
        auto get = [&value](const TOperand& o) {
            return o.Field >= 0 ? value(o.Field) : o.Constant;
        };
        // With NULL on either side, the other side's blankness is the result: "X = NULL" is true
        // for a blank X, and "<>" is true for a non-blank one.
        if (A.IsNull || B.IsNull) {
            const bool blank = IsBlank(get(A.IsNull ? B : A));
            return Op == TOp::Eq ? blank : !blank;
        }
        const TValue a = get(A);
        const TValue b = get(B);
        // Any other comparison involving a blank is false whatever the operator, so "X <> 5" is
        // false when X is blank.
        if (IsBlank(a) || IsBlank(b))
            return false;
        const auto c = CompareValues(a, b);
        // Values without an order count as unequal: only <> holds.
        if (!c)
            return Op == TOp::Ne;
        switch (Op) {
        case TOp::Eq:
            return *c == 0;
        case TOp::Ne:
            return *c != 0;
        case TOp::Lt:
            return *c < 0;
        case TOp::Gt:
            return *c > 0;
        case TOp::Le:
            return *c <= 0;
        case TOp::Ge:
            return *c >= 0;
        }
        return false;
    }

    // The equalities that In stands for, each as Compare would test it.
    bool InSet(const TValue& v) const {
        // An integer is found by binary search. Any other value is compared with each member as
        // Compare would, so the double 3.0 matches member 3. A blank is never in the set.
        if (const auto* i = std::get_if<qint64>(&v))
            return std::binary_search(Set.begin(), Set.end(), *i);
        return !IsBlank(v) && std::any_of(Set.begin(), Set.end(), [&v](qint64 c) {
            return CompareValues(v, c) == std::optional<int>(0);
        });
    }
};

namespace {

// The parser lives only within TRecordFilter::Parse. Each Parse* method consumes tokens from FPos
// onward and leaves FPos at the first token it did not use.
class TParser {
public:
    using TNode = TRecordFilter::TNode;

    TParser(const QString& text, const std::vector<TFieldDef>& fields)
        : FText(text), FFields(fields), FToks(Tokenize(text)) {}

    std::unique_ptr<TNode> Parse() {
        auto node = ParseOr();
        if (Peek().Kind != TTokKind::End)
            SyntaxError(FText, QStringLiteral("unexpected '%1'").arg(Peek().Text), Peek().Pos);
        return node;
    }

private:
    const TTok& Peek() const { return FToks[FPos]; }
    const TTok& Take() { return FToks[FPos++]; }

    std::unique_ptr<TNode> Binary(TNode::TKind kind, std::unique_ptr<TNode> l,
                                  std::unique_ptr<TNode> r) {
        auto n = std::make_unique<TNode>();
        n->Kind = kind;
        n->Left = std::move(l);
        n->Right = std::move(r);
        return n;
    }

    // AsSet is applied at every OR level, including inside parentheses.
    std::unique_ptr<TNode> ParseOr() {
        auto left = ParseAnd();
        while (IsWord(Peek(), "OR")) {
            Take();
            left = Binary(TNode::TKind::Or, std::move(left), ParseAnd());
        }
        return AsSet(std::move(left));
    }

    // Flattens nested Or nodes left to right into their non-Or operands. Parentheses leave no node
    // of their own, so (a OR b) OR c gives a, b, c.
    static void Leaves(const TNode& node, std::vector<const TNode*>& leaves) {
        if (node.Kind == TNode::TKind::Or) {
            Leaves(*node.Left, leaves);
            Leaves(*node.Right, leaves);
        } else {
            leaves.push_back(&node);
        }
    }

    // A disjunction of equalities of one field with integers, as a phase
    // filter is, becomes one test of membership in a sorted set, so that its
    // cost does not grow with the number of terms. Anything else is kept.
    static std::unique_ptr<TNode> AsSet(std::unique_ptr<TNode> node) {
        // "Phase = 3 OR Phase = 1 OR 2 = Phase" becomes In on Phase with {1, 2, 3}. Constants are
        // already converted, so "Phase = '3'" on an integer field also qualifies. A leaf that is
        // not an integer equality, or that names a second field, keeps the Or tree. An inner group
        // already collapsed to In is not a Compare leaf, so "(P=1 OR P=2) OR P=3" stays an Or.
        if (node->Kind != TNode::TKind::Or)
            return node;
        std::vector<const TNode*> leaves;
        Leaves(*node, leaves);
        auto set = std::make_unique<TNode>();
        set->Kind = TNode::TKind::In;
        for (const TNode* leaf : leaves) {
            if (leaf->Kind != TNode::TKind::Compare || leaf->Op != TOp::Eq || leaf->A.IsNull ||
                leaf->B.IsNull)
                return node;
            const bool fieldFirst = leaf->A.Field >= 0;
            const TOperand& field = fieldFirst ? leaf->A : leaf->B;
            const TOperand& constant = fieldFirst ? leaf->B : leaf->A;
            const auto* i = std::get_if<qint64>(&constant.Constant);
            if (field.Field < 0 || constant.Field >= 0 || !i ||
                (set->A.Field >= 0 && field.Field != set->A.Field))
                return node;
            set->A.Field = field.Field;
            set->Set.push_back(*i);
        }
        // Sorting makes the set ready for InSet's binary search; duplicates do no harm.
        std::sort(set->Set.begin(), set->Set.end());
        return set;
    }

    // AND binds tighter than OR: "a OR b AND c" is a OR (b AND c).
    std::unique_ptr<TNode> ParseAnd() {
        auto left = ParseNot();
        while (IsWord(Peek(), "AND")) {
            Take();
            left = Binary(TNode::TKind::And, std::move(left), ParseNot());
        }
        return left;
    }

    // NOT applies to the following NOT, group or comparison; "NOT NOT x" nests. A group is parsed
    // by ParseOr, so it may hold OR.
    std::unique_ptr<TNode> ParseNot() {
        if (IsWord(Peek(), "NOT")) {
            Take();
            return Binary(TNode::TKind::Not, ParseNot(), nullptr);
        }
        if (Peek().Kind == TTokKind::LParen) {
            Take();
            auto inner = ParseOr();
            if (Peek().Kind != TTokKind::RParen)
                SyntaxError(FText, QStringLiteral("missing )"), Peek().Pos);
            Take();
            return inner;
        }
        return ParseComparison();
    }

    // A '-' may be followed only by a number token, with whitespace allowed between them: "- 5" is
    // -5.
    TOperand ParseOperand() {
        const TTok& t = Take();
        TOperand o;
        bool negative = false;
        const TTok* v = &t;
        if (t.Kind == TTokKind::Op && t.Text == QLatin1String("-")) {
            negative = true;
            v = &Take();
            if (v->Kind != TTokKind::Number)
                SyntaxError(FText, QStringLiteral("a number must follow '-'"), v->Pos);
        }
        switch (v->Kind) {
        case TTokKind::Number: {
            // Without '.' or 'e' an integer is tried first. A text too large for qint64, such as
            // 99999999999999999999, fails there and becomes a double.
            const QString text = negative ? QLatin1Char('-') + v->Text : v->Text;
            bool ok = false;
            if (!text.contains(QLatin1Char('.')) &&
                !text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                const qint64 i = text.toLongLong(&ok);
                if (ok)
                    o.Constant = i;
            }
            if (!ok) {
                const double d = text.toDouble(&ok);
                if (!ok)
                    SyntaxError(FText, QStringLiteral("bad number '%1'").arg(text), v->Pos);
                o.Constant = d;
            }
            return o;
        }
        case TTokKind::Text:
            o.Constant = v->Text;
            return o;
        // Words other than NULL and BLANK fall through to the field lookup, so bare and bracketed
        // names resolve the same way.
        case TTokKind::Word:
            if (v->Text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ||
                v->Text.compare(QLatin1String("BLANK"), Qt::CaseInsensitive) == 0) {
                o.IsNull = true;
                return o;
            }
            [[fallthrough]];
        case TTokKind::Field:
            o.Field = FieldIndex(*v);
            return o;
        // Operators, parentheses and End cannot start an operand; SyntaxError does not return.
        default:
            SyntaxError(FText,
                        v->Kind == TTokKind::End ? QStringLiteral("unexpected end")
                                                 : QStringLiteral("unexpected '%1'").arg(v->Text),
                        v->Pos);
        }
    }

    // The first case-insensitive match wins. An unknown name raises NotFound rather than
    // SqlSyntax.
    int FieldIndex(const TTok& t) const {
        for (std::size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i].Name.compare(t.Text, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Filter expression error: field '%1' not found in \"%2\"")
                .arg(t.Text, FText));
    }

    // Every comparison needs the form operand, operator, operand, so a lone field or constant is
    // refused for lack of an operator.
    std::unique_ptr<TNode> ParseComparison() {
        auto node = std::make_unique<TNode>();
        node->A = ParseOperand();
        const TTok& op = Take();
        if (op.Kind != TTokKind::Op || op.Text == QLatin1String("-"))
            SyntaxError(FText, QStringLiteral("a comparison operator is expected"), op.Pos);
        // Each Op text other than '-' that Tokenize makes is in this table, so Op is always set.
        static const std::pair<const char*, TOp> ops[] = {
            {"=", TOp::Eq}, {"<>", TOp::Ne}, {"!=", TOp::Ne}, {"<", TOp::Lt},
            {">", TOp::Gt}, {"<=", TOp::Le}, {">=", TOp::Ge}};
        for (const auto& [text, value] : ops)
            if (op.Text == QLatin1String(text))
                node->Op = value;
        node->B = ParseOperand();
        // NULL may be used only with =, <> or !=.
        if ((node->A.IsNull || node->B.IsNull) && node->Op != TOp::Eq && node->Op != TOp::Ne)
            SyntaxError(FText, QStringLiteral("NULL compares only with = or <>"), op.Pos);
        // A constant takes the type of the field it is compared with, so that
        // "12" matches an integer 12 and a date text a date.
        auto fit = [this](const TOperand& field, TOperand& constant) {
            if (field.Field >= 0 && constant.Field < 0 && !constant.IsNull) {
                const TFieldDef& def = FFields[static_cast<std::size_t>(field.Field)];
                constant.Constant =
                    ConvertValue(constant.Constant, def.Type,
                                 QStringLiteral("Filter on field %1").arg(def.Name));
            }
        };
        // Both orders are fitted, so "12 = Id" and "Id = '12'" convert alike. Field against field
        // and constant against constant stay as written. A constant that does not convert, such as
        // 'abc' for an integer field, raises from ConvertValue.
        fit(node->A, node->B);
        fit(node->B, node->A);
        return node;
    }

    // These references point at the arguments of TRecordFilter::Parse, which outlive the parser.
    const QString& FText;
    const std::vector<TFieldDef>& FFields;
    std::vector<TTok> FToks;
    std::size_t FPos = 0;
};

} // namespace

TRecordFilter::TRecordFilter() = default;
TRecordFilter::~TRecordFilter() = default;
TRecordFilter::TRecordFilter(TRecordFilter&&) noexcept = default;
TRecordFilter& TRecordFilter::operator=(TRecordFilter&&) noexcept = default;

// A text of only whitespace gives a filter with no root. Any parse error propagates, so no partial
// filter is returned.
TRecordFilter TRecordFilter::Parse(const QString& text, const std::vector<TFieldDef>& fields) {
    TRecordFilter filter;
    if (text.trimmed().isEmpty())
        return filter;
    filter.FRoot = TParser(text, fields).Parse();
    return filter;
}

// The callback's field indexes are those of the definitions given to Parse.
bool TRecordFilter::Accepts(const std::function<TValue(int field)>& value) const {
    return !FRoot || FRoot->Eval(value);
}
