#pragma once

#include <QString>
#include <QStringList>

// Starts `Program` (an absolute path) with `Arguments` apart from this process: in a session
// of its own, at the lowest priority, with none of our descriptors (its standard ones are
// /dev/null). Never through a shell. Returns 0, or the errno of a failed start.
int SpawnInBackground(const QString& Program, const QStringList& Arguments);
