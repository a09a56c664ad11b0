// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ElfNotes.h"
#include "support/ElfImage.h"
#include "support/TempFiles.h"

#include <QDir>
#include <cstddef>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

// The note that Read asks for comes last, behind one of another owner and one of the same owner
// but another type, so both keys have to match. The descriptors before it are 20 and 10 bytes
// long, and with an alignment of 8 neither length is a multiple, so padding has to be skipped to
// reach the next note.
const QList<ElfNote> ThreeNotes = {
    {"GNU", 3, QByteArray(20, 'g')},
    {"Haldrix", 7, "wrong type"},
    {"Haldrix", 1, "the descriptor"},
};

class ElfNotes : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes) { return temp.Write(bytes); }
    std::optional<QByteArray> Read(const QByteArray& bytes) {
        return ReadElfNote(Write(bytes), "Haldrix", 1);
    }

    TempFiles temp;
};

TEST_F(ElfNotes, FindsTheNoteOfOwnerAndTypeInEitherClass) {
    for (const unsigned char elfClass : {ELFCLASS32, ELFCLASS64})
        for (const quint64 alignment : {4u, 8u}) {
            const auto image = BuildElfImage(elfClass, ThreeNotes, alignment);
            EXPECT_EQ(Read(image.Bytes), QByteArray("the descriptor"))
                << int(elfClass) << " " << alignment;
            const QString path = Write(image.Bytes);
            EXPECT_EQ(ReadElfNote(path, "GNU", 3), QByteArray(20, 'g'));
            EXPECT_EQ(ReadElfNote(path, "Haldrix", 7), QByteArray("wrong type"));
            EXPECT_EQ(ReadElfNote(path, "Haldrix", 2), std::nullopt);
            // The owner must match as a whole: a name one letter shorter and one a letter longer
            // both find nothing.
            EXPECT_EQ(ReadElfNote(path, "Haldri", 1), std::nullopt);
            EXPECT_EQ(ReadElfNote(path, "Haldrixx", 1), std::nullopt);
        }
}

TEST_F(ElfNotes, AnEmptyDescriptorIsStillANote) {
    const auto image = BuildElfImage(ELFCLASS64, {{"Haldrix", 1, {}}});
    // The optional must hold a value here. Were the empty descriptor reported as nullopt, the
    // comparison would fail.
    EXPECT_EQ(Read(image.Bytes), QByteArray());
}

TEST_F(ElfNotes, NothingForFilesThatAreNoElfOfThisMachine) {
    EXPECT_EQ(ReadElfNote(temp.Folder() + "/missing", "Haldrix", 1), std::nullopt);
    // A folder exists but cannot be read as a file, which must end like a missing path.
    EXPECT_EQ(ReadElfNote(temp.Folder(), "Haldrix", 1), std::nullopt);
    EXPECT_EQ(Read({}), std::nullopt);
    EXPECT_EQ(Read("#!/bin/sh\necho Haldrix\n"), std::nullopt);

    const QByteArray valid = BuildElfImage(ELFCLASS64, ThreeNotes).Bytes;
    QByteArray otherOrder = valid;
    // Flips whichever byte order the builder wrote, so the test need not know the host's.
    otherOrder[EI_DATA] = char(otherOrder[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB);
    EXPECT_EQ(Read(otherOrder), std::nullopt);
    QByteArray unknownClass = valid;
    unknownClass[EI_CLASS] = char(ELFCLASSNONE);
    EXPECT_EQ(Read(unknownClass), std::nullopt);
    QByteArray badMagic = valid;
    badMagic[1] = 'e';
    EXPECT_EQ(Read(badMagic), std::nullopt);
}

TEST_F(ElfNotes, NothingForEveryTruncation) {
    for (const unsigned char elfClass : {ELFCLASS32, ELFCLASS64}) {
        const QByteArray valid = BuildElfImage(elfClass, ThreeNotes).Bytes;
        // Tries each proper prefix, from no bytes to one byte short of the full image. The longer
        // ones still hold the earlier notes intact, yet must not yield the requested one.
        for (qsizetype size = 0; size < valid.size(); ++size)
            EXPECT_EQ(Read(valid.left(size)), std::nullopt) << int(elfClass) << " " << size;
    }
}

TEST_F(ElfNotes, NothingWhenAHeaderPointsOutsideTheFile) {
    const ElfImage image = BuildElfImage(ELFCLASS64, {{"Haldrix", 1, "the descriptor"}});
    const std::size_t note = image.NoteProgramHeader;
    const std::size_t segment = image.Segment;
    const quint64 fileSize = quint64(image.Bytes.size());
    // Adding just 1 to this value wraps to 0, so a bounds check that sums offset and size would
    // let it pass.
    const quint64 huge = ~quint64(0);
    // The segment holds the note header (12 bytes), the padded name (8) and the descriptor.
    const struct {
        const char* what;
        std::size_t offset, size;
        quint64 value;
    } cases[] = {
        {"program headers beyond the end", offsetof(Elf64_Ehdr, e_phoff), 8, fileSize},
        {"program headers at the last byte", offsetof(Elf64_Ehdr, e_phoff), 8, fileSize - 1},
        {"program headers at the largest offset", offsetof(Elf64_Ehdr, e_phoff), 8, huge},
        {"program header entries too small", offsetof(Elf64_Ehdr, e_phentsize), 2, 8},
        {"segment beyond the end", note + offsetof(Elf64_Phdr, p_offset), 8, fileSize},
        {"segment at the largest offset", note + offsetof(Elf64_Phdr, p_offset), 8, huge},
        {"segment longer than the file", note + offsetof(Elf64_Phdr, p_filesz), 8, fileSize},
        {"segment of the largest size", note + offsetof(Elf64_Phdr, p_filesz), 8, huge},
        {"name longer than the segment", segment, 4, 0xffffffff},
        {"descriptor longer than the segment", segment + 4, 4, 0xffffffff},
        {"descriptor one byte past the segment", segment + 4, 4, fileSize - segment - 20 + 1},
    };
    // Each case damages one field of a fresh copy, so a failure points at that field alone. The
    // values 0xffffffff wrap to 0 if they are rounded up to a multiple of 4 in 32 bits. In the
    // last case the descriptor starts 20 bytes into the segment, 12 of header and 8 of name, so
    // the length reaches one byte past the end of the file.
    for (const auto& c : cases) {
        QByteArray broken = image.Bytes;
        Patch(broken, c.offset, c.value, c.size);
        EXPECT_EQ(Read(broken), std::nullopt) << c.what;
    }
}

} // namespace
