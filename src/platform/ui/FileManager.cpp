// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace {

// Long enough for the bus to start a file manager that is not running yet.
constexpr int ReplyTimeoutMs = 10000;

// Blocks the calling thread until a reply, an error or the timeout; of these only a proper reply
// message counts as success.
bool ShowItemOverSessionBus(const QString& Path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    // ShowItems expects a list of URIs and then a startup id string, so both arguments must be
    // present in this order.
    call << QStringList{uri} << QString();
    return bus.call(call, QDBus::Block, ReplyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// The function-local static is built on first use, so a handler can be installed at any point of
// program start.
ShowItemHandler& InstalledHandler() {
    static ShowItemHandler handler;
    return handler;
}

} // namespace

bool ShowItemInFileManager(const QString& Path) {
    const ShowItemHandler& handler = InstalledHandler();
    return handler ? handler(Path) : ShowItemOverSessionBus(Path);
}

ShowItemHandler SetShowItemHandler(ShowItemHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}
