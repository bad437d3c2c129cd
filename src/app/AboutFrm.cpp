/*
 * Builds the "About" dialog's widgets once in the constructor, where the labels hold placeholder
 * texts. Each showing calls FormActivate from showEvent, which replaces those texts from the
 * version information and refills the memo from the program state. That state is held by
 * reference, so it must outlive the dialog. ShowAbout runs Execute through the prompt's
 * ShowDialog.
 */
#include "app/AboutFrm.h"

#include "components/SplashPanel.h"
#include "platform/Prompt.h"
#include "platform/VersionInfo.h"
#include "settings/AboutText.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The label is created as a child of `parent`, which then owns and deletes it.
QLabel* Label(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // The texts come from the version information; markup in them is shown
    // as it is written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// With CustomizeWindowHint only the listed hints apply: a title bar and a close box, with no
// minimize or maximize buttons.
TAboutFrm::TAboutFrm(const TProgramState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FState(state) {
    setObjectName(QStringLiteral("TAboutFrm"));
    setWindowTitle(QStringLiteral("About"));

    auto* pnlUnder = new QFrame(this);
    pnlUnder->setObjectName(QStringLiteral("pnlUnder"));
    // A lowered outer and a raised inner bevel: an etched frame.
    pnlUnder->setFrameStyle(QFrame::Box | QFrame::Sunken);
    imgProgIcon = new QLabel(pnlUnder);
    imgProgIcon->setObjectName(QStringLiteral("imgProgIcon"));
    // Whatever pixmap is set, the program's logo included, is scaled to fill these 33 by 33
    // pixels.
    imgProgIcon->setFixedSize(33, 33);
    imgProgIcon->setScaledContents(true);
    lblProductName =
        Label(pnlUnder, QStringLiteral("lblProductName"), QStringLiteral("Product Name"));
    lblVersion = Label(pnlUnder, QStringLiteral("lblVersion"), QStringLiteral("Version"));
    lblCompiled = Label(pnlUnder, QStringLiteral("lblCompiled"), QStringLiteral("Compiled"));
    lblCopyright = Label(pnlUnder, QStringLiteral("lblCopyright"), QStringLiteral("Copyright"));
    lblComments = Label(pnlUnder, QStringLiteral("lblComments"), QStringLiteral("Comments"));
    // A fixed width with word wrap makes a long comment add lines rather than widen the dialog.
    lblComments->setFixedWidth(479);
    lblComments->setWordWrap(true);
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), pnlUnder);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Folders and options"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab stops a little wider than "Milestone": the short names end before
    // the next stop and the long ones ("Include Reference", "Tasks sum by")
    // past it, where the short names of their group add a second tab; so the
    // values of each group line up.
    Memo1->setTabStopDistance(Memo1->fontMetrics().horizontalAdvance(QStringLiteral("Milestone")) +
                              Memo1->fontMetrics().averageCharWidth() * 2);
    // The memo takes the tooltip colours, so it reads as information rather than an editable
    // field.
    QPalette info = Memo1->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    Memo1->setPalette(info);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    labels->addWidget(lblProductName);
    labels->addWidget(lblVersion);
    labels->addWidget(lblCompiled);
    labels->addSpacing(8);
    labels->addWidget(lblCopyright);
    labels->addWidget(lblComments);
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(imgProgIcon, 0, Qt::AlignTop);
    // 25 pixels, so that the labels start 66 pixels in: 8 of margin, 33 of icon, then this space.
    head->addSpacing(66 - 8 - 33);
    head->addLayout(labels, 1);
    auto* under = new QVBoxLayout(pnlUnder);
    under->setContentsMargins(8, 8, 8, 8);
    under->setSpacing(8);
    under->addLayout(head);
    under->addWidget(Memo1, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setMinimumSize(75, 25);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 7, 5);
    layout->setSpacing(3);
    layout->addWidget(pnlUnder, 1);
    layout->addLayout(buttons);
    // Each axis takes the larger of 592 by 426 and the layout's minimum, so bigger fonts still
    // fit; the user cannot resize the dialog.
    setFixedSize(QSize(592, 426).expandedTo(minimumSizeHint()));

    // Only OK accepts; the close box goes through QDialog's reject.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutFrm::Execute() {
    exec();
}

// Runs on every showing, so the memo lists the folders and options as they stand at that moment,
// not as they stood when the dialog was built.
void TAboutFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TAboutFrm::FormActivate() {
    FillVersionLabels();
    // AboutLines gives one entry per line of the memo; the entries' tabs line up against the tab
    // stops set in the constructor.
    Memo1->setPlainText(AboutLines(FState.App, FState.Ostrane).join(u'\n'));
}

void TAboutFrm::FillVersionLabels() {
    const TVersionInfo& info = VersionInfo();
    lblProductName->setText(info.ProductName);
    lblVersion->setText(QStringLiteral("File version: ") + info.FileVersion);
    lblCompiled->setText(QStringLiteral("Compiled: ") + ExecutableDateTime());
    lblCopyright->setText(QStringLiteral("Copyright: ") + info.LegalCopyright);
    lblComments->setText(QStringLiteral("Comments: ") + info.Comments);
    // The application's icon; the program's logo stands in while it has none.
    const QIcon icon = QApplication::windowIcon();
    // The icon is rendered at the label's 33 by 33 size.
    imgProgIcon->setPixmap(icon.isNull() ? ProgramLogo() : icon.pixmap(imgProgIcon->size()));
}

void ShowAbout(TAboutFrm& form, TPrompt& prompt) {
    // The lambda returns true however the dialog was closed, since About has no outcome beyond
    // being seen.
    const std::function<std::optional<bool>()> run = [&form] {
        form.Execute();
        return std::optional<bool>(true);
    };
    ShowDialog(prompt, QStringLiteral("TAboutFrm"), run);
}
