// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CopyData.h"

#include <QLocalServer>
#include <QString>
#include <functional>

// The window-creation parameters a form can change before its window is made.
struct TCreateParams {
    QString WinClassName;
};

// The window class of a program's main window as other instances see it: once listening
// under a class name, it receives the copy-data records that processes of the same user send
// to that name and raises OnCopyData for each on the GUI thread; the handler's Result goes
// back to the sender. A record from another user, or one that is malformed, too large or not
// finished in time, is dropped unread and the server goes on.
class TInstanceServer {
public:
    TInstanceServer();
    ~TInstanceServer();
    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;

    // False when another instance of our user already listens under the name, or no socket
    // can be made for it. A socket left behind by an instance that died is replaced. Of
    // instances that listen at the same moment, exactly one succeeds.
    bool Listen(const TCreateParams& Params);

    std::function<void(TWMCopyData& Message)> OnCopyData;

private:
    void Accept();

    QLocalServer FServer;
    int FPeers = 0;
};
