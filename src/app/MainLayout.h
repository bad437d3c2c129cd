#pragma once

#include <QString>

#include <array>
#include <vector>

// The drive part of a path: "C:" for a local Windows path, "\\server\share"
// for a network path, "/" for an absolute path of this system; empty otherwise.
QString DrivePart(const QString& path);

// The main window's title: "Varnel - [<drive>] <title>" with a project open,
// else "Varnel Builder - <no project active>".
QString MainWindowTitle(bool projectOpen, const QString& projectPath, const QString& title);

// The widths of status panels 0 to 2 for a status bar `width` pixels wide:
// 0.6, 0.15 and 0.1 of it, each truncated to whole pixels.
std::array<int, 3> StatusPanelWidths(int width);

// How a grid is drawn, for fitting its columns.
struct TGridFrame {
    int Width = 0;          // the grid control's width in pixels
    int ScrollBarWidth = 0; // the system's vertical scroll bar width
    bool Indicator = false; // the row indicator column is shown
    bool ColLines = false;  // column lines are drawn
    bool Border3D = true;   // a single border drawn three-dimensional (else flat)
};

// Spreads the grid's free width evenly over `widths`: each column grows by the
// free pixels divided by the count (the remainder is dropped), or shrinks by
// the missing pixels divided by the count, rounded up.
std::vector<int> AdjustColumnWidths(std::vector<int> widths, const TGridFrame& frame);

// Widens each column narrower than its `least` width (its title's) to that
// width, taking the pixels from the columns with the most room above their
// own least, so that the total stays as it was where it can.
std::vector<int> KeepTitlesWhole(std::vector<int> widths, const std::vector<int>& least);

// A recent-project menu item: caption, visibility and whether it opens.
struct TMruItem {
    QString Caption;
    bool Visible = false;
    bool Enabled = false;
};

// The item for `title` with `prefix` ("&3 "): hidden when the title is empty,
// else enabled exactly when `isHere` (the title is in the project space).
TMruItem MruItem(const QString& prefix, const QString& title, bool isHere);
// The title a recent-project caption opens: from its fourth character, at most 100.
QString MruTitle(const QString& caption);
