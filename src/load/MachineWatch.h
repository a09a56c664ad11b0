// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

// The machine's busy shares, temperatures and clocks every half second while someone wants
// them, read on a thread of its own so that a slow sensor never holds up the event loop, which
// wakes only to take a reading. Nothing of it runs while nobody wants readings. The meter
// paints what it reads; the main window's load and the stability run take the same readings.
class TMachineWatch : public QObject {
    Q_OBJECT
public:
    struct TReader;
    static constexpr int IntervalMs = 500;

    explicit TMachineWatch(QString ProcStat = QStringLiteral("/proc/stat"),
                           QString SysfsRoot = QStringLiteral("/sys"));
    ~TMachineWatch() override;

    // Readings wanted or not; `ReadNow` takes one at once instead of waiting out the interval.
    void SetSampling(bool Sampling, bool ReadNow);
    bool Sampling() const { return FSampling; }
    const TMachineReading& Reading() const { return FReading; }

    // Each new reading, on the thread that made the watch.
    std::function<void(const TMachineReading&)> OnReading;

private:
    void Accept();
    void TakeOverReading();
    void ReadHere();

    std::shared_ptr<TReader> FReader;
    std::thread FThread;    // started on the first reading
    bool FReadHere = false; // the event loop's thread reads, on FReadTimer
    QTimer FReadTimer;
    bool FSampling = false;
    TMachineReading FReading;
};
