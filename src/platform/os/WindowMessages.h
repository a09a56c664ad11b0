#pragma once

#include <QString>

// The message number of a name, the same in every process: a stable hash of the name, compared
// without regard to case, in the range 0xC000 to 0xFFFF of registered messages.
quint32 RegisterWindowMessage(const QString& Name);
