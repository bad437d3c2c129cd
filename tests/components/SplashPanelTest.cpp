#include "components/SplashPanel.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

// Readable failures; in the global namespace, where lookup by argument finds
// them for Qt's types.
static std::ostream& operator<<(std::ostream& out, const QRect& rect) {
    // Prints a rectangle as x,y wxh, e.g. 68,68 64x64, so a failed EXPECT_EQ shows both
    // geometries.
    return out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

static std::ostream& operator<<(std::ostream& out, const QPoint& point) {
    return out << point.x() << "," << point.y();
}

namespace {

TEST(SplashLayout, PictureCentredAndTextsHangingBelowIt) {
    const struct {
        const char* label;
        QSize panel;
        QSize picture;
        QSize title;
        QSize copyright;
        TSplashLayout layout;
    } cases[] = {
        {"blank logo",
         {200, 200},
         {64, 64},
         {50, 20},
         {60, 15},
         {{68, 68, 64, 64}, {75, 132}, {70, 156}, {70, 176}}},
        {"odd differences are truncated",
         {201, 151},
         {64, 64},
         {51, 20},
         {60, 15},
         {{68, 43, 64, 64}, {75, 107}, {70, 131}, {70, 151}}},
        {"program logo",
         {400, 300},
         {105, 105},
         {120, 27},
         {90, 15},
         {{147, 97, 105, 105}, {140, 202}, {155, 233}, {155, 253}}},
        // Cut to the panel: the text starts below the visible area.
        {"logo larger than the panel",
         {200, 200},
         {300, 250},
         {50, 20},
         {60, 15},
         {{0, 0, 200, 200}, {75, 200}, {70, 224}, {70, 244}}},
        {"logo wider than the panel",
         {200, 200},
         {300, 50},
         {50, 20},
         {60, 15},
         {{0, 75, 200, 50}, {75, 125}, {70, 149}, {70, 169}}},
        // -101 / 2 is -50: truncated toward zero, not rounded down. The
        // version line keeps the copyright line's left edge.
        {"texts wider than the panel",
         {200, 200},
         {64, 64},
         {301, 20},
         {203, 15},
         {{68, 68, 64, 64}, {-50, 132}, {-1, 156}, {-1, 176}}},
        {"empty panel",
         {0, 0},
         {64, 64},
         {50, 20},
         {60, 15},
         {{0, 0, 0, 0}, {-25, 0}, {-30, 24}, {-30, 44}}},
    };
    for (const auto& c : cases) {
        // Tags every failure in this iteration with the case's label.
        SCOPED_TRACE(c.label);
        const TSplashLayout layout = SplashLayout(c.panel, c.picture, c.title, c.copyright);
        EXPECT_EQ(layout.Logo, c.layout.Logo);
        EXPECT_EQ(layout.Title, c.layout.Title);
        EXPECT_EQ(layout.Copyright, c.layout.Copyright);
        EXPECT_EQ(layout.Version, c.layout.Version);
    }
}

// A panel on a host window, which a test shows when it needs resize events.
class SplashPanelTest : public ::testing::Test {
protected:
    // Uses EXPECT_NE rather than ASSERT, so it can run in member initialisers; a missing child
    // fails the test and the call returns null.
    QLabel* Child(const char* name) {
        QLabel* child = Panel->findChild<QLabel*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The children are where SplashLayout puts them for the current sizes.
    void ExpectLaidOut() {
        const TSplashLayout layout =
            SplashLayout(Panel->size(), Panel->myLogo().size(), Title->size(), Copyright->size());
        EXPECT_EQ(Logo->geometry(), layout.Logo);
        EXPECT_EQ(Title->pos(), layout.Title);
        EXPECT_EQ(Copyright->pos(), layout.Copyright);
        EXPECT_EQ(Version->pos(), layout.Version);
    }

    // Declared before Panel, so it is built first and, as the Qt parent, destroys the panel with
    // it; the label lookups below rely on Panel being initialised before them, which declaration
    // order ensures.
    QWidget Host;
    TSplashPanel* Panel = new TSplashPanel(&Host);
    QLabel* Logo = Child("imgSplashLogo");
    QLabel* Title = Child("lblSplashTitle");
    QLabel* Copyright = Child("lblSplashCopyright");
    QLabel* Version = Child("lblSplashVersion");
};

TEST_F(SplashPanelTest, StartsWhiteWithABlankLogoAndPlaceholderTexts) {
    EXPECT_EQ(Panel->size(), QSize(200, 200));
    EXPECT_TRUE(Panel->autoFillBackground());
    EXPECT_EQ(Panel->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(Panel->myLogo().size(), QSize(64, 64));
    // Alpha 0 at an inner pixel: the default logo is fully transparent.
    EXPECT_EQ(Panel->myLogo().toImage().pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(Panel->myTitle(), "Title");
    EXPECT_EQ(Panel->myCopyright(), "Copyright");
    EXPECT_EQ(Panel->myVersion(), "Version");
    EXPECT_EQ(Title->text(), "Title");
    EXPECT_EQ(Copyright->text(), "Copyright");
    EXPECT_EQ(Version->text(), "Version");

    EXPECT_EQ(Title->font().family(), "Verdana");
    EXPECT_EQ(Title->font().pointSize(), 17);
    // Only the title gets its own font; the other two texts use the panel's.
    EXPECT_EQ(Copyright->font(), Panel->font());
    EXPECT_EQ(Version->font(), Panel->font());

    // Laid out at once, before any resize.
    EXPECT_EQ(Logo->geometry(), QRect(68, 68, 64, 64));
    ExpectLaidOut();
}

TEST_F(SplashPanelTest, TextSettersSizeTheLabelAndKeepItsLeftEdgeUntilTheNextLayout) {
    const QPoint titleAt = Title->pos();
    const int titleWidth = Title->width();
    Panel->SetMyTitle("A much longer title than before");
    EXPECT_EQ(Panel->myTitle(), "A much longer title than before");
    EXPECT_EQ(Title->text(), "A much longer title than before");
    // The setter resizes the label but does not move it, so the title keeps its old left edge.
    EXPECT_EQ(Title->pos(), titleAt);
    EXPECT_GT(Title->width(), titleWidth);

    Panel->SetMyCopyright("Copyright (c) Varnel");
    Panel->SetMyVersion("Version 1.2.3");
    EXPECT_EQ(Copyright->text(), "Copyright (c) Varnel");
    EXPECT_EQ(Version->text(), "Version 1.2.3");
    EXPECT_EQ(Version->width(), Version->sizeHint().width());

    Panel->Relayout();
    ExpectLaidOut();
    // After Relayout the wider title is recentred, so it no longer starts where it did.
    EXPECT_NE(Title->pos(), titleAt);
}

TEST_F(SplashPanelTest, MarkupInATextIsShownAsWritten) {
    // As rich text it would take the width of "bold" only.
    Panel->SetMyTitle("<b>bold</b>");
    EXPECT_GE(Title->width(), Title->fontMetrics().horizontalAdvance("<b>bold</b>"));
}

TEST_F(SplashPanelTest, EveryResizeLaysTheChildrenOut) {
    // The host must be shown for Qt to deliver resize events to the panel; the widths include 31,
    // narrower than the 64-pixel default logo.
    Host.resize(600, 500);
    Host.show();
    for (const QSize size : {QSize(400, 300), QSize(150, 90), QSize(31, 500)}) {
        SCOPED_TRACE(size.width());
        Panel->resize(size);
        ExpectLaidOut();
    }
}

TEST_F(SplashPanelTest, SettingTheLogoLaysThePanelOutAgain) {
    const QPixmap logo = ProgramLogo();
    ASSERT_EQ(logo.size(), QSize(105, 105));
    Panel->SetMyLogo(logo);
    EXPECT_TRUE(Panel->myLogo().toImage() == logo.toImage());
    // The 105-pixel logo centres in the 200-pixel panel at (200 - 105) / 2 = 47.
    EXPECT_EQ(Logo->geometry(), QRect(47, 47, 105, 105));
    ExpectLaidOut();
}

TEST_F(SplashPanelTest, ALogoLargerThanThePanelShowsItsTopLeftPart) {
    // Red where the panel can show it, blue beyond.
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // The temporary QPainter is destroyed at the end of the statement, which finishes the fill
    // before the image is used.
    QPainter(&big).fillRect(0, 0, 200, 200, Qt::red);
    Panel->SetMyLogo(QPixmap::fromImage(big));
    EXPECT_EQ(Logo->geometry(), QRect(0, 0, 200, 200));
    // The logo is cut to the panel's 200 pixels, so the title starts at its bottom edge.
    EXPECT_EQ(Title->y(), 200);

    // Grabbing the label renders what it shows; red in all four corners means the picture is
    // neither scaled nor centred but shown from its top-left.
    const QImage shown = Logo->grab().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 199), QPoint(199, 199)})
        EXPECT_EQ(shown.pixelColor(at), QColor(Qt::red)) << at;
}

} // namespace
