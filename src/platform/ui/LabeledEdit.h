// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QLineEdit>

class QLabel;

// A one-line edit with its caption label just above it; the two show and hide together.
class TCustomLabeledEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    TCustomLabeledEdit(TComponent* AOwner, QWidget* Parent);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
    QString LabelCaption() const;
    void SetLabelCaption(const QString& Value);

    void setVisible(bool Visible) override;

protected:
    void moveEvent(QMoveEvent* Event) override;

private:
    void PlaceLabel();
    QLabel* FLabel;
};

class TLabeledEdit : public TCustomLabeledEdit {
    Q_OBJECT
public:
    using TCustomLabeledEdit::TCustomLabeledEdit;
};
