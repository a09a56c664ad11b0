#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <future>
#include <vector>

// A program started apart from this one: from an argument vector, never through a shell, in a
// session of its own so that it outlives us and our terminal. A detached reaper thread waits
// for it, so it never lingers as a zombie; the wait status is there for a caller who wants it.
struct TSpawnedProcess {
    int Error = 0; // errno of a failed start, 0 when the program runs
    std::shared_future<int> WaitStatus;
};

// An argument vector as exec takes it, in the file system's encoding; it lives as long as the
// object does.
class TArgumentVector {
public:
    TArgumentVector(const QString& Program, const QStringList& Arguments);
    TArgumentVector(const TArgumentVector&) = delete;
    TArgumentVector& operator=(const TArgumentVector&) = delete;
    char* const* Data() const { return FPointers.data(); }

private:
    std::vector<QByteArray> FEncoded;
    std::vector<char*> FPointers;
};

// A `Program` without a slash is looked up on PATH. An empty `WorkDir` keeps ours.
TSpawnedProcess SpawnDetached(const QString& Program, const QStringList& Arguments,
                              const QString& WorkDir);
