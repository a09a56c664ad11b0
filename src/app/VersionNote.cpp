// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the program itself only: a program without this note has no version.
#include "app/VersionRecord.h"
#include "app/VersionStamp.h"

#include <array>
#include <cstddef>

namespace {

// Packs two numbers into one word, the first in the high half: Words(1, 2) gives 0x00010002.
// Nothing is masked, so both must stay below 65536; a larger Low would spill into High's half.
constexpr std::uint32_t Words(std::uint32_t High, std::uint32_t Low) {
    return High << 16 | Low;
}

// Rounds up to a multiple of 4, the boundary a note's name and descriptor are filled to: 8 stays
// 8, 9 becomes 12.
constexpr std::size_t Padded(std::size_t Size) {
    return (Size + 3) & ~std::size_t(3);
}

// Separate literals keep "\0" from swallowing the digit that follows it.
constexpr char VersionStrings[] = "FileVersion\0" HALDRIX_FILE_VERSION "\0"
                                  "ProductVersion\0"
                                  "1.0.0.0\0"
                                  "FileDescription\0"
                                  "Haldrix\0"
                                  "ProductName\0"
                                  "Haldrix";

// Size includes the literal's closing NUL, which is why the last string needs no "\0" of its own.
template <std::size_t Size> constexpr auto PaddedText(const char (&Text)[Size]) {
    // The braces zero the whole array, so the bytes the loop leaves untouched are the padding.
    std::array<char, Padded(Size)> padded{};
    for (std::size_t i = 0; i < Size; ++i)
        padded[i] = Text[i];
    return padded;
}

// The note byte for byte as it lies in the section, so member order and widths are fixed. Every
// member's size is a multiple of 4, which leaves no gaps between them.
struct TVersionNote {
    // Both sizes leave out the padding; a reader rounds them up itself to find what follows.
    std::uint32_t NameSize;
    std::uint32_t DescriptorSize;
    std::uint32_t Type;
    std::array<char, Padded(sizeof VersionNoteOwner)> Owner;
    // The descriptor starts here and runs on through Strings.
    TVSFixedFileInfo Fixed;
    std::array<char, Padded(sizeof VersionStrings)> Strings;
};

// A note section is kept by the linker and listed in the executable's PT_NOTE segment.
[[gnu::section(".note.haldrix.version"), gnu::used,
  gnu::aligned(4)]] const TVersionNote VersionNote = {
    .NameSize = sizeof VersionNoteOwner,
    .DescriptorSize = sizeof(TVSFixedFileInfo) + sizeof VersionStrings,
    .Type = VersionNoteType,
    .Owner = PaddedText(VersionNoteOwner),
    .Fixed =
        {
            .dwSignature = VersionRecordSignature,
            .dwStrucVersion = VersionRecordStrucVersion,
            .dwFileVersionMS = Words(HALDRIX_VERSION_MAJOR, HALDRIX_VERSION_MINOR),
            .dwFileVersionLS = Words(HALDRIX_VERSION_RELEASE, HALDRIX_VERSION_BUILD),
            .dwProductVersionMS = Words(1, 0),
            .dwProductVersionLS = Words(0, 0),
            .dwFileFlagsMask = 0,
            .dwFileFlags = 0,
            .dwFileOS = 0,
            .dwFileType = 0,
            .dwFileSubtype = 0,
            .dwFileDateMS = 0,
            .dwFileDateLS = 0,
        },
    .Strings = PaddedText(VersionStrings),
};

} // namespace
