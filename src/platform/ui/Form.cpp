// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Form.h"
#include "platform/ui/Events.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMoveEvent>
#include <QScreen>

TForm::TForm(TComponent* AOwner)
    : QWidget(nullptr, Qt::Window), TComponent(this, AOwner), FFont(this) {}

TForm::~TForm() {
    BeforeDestruction();
}

void TForm::BeforeDestruction() {
    // The base destructor calls this again after a derived form has done so; the flag, set before
    // the handler runs, also stops a nested call.
    if (FDestroying)
        return;
    FDestroying = true;
    RaiseGuardedEvent(OnDestroy, this);
}

void TForm::FinishLoading() {
    Loaded();
    // Iterates over a copy, so a Loaded that creates components cannot disturb the loop.
    const std::vector<TComponent*> components = Components();
    for (TComponent* component : components)
        component->Loaded();
    RaiseGuardedEvent(OnCreate, this);
}

void TForm::SetClientSize(int AWidth, int AHeight) {
    FPendingWidth = FPendingHeight = 0;
    ResizeClient(AWidth, AHeight);
}

// A fixed border keeps the window at the size its owner gives it, never at one the user drags.
void TForm::ResizeClient(int AWidth, int AHeight) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(AWidth, AHeight);
    if (!Resizable())
        setFixedSize(AWidth, AHeight);
}

// The frame's thickness is what the outer size adds to the client size. Without the wait for
// the frame, a size saved framed and restored before the window is framed grows by the frame at
// every start.
void TForm::SetWidth(int Value) {
    if (!Framed())
        FPendingWidth = Value;
    ResizeClient(Value - (Width() - width()), height());
}

void TForm::SetHeight(int Value) {
    if (!Framed())
        FPendingHeight = Value;
    ResizeClient(width(), Value - (Height() - height()));
}

// The window manager frames a window some time after it is shown, and a maximized one keeps its
// normal size for later: the frame is taken off the first time it is known in the normal state.
void TForm::TakeOffPendingFrame() {
    if ((FPendingWidth == 0 && FPendingHeight == 0) || !Framed() ||
        windowState() != Qt::WindowNoState)
        return;
    const int clientWidth = FPendingWidth != 0 ? FPendingWidth - (Width() - width()) : width();
    const int clientHeight =
        FPendingHeight != 0 ? FPendingHeight - (Height() - height()) : height();
    FPendingWidth = FPendingHeight = 0;
    ResizeClient(clientWidth, clientHeight);
}

// A tool window stays in the taskbar: only its frame is fixed, with minimize and close.
void TForm::SetBorderStyle(TFormBorderStyle Value) {
    FBorderStyle = Value;
    Qt::WindowFlags flags = Qt::Window;
    switch (Value) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsToolWindow:
    case bsSingle:
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    case bsDialog:
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
        break;
    default:
        break;
    }
    // Qt hides a visible window when its flags change, so the caller has to show it again.
    setWindowFlags(flags);
    // Keeps the present size but fixes or frees it to suit the new style.
    SetClientSize(width(), height());
}

TWindowState TForm::WindowState() const {
    // Qt can hold both flags at once; a maximized window that is minimized counts as minimized.
    if (windowState() & Qt::WindowMinimized)
        return wsMinimized;
    return windowState() & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState Value) {
    setWindowState(Value == wsMinimized   ? Qt::WindowMinimized
                   : Value == wsMaximized ? Qt::WindowMaximized
                                          : Qt::WindowNoState);
}

void TForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    TakeOffPendingFrame();
    if (FShown)
        return;
    FShown = true;
    const QScreen* shownOn = screen();
    if (shownOn == nullptr || (Position != poScreenCenter && Position != poDesktopCenter))
        return;
    const QRect area =
        Position == poScreenCenter ? shownOn->geometry() : shownOn->virtualGeometry();
    move(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2);
}

void TForm::ShowModal() {
    QEventLoop loop;
    const Qt::WindowModality modality = windowModality();
    // Modality takes effect when a window is shown, so it is set before show.
    setWindowModality(Qt::ApplicationModal);
    FModalLoop = &loop;
    show();
    // A handler may hide the form during show. Quitting a loop that is not yet running has no
    // effect, so exec would then wait for a hide that has already happened.
    if (isVisible())
        loop.exec();
    // The loop is a local, so the pointer must not outlive it. The form itself must still exist
    // here.
    FModalLoop = nullptr;
    setWindowModality(modality);
}

void TForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (FModalLoop != nullptr)
        FModalLoop->quit();
}

void TForm::SetAlphaBlend(bool Value, int AlphaValue) {
    FAlphaBlend = Value;
    FAlphaBlendValue = qBound(0, AlphaValue, 255);
    setWindowOpacity(FAlphaBlend ? FAlphaBlendValue / 255.0 : 1.0);
}

void TForm::closeEvent(QCloseEvent* Event) {
    bool canClose = true;
    RaiseEvent(OnCloseQuery, this, canClose);
    if (canClose)
        Event->accept();
    else
        Event->ignore();
}

void TForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    TakeOffPendingFrame();
}

void TForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    TakeOffPendingFrame();
    if (!ScreenSnap || !Event->spontaneous() || screen() == nullptr)
        return;
    const QPoint snapped =
        SnappedPosition(frameGeometry(), screen()->availableGeometry(), SnapBuffer);
    if (snapped != frameGeometry().topLeft())
        move(snapped);
}

QPoint SnappedPosition(const QRect& Frame, const QRect& Area, int Buffer) {
    QPoint place = Frame.topLeft();
    // Distances are absolute, so a window slightly past an edge snaps too. When both opposite
    // edges are near, left and top win.
    if (std::abs(Frame.left() - Area.left()) <= Buffer)
        place.setX(Area.left());
    else if (std::abs(Area.right() - Frame.right()) <= Buffer)
        place.setX(Area.right() - Frame.width() + 1);
    if (std::abs(Frame.top() - Area.top()) <= Buffer)
        place.setY(Area.top());
    else if (std::abs(Area.bottom() - Frame.bottom()) <= Buffer)
        place.setY(Area.bottom() - Frame.height() + 1);
    return place;
}
