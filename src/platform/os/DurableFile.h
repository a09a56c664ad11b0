// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A file that only grows by whole appends, each on the disk before it returns: after a crash or
// a power cut, everything appended so far is there, except perhaps a part of the append under
// way. An append that fails leaves nothing of itself.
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

    // A write lock over the whole file, held by this object's open file description until it
    // goes: no two objects hold it at once, in one process or in two. False when another holds
    // it.
    bool Lock();
    // Whether another open file description, this process's or another's, holds that lock on the
    // file open as `Fd`.
    static bool Locked(int Fd);

    // Raises Exception "Unable to write to <path>: <reason>" when the bytes or their sync fail;
    // the file is then cut back to its size before them. With `Spare`, room for the bytes and
    // `Spare` more is allocated on the disk first, the file's size unchanged, so that a later
    // append of up to `Spare` bytes finds it even on a full disk: when that room cannot be had,
    // nothing is written.
    void Append(const QByteArray& Bytes, qint64 Spare = 0);
    // Allocates `Bytes` beyond the end for a later append; raises as Append does when it cannot.
    void Reserve(qint64 Bytes);
    // The file leaves its folder; this object still writes to it.
    void Remove();
    const QString& Path() const { return FPath; }

private:
    TDurableFile(QString Path, int Fd);
    qint64 Size() const;
    [[noreturn]] void Fail(int Error) const;

    QString FPath;
    int FFd = -1;
};
