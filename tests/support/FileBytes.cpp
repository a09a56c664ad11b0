// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FileBytes.h"

#include <QFile>
#include <gtest/gtest.h>

// Reads and replaces whole files by their exact bytes, and prints byte arrays escaped so that a
// failed comparison shows control and non-ASCII bytes.
QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (const char c : bytes.left(300)) {
        // Plain char may be signed, which would make 0xE9 negative; as unsigned it is 233 and
        // prints as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            *out << "\\n";
        else if (c == '\r')
            *out << "\\r";
        else if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\')
            *out << QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0')).toStdString();
        else
            *out << c;
    }
    *out << (bytes.size() > 300 ? "\"..." : "\"");
}
