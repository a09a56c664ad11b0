/*
 * Fills both texts in one pass, so markers inside them stay literal.
 */
#include "platform/os/FileErrors.h"

EFCreateError::EFCreateError(const QString& FileName, const QString& Reason)
    : Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, Reason)) {}
