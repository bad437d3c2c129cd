#pragma once

#include "estimating/OpenProject.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QPushButton;
class QWidget;
class TMySortGrid;
class TPrompt;

// "Select Project to Open": the project list of the current project space in a
// sorting grid, a box to switch to another project space, an incremental title
// search, and Open and Cancel. The logic is TOpenProject's; the form maps its
// widgets onto it. Created once and shown as often as needed.
class TOpenProjectFrm : public QDialog {
    Q_OBJECT

public:
    TOpenProjectFrm(TOpenProject& logic, TPrompt& prompt, QWidget* parent = nullptr);
    ~TOpenProjectFrm() override;

    // Shows the dialog modally. Returns the project chosen (not Selected when
    // its folder is missing), or nothing when the dialog was cancelled.
    std::optional<TOpenRec> Execute();

    TOpenProject& Logic() { return FLogic; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The construction's steps, in their order; each returns its panel.
    QWidget* BuildProjectSpaceBox();
    QWidget* BuildTitleSearch();
    QWidget* BuildProjectList();
    QWidget* BuildButtons();
    void FormActivate();
    void cbDirPathChange(const QString& text);
    void btnOkClick();
    void btnCancelClick();
    void dbGridProjectsDblClick();
    void FormCloseQuery();
    void TitleSearch(const QString& text);
    void SetDirPathText(const QString& text);

    TOpenProject& FLogic;
    TPrompt& FPrompt;
    QComboBox* cbDirPath;
    QPushButton* btnAddPath;
    QComboBox* wwDBLookupCombo;
    TMySortGrid* dbGridProjects;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    bool FSearchDeleting = false; // the last key in the title search deletes
};
