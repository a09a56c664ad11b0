// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/CoherenceRing.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace CoherencePartner {

// The CPU that `Cpu` exchanges its lines with, of `Cpus`: one behind another level 3 cache where
// `Cpu`'s is not the only one, so that the lines cross between caches; else the nearest other
// core; its own core's sibling thread only where nothing else is. None where `Cpus` holds no
// other CPU.
std::optional<int> Choose(int Cpu, const std::vector<int>& Cpus,
                          const QString& SysfsRoot = QStringLiteral("/sys"));

// The partner of `Cpu` for a block on this machine, from what sysfs told once: a block must not
// read it. Of the CPUs that the fewest blocks of the kind load now, as worker or partner, so that
// in a load of many cores a partner leaves the others' workers their CPUs while there are free
// ones, and where there are none, partners spread over the CPUs instead of piling up; marked
// as loaded until Release. Where one is set for `Cpu`, that one: the retests try a core with
// another partner.
std::optional<int> Take(int Cpu);
void Release(int Cpu, std::optional<int> Partner);
// Whom Take would give now, loading nothing: what a stability turn tells of its partner.
std::optional<int> Peek(int Cpu);
void SetFor(int Cpu, std::optional<int> Partner);

} // namespace CoherencePartner

// The second side of a worker's blocks: a thread of its own, pinned to the partner CPU, asleep
// on a futex between blocks so that it takes nothing from the machine while its worker rests.
class TPartnerThread {
public:
    TPartnerThread();
    ~TPartnerThread();
    TPartnerThread(const TPartnerThread&) = delete;
    TPartnerThread& operator=(const TPartnerThread&) = delete;

    // The partner's side of the block of `Seed`, on `Cpu`, run while the caller runs its own
    // on the exchange; Join waits for it and answers what it found.
    CoherenceRing::TExchange& Start(int Cpu, std::uint64_t Seed, const CoherenceRing::TFlip* Flip);
    CoherenceRing::TSide Join();

private:
    void Serve();

    std::unique_ptr<CoherenceRing::TExchange> FExchange;
    std::uint64_t FSeed = 0;
    const CoherenceRing::TFlip* FFlip = nullptr;
    int FCpu = -1;
    CoherenceRing::TSide FSide;
    std::atomic<std::uint32_t> FAsked{0};
    std::atomic<std::uint32_t> FDone{0};
    bool FStop = false;
    std::thread FThread;
};
