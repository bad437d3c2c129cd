#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPrompt;

// "Set Up the Project Space": where the estimating system's projects are.
// Shown at a start that finds no project space, and by File > Project Space.
// The user picks a project-space folder, imports a registry export taken from
// the estimating system's machine (mapping its data path to a folder here),
// or has the sample project space written into the program folder. OK carries
// the choice out; a choice that fails is explained and the dialog stays open.
class TSetupFrm : public QDialog {
    Q_OBJECT

public:
    // The registry store at `storePath` gets the choice; the sample goes into
    // the program folder `exePath`.
    TSetupFrm(TPrompt& prompt, QString exePath, QString storePath, QWidget* parent = nullptr);

    // Shows the dialog modally with `reason` above the choices. Returns the
    // project space set up, or nothing when the dialog was cancelled.
    std::optional<QString> Execute(const QString& reason);

private:
    void BuildChoices();
    void BuildLayout();
    void ShowExportDataPath();
    void UpdateChoice();
    void Accept();

    TPrompt& FPrompt;
    QString FExePath;
    QString FStorePath;
    std::optional<QString> FResult;

    QLabel* lblReason;
    QRadioButton* rbFolder;
    QLineEdit* edtFolder;
    QPushButton* btnFolder;
    QRadioButton* rbImport;
    QLineEdit* edtRegistry;
    QPushButton* btnRegistry;
    QLabel* lblDataPath;
    QLineEdit* edtMapped;
    QPushButton* btnMapped;
    QRadioButton* rbSample;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
