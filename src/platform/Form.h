#pragma once

#include <QWidget>

// A top-level window. Its bounds are the outer ones, frame included, in desktop pixels.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    int Left() const { return frameGeometry().x(); }
    int Top() const { return frameGeometry().y(); }
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    void SetLeft(int value) { move(value, Top()); }
    void SetTop(int value) { move(Left(), value); }
    void SetWidth(int value);
    void SetHeight(int value);
};
