#pragma once

#include "db/format/ParadoxTypes.h"

#include <QString>

#include <filesystem>
#include <vector>

// The engine's driver name of the local table `name` in `folder`, told by its
// files without reading records: "PARADOX" for a .db table, "DBASE" for a
// .dbf table, "ASCIIDRV" for a text table (a data file with its .sch schema
// beside it). `name` may carry the extension or not; letter case is ignored.
// Empty when no such table is there.
QString TableDriverName(const std::filesystem::path& folder, const QString& name);

// The fields of a dBASE table as its header's field descriptors declare them:
// name, size in bytes of the record and 1-based number. No record is read.
// Raises EDBEngineError(NotFound) when the file is missing, Corrupt when its
// header is not a dBASE header.
std::vector<TFieldDef> ReadDbaseFields(const std::filesystem::path& file);
