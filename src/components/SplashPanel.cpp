/*
 * Builds the splash panel, a white widget showing a logo picture and three plain-text labels
 * placed by SplashLayout, a function of sizes alone. Each text setter stores its value and resizes
 * its label. Only the constructor, SetMyLogo and resizes call Relayout, so a label that changes
 * its text keeps its old top-left corner until the next layout. ProgramLogo registers the
 * component resources before it loads the logo from them.
 */
#include "components/SplashPanel.h"

#include "components/ComponentResources.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

namespace {

QLabel* MakeTextLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // The texts come from the version information; markup in them is shown
    // as it is written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Shows `text` in `label`, sized to the text, its top-left corner kept.
void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

} // namespace

QPixmap ProgramLogo() {
    // Registers the component resources first, so that the ":/components" path below can be found.
    InitComponentResources();
    return QPixmap(QStringLiteral(":/components/logo.png"));
}

TSplashLayout SplashLayout(QSize panel, QSize picture, QSize title, QSize copyright) {
    // boundedTo limits width and height separately. For example, a 300 by 80 picture in a 200 by
    // 200 panel gives a 200 by 80 image at (0, 60).
    const QSize image = picture.boundedTo(panel);
    TSplashLayout layout;
    layout.Logo = QRect(
        QPoint((panel.width() - image.width()) / 2, (panel.height() - image.height()) / 2), image);
    // The title's top is the logo's bottom edge. In the example above, a 100 by 20 title goes to
    // (50, 140).
    layout.Title = QPoint((panel.width() - title.width()) / 2, layout.Logo.top() + image.height());
    layout.Copyright =
        QPoint((panel.width() - copyright.width()) / 2, layout.Title.y() + title.height() + 4);
    layout.Version = QPoint(layout.Copyright.x(), layout.Copyright.y() + 20);
    return layout;
}

// The labels are children of the panel, so Qt deletes them with it. FLogo starts as a 64 by 64
// pixmap that is filled transparent below.
TSplashPanel::TSplashPanel(QWidget* parent)
    : QWidget(parent), FLogo(64, 64), FLogoImage(new QLabel(this)),
      FTitleLabel(MakeTextLabel(this, QStringLiteral("lblSplashTitle"))),
      FCopyrightLabel(MakeTextLabel(this, QStringLiteral("lblSplashCopyright"))),
      FVersionLabel(MakeTextLabel(this, QStringLiteral("lblSplashVersion"))) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    // Dark text whatever the theme, as the background is always white.
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);
    resize(200, 200);

    FLogo.fill(Qt::transparent);
    FLogoImage->setObjectName(QStringLiteral("imgSplashLogo"));
    // A picture larger than the image shows its top-left part.
    FLogoImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLogoImage->setPixmap(FLogo);
    FTitleLabel->setFont(QFont(QStringLiteral("Verdana"), 17));

    // The default texts are shown before the first layout, so that the labels already have the
    // sizes of their texts when Relayout centres them.
    SetMyTitle(QStringLiteral("Title"));
    SetMyCopyright(QStringLiteral("Copyright"));
    SetMyVersion(QStringLiteral("Version"));
    // With the 200 by 200 size and the 64 by 64 logo, the logo lands at (68, 68).
    Relayout();
}

void TSplashPanel::SetMyLogo(const QPixmap& logo) {
    FLogo = logo;
    FLogoImage->setPixmap(FLogo);
    Relayout();
}

void TSplashPanel::SetMyTitle(const QString& title) {
    FTitle = title;
    ShowText(FTitleLabel, FTitle);
}

void TSplashPanel::SetMyCopyright(const QString& copyright) {
    FCopyright = copyright;
    ShowText(FCopyrightLabel, FCopyright);
}

void TSplashPanel::SetMyVersion(const QString& version) {
    FVersion = version;
    ShowText(FVersionLabel, FVersion);
}

void TSplashPanel::Relayout() {
    const TSplashLayout layout =
        SplashLayout(size(), FLogo.size(), FTitleLabel->size(), FCopyrightLabel->size());
    FLogoImage->setGeometry(layout.Logo);
    FTitleLabel->move(layout.Title);
    FCopyrightLabel->move(layout.Copyright);
    FVersionLabel->move(layout.Version);
}

void TSplashPanel::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, and the layout then uses the new size().
    QWidget::resizeEvent(event);
    Relayout();
}
