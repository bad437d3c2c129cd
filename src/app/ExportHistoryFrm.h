#pragma once

#include "components/DataSetModel.h"
#include "db/RowsDataSet.h"
#include "export/ExportHistory.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TPrompt;
class TStatusView;
struct TAppRec;

// "Export History": the runs of the open project in a grid that sorts by a
// click on a column's title, newest first; the chosen run's details and log
// beside it; "Send Again" sends the chosen run's files into the inbox again.
class TExportHistoryFrm : public QDialog {
    Q_OBJECT

public:
    TExportHistoryFrm(TPrompt& prompt, TStatusView& status, QWidget* parent = nullptr);
    ~TExportHistoryFrm() override;

    // The clock of a sending again.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // Reads the runs of the project in `projectPath` from the history in
    // `historyFolder`; a sending again goes into the inbox of `app` (which
    // must outlive the dialog's use) under `user`. Raises the history's errors.
    void Load(const QString& historyFolder, const QString& projectPath, const TAppRec& app,
              const QString& user);

    // Shows the dialog modally until Close; returns whether a run was sent again.
    bool Execute();

    // The run chosen in the grid; nullptr when none is.
    const THistoryRun* ChosenRun() const;

private:
    void BuildGrid();
    void BuildButtons();
    void Reload();
    void dbGridHistoryRowChanged();
    void btnSendAgainClick();

    TPrompt& FPrompt;
    TStatusView& FStatus;
    std::unique_ptr<TExportHistory> FHistory;
    QString FProjectPath;
    const TAppRec* FApp = nullptr;
    QString FUser;
    std::vector<THistoryRun> FRuns;
    bool FSent = false;

    TRowsDataSet FRows;
    TDataSetModel FModel;
    QSortFilterProxyModel* FSorted;
    QTableView* dbGridHistory;
    QPlainTextEdit* memoRunDetails;
    QPushButton* btnSendAgain;
    QPushButton* btnClose;
};
