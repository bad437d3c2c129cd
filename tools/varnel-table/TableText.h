#pragma once

#include "db/format/ParadoxTable.h"

#include <QString>

#include <string>

// How varnel-table writes one value as a tab-separated cell: a blank is an
// empty cell, dates and times are ISO 8601, numbers are in their shortest
// round-trip form, text has backslash, tab and line breaks escaped (\\, \t,
// \n), and binary values are written as "<N bytes>".
QString CellText(const TFieldDef& field, const TValue& value);

// Writes `value` in its shortest round-trip form, as std::to_chars writes
// it, into `buffer` and returns the end; a number of at most two decimals
// (prices and quantities, most of a table's numbers) is written without the
// general algorithm.
char* ShortestText(char (&buffer)[32], double value);

// Appends CellText of the value to `out` as UTF-8; numbers, blanks and text
// that needs neither escapes nor more than ASCII go straight in, without a
// string of their own, which is what makes a dump of a large table fast.
void AppendCellText(std::string& out, const TFieldDef& field, const TValue& value);
