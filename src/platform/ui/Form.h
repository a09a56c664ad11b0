// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Font.h"

#include <QWidget>

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;

// A top-level window. Its bounds are the outer ones, frame included, in desktop pixels.
// A derived form builds itself from its description between BeginLoading and FinishLoading:
// its components are in the loading state while their properties are set, then Loaded runs for
// the form and every component in creation order, then OnCreate.
class TMainMenu;

class TForm : public QWidget, public TComponent {
    Q_OBJECT
public:
    explicit TForm(TComponent* AOwner = nullptr);
    ~TForm() override;

    int Left() const { return frameGeometry().x(); }
    int Top() const { return frameGeometry().y(); }
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    void SetLeft(int Value) { move(Value, Top()); }
    void SetTop(int Value) { move(Left(), Value); }
    // Before the window manager has framed the window its frame is unknown: the client then
    // takes the whole size, and gives the frame back once the window is framed.
    void SetWidth(int Value);
    void SetHeight(int Value);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientSize(int AWidth, int AHeight);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    // Where the window first appears: at its designed place, or centred when first shown.
    TPosition Position = poDesigned;
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // 0 is fully transparent, 255 opaque; applies while AlphaBlend is on.
    bool AlphaBlend() const { return FAlphaBlend; }
    int AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlend(bool Value, int AlphaValue);
    // A window the user drags within SnapBuffer pixels of a screen edge lands on that edge.
    bool ScreenSnap = false;
    int SnapBuffer = 10;
    TFont& Font() { return FFont; }
    TMainMenu* Menu = nullptr; // the form's menu bar, when it has one

    // Shows the window modal to the whole program; returns once it is hidden again.
    void ShowModal();

    // Runs OnDestroy once. A form whose OnDestroy uses the derived form's own members calls it
    // first thing in its destructor, while those members still exist.
    void BeforeDestruction();

    // A failure in OnCreate or OnDestroy is shown at once and never reaches the code that made
    // or destroyed the form: the rest of the creation or destruction goes on.
    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnDestroy;

protected:
    void FinishLoading();
    void closeEvent(QCloseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    bool Resizable() const { return FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin; }
    bool Framed() const { return frameGeometry().size() != size(); }
    void ResizeClient(int AWidth, int AHeight);
    void TakeOffPendingFrame();

    TFont FFont;
    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FAlphaBlend = false;
    int FAlphaBlendValue = 255;
    bool FDestroying = false;
    bool FShown = false;
    // An outer size given while the frame was unknown; 0 where none waits for the frame.
    int FPendingWidth = 0;
    int FPendingHeight = 0;
    class QEventLoop* FModalLoop = nullptr;
};

// Where a window of bounds `Frame` lands when it is within `Buffer` pixels of an edge of `Area`.
QPoint SnappedPosition(const QRect& Frame, const QRect& Area, int Buffer);
