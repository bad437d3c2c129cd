#include "ProjectSpaceSetup.h"

#include "SampleSpace.h"
#include "settings/ProjectSpace.h"

#include <QDir>

QString SetUpProjectSpace(const TSetupChoice& choice, const QString& exePath,
                          const QString& storePath) {
    QString folder = choice.Folder;
    switch (choice.Kind) {
    case TSetupChoice::TKind::Folder:
        SetDataPath(storePath, folder);
        break;
    case TSetupChoice::TKind::Import:
        ImportRegistry(choice.RegistryFile, folder, storePath);
        break;
    case TSetupChoice::TKind::Sample:
        // A sample written before is used again; a folder of that name that
        // holds anything else is refused by the writer and left alone.
        folder = SampleSpaceFolder(exePath);
        if (!ProjectSpaceProblem(folder).isEmpty())
            WriteSampleSpace(folder.toStdString(), std::nullopt);
        SetDataPath(storePath, folder);
        break;
    }
    return QDir::cleanPath(QDir(folder).absolutePath());
}
