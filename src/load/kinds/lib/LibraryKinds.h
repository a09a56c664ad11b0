#pragma once

#include "load/kinds/LoadKind.h"

#include <string>

// Checked kinds whose work is a library's, called as it ships: FFTW's transforms, zstd's
// compression, OpenSSL's cipher and hash.
extern const TLoadKind FftKind;
extern const TLoadKind ZstdKind;
extern const TLoadKind CryptoKind;

// Why the library's kind cannot run on this machine, as one sentence; empty when it can.
std::string FftFault();
std::string ZstdFault();
std::string CryptoFault();
