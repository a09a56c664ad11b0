// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Component.h"

#include <QObject>
#include <algorithm>

// A component made while its owner is being loaded from its description is loaded with it.
TComponent::TComponent(QObject* Self, TComponent* AOwner) : FObject(Self), FOwner(AOwner) {
    if (FOwner != nullptr) {
        FOwner->FComponents.push_back(this);
        FState = FOwner->FState & csLoading;
    }
}

TComponent::~TComponent() {
    for (TComponent* owned : FComponents)
        owned->FOwner = nullptr;
    if (FOwner != nullptr)
        std::erase(FOwner->FComponents, this);
}

QString TComponent::Name() const {
    return FObject->objectName();
}

void TComponent::SetName(const QString& Value) {
    FObject->setObjectName(Value);
}
