#pragma once

#include "platform/os/Exceptions.h"

// A file that could not be created or replaced; the message names it and the system's reason.
class EFCreateError : public Exception {
public:
    EFCreateError(const QString& FileName, const QString& Reason);
};
