#pragma once

#include <QString>

// Deletes the plain files (not hidden, not system, not folders; read-only ones
// too) that match the wildcard mask's file part ("*.*" is every file) in the
// mask's folder, without regard to case. Files that cannot be deleted are skipped.
void DeleteFiles(const QString& mask);

// The folder `name` inside `parent`, for folder names that come from another
// system, where names are compared without regard to case: `parent`/`name`
// when a folder of exactly that name exists, else the one folder whose name
// equals `name` without regard to case. When there is no such folder, or
// several and none spelled exactly, `parent`/`name` as spelled, which does not
// exist, so that the caller reports the path it asked for.
QString SubFolder(const QString& parent, const QString& name);

// "Yes" or "No".
QString YesNo(bool value);
