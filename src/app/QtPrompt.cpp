/*
 * Implements TPrompt with Qt's modal widgets. Each call builds its box or dialog on the stack,
 * runs it with exec and maps the outcome back to TPrompt's types. Every window is parented to the
 * widget given at construction, or else to whichever window is active at the time of the call.
 * Print lays out the job's text in a QTextDocument and sends it to the default printer, throwing
 * on failure.
 */
#include "app/QtPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include <stdexcept>
#include <vector>

QWidget* TQtPrompt::Parent() const {
    // The active window is looked up on each call and may be null, in which case the box has no
    // parent.
    return FParent ? FParent : QApplication::activeWindow();
}

TMsgAnswer TQtPrompt::Message(const QString& text, TMsgType type, TMsgButtons buttons) {
    QMessageBox box(Parent());
    box.setWindowTitle(QApplication::applicationName());
    box.setText(text);
    switch (type) {
    case TMsgType::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgType::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgType::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case TMsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TMsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TMsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TMsgButtons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // With No as the default, Enter answers No.
        box.setDefaultButton(QMessageBox::No);
        break;
    case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TMsgAnswer::Yes;
    case QMessageBox::No:
        return TMsgAnswer::No;
    case QMessageBox::Ok:
        return TMsgAnswer::Ok;
    default:
        // Closing a box without pressing a button is its way out: Cancel,
        // or No where there is no Cancel.
        return buttons == TMsgButtons::YesNo || buttons == TMsgButtons::YesNoDefaultNo
                   ? TMsgAnswer::No
                   : TMsgAnswer::Cancel;
    }
}

void TQtPrompt::StandardError(const QString& text) {
    QMessageBox::critical(Parent(), QApplication::applicationName(), text);
}

std::any TQtPrompt::ShowModal(const QString&, const std::function<std::any()>& run) {
    // The name is not used. run is called directly, and its result is returned unchanged.
    return run();
}

QString TQtPrompt::BrowseFile(const QString& caption, const QString& startFolder,
                              const QString& filter) {
    return QFileDialog::getOpenFileName(Parent(), caption, startFolder, filter);
}

QString TQtPrompt::BrowseFolder(const QString& caption, const QString& startFolder) {
    // The caption's first line is the title and the rest is the instruction. For example, "Project
    // space\nThe folder that holds..." gives the title "Project space".
    const QString title = caption.section(u'\n', 0, 0);
    const QString instruction = caption.section(u'\n', 1);
    // Qt's own dialog, not the desktop's: only it can show the instruction.
    QFileDialog dialog(Parent(), title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // qobject_cast yields null when the layout isn't a grid; the instruction is then left out.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!instruction.isEmpty() && grid) {
        // The grid has no row insertion: its items move one row down to
        // free the top row for the instruction.
        struct TPlace {
            QLayoutItem* Item;
            int Row, Column, Rows, Columns;
        };
        std::vector<TPlace> places;
        while (grid->count() > 0) {
            TPlace place{};
            // The position is read before takeAt, because taking index 0 shifts the remaining
            // items down to index 0.
            grid->getItemPosition(0, &place.Row, &place.Column, &place.Rows, &place.Columns);
            place.Item = grid->takeAt(0);
            places.push_back(place);
        }
        auto* label = new QLabel(instruction, &dialog);
        label->setObjectName(QStringLiteral("lblInstruction"));
        label->setWordWrap(true);
        // A column span of -1 stretches the label across every column.
        grid->addWidget(label, 0, 0, 1, -1);
        for (const TPlace& place : places)
            grid->addItem(place.Item, place.Row + 1, place.Column, place.Rows, place.Columns);
    }
    // Cancel, or a selection that is empty, gives an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void TQtPrompt::Print(const TPrintJob& job) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // A null printer info means no default printer is set up.
    if (info.isNull())
        throw std::runtime_error("No default printer");
    QPrinter printer(info);
    printer.setDocName(job.DocumentName);
    QTextDocument document;
    if (job.RichText)
        document.setHtml(job.Text);
    else
        document.setPlainText(job.Text);
    document.print(&printer);
    // The printer reports an error only through its state after printing, so the state is checked
    // once print returns.
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("Printing failed");
}
