// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ElfImage.h"

#include <bit>
#include <cstring>
#include <elf.h>

namespace {

constexpr unsigned char NativeByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Adds nothing when the size already fits; `Alignment` must not be 0.
void PadTo(QByteArray& Bytes, quint64 Alignment) {
    while (quint64(Bytes.size()) % Alignment != 0)
        Bytes.append('\0');
}

QByteArray NoteSegment(const QList<ElfNote>& Notes, quint64 Alignment) {
    QByteArray segment;
    for (const ElfNote& note : Notes) {
        // The name size counts the NUL but not the padding: the owner "GNU" gives 4.
        const quint32 header[3] = {quint32(note.Owner.size() + 1), quint32(note.Descriptor.size()),
                                   note.Type};
        segment.append(reinterpret_cast<const char*>(header), sizeof header);
        segment.append(note.Owner).append('\0');
        PadTo(segment, Alignment);
        segment.append(note.Descriptor);
        PadTo(segment, Alignment);
    }
    return segment;
}

template <class Value> void Append(QByteArray& Bytes, const Value& value) {
    Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class Ehdr, class Phdr>
ElfImage Build(unsigned char Class, const QList<ElfNote>& Notes, quint64 Alignment) {
    const QByteArray segment = NoteSegment(Notes, Alignment);
    const std::size_t programHeaders = sizeof(Ehdr);
    // In a 64-bit file this is 64 + 2 * 56 = 176, with the PT_NOTE header at 64 + 56 = 120.
    const std::size_t segmentAt = programHeaders + 2 * sizeof(Phdr);

    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = Class;
    header.e_ident[EI_DATA] = NativeByteOrder;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_version = EV_CURRENT;
    header.e_phoff = programHeaders;
    header.e_ehsize = sizeof(Ehdr);
    header.e_phentsize = sizeof(Phdr);
    header.e_phnum = 2;

    Phdr load{};
    load.p_type = PT_LOAD;
    // The offset stays 0, so this segment spans the whole file, headers included.
    load.p_filesz = segmentAt + segment.size();
    load.p_align = 4096;
    Phdr note{};
    note.p_type = PT_NOTE;
    note.p_offset = segmentAt;
    note.p_filesz = segment.size();
    note.p_align = Alignment;

    ElfImage image{{}, programHeaders + sizeof(Phdr), segmentAt};
    Append(image.Bytes, header);
    Append(image.Bytes, load);
    Append(image.Bytes, note);
    image.Bytes.append(segment);
    return image;
}

} // namespace

ElfImage BuildElfImage(unsigned char Class, const QList<ElfNote>& Notes, quint64 Alignment) {
    return Class == ELFCLASS32 ? Build<Elf32_Ehdr, Elf32_Phdr>(Class, Notes, Alignment)
                               : Build<Elf64_Ehdr, Elf64_Phdr>(Class, Notes, Alignment);
}

void Patch(QByteArray& Bytes, std::size_t Offset, quint64 Value, std::size_t Size) {
    const char* value = reinterpret_cast<const char*>(&Value);
    // Picks the low `Size` bytes, which come last on a big-endian machine: 4 of 8 start at 4.
    // `Size` may be at most 8, and the target must lie within `Bytes`, which does not grow.
    const std::size_t low = std::endian::native == std::endian::little ? 0 : sizeof Value - Size;
    std::memcpy(Bytes.data() + Offset, value + low, Size);
}
