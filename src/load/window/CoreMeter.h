// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"
#include "load/MachineWatch.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QWindow;

// One thin bar per CPU of the machine, as high as the CPU was busy over the last interval, in
// the loaded colour where the CPU's core box is checked; below them the hottest temperature and
// the average clock. It paints what its watch reads, and wants readings while it is on screen
// and while cores are loaded, since the thermal stop needs them with the window minimised too;
// otherwise nothing of it wakes.
class TCoreMeter : public QWidget {
public:
    static constexpr int IntervalMs = TMachineWatch::IntervalMs;

    // The watch outlives the meter, whose readings it gives.
    TCoreMeter(QWidget* Parent, TMachineWatch& Watch);
    ~TCoreMeter() override;

    void SetLoadedCpus(const QSet<int>& Cpus);
    const QSet<int>& LoadedCpus() const { return FLoaded; }
    // Marks the CPU whose core computed a wrong result, for the rest of the run.
    void MarkWrongResult(int Cpu);
    const QSet<int>& WrongCpus() const { return FWrong; }
    const TMachineReading& Reading() const { return FReading; }
    bool Sampling() const { return FWatch.Sampling(); }
    int BarCount() const { return int(FReading.Cpus.size()); }
    QRectF BarSlot(int Index) const; // the room a bar may fill, from the floor to full height
    int BarAt(QPoint Where) const;   // -1 where there is no bar
    QString BarHint(int Index) const;
    QString SummaryText() const;

    // Each new reading, on the GUI thread, on screen or not.
    std::function<void(const TMachineReading&)> OnReading;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    // What a paint draws: each bar's height in pixels (-1 for none) and colour, and the text.
    struct TPicture {
        std::vector<std::pair<int, bool>> Bars;
        QString Text;
        QSize Size;
        bool operator==(const TPicture&) const = default;
    };

    int BarPixels(int Index) const;
    TPicture Picture() const;
    bool OnScreen() const;
    void FollowScreen();
    void Show(const TMachineReading& Reading);
    QRectF BarArea() const;

    TMachineWatch& FWatch;
    bool FShown = false; // shown and not minimised: a minimised window hides its widgets
    bool FWasOnScreen = false;
    QPointer<QWindow> FWatched; // the top-level window, whose exposure tells whether it is mapped
    TMachineReading FReading;
    TPicture FPainted;
    QSet<int> FLoaded;
    QSet<int> FWrong;
};
