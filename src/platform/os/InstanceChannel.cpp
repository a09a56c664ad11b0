// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any holder needs to take or give up a socket.
constexpr std::chrono::seconds LockWait{5};

// Checked with lstat, so a symbolic link fails S_ISDIR even when it points at a private folder.
// Mode 0700 passes; 0750 fails because a group bit is set.
bool IsPrivateFolder(const QByteArray& Path) {
    struct stat status;
    return lstat(Path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(QFile::encodeName(runtime)))
        return QDir::cleanPath(runtime);
    // Made with 0700 and checked afterwards: a folder another user placed there first is
    // never ours, whatever its name.
    const QString own = QDir::tempPath() + QStringLiteral("/single-instance-%1").arg(geteuid());
    const QByteArray path = QFile::encodeName(own);
    // EEXIST is no failure here: the folder usually remains from an earlier run, and the check
    // below decides whether it may be used.
    if (mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(path) ? own : QString();
}

// Names keep their letters, digits, '.', '_', '-' and '~'; every other byte is written %XX, so no
// name reaches another folder or collides with another name.
QString SocketFileName(const QString& ClassName) {
    return QString::fromLatin1(ClassName.toUtf8().toPercentEncoding("", "", '%')) +
           QStringLiteral(".instance");
}

// One byte of sun_path stays free for the terminating zero, so on Linux, where the array has 108
// bytes, a path may take 107.
constexpr std::size_t SocketPathCapacity = sizeof(sockaddr_un::sun_path) - 1;

bool ToAddress(const QString& Path, sockaddr_un& Address) {
    const QByteArray path = QFile::encodeName(Path);
    if (path.isEmpty() || std::size_t(path.size()) > SocketPathCapacity)
        return false;
    // The zeroing also ends the path: memcpy copies only its bytes, without a terminator.
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, path.constData(), path.size());
    return true;
}

class TSocket {
public:
    // Non-blocking, so that each transfer returns at once and the waiting happens in Wait, where
    // the deadline bounds it.
    TSocket() : FFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~TSocket() {
        if (FFd >= 0)
            close(FFd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }

    // 0 when connected, else the errno of the attempt. A listener whose queue is full answers
    // EAGAIN at once rather than blocking us.
    int Connect(const QString& Path) {
        sockaddr_un address;
        if (FFd < 0)
            return errno;
        if (!ToAddress(Path, address))
            return ENAMETOOLONG;
        if (connect(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        return errno;
    }

    // The time left is worked out anew in each round, so a signal that interrupts poll does not
    // lengthen the wait. Less than a millisecond left rounds to 0 and counts as expired. A hang-up
    // or error without the wanted event gives false.
    bool Wait(short Events, Clock::time_point Deadline) const {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd entry{FFd, Events, 0};
            const int ready = poll(&entry, 1, int(left.count()));
            if (ready > 0)
                return (entry.revents & Events) != 0;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    bool SendAll(const QByteArray& Bytes, Clock::time_point Deadline) const {
        qsizetype sent = 0;
        while (sent < Bytes.size()) {
            // A send may take only part of the bytes, hence the offset. MSG_NOSIGNAL makes a peer
            // that has closed show as an error instead of a SIGPIPE, which would end the process
            // by default.
            const ssize_t written =
                send(FFd, Bytes.constData() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else if (!Wait(POLLOUT, Deadline))
                return false;
        }
        return true;
    }

    // All or nothing for the caller: a peer that closes early makes recv return 0, which gives
    // false even when some bytes have already been stored in the buffer.
    bool ReceiveExactly(char* Buffer, qsizetype Size, Clock::time_point Deadline) const {
        qsizetype received = 0;
        while (received < Size) {
            const ssize_t got = recv(FFd, Buffer + received, Size - received, 0);
            if (got > 0)
                received += got;
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                return false;
            else if (!Wait(POLLIN, Deadline))
                return false;
        }
        return true;
    }

private:
    int FFd;
};

// Connected to the instance of `ClassName`, when one of our user listens.
bool ConnectToInstance(TSocket& Socket, const QString& ClassName) {
    const QString path = InstanceSocketPath(ClassName);
    // The peer is checked last because its credentials exist only once the socket is connected,
    // and before the caller sends anything.
    return !path.isEmpty() && Socket.Connect(path) == 0 && PeerIsOwnUser(Socket.Fd());
}

} // namespace

QString InstanceSocketPath(const QString& ClassName) {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty() || ClassName.isEmpty())
        return {};
    // In "/run/user/1000" the folder and slash take 15 bytes and the suffix 9, which leaves 83 of
    // 107 for the encoded name. A non-ASCII letter such as "é" is two UTF-8 bytes and takes six of
    // them.
    QString path = folder + QLatin1Char('/') + SocketFileName(ClassName);
    // A name too long for a socket address still gets a place of its own.
    if (std::size_t(QFile::encodeName(path).size()) > SocketPathCapacity) {
        // The digest depends on the class name alone, so sender and listener arrive at the same
        // path without any exchange.
        const QByteArray digest =
            QCryptographicHash::hash(ClassName.toUtf8(), QCryptographicHash::Sha256).toHex();
        path = folder + QLatin1Char('/') + QString::fromLatin1(digest.left(32)) +
               QStringLiteral(".instance");
    }
    // Checked again, since a long folder can leave no room even for the 41 characters of the
    // shortened name.
    return std::size_t(QFile::encodeName(path).size()) <= SocketPathCapacity ? path : QString();
}

bool PeerIsOwnUser(int Socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == geteuid();
}

bool InstanceListening(const QString& ClassName) {
    // The probe connects and closes again without sending, so the listener has to expect
    // connections that carry no record.
    TSocket socket;
    return ConnectToInstance(socket, ClassName);
}

bool RemoveStaleSocket(const QString& Path) {
    const QByteArray path = QFile::encodeName(Path);
    struct stat status;
    // Nothing at the path counts as success, since a new instance can listen there just as well.
    if (lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(status.st_mode))
        return false;
    TSocket probe;
    // Only a refused connection shows that the listener is gone. A full queue answers EAGAIN and
    // keeps its socket. Hold TInstanceLock around the call: between the probe and the unlink
    // another instance could otherwise put its own socket there.
    return probe.Connect(Path) == ECONNREFUSED && unlink(path.constData()) == 0;
}

TInstanceLock::TInstanceLock(const QString& SocketPath) {
    // The file stays: removing it would let two instances lock two different files.
    const QByteArray path = QFile::encodeName(SocketPath + QStringLiteral(".lock"));
    // The lock belongs to the open file, so O_CLOEXEC keeps a program started from here from
    // inheriting it and holding it on after this process ends.
    FFd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (FFd < 0)
        return;
    const Clock::time_point deadline = Clock::now() + LockWait;
    // Tried every 2 ms because a blocking flock has no time limit. On a timeout or another error
    // the constructor just returns, so callers must ask Held() before touching the socket.
    while (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FHeld = true;
}

TInstanceLock::~TInstanceLock() {
    // Closing the file releases the lock; so does the end of a process that dies holding it.
    if (FFd >= 0)
        close(FFd);
}

std::optional<qint32> SendCopyData(const QString& ClassName, const TCopyDataStruct& Data,
                                   std::chrono::milliseconds Timeout) {
    // One deadline covers both sending and receiving: of 1000 ms, a send that takes 300 leaves 700
    // for the answer.
    const Clock::time_point deadline = Clock::now() + Timeout;
    TSocket socket;
    if (!ConnectToInstance(socket, ClassName) || !socket.SendAll(EncodeCopyData(Data), deadline))
        return std::nullopt;
    char answer[CopyDataAnswerSize];
    if (!socket.ReceiveExactly(answer, CopyDataAnswerSize, deadline))
        return std::nullopt;
    return qFromLittleEndian<qint32>(answer);
}
