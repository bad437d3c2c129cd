#include "components/QuerySort.h"

#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QStringList Lines(std::initializer_list<const char*> lines) {
    QStringList result;
    for (const char* line : lines) {
        result << Q(line);
    }
    return result;
}

TEST(SqlWords, BlanksCommasAndLineEndsSeparateWords) {
    const struct {
        QStringList lines;
        QStringList words;
    } cases[] = {
        {{}, {}},
        {Lines({"", "   "}), {}},
        {Lines({"  a   b  "}), Lines({"a ", "b "})},
        {Lines({"a,b ,c , d"}), Lines({"a ", ", ", "b ", ", ", "c ", ", ", "d "})},
        {Lines({",,"}), Lines({", ", ", "})},
        {Lines({"x\ty\t", "z;", "", "'a  b'"}), Lines({"x\ty\t ", "z; ", "'a ", "b' "})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlWords(c.lines), c.words) << c.lines.join(u'|').toStdString();
    }
}

TEST(FindOrderBy, FirstOrderFollowedByBy) {
    const struct {
        QStringList words;
        int index;
    } cases[] = {
        {{}, -1},
        {Lines({"ORDER "}), -1},
        {Lines({"ORDER ", "BY "}), 0},
        {Lines({"x ", "Order ", "bY ", "ORDER ", "BY "}), 1},
        {Lines({"BY ", "ORDER "}), -1},
        {Lines({"ORDER ", "x ", "BY "}), -1},
        {Lines({"ORDER", "BY"}), -1},
        {Lines({"ORDER\tBY "}), -1},
        {Lines({"ORDER ", "ORDER ", "BY "}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindOrderBy(c.words), c.index) << c.words.join(u'|').toStdString();
    }
}

// Each click starts from the line the previous one wrote, as the grid keeps the
// rewritten text in its query.
TEST(QuerySortText, RepeatedClicksKeepEarlierKeysBehindTheNewOne) {
    const QString select =
        QStringLiteral("Select * from Projname where not(Projname.reservedlibrary =1) ");
    const struct {
        const char* field;
        bool ascending;
        const char* orderBy;
    } clicks[] = {
        {"LongName", true, "ORDER BY LONGNAME ASC"},
        {"LongName", false, "ORDER BY LONGNAME DESC "},
        {"ShortName", true, "ORDER BY SHORTNAME ASC, LONGNAME DESC "},
        {"LongName", true, "ORDER BY LONGNAME ASC, SHORTNAME ASC "},
    };
    QStringList sql{select};
    for (const auto& click : clicks) {
        const QString line = QuerySortText(sql, Q(click.field), click.ascending);
        EXPECT_EQ(line, select + Q(click.orderBy)) << click.field;
        sql = QStringList{line};
    }
}

TEST(QuerySortText, RewritesTheText) {
    const struct {
        QStringList sql;
        const char* field;
        bool ascending;
        const char* line;
    } cases[] = {
        // Word splitting: runs of blanks become one, even inside a literal;
        // a comma stands alone; tabs stay inside words; line ends separate.
        {Lines({"  select  *   from t where name = 'a   b'  "}), "Name", true,
         "select * from t where name = 'a b' ORDER BY NAME ASC"},
        {Lines({"select a,b , c from t"}), "b", false, "select a , b , c from t ORDER BY B DESC"},
        {Lines({"select\ta from t order\tby a"}), "a", true,
         "select\ta from t order\tby a ORDER BY A ASC"},
        {Lines({"select *", "", "   ", "from t", "order", "by x desc"}), "y", true,
         "select * from t order by Y ASC, x desc "},

        // The clicked column's old key leaves, with any direction word and one
        // comma; the other keys follow the new one in their order.
        {Lines({"select * from t order by x"}), "X", false, "select * from t order by X DESC "},
        {Lines({"select * from t ORDER BY x Ascending"}), "x", true,
         "select * from t ORDER BY X ASC "},
        {Lines({"select * from t ORDER BY x dEsC"}), "x", true, "select * from t ORDER BY X ASC "},
        {Lines({"select * from t ORDER BY X descending, y asc"}), "x", true,
         "select * from t ORDER BY X ASC, y asc "},
        {Lines({"select * from t order by a asc, x DESC"}), "x", false,
         "select * from t order by X DESC, a asc "},
        {Lines({"select * from t order by a, x asc, b"}), "x", false,
         "select * from t order by X DESC, a , b "},
        {Lines({"select * from t order by a desc, x, b asc"}), "x", false,
         "select * from t order by X DESC, a desc , b asc "},
        {Lines({"select * from t order by x, x"}), "x", true, "select * from t order by X ASC "},

        // The column as the statement's last word: its ";" goes with it.
        {Lines({"select * from t order by x;"}), "x", true, "select * from t order by X ASC "},
        {Lines({"select * from t order by a, x;"}), "x", true,
         "select * from t order by X ASC, a "},
        // A ";" after a direction word, or standing alone, ends the key list
        // and stays after the new key.
        {Lines({"select * from t order by x desc;"}), "x", true,
         "select * from t order by X ASC desc; "},
        {Lines({"select * from t order by x ;"}), "x", false, "select * from t order by X DESC ; "},

        // Only the first ORDER BY is edited, and its key list ends at the first
        // item that is neither a key, a direction word nor a comma.
        {Lines({"select * from (select x from t order by a desc ) s order by x"}), "x", true,
         "select * from (select x from t order by X ASC, a desc ) s order by x "},

        // A table prefix never matches: those keys stay behind the new one.
        {Lines({"select * from t order by t.x, y"}), "x", true,
         "select * from t order by X ASC, t.x , y "},

        // Only a-z are upper-cased and compared without case.
        {Lines({"select * from t order by größe, GRÖßE"}), "Größe", true,
         "select * from t order by GRößE ASC, GRÖßE "},

        // Without an ORDER BY ("order" alone is none), one is appended after the
        // last word, even after a ";". An ORDER BY that ends the text takes the
        // key after it.
        {Lines({"select * from t where a = 1"}), "a", false,
         "select * from t where a = 1 ORDER BY A DESC"},
        {Lines({"select * from t;"}), "a", true, "select * from t; ORDER BY A ASC"},
        {Lines({"select * from t order"}), "x", true, "select * from t order ORDER BY X ASC"},
        {Lines({"select * from t order by"}), "x", true, "select * from t order by X ASC "},
        {{}, "x", true, "ORDER BY X ASC"},
        {Lines({""}), "x", false, "ORDER BY X DESC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuerySortText(c.sql, Q(c.field), c.ascending), Q(c.line))
            << c.sql.join(u'|').toStdString();
    }
}

// Whatever the text, a click gives a line that holds the new key, and
// clicking again on that line works too.
TEST(QuerySortText, AnyTextGivesALineWithTheKey) {
    const char* const texts[] = {
        ",,,,",
        "order by",
        "ORDER BY ,",
        "; ",
        ", order by ,",
        "order by x, , x",
        "order by ; ; x",
        "order by x x x",
        "order by x,",
        ",x",
        "by order by",
        "order by , asc",
        "order by x, asc, desc",
        " ",
        "order by x;;",
    };
    for (const char* text : texts) {
        for (const char* field : {"X", "", ";", ","}) {
            QStringList sql{Q(text)};
            for (const bool ascending : {true, false, true}) {
                const QString line = QuerySortText(sql, Q(field), ascending);
                const QString key = Q(field) + Q(ascending ? " ASC" : " DESC");
                EXPECT_TRUE(line.contains(key)) << text << " / " << field;
                sql = QStringList{line};
            }
        }
    }
}

} // namespace
