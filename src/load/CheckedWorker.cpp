#include "load/CheckedWorker.h"

void TCheckedWorker::Execute() {
    std::uint32_t block = 0;
    while (CoreNumber.load(std::memory_order_relaxed) >= 0) {
        const TLoadKind* kind = FKind.load(std::memory_order_acquire);
        const bool corrupt = FCorruptNext.load(std::memory_order_relaxed) &&
                             FCorruptNext.exchange(false, std::memory_order_acq_rel);
        if (!kind->RunBlock(block++, corrupt))
            FWrong[size_t(kind->Id)].fetch_add(1, std::memory_order_release);
        FBlocksDone.fetch_add(1, std::memory_order_release);
    }
}

TCheckedWorker::TWrongCounts TCheckedWorker::WrongCounts() const {
    TWrongCounts counts{};
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = FWrong[k].load(std::memory_order_acquire);
    return counts;
}
