// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QListWidget>

// The subfolders of one folder, sorted without regard to case; hidden ones are not listed.
// Directory is an absolute path without a trailing delimiter. OnChange follows every change of
// the folder.
class TDirectoryListBox : public QListWidget, public TControl {
    Q_OBJECT
public:
    TDirectoryListBox(TComponent* AOwner, QWidget* Parent);

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);

    TNotifyEvent OnChange;

private:
    QString FDirectory;
};
