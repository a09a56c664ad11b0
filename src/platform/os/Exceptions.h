// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <source_location>

// The platform's error classes. Every failure the program reports travels as one of these.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A programming error: the message is followed by the source location of the broken assertion.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const QString& message, const std::source_location& where);
};

class EThread : public Exception {
public:
    using Exception::Exception;
};

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be created or replaced; the message names it and the system's reason.
class EFCreateError : public Exception {
public:
    EFCreateError(const QString& FileName, const QString& Reason);
};

// Raises EAssertionFailed with `message` unless `condition` holds; active in every build.
void Assert(bool condition, const QString& message,
            const std::source_location& where = std::source_location::current());
