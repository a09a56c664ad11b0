// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QObject;
class TComponent;

using TNotifyEvent = std::function<void(TComponent* Sender)>;

// What every part of a window is: named, owned and tagged. The owner only keeps the list of
// what it owns, in creation order; memory belongs to the Qt parent, which may be another object
// (the core boxes are owned by the form but sit in a group box).
class TComponent {
public:
    enum TComponentStateFlag { csLoading = 1 };

    TComponent(QObject* Self, TComponent* AOwner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    QString Name() const; // kept in Qt's objectName
    void SetName(const QString& Value);
    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }
    int ComponentState() const { return FState; }
    QObject* Object() const { return FObject; }

    qintptr Tag = 0;

    // Runs once the form description has set every property; ends the loading state.
    virtual void Loaded() { FState &= ~csLoading; }

protected:
    void BeginLoading() { FState |= csLoading; }

private:
    QObject* FObject;
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    int FState = 0;
};
