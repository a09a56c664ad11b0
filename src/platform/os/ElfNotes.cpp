// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ElfNotes.h"

#include <QFile>
#include <bit>
#include <cstring>
#include <elf.h>
#include <span>
#include <vector>

namespace {

// Notes are small: a larger segment is no note segment of ours and is not read into memory.
constexpr quint64 MaxNoteSegment = 1 << 20;

constexpr unsigned char NativeByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

bool ReadAt(QFile& File, quint64 Offset, void* Data, quint64 Size) {
    const quint64 fileSize = quint64(File.size());
    // Compared by subtraction, because Offset + Size could wrap around for values taken from a
    // damaged file.
    if (Offset > fileSize || Size > fileSize - Offset)
        return false;
    return File.seek(qint64(Offset)) &&
           File.read(static_cast<char*>(Data), qint64(Size)) == qint64(Size);
}

// Alignment must be a power of two for the mask to work: with 4, both 13 and 16 give 16.
quint64 AlignUp(quint64 Value, quint64 Alignment) {
    return (Value + Alignment - 1) & ~(Alignment - 1);
}

std::optional<QByteArray> FindNote(std::span<const char> Segment, quint64 Alignment,
                                   const QByteArray& Owner, quint32 Type) {
    const quint64 size = Segment.size();
    quint64 at = 0;
    while (at <= size && size - at >= 3 * sizeof(quint32)) {
        quint32 header[3]; // name size, descriptor size, type
        std::memcpy(header, Segment.data() + at, sizeof header);
        const quint64 nameAt = at + sizeof header;
        // Offsets align from the segment's start: an 8-aligned descriptor may follow the name
        // directly when header and name already end on a boundary.
        const quint64 descriptorAt = AlignUp(nameAt + header[0], Alignment);
        if (descriptorAt > size || header[1] > size - descriptorAt)
            return std::nullopt;
        if (header[2] == Type && header[0] == quint64(Owner.size()) + 1 &&
            std::memcmp(Segment.data() + nameAt, Owner.constData(), header[0]) == 0)
            return QByteArray(Segment.data() + descriptorAt, qsizetype(header[1]));
        at = AlignUp(descriptorAt + header[1], Alignment);
    }
    return std::nullopt;
}

template <class Ehdr, class Phdr>
std::optional<QByteArray> FindNoteInSegments(QFile& File, const QByteArray& Owner, quint32 Type) {
    Ehdr header;
    if (!ReadAt(File, 0, &header, sizeof header) || header.e_phentsize < sizeof(Phdr) ||
        header.e_phoff > quint64(File.size()))
        return std::nullopt;
    for (quint64 i = 0; i < header.e_phnum; ++i) {
        Phdr program;
        if (!ReadAt(File, header.e_phoff + i * header.e_phentsize, &program, sizeof program))
            return std::nullopt;
        if (program.p_type != PT_NOTE || program.p_filesz > MaxNoteSegment)
            continue;
        // Not a QByteArray: an empty one points at a shared one-byte array, and the compiler,
        // which cannot tie that to its size, warns of reads past it.
        std::vector<char> segment(program.p_filesz);
        if (!ReadAt(File, program.p_offset, segment.data(), program.p_filesz))
            continue;
        if (auto note = FindNote(segment, program.p_align == 8 ? 8 : 4, Owner, Type))
            return note;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ReadElfNote(const QString& FileName, const QByteArray& Owner,
                                      quint32 Type) {
    QFile file(FileName);
    unsigned char ident[EI_NIDENT];
    if (!file.open(QIODevice::ReadOnly) || !ReadAt(file, 0, ident, sizeof ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != NativeByteOrder)
        return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS32:
        return FindNoteInSegments<Elf32_Ehdr, Elf32_Phdr>(file, Owner, Type);
    case ELFCLASS64:
        return FindNoteInSegments<Elf64_Ehdr, Elf64_Phdr>(file, Owner, Type);
    default:
        return std::nullopt;
    }
}
