// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/VersionRecord.h"

#include <QString>

// Reads the fixed version record of the file `FileName` into `Info`; false, leaving `Info` as
// it was, when the file carries no version record.
bool GetFixedFileInfo(const QString& FileName, TVSFixedFileInfo& Info);
// The version string called `Name` ("FileVersion", "ProductName" ...) of the file `FileName`;
// empty when the file has no such string.
QString GetFileVersionString(const QString& FileName, const QString& Name);
