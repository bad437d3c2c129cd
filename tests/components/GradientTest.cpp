/*
 * Checks the colour helpers with tables of cases: reading and building colours from parts, scaling
 * a colour by a factor, and blending two colours by a position between two bounds. Colours are
 * compared as RGB triples made by Rgb and ColorOf, which drop alpha. Alpha is then checked on its
 * own, and every result must be opaque. The last test rebuilds the tool bar's shading row by row
 * and checks that it steps evenly.
 */
#include "components/Gradient.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace {

using TRgb = std::array<int, 3>;

// Drops alpha so that the tables compare only red, green and blue.
TRgb Rgb(const QColor& color) {
    return {color.red(), color.green(), color.blue()};
}

QColor ColorOf(const TRgb& rgb) {
    return QColor(rgb[0], rgb[1], rgb[2]);
}

const TRgb White = {255, 255, 255};
const TRgb Black = {0, 0, 0};
// A grey menu colour and the same darkened by 0.65.
const TRgb Menu = {212, 208, 200};
// Each part is the menu part times 0.65, rounded: 212 gives 137.8, so 138; 208 gives 135.2, so
// 135; 200 gives 130.
const TRgb DarkMenu = {138, 135, 130};

TEST(ColorParts, PartsAreReadAsRgbAndMadeFromTheirLowEightBits) {
    // Only the low eight bits of each part count: 0x1D4 gives 0xD4 = 212, -1 gives 255, and 300 =
    // 0x12C gives 0x2C = 44.
    const QColor made = MakeColor(0x1D4, -1, 300);
    EXPECT_EQ((TRgb{RedOf(made), GreenOf(made), BlueOf(made)}), (TRgb{212, 255, 44}));
    EXPECT_EQ(made.alpha(), 255);

    // A colour given as HSV is still read as RGB; hue 240 at full saturation and value is pure
    // blue.
    const QColor hsv = QColor::fromHsv(240, 255, 255);
    EXPECT_EQ((TRgb{RedOf(hsv), GreenOf(hsv), BlueOf(hsv)}), (TRgb{0, 0, 255}));
}

// Rounding halves to even: for 1, 3 and 5 at 0.5 the halves 0.5, 1.5 and 2.5 give 0, 2 and 2.
// Results above 255 saturate, and a negative or NaN factor gives 0. An infinite factor keeps a
// zero part at 0 and saturates the others.
TEST(ScaleColor, EachPartIsMultipliedRoundedHalfToEvenAndSaturated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* label;
        TRgb color;
        double factor;
        TRgb scaled;
    } cases[] = {
        {"darkened", Menu, 0.65, DarkMenu},
        {"unchanged", {1, 128, 255}, 1, {1, 128, 255}},
        {"halves to even", {1, 3, 5}, 0.5, {0, 2, 2}},
        {"factor 0", Menu, 0, Black},
        {"brightened, saturating", {100, 0, 200}, 1.5, {150, 0, 255}},
        {"saturating", Menu, 2, White},
        {"huge factor", {1, 0, 1}, 1e300, {255, 0, 255}},
        {"infinite factor keeps zero", {0, 10, 255}, infinity, {0, 255, 255}},
        {"negative factor", White, -0.5, Black},
        {"not a number", White, nan, Black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QColor scaled = ScaleColor(ColorOf(c.color), c.factor);
        EXPECT_EQ(Rgb(scaled), c.scaled);
        EXPECT_EQ(scaled.alpha(), 255);
    }
}

TEST(ScaleColor, AlphaIsIgnored) {
    // Alpha 0 in still gives the parts doubled and alpha 255 out.
    const QColor scaled = ScaleColor(QColor(10, 20, 30, 0), 2);
    EXPECT_EQ(Rgb(scaled), (TRgb{20, 40, 60}));
    EXPECT_EQ(scaled.alpha(), 255);
}

// The step is the difference times the fraction, rounded half to even, added to the start colour.
// For three tenths, blue is 255 - 130 = 125, 0.3 × 125 = 37.5, rounded to 38, giving 217.
// Positions outside the bounds clamp to the nearer end. With one position, the blend gives color1
// at or below it and color2 above it. In the whole int range cases to - from does not fit in an
// int, so the span must not overflow.
TEST(GradientColor, BlendsFromTheColourAtFromToTheColourAtTo) {
    const struct {
        const char* label;
        TRgb color1;
        TRgb color2;
        int position;
        int from;
        int to;
        TRgb blended;
    } cases[] = {
        // The step from the lower colour is rounded, not the sum: 255 - 58.5
        // gives 197, not 196.
        {"middle", White, DarkMenu, 5, 0, 10, {197, 195, 193}},
        {"three tenths", White, DarkMenu, 3, 0, 10, {220, 219, 217}},
        {"at from", White, DarkMenu, 0, 0, 10, White},
        {"at to", White, DarkMenu, 10, 0, 10, DarkMenu},
        {"below from", White, DarkMenu, -3, 0, 10, White},
        {"above to", White, DarkMenu, 11, 0, 10, DarkMenu},
        {"range of two positions, first", Black, White, 0, 0, 1, Black},
        {"range of two positions, second", Black, White, 1, 0, 1, White},
        {"one position, at it", Black, White, 4, 4, 4, Black},
        {"one position, below it", Black, White, 3, 4, 4, Black},
        {"one position, above it", Black, White, 5, 4, 4, White},
        // Reversed: the bounds swap with their colours, and the rounded step
        // then starts from color2.
        {"reversed, at from", White, DarkMenu, 10, 10, 0, White},
        {"reversed, at to", White, DarkMenu, 0, 10, 0, DarkMenu},
        {"reversed, middle", White, DarkMenu, 5, 10, 0, {196, 195, 192}},
        {"reversed, beyond from", White, DarkMenu, 12, 10, 0, White},
        {"reversed, beyond to", White, DarkMenu, -1, 10, 0, DarkMenu},
        {"whole int range, middle", Black, White, 0, INT_MIN, INT_MAX, {128, 128, 128}},
        {"whole int range, at to", Black, White, INT_MAX, INT_MIN, INT_MAX, White},
        {"whole int range reversed, at to", Black, White, INT_MIN, INT_MAX, INT_MIN, White},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QColor blended =
            GradientColor(ColorOf(c.color1), ColorOf(c.color2), c.position, c.from, c.to);
        EXPECT_EQ(Rgb(blended), c.blended);
        EXPECT_EQ(blended.alpha(), 255);
    }
}

TEST(GradientColor, ResultsAreOpaqueWhateverTheAlphaOfTheEnds) {
    const QColor clear(255, 255, 255, 0);
    // Both calls use clear ends, one with from equal to to and one with a normal range; neither
    // may pass alpha 0 through.
    EXPECT_EQ(GradientColor(clear, clear, 0, 0, 0).alpha(), 255);
    EXPECT_EQ(GradientColor(clear, clear, 5, 0, 10).alpha(), 255);
}

// The tool bar's background: rows 0 to 29 from white to the menu colour
// darkened by 0.65, shading evenly.
TEST(GradientColor, ToolBarRowsShadeEvenlyFromWhiteToTheDarkenedMenuColour) {
    // Darkening the menu colour by 0.65 gives DarkMenu, the last row's colour.
    const QColor dark = ScaleColor(ColorOf(Menu), 0.65);
    TRgb rows[30];
    for (int y = 0; y <= 29; ++y)
        rows[y] = Rgb(GradientColor(Qt::white, dark, y, 0, 29));
    EXPECT_EQ(rows[0], White);
    // Row 15 is 15/29 of the way; for red, 117 × 15 / 29 ≈ 60.5, rounded to 61, gives 255 - 61 =
    // 194.
    EXPECT_EQ(rows[15], (TRgb{194, 193, 190}));
    EXPECT_EQ(rows[29], DarkMenu);
    for (int part = 0; part < 3; ++part) {
        // For red the total is 117 and 117 / 29 is 4 in integer division, so each row may darken
        // red by 4 or 5.
        const int total = White[part] - DarkMenu[part];
        for (int y = 1; y <= 29; ++y) {
            // Every step darkens by the whole change over 29 rows, give or
            // take the rounding of its two ends.
            const int step = rows[y - 1][part] - rows[y][part];
            EXPECT_GE(step, total / 29) << "part " << part << ", row " << y;
            EXPECT_LE(step, total / 29 + 1) << "part " << part << ", row " << y;
        }
    }
}

} // namespace
