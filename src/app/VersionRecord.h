// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The executable's version travels in an ELF note of its own: the owner "Haldrix", then the
// fixed record below, then the version strings as NUL-terminated UTF-8 name and value pairs.
inline constexpr char VersionNoteOwner[] = "Haldrix";
inline constexpr std::uint32_t VersionNoteType = 1;
inline constexpr std::uint32_t VersionRecordSignature = 0xFEEF04BD;
inline constexpr std::uint32_t VersionRecordStrucVersion = 0x00010000;

// The fixed part of the record, in the classic 52-byte layout: each version is two words, most
// significant first, each word two 16-bit numbers, high half first (major.minor.release.build).
struct TVSFixedFileInfo {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(TVSFixedFileInfo) == 52);
