#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TPrompt;
struct TProgramState;

// "About": the program's version information, the date of its executable,
// its icon, and a list of the folders and options in force when it was
// shown. Created once and shown as often as needed.
class TAboutFrm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutFrm(const TProgramState& state, QWidget* parent = nullptr);

    // Fills the product, version, compile date, copyright and comment labels
    // and the icon. Showing the dialog does it too; the main window's first
    // activation calls it before it fills its splash panel.
    void FillVersionLabels();

    // Shows the dialog modally until OK or the close box ends it.
    void Execute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();

    QLabel* imgProgIcon;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblCompiled;
    QLabel* lblCopyright;
    QLabel* lblComments;
    QPlainTextEdit* Memo1;
    QPushButton* btnOK;
    const TProgramState& FState;
};

// The main window's "About" command: shows `form` through `prompt` as
// "TAboutFrm".
void ShowAbout(TAboutFrm& form, TPrompt& prompt);
