#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

// "Login to Ostrane": confirms or changes the user name. OK needs a name that
// is not blank; Cancel keeps the one the program had.
class TLoginFrm : public QDialog {
    Q_OBJECT

public:
    explicit TLoginFrm(QWidget* parent = nullptr);

    // Shows the dialog modally with `userName` in the field. Returns the name
    // confirmed (trimmed), or nothing when the dialog was cancelled.
    std::optional<QString> Execute(const QString& userName);

    // The name shown in and taken from the dialog.
    QString LoginUserName;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOkOkClick();
    void btnCancelClick();

    QLineEdit* edtUserName;
    QPushButton* btnOkOk;
    QPushButton* btnCancel;
};
