#pragma once

#include <QString>

// How the user sets up the project space Varnel works on, in the window's
// set-up dialog or with varnel-cli.
struct TSetupChoice {
    enum class TKind {
        Folder, // a project space that is there already: Folder
        Import, // a registry export (RegistryFile) with its data path mapped to Folder
        Sample, // the sample project space, written into the program folder
    };
    TKind Kind = TKind::Folder;
    QString Folder;
    QString RegistryFile;
};

// Carries out `choice` on the registry store at `storePath` for the program
// folder `exePath` and returns the project space the registry now names.
// Raises std::runtime_error with a message for the user when the choice
// cannot be carried out; the registry is then as it was.
QString SetUpProjectSpace(const TSetupChoice& choice, const QString& exePath,
                          const QString& storePath);
