// SPDX-License-Identifier: GPL-3.0-or-later
// A second process for the settings-file tests, so that they meet real concurrency:
//   ini_writer keys <file> <section> <count>   after a line on stdin, writes Key0.. of section
//   ini_writer forever <file> <length>         rewrites one long value until killed
//   ini_writer hold <folder>                   holds the writers' lock on a folder until killed
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

int WriteKeys(const QString& path, const QString& section, int count) {
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    TIniFile ini(path);
    for (int i = 0; i < count; ++i)
        ini.WriteString(section, QStringLiteral("Key%1").arg(i), section + QString::number(i));
    return 0;
}

int WriteForever(const QString& path, int length) {
    TIniFile ini(path);
    for (int round = 0;; ++round)
        ini.WriteString("Data", "Value", QString(length, QChar(u'a' + round % 26)));
}

int Hold(const QString& folder) {
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        return 2;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "keys" && argc == 5)
            return WriteKeys(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             std::stoi(argv[4]));
        if (mode == "forever" && argc == 4)
            return WriteForever(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
        if (mode == "hold" && argc == 3)
            return Hold(QString::fromLocal8Bit(argv[2]));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    std::fprintf(stderr, "usage: ini_writer keys|forever|hold ...\n");
    return 2;
}
