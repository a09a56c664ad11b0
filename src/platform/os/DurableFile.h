// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A file that only grows, each append on the disk before it returns: after a crash or a power
// cut, everything appended so far is there, except perhaps a part of the append under way.
class TDurableFile {
public:
    // A new file at `Path`, its name on the disk too; none when something is there already.
    // Raises EFCreateError when the file cannot be made.
    static std::optional<TDurableFile> CreateNew(const QString& Path);
    // An existing file, appended to at its end. Raises EFCreateError when it cannot be opened.
    static TDurableFile OpenExisting(const QString& Path);

    TDurableFile(TDurableFile&& Other) noexcept;
    TDurableFile& operator=(TDurableFile&& Other) noexcept;
    ~TDurableFile();

    // Raises Exception "Unable to write to <path>: <reason>" when the bytes or their sync fail.
    void Append(const QByteArray& Bytes);
    const QString& Path() const { return FPath; }

private:
    TDurableFile(QString Path, int Fd);

    QString FPath;
    int FFd = -1;
};
