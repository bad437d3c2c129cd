#pragma once

#include "estimating/Preferences.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// "Edit Varnel Preferences": the inbox folder, the import files' names and
// header line on "Export", the task grouping with a guide to its tasks on
// "Tasks", the write-back after an export on "Logging". The logic is
// TPreferences'; the form maps its widgets onto it. Created once, after the
// settings and the milestone captions were read (the captions are taken at
// creation), and shown as often as needed; it keeps its tab page between
// showings.
class TPreferencesFrm : public QDialog {
    Q_OBJECT

public:
    explicit TPreferencesFrm(TPreferences& logic, QWidget* parent = nullptr);

    // Shows the dialog modally with the options of the settings. Returns what the
    // controls hold when it closes with Ok (or Enter), or nothing when it was
    // cancelled. Ok with file names that TPreferences::Accepts refuses keeps
    // the dialog up. The settings are not changed.
    std::optional<TPreferenceValues> Execute();

    TPreferences& Logic() { return FLogic; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The construction's steps, in their order.
    QLabel* BuildTop();
    void BuildExportPage();
    void BuildTasksPage();
    void BuildLoggingPage();
    QLayout* BuildButtons();
    void FormActivate();
    void SpeedButtonInboxClick();
    void rgTasksClick();
    void cbIncMileLogClick();
    void btnOkClick();
    TPreferenceValues Values() const;

    TPreferences& FLogic;
    QTabWidget* PageControl1;
    QToolButton* SpeedButtonInbox;
    QLineEdit* EditExportHome;
    QLineEdit* EditJob;
    QLineEdit* EditSubJobs;
    QLineEdit* EditTasks;
    QCheckBox* CheckBoxHeader;
    QButtonGroup* rgTasksItems;
    QPlainTextEdit* memoTasks;
    QCheckBox* cbIncMileLog;
    QComboBox* comboMiles;
    QCheckBox* cbIncRefLog;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// The main window's "&Preferences" command: TPreferences::Edit with this
// dialog. Returns true when the inbox was set anew: the caller then shows the
// inbox (Inbox of the settings) in its file view and header. The caller brings
// itself in line with the settings afterwards (FormRepaint), also after
// Cancel. Raises what saving or reading the settings raises.
bool EditPreferences(TPreferencesFrm& form);
