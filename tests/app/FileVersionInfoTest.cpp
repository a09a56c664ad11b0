// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileVersionInfo.h"
#include "TheAppData.h"
#include "app/VersionStamp.h"
#include "support/ElfImage.h"
#include "support/TempFiles.h"

#include <QCoreApplication>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

// QStringLiteral accepts nothing but a string literal, so the build has to define this macro as a
// quoted path.
const QString Program = QStringLiteral(HALDRIX_EXECUTABLE);

// Builds the record as raw bytes in the machine's own byte order. Fields not set here stay zero,
// and the byte array copies the memory, so it outlives the local record.
QByteArray Record(quint32 Signature, quint32 FileVersionMS, quint32 FileVersionLS) {
    TVSFixedFileInfo record{};
    record.dwSignature = Signature;
    record.dwStrucVersion = VersionRecordStrucVersion;
    record.dwFileVersionMS = FileVersionMS;
    record.dwFileVersionLS = FileVersionLS;
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

class FileVersionInfo : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes) { return temp.Write(bytes); }

    TempFiles temp;
};

TEST_F(FileVersionInfo, TheProgramCarriesItsVersionRecord) {
    TVSFixedFileInfo info{};
    ASSERT_TRUE(GetFixedFileInfo(Program, info));
    // The signature and structure version are spelled out instead of taken from the constants, so
    // a changed constant fails here.
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwStrucVersion, 0x00010000u);
    // The high half holds the first number and the low half the second: 2 << 16 | 3 is 0x00020003,
    // shown as "2.3" in the version string.
    EXPECT_EQ(info.dwFileVersionMS, 2u << 16 | 3u);
    // The cast makes the shift unsigned. The third number of the version goes into the high half
    // and the fourth into the low half.
    EXPECT_EQ(info.dwFileVersionLS, quint32(HALDRIX_VERSION_RELEASE) << 16 | HALDRIX_VERSION_BUILD);
    EXPECT_EQ(info.dwProductVersionMS, 1u << 16);
    EXPECT_EQ(info.dwProductVersionLS, 0u);
    EXPECT_EQ(GetFileVersionString(Program, "FileVersion"), "2.3.0.0");
    EXPECT_EQ(GetFileVersionString(Program, "ProductVersion"), "1.0.0.0");
    EXPECT_EQ(GetFileVersionString(Program, "FileDescription"), "Haldrix");
    EXPECT_EQ(GetFileVersionString(Program, "ProductName"), "Haldrix");
    EXPECT_EQ(GetFileVersionString(Program, "Comments"), "");
    // The word is in the record as the value of two names, so a lookup that matched any string
    // instead of names alone would find it.
    EXPECT_EQ(GetFileVersionString(Program, "Haldrix"), "") << "a value is no name";
}

TEST_F(FileVersionInfo, FilesWithoutARecordLeaveInfoAlone) {
    // A valid record, so the cases for owner, type and length each fail for that one reason. The
    // record cut to 51 bytes lacks only its last byte, and the foreign signature is one less than
    // the right one.
    const QByteArray good = Record(VersionRecordSignature, 0x00020003, 0x00050007);
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"this test program", QCoreApplication::applicationFilePath()},
        {"a missing file", temp.Folder() + "/missing"},
        {"a text file", Write("FileVersion 2.3.0.0")},
        {"another owner", Write(BuildElfImage(ELFCLASS64, {{"Haldrix2", 1, good}}).Bytes)},
        {"another type", Write(BuildElfImage(ELFCLASS64, {{"Haldrix", 2, good}}).Bytes)},
        {"a short record", Write(BuildElfImage(ELFCLASS64, {{"Haldrix", 1, good.left(51)}}).Bytes)},
        {"a foreign signature",
         Write(BuildElfImage(ELFCLASS64, {{"Haldrix", 1, Record(0xFEEF04BC, 1, 1)}}).Bytes)},
    };
    for (const auto& c : cases) {
        TVSFixedFileInfo info{};
        // A marker other than zero shows both kinds of damage: a failed call that filled in the
        // record and one that merely cleared it.
        info.dwFileVersionMS = 0x12345678;
        EXPECT_FALSE(GetFixedFileInfo(c.path, info)) << c.what;
        EXPECT_EQ(info.dwFileVersionMS, 0x12345678u) << c.what;
        EXPECT_EQ(GetFileVersionString(c.path, "FileVersion"), "") << c.what;
    }
}

TEST_F(FileVersionInfo, ReadsRecordAndStringsOfEitherClass) {
    // Names and values alternate with a NUL between them. The NULs are added as single characters
    // because a literal would be cut at the first one. The last value has none after it, so the
    // end of the data must end it.
    const QByteArray strings =
        QByteArray("FileVersion") + '\0' + "9.8.7.6" + '\0' + "ProductName" + '\0' + "Größe";
    for (const unsigned char elfClass : {ELFCLASS32, ELFCLASS64}) {
        // The note of another owner comes first and has the same type number, so the reader must
        // step over it by its sizes and compare the owner as well.
        const QString path = Write(
            BuildElfImage(
                elfClass,
                {{"GNU", 1, "build id"},
                 {"Haldrix", 1, Record(VersionRecordSignature, 0x00090008, 0x00070006) + strings}})
                .Bytes);
        TVSFixedFileInfo info{};
        ASSERT_TRUE(GetFixedFileInfo(path, info)) << int(elfClass);
        EXPECT_EQ(info.dwFileVersionMS, 0x00090008u);
        EXPECT_EQ(info.dwFileVersionLS, 0x00070006u);
        // The string agrees with the record above: 0x00090008 and 0x00070006 split into 9, 8, 7
        // and 6.
        EXPECT_EQ(GetFileVersionString(path, "FileVersion"), "9.8.7.6");
        EXPECT_EQ(GetFileVersionString(path, "ProductName"), QString::fromUtf8("Größe"));
        EXPECT_EQ(GetFileVersionString(path, "ProductVersion"), "");
    }
}

// These calls describe the running program, here the test program, which has no version record of
// its own.
TEST(AppVersion, AProgramWithoutARecordHasVersionZero) {
    const TAppData& app = TheAppData();
    EXPECT_EQ(TAppData::GetVersionInfo(true), "0");
    EXPECT_EQ(TAppData::GetVersionInfo(false), "0");
    EXPECT_EQ(app.GetVersionInfoV(), " v0");
    EXPECT_EQ(app.GetVersionInfoMajor(), 0);
    EXPECT_EQ(app.GetVersionInfoMinor(), 0);
    EXPECT_EQ(app.GetVersionInfo_(), "");
}

} // namespace
