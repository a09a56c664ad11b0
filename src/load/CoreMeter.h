#pragma once

#include "load/MachineReading.h"

#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

// One thin bar per CPU of the machine, as high as the CPU was busy over the last interval, in
// the loaded colour where the CPU's core box is checked; below them the hottest temperature and
// the average clock. It reads only while it is shown.
class TCoreMeter : public QWidget {
public:
    struct TReader;

    static constexpr int IntervalMs = 500;

    explicit TCoreMeter(QWidget* Parent, const QString& ProcStat = QStringLiteral("/proc/stat"),
                        const QString& SysfsRoot = QStringLiteral("/sys"));
    ~TCoreMeter() override;

    void SetLoadedCpus(const QSet<int>& Cpus);
    const QSet<int>& LoadedCpus() const { return FLoaded; }
    // Marks the CPU whose core computed a wrong result, for the rest of the run.
    void MarkWrongResult(int Cpu);
    const QSet<int>& WrongCpus() const { return FWrong; }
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

    std::shared_ptr<TReader> FReader;
    std::thread FThread; // started on the first reading
    QTimer FTimer;
    bool FWaiting = false; // a reading is on its way; never queue a second behind a slow one
    TMachineReading FReading;
    QSet<int> FLoaded;
    QSet<int> FWrong;
};
