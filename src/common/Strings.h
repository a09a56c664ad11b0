// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

// Text helpers on UTF-16 code units; positions are 1-based.
void ReplaceChar(QString& S, QChar Find, QChar Replace);
QString ReplaceCharF(const QString& S, QChar Find, QChar Replace);
// Line feeds first, then carriage returns: a CR LF pair becomes `With` twice.
QString ReplaceEnters(const QString& S, const QString& With);
// Every code unit above 255 becomes `With`, so a surrogate pair becomes two of them.
QString ReplaceUnicodeChars(const QString& S, QChar With);
// Positions `From` to `To`, both included; a start below 1 counts as 1 with the length unchanged.
QString CopyTo(const QString& S, int From, int To);
QString LastChar(const QString& S);
int LastPos(QChar Ch, const QString& S);
