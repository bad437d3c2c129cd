#pragma once

#include <QString>

// The estimating system's project space: a folder that holds "System" with the
// project list (Projname.db) and "Projects" with a folder per project. These
// functions find it, check a folder the user names, and point the registry's
// data path (DATAPATH of OstraneSystemKey below HKEY_LOCAL_MACHINE) at it.

// What `folder` lacks to be a project space, as a sentence for the user;
// empty when it is one. Folder and file names match without regard to case.
QString ProjectSpaceProblem(const QString& folder);

// The project space a start settles on, as ReadOstraneConfig does: the data
// path of the registry store at `storePath`, else `exePath` or its parent,
// the first that has a System folder; read without writing anything. Empty
// when none has: no project space was ever set up. Raises std::runtime_error
// when the store cannot be read or its data path is not text.
QString FoundProjectSpace(const QString& storePath, const QString& exePath);

// Sets the data path of the registry store at `storePath` (made when missing)
// to `folder`, which must be a project space. Raises std::runtime_error that
// says what is wrong (the folder's problem, or a store that cannot be written).
void SetDataPath(const QString& storePath, const QString& folder);

// A registry export (.reg) taken from the estimating system's machine.
struct TRegistryExport {
    QString DataPath; // as that machine has it: "F:\Ostrane\Data", "\\server\share"
    QString LastUser;
};

// Reads the export `file`. Raises std::runtime_error with a plain message when
// it cannot be read, is not a registry file, or lacks the estimating system's
// key or its data path.
TRegistryExport ReadRegistryExport(const QString& file);

// Replaces the registry store at `storePath` by the export `file` (its labels,
// last user and recent projects kept as they are), with the data path set to
// `folder` here, which must be a project space. Raises std::runtime_error as
// ReadRegistryExport and SetDataPath do; the store is left as it was then.
void ImportRegistry(const QString& file, const QString& folder, const QString& storePath);

// Where the sample project space goes in the program folder `exePath`.
QString SampleSpaceFolder(const QString& exePath);
