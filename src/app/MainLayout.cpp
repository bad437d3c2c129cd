/*
 * Pure helper functions for the main window: its title, the widths of the status panels, the
 * fitting of grid columns, and the recent-project menu items. They keep no state; they only
 * compute values from their arguments.
 */
#include "app/MainLayout.h"

#include <QRegularExpression>

QString DrivePart(const QString& path) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // The share pattern matches two leading slashes of either kind, a server name, a separator and
    // a share name: "\\srv\data\x" gives "\\srv\data".
    static const QRegularExpression share(QStringLiteral(R"(^(\\\\|//)[^\\/]+[\\/][^\\/]+)"));
    // The drive letter is tested first: "C:\work" gives "C:".
    if (const auto match = drive.match(path); match.hasMatch())
        return match.captured();
    if (const auto match = share.match(path); match.hasMatch())
        return match.captured();
    // "/home/x" gives "/", while a relative path such as "docs/a" gives empty text. "//srv/data"
    // has already matched the share pattern above.
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
}

QString MainWindowTitle(bool projectOpen, const QString& projectPath, const QString& title) {
    if (!projectOpen)
        return QStringLiteral("Varnel Builder - <no project active>");
    return QStringLiteral("Varnel - [") + DrivePart(projectPath) + QStringLiteral("] ") + title;
}

std::array<int, 3> StatusPanelWidths(int width) {
    // For example, a width of 800 gives 480, 120 and 80.
    return {static_cast<int>(width * 0.6), static_cast<int>(width * 0.15),
            static_cast<int>(width * 0.1)};
}

std::vector<int> AdjustColumnWidths(std::vector<int> widths, const TGridFrame& frame) {
    const int n = static_cast<int>(widths.size());
    if (n == 0)
        return widths;
    int total = 0;
    for (const int w : widths)
        total += w;
    if (frame.ColLines)
        total += n;
    int free = frame.Width - frame.ScrollBarWidth;
    if (frame.Indicator)
        free -= frame.ColLines ? 12 : 11;
    free -= frame.Border3D ? 4 : 2;
    int change = 0;
    if (free > total)
        change = (free - total) / n;
    else if (free < total)
        change = -((total - free) / n + ((total - free) % n != 0 ? 1 : 0));
    for (int& w : widths)
        w += change;
    return widths;
}

std::vector<int> KeepTitlesWhole(std::vector<int> widths, const std::vector<int>& least) {
    const std::size_t n = std::min(widths.size(), least.size());
    for (std::size_t c = 0; c < n; ++c) {
        // Take widths {30, 100} with least {50, 60}: column 1 has the most room (40), so 20 pixels
        // move across, giving {50, 80}.
        while (widths[c] < least[c]) {
            std::size_t roomiest = c;
            for (std::size_t o = 0; o < n; ++o)
                if (widths[o] - least[o] > widths[roomiest] - least[roomiest])
                    roomiest = o;
            const int room = widths[roomiest] - least[roomiest];
            const int take = std::min(least[c] - widths[c], room);
            // When the short column itself has the most room, or no column has any room, it is
            // simply set to its least width and the total grows.
            if (roomiest == c || take <= 0) {
                widths[c] = least[c]; // nothing to take: the grid scrolls
                break;
            }
            widths[roomiest] -= take;
            widths[c] += take;
        }
    }
    return widths;
}

TMruItem MruItem(const QString& prefix, const QString& title, bool isHere) {
    const QString shown = title.isEmpty() ? QStringLiteral("No Project") : title;
    TMruItem item;
    item.Caption = prefix + shown;
    // An empty title becomes "No Project" and is hidden; a title that is literally "No Project" is
    // hidden too.
    item.Visible = shown != QStringLiteral("No Project");
    item.Enabled = item.Visible && isHere;
    return item;
}

QString MruTitle(const QString& caption) {
    // "&3 Hall" gives "Hall": the three-character prefix is dropped, and at most 100 characters
    // are kept.
    return caption.mid(3, 100);
}
