// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "platform/os/CopyData.h"
#include "platform/os/InstanceChannel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InstanceServer.h"

#include <cstring>

namespace {
// A first instance that has not answered by then is hung; the second goes on without it.
constexpr std::chrono::seconds AnswerWait{5};
constexpr qint32 CommandLineTaken = 2006;
} // namespace

void TAppData::SetSingleInstanceName(TCreateParams& Params) const {
    Params.WinClassName = FSingleInstClassName;
}

bool TAppData::InstanceRunning() const {
    return InstanceListening(FSingleInstClassName);
}

void TAppData::ResurectInstance(const QString& CommandLine) const {
    // The running instance would refuse a larger record unread.
    if (quint64(CommandLine.size()) * 2 > MaxCopyDataBytes)
        return;
    const TCopyDataStruct record{CopyDataID, quint32(CommandLine.size() * 2), CommandLine.utf16()};
    SendCopyData(FSingleInstClassName, record, AnswerWait);
}

bool TAppData::ExtractData(TWMCopyData& Msg, QString& s) {
    s.clear();
    const TCopyDataStruct* data = Msg.CopyDataStruct;
    if (data == nullptr || data->dwData != CopyDataID)
        return false;
    // An odd count leaves its last byte out: it holds no whole code unit.
    const qsizetype units = data->lpData != nullptr ? qsizetype(data->cbData / 2) : 0;
    bool taken = false;
    if (units > 0) {
        s.resize(units);
        std::memcpy(s.data(), data->lpData, units * sizeof(QChar));
        Msg.Result = CommandLineTaken;
        taken = true;
    }
    Restore();
    return taken;
}

void TAppData::Restore() {
    TForm* main = Application::MainForm();
    if (main == nullptr)
        return;
    main->show();
    if (main->WindowState() == wsMinimized)
        main->SetWindowState(wsNormal);
    main->raise();
    main->activateWindow();
}
