// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CapturedStreams.h"

#include <cstdlib>

int CaptureStreams(TCapturedStreams& Caught,
                   const std::function<int(std::FILE* Out, std::FILE* Err)>& Mode) {
    char* out = nullptr;
    char* err = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* outFile = open_memstream(&out, &outSize);
    std::FILE* errFile = open_memstream(&err, &errSize);
    const int status = Mode(outFile, errFile);
    std::fclose(outFile);
    std::fclose(errFile);
    Caught.Output = QString::fromUtf8(out, qsizetype(outSize));
    Caught.Errors = QString::fromUtf8(err, qsizetype(errSize));
    std::free(out);
    std::free(err);
    return status;
}
