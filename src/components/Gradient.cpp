#include "components/Gradient.h"

#include <cmath>
#include <utility>

// Parts are rounded with std::nearbyint: halves go to the even neighbour in
// the default rounding mode, which the program never changes.

namespace {

// `color` as an opaque RGB colour.
QColor Plain(const QColor& color) {
    return MakeColor(RedOf(color), GreenOf(color), BlueOf(color));
}

int ScalePart(int part, double factor) {
    // Zero stays zero, also for an infinite factor, whose product with zero
    // is not a number.
    if (part == 0)
        return 0;
    const double scaled = part * factor;
    // Compared before the conversion, so a huge product never reaches int.
    if (scaled >= 255)
        return 255;
    return static_cast<int>(std::nearbyint(scaled));
}

// The rounded step from `low` towards `high` lies between the two, so the
// sum needs no clamping to 0..255.
int BlendPart(int low, int high, double t) {
    return low + static_cast<int>(std::nearbyint((high - low) * t));
}

} // namespace

int RedOf(const QColor& color) {
    return color.red();
}

int GreenOf(const QColor& color) {
    return color.green();
}

int BlueOf(const QColor& color) {
    return color.blue();
}

QColor MakeColor(int red, int green, int blue) {
    return QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QColor ScaleColor(const QColor& color, double factor) {
    if (!(factor >= 0)) // also for a factor that is not a number
        return MakeColor(0, 0, 0);
    return MakeColor(ScalePart(RedOf(color), factor), ScalePart(GreenOf(color), factor),
                     ScalePart(BlueOf(color), factor));
}

QColor GradientColor(const QColor& color1, const QColor& color2, int position, int from, int to) {
    QColor lowColor = Plain(color1);
    QColor highColor = Plain(color2);
    int low = from;
    int high = to;
    if (high < low) {
        std::swap(low, high);
        std::swap(lowColor, highColor);
    }
    if (position < low)
        return lowColor;
    if (position > high)
        return highColor;
    if (low == high)
        return lowColor;
    // In 64 bits: the span of two ints may exceed an int.
    const double t = double(qint64(position) - low) / double(qint64(high) - low);
    return MakeColor(BlendPart(RedOf(lowColor), RedOf(highColor), t),
                     BlendPart(GreenOf(lowColor), GreenOf(highColor), t),
                     BlendPart(BlueOf(lowColor), BlueOf(highColor), t));
}
