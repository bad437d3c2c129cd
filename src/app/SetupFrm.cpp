/*
 * Asks how to reach a project space, for the reason passed to Execute. The choices are an existing
 * folder, a registry export together with the local folder that stands for its data path, or the
 * sample space written into the folder SampleSpaceFolder derives from the program's path. The
 * three radio buttons share a group, and on each toggle UpdateChoice enables only the chosen
 * option's fields. OK packs the choice into a TSetupChoice and passes it, with the program and
 * store paths, to SetUpProjectSpace. The dialog closes only when that succeeds, and Execute
 * returns the result.
 */
#include "app/SetupFrm.h"

#include "platform/Prompt.h"
#include "settings/ProjectSpace.h"
#include "varnel-sample/ProjectSpaceSetup.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The first line becomes the browser's title and the second its instruction. Both folder browses
// share this caption.
const QString BrowseProjectSpace = QStringLiteral(
    "Project space\nThe folder that holds System, with the project list, and Projects.");

QPushButton* BrowseButton(const QString& name, const QString& accessible, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    // With autoDefault off, a focused Browse button does not take Enter from OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TSetupFrm::TSetupFrm(TPrompt& prompt, QString exePath, QString storePath, QWidget* parent)
    : QDialog(parent), FPrompt(prompt), FExePath(std::move(exePath)),
      FStorePath(std::move(storePath)) {
    setObjectName(QStringLiteral("TSetupFrm"));
    setWindowTitle(QStringLiteral("Set Up the Project Space"));
    BuildChoices();
    BuildLayout();
    // Run last, so that the enabled states match the Folder choice checked in BuildChoices.
    UpdateChoice();
}

void TSetupFrm::BuildChoices() {
    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setWordWrap(true);

    rbFolder = new QRadioButton(QStringLiteral("Use a project space &folder:"), this);
    rbFolder->setObjectName(QStringLiteral("rbFolder"));
    edtFolder = new QLineEdit(this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    edtFolder->setAccessibleName(QStringLiteral("Project space folder"));
    btnFolder = BrowseButton(QStringLiteral("btnFolder"),
                             QStringLiteral("Browse for the project space folder"), this);

    rbImport = new QRadioButton(
        QStringLiteral("&Import a registry export (.reg) taken on the estimating system's "
                       "machine:"),
        this);
    rbImport->setObjectName(QStringLiteral("rbImport"));
    edtRegistry = new QLineEdit(this);
    edtRegistry->setObjectName(QStringLiteral("edtRegistry"));
    edtRegistry->setAccessibleName(QStringLiteral("Registry export"));
    btnRegistry = BrowseButton(QStringLiteral("btnRegistry"),
                               QStringLiteral("Browse for the registry export"), this);
    lblDataPath = new QLabel(this);
    lblDataPath->setObjectName(QStringLiteral("lblDataPath"));
    lblDataPath->setWordWrap(true);
    edtMapped = new QLineEdit(this);
    edtMapped->setObjectName(QStringLiteral("edtMapped"));
    edtMapped->setAccessibleName(QStringLiteral("Its data path here"));
    lblDataPath->setBuddy(edtMapped);
    btnMapped = BrowseButton(QStringLiteral("btnMapped"),
                             QStringLiteral("Browse for the data path's folder here"), this);

    rbSample =
        new QRadioButton(QStringLiteral("Write the &sample project space into %1 and open it")
                             .arg(QDir::toNativeSeparators(SampleSpaceFolder(FExePath))),
                         this);
    rbSample->setObjectName(QStringLiteral("rbSample"));

    auto* group = new QButtonGroup(this);
    for (QRadioButton* choice : {rbFolder, rbImport, rbSample})
        group->addButton(choice);
    // Checked before the group is connected, so no slot runs yet; the constructor calls
    // UpdateChoice itself.
    rbFolder->setChecked(true);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    // buttonToggled fires twice per switch, once off and once on. UpdateChoice reads only the
    // current states, so both calls end the same way.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { UpdateChoice(); });
    connect(btnFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = FPrompt.BrowseFolder(BrowseProjectSpace, edtFolder->text());
        // An empty result means the browse was cancelled, and the field keeps its text.
        if (!chosen.isEmpty())
            edtFolder->setText(QDir::toNativeSeparators(chosen));
    });
    connect(btnRegistry, &QPushButton::clicked, this, [this] {
        const QString chosen =
            FPrompt.BrowseFile(QStringLiteral("Registry export"), edtRegistry->text(),
                               QStringLiteral("Registry exports (*.reg);;All files (*)"));
        if (!chosen.isEmpty())
            edtRegistry->setText(QDir::toNativeSeparators(chosen));
        // This runs even after a cancelled browse, refreshing the label from whatever text the
        // field holds.
        ShowExportDataPath();
    });
    // editingFinished fires on Enter or when the field loses focus, so typed paths are read as
    // well as browsed ones.
    connect(edtRegistry, &QLineEdit::editingFinished, this, [this] { ShowExportDataPath(); });
    connect(btnMapped, &QPushButton::clicked, this, [this] {
        const QString chosen = FPrompt.BrowseFolder(BrowseProjectSpace, edtMapped->text());
        if (!chosen.isEmpty())
            edtMapped->setText(QDir::toNativeSeparators(chosen));
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetupFrm::BuildLayout() {
    auto* choices = new QGridLayout;
    choices->setColumnMinimumWidth(0, 20);
    choices->setColumnStretch(1, 1);
    choices->addWidget(rbFolder, 0, 0, 1, 3);
    choices->addWidget(edtFolder, 1, 1);
    choices->addWidget(btnFolder, 1, 2);
    choices->setRowMinimumHeight(2, 8);
    choices->addWidget(rbImport, 3, 0, 1, 3);
    choices->addWidget(edtRegistry, 4, 1);
    choices->addWidget(btnRegistry, 4, 2);
    choices->addWidget(lblDataPath, 5, 1, 1, 2);
    choices->addWidget(edtMapped, 6, 1);
    choices->addWidget(btnMapped, 6, 2);
    choices->setRowMinimumHeight(7, 8);
    choices->addWidget(rbSample, 8, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblReason);
    layout->addSpacing(8);
    layout->addLayout(choices);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(560, 360);
}

std::optional<QString> TSetupFrm::Execute(const QString& reason) {
    lblReason->setText(reason);
    // The result is cleared so that a Cancel after an earlier OK returns nothing. exec's own
    // return value is ignored: only a successful Accept sets FResult.
    FResult.reset();
    exec();
    return FResult;
}

// The controls of the choices not taken wait, disabled, so that the keyboard
// goes from the choice to its own fields.
void TSetupFrm::UpdateChoice() {
    // The casts give the initializer list a single element type.
    for (QWidget* control : {static_cast<QWidget*>(edtFolder), static_cast<QWidget*>(btnFolder)})
        control->setEnabled(rbFolder->isChecked());
    for (QWidget* control : {static_cast<QWidget*>(edtRegistry), static_cast<QWidget*>(btnRegistry),
                             static_cast<QWidget*>(lblDataPath), static_cast<QWidget*>(edtMapped),
                             static_cast<QWidget*>(btnMapped)})
        control->setEnabled(rbImport->isChecked());
    ShowExportDataPath();
}

// The data path the export names, so that the user knows which folder here
// stands for it; the export itself is checked at OK.
void TSetupFrm::ShowExportDataPath() {
    QString text = QStringLiteral("Its data path is this folder here:");
    // An empty field keeps the generic wording without trying to read anything.
    if (!edtRegistry->text().isEmpty()) {
        try {
            text = QStringLiteral("Its data path, %1, is this folder here:")
                       .arg(ReadRegistryExport(edtRegistry->text()).DataPath);
        } catch (const std::exception&) {
            // Said at OK, with the reason.
        }
    }
    lblDataPath->setText(text);
}

void TSetupFrm::Accept() {
    TSetupChoice choice;
    if (rbFolder->isChecked()) {
        // Kind keeps its default here; only the folder is filled.
        choice.Folder = edtFolder->text();
    } else if (rbImport->isChecked()) {
        choice.Kind = TSetupChoice::TKind::Import;
        choice.RegistryFile = edtRegistry->text();
        choice.Folder = edtMapped->text();
    } else {
        choice.Kind = TSetupChoice::TKind::Sample;
    }
    try {
        // FResult is assigned only when SetUpProjectSpace returns. On a throw it stays empty, the
        // message is shown as a warning, and the dialog stays open for another try.
        FResult = SetUpProjectSpace(choice, FExePath, FStorePath);
    } catch (const std::exception& error) {
        FPrompt.Message(QString::fromUtf8(error.what()), TMsgType::Warning, TMsgButtons::Ok);
        return;
    }
    // Reached only after a successful setup, so Execute then returns a value.
    accept();
}
