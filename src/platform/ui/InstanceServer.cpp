// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/InstanceServer.h"

#include "platform/os/InstanceChannel.h"
#include "platform/ui/Events.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <memory>

namespace {
// Enough for instances started together; more at once is someone flooding us.
constexpr int MaxPeers = 8;
// A peer has this long to send its record, so a silent one cannot hold a place for ever.
constexpr std::chrono::seconds PeerDeadline{5};
} // namespace

TInstanceServer::TInstanceServer() {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&FServer, &QLocalServer::newConnection, &FServer, [this] { Accept(); });
}

TInstanceServer::~TInstanceServer() {
    if (!FServer.isListening())
        return;
    // Closing removes the socket file, which must not be that of an instance started meanwhile.
    const TInstanceLock lock(FServer.fullServerName());
    FServer.close();
}

bool TInstanceServer::Listen(const TCreateParams& Params) {
    const QString path = InstanceSocketPath(Params.WinClassName);
    if (path.isEmpty())
        return false;
    // Qt would quietly replace a live instance's socket: only a dead one's may go, and no
    // other instance may take the name between the check and the listen.
    const TInstanceLock lock(path);
    return lock.Held() && RemoveStaleSocket(path) && FServer.listen(path);
}

void TInstanceServer::Accept() {
    while (QLocalSocket* peer = FServer.nextPendingConnection()) {
        if (FPeers >= MaxPeers || !PeerIsOwnUser(int(peer->socketDescriptor()))) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        ++FPeers;
        QObject::connect(peer, &QObject::destroyed, &FServer, [this] { --FPeers; });
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(PeerDeadline, peer, [peer] { peer->abort(); });
        auto reader = std::make_shared<TCopyDataReader>();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer, reader] {
            while (reader->State() == TCopyDataReader::NeedMore && peer->bytesAvailable() > 0)
                reader->Feed(peer->read(reader->Wanted() + 1));
            if (reader->State() == TCopyDataReader::Refused) {
                peer->abort();
            } else if (reader->State() == TCopyDataReader::Complete) {
                // One record per connection: whatever follows is not read.
                QObject::disconnect(peer, &QLocalSocket::readyRead, nullptr, nullptr);
                const TCopyDataStruct record = reader->Record();
                TWMCopyData message{&record, 0};
                const QPointer<QLocalSocket> alive(peer);
                RaiseEvent(OnCopyData, message);
                // A handler that ran an event loop of its own may have outlived the peer.
                if (alive.isNull() || peer->state() != QLocalSocket::ConnectedState)
                    return;
                char answer[CopyDataAnswerSize];
                qToLittleEndian<qint32>(message.Result, answer);
                peer->write(answer, CopyDataAnswerSize);
                peer->disconnectFromServer();
            }
        });
    }
}
