// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CopyData.h"

#include <QDataStream>
#include <QtEndian>

// Turns a record into its bytes for the wire and collects it again at the receiver.
// TCopyDataReader takes pieces of any size through Feed until its state leaves NeedMore, and
// Wanted tells how much is still to be read. A refusal is final: feeding the reader again cannot
// undo it.
QByteArray EncodeCopyData(const TCopyDataStruct& Data) {
    QByteArray bytes(CopyDataHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(Data.dwData, bytes.data());
    qToLittleEndian<quint32>(Data.cbData, bytes.data() + 4);
    bytes.append(static_cast<const char*>(Data.lpData), Data.cbData);
    return bytes;
}

TCopyDataReader::TState TCopyDataReader::Feed(const QByteArray& Bytes) {
    if (FState != NeedMore)
        return FState = Refused; // nothing may follow a record
    FBuffer.append(Bytes);
    if (!FHeaderRead && FBuffer.size() >= CopyDataHeaderSize) {
        QDataStream header(FBuffer);
        header.setByteOrder(QDataStream::LittleEndian);
        header >> FId >> FByteCount;
        // With the header cut off, the buffer holds the data alone, and Record can point at its
        // start.
        FBuffer.remove(0, CopyDataHeaderSize);
        FHeaderRead = true;
        if (FByteCount % 2 != 0 || FByteCount > MaxCopyDataBytes)
            return FState = Refused;
    }
    if (!FHeaderRead || FBuffer.size() < qsizetype(FByteCount))
        return FState;
    // For a byte count of 4, three bytes have returned NeedMore above, four are Complete and five
    // are Refused. A count of 0 is complete with the header.
    return FState = FBuffer.size() == qsizetype(FByteCount) ? Complete : Refused;
}

qsizetype TCopyDataReader::Wanted() const {
    if (!FHeaderRead)
        return CopyDataHeaderSize - FBuffer.size();
    return qMax<qsizetype>(0, qsizetype(FByteCount) - FBuffer.size());
}

TCopyDataStruct TCopyDataReader::Record() const {
    return {FId, FByteCount, FBuffer.constData()};
}
