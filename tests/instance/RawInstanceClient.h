// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// A client that sends whatever bytes it is given to the socket at `Path`, closes its sending
// side, and returns the four-byte answer; empty when the server closed without answering or
// nothing came within `Timeout`. No check of its own gets in the way of a malformed record.
// `Connected`, when given, tells whether the server took the connection at all.
inline std::optional<qint32> SendRaw(const QString& Path, const QByteArray& Bytes,
                                     std::chrono::milliseconds Timeout, bool* Connected = nullptr) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path);
    std::memcpy(address.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    timeval wait{time_t(Timeout.count() / 1000), suseconds_t(Timeout.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::optional<qint32> answer;
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (Connected != nullptr)
        *Connected = connected;
    if (connected) {
        qsizetype sent = 0;
        while (sent < Bytes.size()) {
            const ssize_t written =
                send(fd, Bytes.constData() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0)
                break;
            sent += written;
        }
        shutdown(fd, SHUT_WR);
        char bytes[4];
        qsizetype received = 0;
        while (received < 4) {
            const ssize_t got = recv(fd, bytes + received, 4 - received, 0);
            if (got <= 0)
                break;
            received += got;
        }
        if (received == 4)
            answer = qFromLittleEndian<qint32>(bytes);
    }
    close(fd);
    return answer;
}

// A record as the program lays one out: id, byte count, bytes.
inline QByteArray RawRecord(quint32 Id, quint32 ByteCount, const QByteArray& Bytes) {
    QByteArray record(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(Id, record.data());
    qToLittleEndian<quint32>(ByteCount, record.data() + 4);
    return record + Bytes;
}
