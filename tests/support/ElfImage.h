// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <cstddef>

// Builds small ELF files of this machine's byte order for the note readers: an ELF header, a
// load segment that is no note, then one PT_NOTE segment holding `Notes`.
struct ElfNote {
    QByteArray Owner; // without its terminating NUL
    quint32 Type;
    QByteArray Descriptor;
};

struct ElfImage {
    QByteArray Bytes;
    // Where the parts sit, so that a test can break one field at a time.
    std::size_t NoteProgramHeader; // offset of the PT_NOTE program header
    std::size_t Segment;           // offset of the note segment
};

// `Class` is ELFCLASS32 or ELFCLASS64; `Alignment` (4 or 8) pads names and descriptors.
ElfImage BuildElfImage(unsigned char Class, const QList<ElfNote>& Notes, quint64 Alignment = 4);

// Overwrites the `Size` bytes at `Offset` with `Value` in this machine's byte order.
void Patch(QByteArray& Bytes, std::size_t Offset, quint64 Value, std::size_t Size);
