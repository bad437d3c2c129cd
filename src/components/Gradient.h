#pragma once

#include <QColor>

// Colour arithmetic on plain red, green and blue parts of 0 to 255. Colours
// are QColor values that are already resolved: a system colour is a palette
// role, which the caller looks up in the application palette (the menu
// colour is QApplication::palette("QMenu").color(QPalette::Window)). Colours
// in another colour model than RGB (HSV, CMYK) are converted to RGB; alpha is ignored, and every
// colour returned is opaque.

// The red, green or blue part of `color`, 0 to 255.
int RedOf(const QColor& color);
int GreenOf(const QColor& color);
int BlueOf(const QColor& color);

// The opaque colour made of the low 8 bits of each part.
QColor MakeColor(int red, int green, int blue);

// `color` with each part multiplied by `factor`, rounded to the nearest
// integer with halves to the even neighbour and lowered to 255 when larger.
// A negative factor or one that is not a number gives black.
QColor ScaleColor(const QColor& color, double factor);

// The colour at `position` of a linear blend from `color1` at `from` to
// `color2` at `to`; `from` may be above `to`. A position outside the range
// gives the colour of the nearer end. When `from` equals `to`, that position
// and those below give `color1`, those above `color2`.
QColor GradientColor(const QColor& color1, const QColor& color2, int position, int from, int to);
