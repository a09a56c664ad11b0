#pragma once

#include "platform/ui/Control.h"

#include <QLineEdit>

class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    TEdit(TComponent* AOwner, QWidget* Parent);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
};
