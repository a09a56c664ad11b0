// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Writes each given content to a new file in a folder of its own that goes with it.
class TempFiles {
public:
    QString Write(const QByteArray& bytes) {
        EXPECT_TRUE(FFolder.isValid());
        const QString path = FFolder.filePath(QStringLiteral("file%1").arg(++FCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    QString Folder() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
    int FCount = 0;
};
