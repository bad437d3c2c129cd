#include "app/ExportHVNFrm.h"

#include "app/InputBlocker.h"
#include "components/SplashPanel.h"
#include "settings/ProgramState.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

namespace {

// A 32 by 32 picture beside the progress bar.
QLabel* Picture(QWidget* parent, const QString& name, const QPixmap& pixmap) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setFixedSize(32, 32);
    picture->setScaledContents(true);
    picture->setPixmap(pixmap);
    return picture;
}

} // namespace

TExportHVNFrm::TExportHVNFrm(TProgramState& state, TPrompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FRun(state.App, state.Ostrane, prompt, this) {
    setObjectName(QStringLiteral("TExportHVNFrm"));
    setWindowTitle(QStringLiteral("Export"));

    auto* pnlUnder = new QWidget(this);
    pnlUnder->setObjectName(QStringLiteral("pnlUnder"));
    auto* pnlHeader = new QWidget(pnlUnder);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(49);
    imgHV = Picture(pnlHeader, QStringLiteral("imgHV"), ProgramLogo());
    ProgressBar1 = new QProgressBar(pnlHeader);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->setValue(0);
    imgHVN = Picture(pnlHeader, QStringLiteral("imgHVN"),
                     style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(32, 32));
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(8, 8, 8, 8);
    header->setSpacing(8);
    header->addWidget(imgHV);
    header->addWidget(ProgressBar1, 1);
    header->addWidget(imgHVN);

    RichEditLog = new QTextEdit(pnlUnder);
    RichEditLog->setObjectName(QStringLiteral("RichEditLog"));
    RichEditLog->setAccessibleName(QStringLiteral("Export log"));
    RichEditLog->setReadOnly(true);
    RichEditLog->setFrameShape(QFrame::NoFrame);
    RichEditLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEditLog->setLineWrapMode(QTextEdit::NoWrap);
    RichEditLog->setAcceptRichText(false);
    QPalette info = RichEditLog->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    RichEditLog->setPalette(info);
    auto* under = new QVBoxLayout(pnlUnder);
    under->setContentsMargins(8, 8, 8, 8);
    under->setSpacing(7);
    under->addWidget(pnlHeader);
    under->addWidget(RichEditLog, 1);

    auto* pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setMinimumHeight(33);
    btnOk = new QPushButton(QStringLiteral("Ok"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnPrint = new QPushButton(QStringLiteral("Print"), pnlButtons);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setAutoDefault(false);
    btnPrint->setEnabled(false);
    for (QPushButton* button : {btnOk, btnPrint})
        button->setMinimumSize(75, 25);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnPrint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlUnder, 1);
    layout->addWidget(pnlButtons);
    resize(640, 600);

    connect(btnOk, &QPushButton::clicked, this, &TExportHVNFrm::btnOkClick);
    connect(btnPrint, &QPushButton::clicked, this, &TExportHVNFrm::btnPrintClick);
}

// Destroying the run deletes the work table.
TExportHVNFrm::~TExportHVNFrm() = default;

bool TExportHVNFrm::Execute() {
    exec();
    return FRun.ExportOk;
}

void TExportHVNFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // One run per showing, however often the window is activated meanwhile
    // (its own message boxes give it the focus back).
    if (FRanThisShowing)
        return;
    FRanThisShowing = true;
    QTimer::singleShot(0, this, &TExportHVNFrm::FormActivate);
}

void TExportHVNFrm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    FRanThisShowing = false;
}

void TExportHVNFrm::FormActivate() {
    RichEditLog->setFocus();
    // Run reports every error itself (message boxes and the standard error
    // box), starts with an empty bar and, however it ended, enables Ok and
    // Print. Meanwhile keys and clicks on the window are dropped, and it
    // cannot be closed.
    const TInputBlocker blocker(*this);
    FRunning = true;
    FRun.Run();
    FRunning = false;
}

void TExportHVNFrm::reject() {
    if (!FRunning)
        QDialog::reject();
}

void TExportHVNFrm::btnOkClick() {
    accept();
}

void TExportHVNFrm::btnPrintClick() {
    FRun.PrintLog();
}

void TExportHVNFrm::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void TExportHVNFrm::SetButtonsEnabled(bool enabled) {
    btnOk->setEnabled(enabled);
    btnPrint->setEnabled(enabled);
}

void TExportHVNFrm::ClearLog() {
    RichEditLog->clear();
}

void TExportHVNFrm::AppendLog(const QString& line) {
    AppendLine(line, QTextCharFormat());
}

// A failure stands out in red and bold; the printed log has it as plain text.
void TExportHVNFrm::AppendFailure(const QString& line) {
    QTextCharFormat failure;
    failure.setForeground(QColor(Qt::red));
    failure.setFontWeight(QFont::Bold);
    AppendLine(line, failure);
}

// Each line in a paragraph of its own and in its own format, so that a
// failure's red does not carry over to the lines after it, and as plain text:
// a task named "<b>" is shown as it is named.
void TExportHVNFrm::AppendLine(const QString& line, const QTextCharFormat& format) {
    // The log follows its end unless the user has scrolled up.
    QScrollBar* bar = RichEditLog->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(RichEditLog->document());
    cursor.movePosition(QTextCursor::End);
    if (!RichEditLog->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(line, format);
    if (atEnd)
        bar->setValue(bar->maximum());
    // The log shows as the run goes.
    TInputBlocker::ProcessEvents();
}

void TExportHVNFrm::SetProgressMaximum(int maximum) {
    ProgressBar1->setMaximum(maximum);
}

void TExportHVNFrm::SetProgressPosition(int position) {
    ProgressBar1->setValue(position);
    // Repaint a few times a second, not for every row of a large project.
    if (!FRepainted.isValid() || FRepainted.elapsed() >= 50) {
        TInputBlocker::ProcessEvents();
        FRepainted.start();
    }
}
