// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/GoldenBook.h"

#include "load/BlockSeeds.h"
#include "platform/os/SystemRandom.h"

// Agrees on golden results in a background thread, one kind at a time, and publishes each finished
// set through an atomic pointer. Request queues a kind, StartNext runs it, and Collect joins the
// finished job, publishes its set and starts the next, so a waiting kind gets its turn only once
// Collect is called. SetSeed waits for the running job before it changes the seed.
TGoldenBook::TGoldenBook() {
    SetSeed(SystemRandom::Draw64(), BlockSeeds::PoolSize(std::nullopt));
}

TGoldenBook::~TGoldenBook() {
    WaitForJobs();
}

void TGoldenBook::SetSeed(std::uint64_t RunSeed, int PoolSize) {
    WaitForJobs();
    FSeed = RunSeed;
    FPoolSize = PoolSize;
    // Only the pointers are cleared. FKept still owns the old sets, so a worker that loaded one
    // earlier can go on reading it.
    for (auto& set : FPublished)
        set.store(nullptr, std::memory_order_release);
    FAsked.fill(false);
}

void TGoldenBook::Request(const TLoadKind& Kind, std::vector<int> Cores) {
    if (!Kind.Checked() || Kind.Rotates() || FAsked[std::size_t(Kind.Id)])
        return;
    FAsked[std::size_t(Kind.Id)] = true;
    FQueue.push_back({&Kind, std::move(Cores)});
    StartNext();
}

void TGoldenBook::StartNext() {
    if (!FJobs.empty() || FQueue.empty())
        return;
    TAsked asked = std::move(FQueue.front());
    FQueue.erase(FQueue.begin());
    auto job = std::make_unique<TJob>();
    job->Kind = asked.Kind->Id;
    TJob* raw = job.get();
    // The exchange empties FDrillCore, so a drill applies to one agreement only.
    job->Thread = std::thread([raw, kind = asked.Kind,
                               seeds = BlockSeeds::Pool(FSeed, asked.Kind->Id, FPoolSize),
                               cores = std::move(asked.Cores), drill = std::exchange(FDrillCore, {})] {
        raw->Result = AgreeOnGoldens(*kind, seeds, cores, drill);
        // Set last, with release order: once Collect sees it, the whole Result is visible.
        raw->Done.store(true, std::memory_order_release);
    });
    FJobs.push_back(std::move(job));
}

std::vector<TGoldenReport> TGoldenBook::Collect() {
    std::vector<TGoldenReport> reports;
    std::erase_if(FJobs, [&](std::unique_ptr<TJob>& job) {
        if (!job->Done.load(std::memory_order_acquire))
            return false;
        job->Thread.join();
        // The report is copied before Publish moves the result away.
        reports.push_back(job->Result.Report);
        Publish(std::move(job->Result));
        return true;
    });
    StartNext();
    return reports;
}

void TGoldenBook::Publish(TGoldenAgreement Agreement) {
    FKept.push_back(std::make_unique<TGoldenSet>(std::move(Agreement.Set)));
    FPublished[std::size_t(FKept.back()->Kind)].store(FKept.back().get(),
                                                      std::memory_order_release);
}

void TGoldenBook::WaitForJobs() {
    FQueue.clear();
    for (const std::unique_ptr<TJob>& job : FJobs)
        job->Thread.join();
    FJobs.clear();
}
