#pragma once

#include "load/MachineReading.h"

#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

// Reads the machine on a thread of its own, so that a slow sensor never holds up the window.
class TSamplerWorker : public QObject {
    Q_OBJECT
public:
    TSamplerWorker(QString ProcStat, QString SysfsRoot);

public slots:
    void Sample();

signals:
    void Sampled(const TMachineReading& Reading);

private:
    TMachineSampler FSampler;
};

// One thin bar per CPU of the machine, as high as the CPU was busy over the last interval, in
// the loaded colour where the CPU's core box is checked; below them the hottest temperature and
// the average clock. It reads only while it is shown.
class TCoreMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 500;

    explicit TCoreMeter(QWidget* Parent, const QString& ProcStat = QStringLiteral("/proc/stat"),
                        const QString& SysfsRoot = QStringLiteral("/sys"));
    ~TCoreMeter() override;

    void SetLoadedCpus(const QSet<int>& Cpus);
    const TMachineReading& Reading() const { return FReading; }
    int BarCount() const { return int(FReading.Cpus.size()); }
    QRectF BarSlot(int Index) const; // the room a bar may fill, from the floor to full height
    int BarAt(QPoint Where) const;   // -1 where there is no bar
    QString BarHint(int Index) const;
    QString SummaryText() const;

    // Each new reading, on the GUI thread, once the meter has shown it.
    std::function<void(const TMachineReading&)> OnReading;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void RequestSample();
    void Accept(const TMachineReading& Reading);
    QRectF BarArea() const;

    QThread FThread;
    TSamplerWorker* FWorker;
    QTimer FTimer;
    bool FWaiting = false; // a reading is on its way; never queue a second behind a slow one
    TMachineReading FReading;
    QSet<int> FLoaded;
};
