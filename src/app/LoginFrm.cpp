/*
 * Builds the login dialog: a grey header, a name field limited to 20 characters, and OK and Cancel
 * buttons. Execute stores the given name in LoginUserName; showEvent copies that name into the
 * field each time the dialog appears. OK writes the cleaned name back and accepts only when
 * LoginName gives non-empty text; otherwise the dialog stays open with the focus on the field.
 */
#include "app/LoginFrm.h"

#include "estimating/Login.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A field that keeps its text unselected when it gets the focus.
class TNameEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // After the base handler runs, deselecting and moving the cursor to the end stop a focus
        // by Tab from selecting the whole name, so typing adds to it instead of replacing it.
        deselect();
        end(false);
    }
};

} // namespace

TLoginFrm::TLoginFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TLoginFrm"));
    setWindowTitle(QStringLiteral("Login to Ostrane"));

    auto* pnlHeader = new QLabel(QStringLiteral("Please Enter your User Name"), this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(25);
    pnlHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlHeader->setAutoFillBackground(true);
    QPalette header = pnlHeader->palette();
    header.setColor(QPalette::Window, QColor(128, 128, 128));
    header.setColor(QPalette::WindowText, Qt::white);
    pnlHeader->setPalette(header);
    QFont headerFont = pnlHeader->font();
    headerFont.setPixelSize(13);
    pnlHeader->setFont(headerFont);
    pnlHeader->setContentsMargins(4, 0, 4, 0);

    auto* lblName = new QLabel(QStringLiteral(" Name"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtUserName = new TNameEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->setMaxLength(20);
    edtUserName->setFixedWidth(150);
    edtUserName->setAccessibleName(QStringLiteral("Name"));
    lblName->setBuddy(edtUserName);

    btnOkOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOkOk->setObjectName(QStringLiteral("btnOkOk"));
    btnOkOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is not auto-default, so Enter keeps going to OK even when Cancel has the focus.
    btnCancel->setAutoDefault(false);
    for (QPushButton* button : {btnOkOk, btnCancel})
        button->setMinimumWidth(77);

    auto* name = new QHBoxLayout;
    name->setContentsMargins(12, 0, 12, 0);
    name->addWidget(lblName);
    // The spacing is meant to start the field about 88 pixels from the edge: 88 minus the 12-pixel
    // margin minus the label's width. For example, a label 40 pixels wide gives a spacing of 36.
    name->addSpacing(88 - 12 - lblName->sizeHint().width());
    name->addWidget(edtUserName);
    name->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 17, 0);
    buttons->setSpacing(13);
    buttons->addStretch(1);
    buttons->addWidget(btnOkOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addStretch(1);
    layout->addLayout(name);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(300, 150);

    connect(btnOkOk, &QPushButton::clicked, this, &TLoginFrm::btnOkOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TLoginFrm::btnCancelClick);
}

std::optional<QString> TLoginFrm::Execute(const QString& userName) {
    LoginUserName = userName;
    // Cancel, the close box and Escape all return nothing, and LoginUserName keeps the name that
    // was passed in.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return LoginUserName;
}

void TLoginFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The field is refilled on every showing, so a blank or edited name left from an earlier
    // cancelled showing does not carry over.
    edtUserName->setText(LoginUserName);
    edtUserName->setFocus();
}

void TLoginFrm::btnOkOkClick() {
    const QString name = LoginName(edtUserName->text());
    // A name that LoginName reduces to empty, for example all spaces, keeps the dialog open and
    // returns the focus to the field.
    if (name.isEmpty()) {
        edtUserName->setFocus();
        return;
    }
    LoginUserName = name;
    accept();
}

void TLoginFrm::btnCancelClick() {
    reject();
}
