#pragma once

#include "export/ExportRun.h"
#include "export/ExportView.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextCharFormat;
class QTextEdit;
class TPrompt;
struct TProgramState;

// The export window: shown by the export command, it runs the export once
// per showing as it comes up, writes the log as the run goes, and lets the
// user print the log and close with Ok (or the close box). Created once at
// start-up; destroying it deletes the work table.
class TExportHVNFrm : public QDialog, private TExportView {
    Q_OBJECT

public:
    TExportHVNFrm(TProgramState& state, TPrompt& prompt, QWidget* parent = nullptr);
    ~TExportHVNFrm() override;

    // Shows the window modally; the export runs as it comes up. Returns
    // ExportOk once the user has closed it.
    bool Execute();

    TExportRun& Run() { return FRun; }
    bool ExportOk() const { return FRun.ExportOk; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Escape and the close box close the window only once its run has ended.
    void reject() override;

private:
    void FormActivate();
    void btnOkClick();
    void btnPrintClick();

    void SetCaption(const QString& caption) override;
    void SetButtonsEnabled(bool enabled) override;
    void ClearLog() override;
    void AppendLog(const QString& line) override;
    void AppendFailure(const QString& line) override;
    void AppendLine(const QString& line, const QTextCharFormat& format);
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;

    TExportRun FRun;
    bool FRanThisShowing = false;
    bool FRunning = false;
    QElapsedTimer FRepainted;
    QPushButton* btnOk;
    QPushButton* btnPrint;
    QLabel* imgHV;
    QProgressBar* ProgressBar1;
    QLabel* imgHVN;
    QTextEdit* RichEditLog;
};
