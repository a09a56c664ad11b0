// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The record that hands data to another process of the program: an id that marks the data as
// the program's own, the byte count and the bytes.
struct TCopyDataStruct {
    quint32 dwData = 0;
    quint32 cbData = 0;
    const void* lpData = nullptr;
};

// A copy-data message as its receiver sees it; the receiver answers through Result.
struct TWMCopyData {
    const TCopyDataStruct* CopyDataStruct = nullptr;
    qint32 Result = 0;
};

// On the wire a record is the id and the byte count, both unsigned 32-bit little-endian,
// followed by the bytes; the answer is the receiver's Result, signed 32-bit little-endian.
constexpr qsizetype CopyDataHeaderSize = 8;
constexpr qsizetype CopyDataAnswerSize = 4;
// Larger records are refused unread, so a sender cannot make the receiver grow without bound.
constexpr quint32 MaxCopyDataBytes = 1024 * 1024;

QByteArray EncodeCopyData(const TCopyDataStruct& Data);

// Collects one record from a stream. A record is refused when its byte count is odd (it does
// not hold whole UTF-16 code units) or above the limit, or when more bytes follow it.
class TCopyDataReader {
public:
    enum TState { NeedMore, Complete, Refused };
    TState Feed(const QByteArray& Bytes);
    TState State() const { return FState; }
    // How many bytes complete the header or the record; reading one more than this is enough
    // to tell a record with bytes behind it.
    qsizetype Wanted() const;
    // The record read; its bytes live in the reader. Valid once Complete.
    TCopyDataStruct Record() const;

private:
    QByteArray FBuffer;
    quint32 FId = 0;
    quint32 FByteCount = 0;
    bool FHeaderRead = false;
    TState FState = NeedMore;
};
