// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"

// Builds the error texts: the base constructor encodes the message to UTF-8 once, so the pointer
// from what() lasts as long as the exception, and FMessage must stay declared before FUtf8, which
// is made from it.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

EAssertionFailed::EAssertionFailed(const QString& message, const std::source_location& where)
    : Exception(QStringLiteral("%1 (%2, line %3)")
                    .arg(message, QString::fromUtf8(where.file_name()))
                    .arg(where.line())) {}

void Assert(bool condition, const QString& message, const std::source_location& where) {
    if (!condition)
        throw EAssertionFailed(message, where);
}

EFCreateError::EFCreateError(const QString& FileName, const QString& Reason)
    : Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, Reason)) {}
