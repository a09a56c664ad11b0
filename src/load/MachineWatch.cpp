// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/MachineWatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>

// The thread shares this state with the watch: a reading stuck in a hung driver may outlive it.
struct TMachineWatch::TReader {
    TReader(QString ProcStat, QString SysfsRoot)
        : Sampler(std::move(ProcStat), std::move(SysfsRoot)) {}

    TMachineSampler Sampler; // only the reading thread touches it
    std::mutex Lock;
    std::condition_variable Wake;
    bool Running = false;
    bool ReadNow = false;
    bool Stopping = false;
    bool Finished = false;
    // The sampler found nothing the GUI thread must not read: the thread handed it over and ended.
    bool HandedOver = false;
    std::condition_variable Done;
    // The newest reading the GUI thread has not taken yet; a busy GUI thread gets the newest one,
    // never a queue of old ones. A lock of its own: taking a reading never waits on the reader.
    std::mutex HandOver;
    std::optional<TMachineReading> Latest;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

void ReadOnSchedule(std::shared_ptr<TMachineWatch::TReader> Reader, std::function<void()> Tell) {
    pthread_setname_np(pthread_self(), "machine watch");
    const auto interval = std::chrono::milliseconds(TMachineWatch::IntervalMs);
    std::unique_lock lock(Reader->Lock);
    auto next = SteadyClock::now();
    while (!Reader->Stopping) {
        if (!Reader->Running) {
            Reader->Wake.wait(lock, [&] { return Reader->Running || Reader->Stopping; });
            continue;
        }
        if (Reader->ReadNow) {
            Reader->ReadNow = false;
            next = SteadyClock::now();
        }
        if (SteadyClock::now() < next) {
            Reader->Wake.wait_until(lock, next, [&] {
                return !Reader->Running || Reader->ReadNow || Reader->Stopping;
            });
            continue;
        }
        next = SteadyClock::now() + interval;
        lock.unlock();
        TMachineReading reading = Reader->Sampler.Sample();
        bool told = false;
        {
            std::lock_guard handOver(Reader->HandOver);
            told = Reader->Latest.has_value();
            Reader->Latest = std::move(reading);
        }
        lock.lock();
        Reader->HandedOver = Reader->Sampler.ProcStatOnly();
        if (!told)
            Tell();
        if (Reader->HandedOver)
            break;
    }
    Reader->Finished = true;
    Reader->Done.notify_all();
}

} // namespace

TMachineWatch::TMachineWatch(QString ProcStat, QString SysfsRoot)
    : FReader(std::make_shared<TReader>(std::move(ProcStat), std::move(SysfsRoot))) {}

// Waits a moment for the reader to end; one held up in a hung driver is left to end on its own.
TMachineWatch::~TMachineWatch() {
    if (!FThread.joinable())
        return;
    std::unique_lock lock(FReader->Lock);
    FReader->Stopping = true;
    FReader->Wake.notify_all();
    const bool ended = FReader->Done.wait_for(lock, std::chrono::milliseconds(500),
                                              [&] { return FReader->Finished; });
    lock.unlock();
    if (ended)
        FThread.join();
    else
        FThread.detach();
}

void TMachineWatch::SetSampling(bool Sampling, bool ReadNow) {
    ReadNow = Sampling && (ReadNow || !FSampling);
    if (Sampling == FSampling && !ReadNow)
        return;
    FSampling = Sampling;
    if (FReadHere) {
        Sampling ? FReadTimer.start() : FReadTimer.stop();
        if (ReadNow)
            QMetaObject::invokeMethod(this, &TMachineWatch::ReadHere, Qt::QueuedConnection);
        return;
    }
    if (Sampling && !FThread.joinable()) {
        // Readings come back to the event loop as queued calls, and only while the watch lives.
        QPointer<TMachineWatch> watch(this);
        FThread = std::thread(ReadOnSchedule, FReader, [watch] {
            QMetaObject::invokeMethod(
                qApp,
                [watch] {
                    if (watch)
                        watch->Accept();
                },
                Qt::QueuedConnection);
        });
    }
    if (!FThread.joinable())
        return;
    std::lock_guard lock(FReader->Lock);
    FReader->Running = Sampling;
    FReader->ReadNow = ReadNow;
    FReader->Wake.notify_one();
}

// Without sensors the event loop reads /proc/stat on its own timer: it has to wake to paint
// anyway, and a second thread would only add its own wake-ups.
void TMachineWatch::TakeOverReading() {
    if (FThread.joinable())
        FThread.join();
    FReadHere = true;
    FReadTimer.setInterval(IntervalMs);
    connect(&FReadTimer, &QTimer::timeout, this, &TMachineWatch::ReadHere);
    if (FSampling)
        FReadTimer.start();
}

void TMachineWatch::ReadHere() {
    {
        std::lock_guard handOver(FReader->HandOver);
        FReader->Latest = FReader->Sampler.Sample();
    }
    Accept();
}

void TMachineWatch::Accept() {
    if (!FReadHere) {
        std::unique_lock lock(FReader->Lock);
        if (FReader->HandedOver) {
            lock.unlock();
            TakeOverReading();
        }
    }
    {
        std::lock_guard handOver(FReader->HandOver);
        if (!FReader->Latest)
            return;
        FReading = std::move(*FReader->Latest);
        FReader->Latest.reset();
    }
    if (OnReading)
        OnReading(FReading);
}
