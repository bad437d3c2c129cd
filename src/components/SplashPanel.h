#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;

// The program's own logo, 105 by 105 pixels.
QPixmap ProgramLogo();

// Where the splash panel puts its children: the logo image's bounds and the
// top-left corners of the three labels, which keep the sizes of their texts.
struct TSplashLayout {
    QRect Logo;
    QPoint Title;
    QPoint Copyright;
    QPoint Version;
};

// The layout of a panel of size `panel` showing a picture of size `picture`
// and labels of sizes `title` and `copyright`. The logo image is the picture
// cut to the panel (width and height separately, keeping its top-left part)
// and centred in the panel; the title hangs centred below it, the copyright
// line centred 4 pixels below the title, and the version line 20 pixels
// below the copyright line at its left edge. Halves are truncated toward
// zero, also for a label wider than the panel.
TSplashLayout SplashLayout(QSize panel, QSize picture, QSize title, QSize copyright);

// A white panel that shows a logo with a title, a copyright line and a version
// line under it, laid out by SplashLayout on every resize and whenever the
// logo changes. It starts at 200 by 200 pixels with a blank 64 by 64 logo and
// the texts "Title", "Copyright" and "Version".
class TSplashPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap myLogo READ myLogo WRITE SetMyLogo)
    Q_PROPERTY(QString myTitle READ myTitle WRITE SetMyTitle)
    Q_PROPERTY(QString myCopyright READ myCopyright WRITE SetMyCopyright)
    Q_PROPERTY(QString myVersion READ myVersion WRITE SetMyVersion)

public:
    explicit TSplashPanel(QWidget* parent = nullptr);

    const QPixmap& myLogo() const { return FLogo; }
    // Shows `logo` and lays the panel out again.
    void SetMyLogo(const QPixmap& logo);

    // Each text setter shows the text in its label, which takes the width of
    // the new text and keeps its left edge until the next layout: a caller
    // that changes texts calls Relayout afterwards to centre them again.
    const QString& myTitle() const { return FTitle; }
    void SetMyTitle(const QString& title);
    const QString& myCopyright() const { return FCopyright; }
    void SetMyCopyright(const QString& copyright);
    const QString& myVersion() const { return FVersion; }
    void SetMyVersion(const QString& version);

    // Places the children by SplashLayout for the current sizes, as every
    // resize does.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap FLogo;
    QString FTitle;
    QString FCopyright;
    QString FVersion;
    QLabel* FLogoImage;
    QLabel* FTitleLabel;
    QLabel* FCopyrightLabel;
    QLabel* FVersionLabel;
};
