// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/MemoryBlock.h"

#include "load/kinds/SplitMix.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sys/mman.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace {

using namespace MemoryBlock;

// A line's words as vectors of the unit the block runs on: pairs, as every family's vector unit
// holds them (SSE2 and NEON alike), or the whole line in one AVX-512 register where there is one.
using TPair = std::uint64_t __attribute__((vector_size(16)));
constexpr std::uint64_t LineWords = 8;
constexpr std::uint64_t Stride = 0x9E3779B97F4A7C15;
constexpr std::uint64_t Mixer = 0xD6E8FEB86659FD93;

template <class TVec> constexpr std::uint64_t VecWords = sizeof(TVec) / sizeof(std::uint64_t);
template <class TVec> constexpr std::uint64_t LineParts = LineWords / VecWords<TVec>;

// Word K of a pattern is its shape of From + K * Step: every word's address in it (the key only
// flips bits above any pattern's words, so it adds), keyed moving inversions, and keyed random
// words.
struct TKeyed {
    std::uint64_t From;
    std::uint64_t Step;
};

struct TPatterns {
    TKeyed Address;
    TKeyed Inversion;
    TKeyed Random;

    explicit TPatterns(std::uint64_t Seed) {
        TSplitMix keys(Seed ^ 0x6D656D);
        Address = {keys.Next() << 40, sizeof(std::uint64_t)};
        Inversion = {keys.Next(), Stride};
        Random = {keys.Next(), Mixer};
    }
};

// The shapes change their words in place: a vector of a whole line would change the ABI of a
// function that took or gave it by value.
struct TPlain {
    template <class TVec> [[gnu::always_inline]] static void Shape(TVec&) {}
};
struct TInverting {
    template <class TVec> [[gnu::always_inline]] static void Shape(TVec& X) { X ^= X >> 31; }
};
struct TInverted {
    template <class TVec> [[gnu::always_inline]] static void Shape(TVec& X) {
        X = ~(X ^ (X >> 31));
    }
};
// Shifts and xors alone: two lanes multiply only by emulation on most vector units, which would
// make the block wait on its arithmetic rather than on the memory.
struct TScrambled {
    template <class TVec> [[gnu::always_inline]] static void Shape(TVec& X) {
        X ^= X >> 29;
        X ^= X << 23;
        X ^= X >> 33;
    }
};

// A pattern's words along a pass a line at a time, upwards or downwards: added to from line to
// line rather than multiplied out for each.
template <class TVec, class TShape> class TWalk {
public:
    [[gnu::always_inline]] TWalk(TKeyed Keyed, std::uint64_t FirstWord, std::uint64_t Count,
                                 bool Down) {
        const std::uint64_t at =
            Keyed.From + (FirstWord + (Down ? Count - LineWords : 0)) * Keyed.Step;
        const std::uint64_t next = Down ? 0 - LineWords * Keyed.Step : LineWords * Keyed.Step;
        std::uint64_t words[LineWords];
        for (std::uint64_t word = 0; word < LineWords; ++word)
            words[word] = word * Keyed.Step;
        std::memcpy(FAcross, words, sizeof words);
        std::fill_n(words, LineWords, at);
        std::memcpy(&FAt, words, sizeof FAt);
        std::fill_n(words, LineWords, next);
        std::memcpy(&FNext, words, sizeof FNext);
    }
    // The words of part `Part` of the line at hand.
    [[gnu::always_inline]] void Get(std::uint64_t Part, TVec& Words) const {
        Words = FAt + FAcross[Part];
        TShape::Shape(Words);
    }
    [[gnu::always_inline]] void Next() { FAt += FNext; }

private:
    TVec FAt;
    TVec FNext;
    TVec FAcross[LineParts<TVec>];
};

template <class TVec> struct TDigest {
    TVec Sum{};
    TVec Xor{};

    [[gnu::always_inline]] void Add(const TVec& Words) {
        Sum += Words;
        Xor ^= Words;
    }
    // The lanes folded in any order give the same: a sum and a xor.
    std::uint64_t Result() const {
        std::uint64_t sum = 0, all = 0;
        for (std::uint64_t lane = 0; lane < VecWords<TVec>; ++lane) {
            sum += Sum[lane];
            all ^= Xor[lane];
        }
        return TSplitMix(sum ^ std::rotl(all, 32)).Next();
    }
};

// What a failing block found last, with the physical address where the system tells it: looked up
// as the word is found, as the buffer may be gone by the time the finding is written.
std::atomic<std::uint64_t> FaultOffset{~std::uint64_t(0)};
std::atomic<std::uint64_t> FaultPhysical{0};

// From /proc/self/pagemap: zero unless the process may read frame numbers (root).
std::uint64_t PhysicalAddress(const void* Address) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const auto page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    const auto virt = reinterpret_cast<std::uintptr_t>(Address);
    std::uint64_t entry = 0;
    const bool read = ::pread(fd, &entry, sizeof entry, off_t(virt / page * sizeof entry)) ==
                      ssize_t(sizeof entry);
    ::close(fd);
    const std::uint64_t frame = entry & ((std::uint64_t(1) << 55) - 1);
    if (!read || (entry >> 63) == 0 || frame == 0)
        return 0;
    return frame * page + virt % page;
}

// A pass of the patterns over the region: their words `First` ... of the block.
struct TPass {
    std::uint64_t* Words;
    std::uint64_t Count;
    std::uint64_t First;
    std::uint64_t Offset; // of the region in the buffer, in bytes
};

// The first word of a line read as `Got` that is not `Should`, reported.
[[gnu::noinline]] bool Wrong(const TPass& Pass, const std::uint64_t* Line, const void* Got,
                             const void* Should) {
    std::uint64_t got[LineWords], should[LineWords];
    std::memcpy(got, Got, sizeof got);
    std::memcpy(should, Should, sizeof should);
    for (std::uint64_t word = 0;; ++word) {
        const std::uint64_t bits = got[word] ^ should[word];
        if (bits == 0)
            continue;
        const std::uint64_t offset =
            Pass.Offset + std::uint64_t(Line - Pass.Words + word) * sizeof(std::uint64_t);
        FaultPhysical.store(PhysicalAddress(Line + word), std::memory_order_relaxed);
        FaultOffset.store(offset, std::memory_order_release);
        ReportBlockFault({offset, bits});
        return false;
    }
}

// The side of a sweep that it does not have: no words read, or none written.
struct TNone {};
// Each word read written back inverted.
struct TInverse {
    void Next() {}
};

// A sweep over the pass's lines, upwards or downwards: each line read and checked against
// `Read`'s words, then written with `Write`'s while it is at hand. `Digest`, if any, takes the
// words read. False at the first wrong word, which it reports.
template <class TVec, class TRead, class TWrite>
[[gnu::always_inline]] inline bool Sweep(const TPass& Pass, bool Down, TRead& Read, TWrite& Write,
                                         TDigest<TVec>* Digest) {
    constexpr bool reads = !std::is_same_v<TRead, TNone>;
    constexpr bool writes = !std::is_same_v<TWrite, TNone>;
    constexpr std::uint64_t parts = LineParts<TVec>;
    const std::uint64_t lines = Pass.Count / LineWords;
    for (std::uint64_t step = 0; step < lines; ++step) {
        std::uint64_t* line = Pass.Words + (Down ? lines - 1 - step : step) * LineWords;
        TVec got[parts];
        if constexpr (reads) {
            TVec should[parts];
            TVec wrong{};
            // Whole, so that a line's words stay in registers from its read to its write.
#pragma GCC unroll 4
            for (std::uint64_t part = 0; part < parts; ++part) {
                std::memcpy(&got[part], line + part * VecWords<TVec>, sizeof(TVec));
                Read.Get(part, should[part]);
                wrong |= got[part] ^ should[part];
                if (Digest != nullptr)
                    Digest->Add(got[part]);
            }
            std::uint64_t any = 0;
            for (std::uint64_t lane = 0; lane < VecWords<TVec>; ++lane)
                any |= wrong[lane];
            if (any != 0) [[unlikely]]
                return Wrong(Pass, line, got, should);
            Read.Next();
        }
        if constexpr (writes) {
#pragma GCC unroll 4
            for (std::uint64_t part = 0; part < parts; ++part) {
                TVec words;
                if constexpr (std::is_same_v<TWrite, TInverse>)
                    words = ~got[part];
                else
                    Write.Get(part, words);
                std::memcpy(line + part * VecWords<TVec>, &words, sizeof words);
            }
            Write.Next();
        }
    }
    return true;
}

// The sweeps of a block, on vectors of `TVec`.
template <class TVec>
[[gnu::always_inline]] inline TBlockResult
RunWith(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset,
        const TFlip* Flip, std::optional<std::uint64_t> Left) {
    const TPatterns patterns(Seed);
    const std::uint64_t regionWords = Region.size() / LineWords * LineWords;
    TDigest<TVec> digest;
    TNone none;
    TInverse inverse;
    for (std::uint64_t first = 0; first < PatternWords; first += regionWords) {
        const TPass pass{Region.data(), std::min(regionWords, PatternWords - first), first, Offset};
        using TAddress = TWalk<TVec, TPlain>;
        using TInversion = TWalk<TVec, TInverting>;
        using TRandom = TWalk<TVec, TScrambled>;
        // Each line is read and checked, then written with the next pattern while it is at hand.
        bool clean;
        {
            TAddress address(patterns.Address, first, pass.Count, false);
            if (Left && first == 0 && pass.Count == PatternWords) {
                TRandom left(TPatterns(*Left).Random, 0, pass.Count, false);
                clean = Sweep<TVec>(pass, false, left, address, nullptr);
            } else {
                clean = Sweep<TVec>(pass, false, none, address, nullptr);
            }
        }
        if (!clean)
            return std::nullopt;
        if (Flip != nullptr && first == 0 && Flip->Word < pass.Count)
            Region[Flip->Word] ^= Flip->Bits;
        TAddress address(patterns.Address, first, pass.Count, false);
        TInversion inversion(patterns.Inversion, first, pass.Count, false);
        if (!Sweep<TVec>(pass, false, address, inversion, &digest))
            return std::nullopt;
        // The moving inversions read and invert each line upwards, then read and invert it back
        // downwards: a cell that a neighbour's write disturbs shows in one of them.
        TInversion up(patterns.Inversion, first, pass.Count, false);
        TWalk<TVec, TInverted> down(patterns.Inversion, first, pass.Count, true);
        TInversion again(patterns.Inversion, first, pass.Count, false);
        TRandom random(patterns.Random, first, pass.Count, false);
        TRandom check(patterns.Random, first, pass.Count, false);
        if (!Sweep<TVec>(pass, false, up, inverse, &digest) ||
            !Sweep<TVec>(pass, true, down, inverse, nullptr) ||
            !Sweep<TVec>(pass, false, again, random, nullptr) ||
            !Sweep<TVec>(pass, false, check, none, &digest))
            return std::nullopt;
    }
    // The inversions' three reads of a word x take x + ~x + x = x - 1 into the sum and ~x into
    // the xor; the digest took x once, and the rest of them is made up here.
    static_assert(PatternWords % 2 == 0, "the pattern's ~x cancel out of the xor in pairs");
    digest.Sum[0] -= PatternWords;
    return digest.Result();
}

TBlockResult RunPairs(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset,
                      const TFlip* Flip, std::optional<std::uint64_t> Left) {
    return RunWith<TPair>(Seed, Region, Offset, Flip, Left);
}

#if defined(__x86_64__)
// The same code inlined into a function built for AVX-512, where a line is one register: the
// sweeps wait on their arithmetic otherwise, not on the memory.
using TWhole = std::uint64_t __attribute__((vector_size(64)));

[[gnu::target("avx512f")]] TBlockResult RunWhole(std::uint64_t Seed,
                                                 std::span<std::uint64_t> Region,
                                                 std::uint64_t Offset, const TFlip* Flip,
                                                 std::optional<std::uint64_t> Left) {
    return RunWith<TWhole>(Seed, Region, Offset, Flip, Left);
}
#endif

// The buffer of a run, in regions of whole lines.
class TBuffer {
public:
    void Make(std::uint64_t Bytes) {
        // A release still waiting on a parked block is called off: the buffer is wanted again.
        FReleaseWanted.store(false);
        if (Made())
            return;
        std::unique_lock lock(FLifetime);
        if (FWords != nullptr)
            return;
        void* mapped =
            ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        ::madvise(mapped, Bytes, MADV_HUGEPAGE);
        // Touched now, so that no block waits on the kernel for fresh pages.
        std::memset(mapped, 0, Bytes);
        FWords = static_cast<std::uint64_t*>(mapped);
        FBytes = Bytes;
        // A region for every worker and two more, the goldens' threads; no larger than a
        // block's pattern, so that the whole buffer is worked.
        const std::uint64_t lines = Bytes / (LineWords * sizeof(std::uint64_t));
        const std::uint64_t byWorkers = std::thread::hardware_concurrency() + 2;
        const std::uint64_t count =
            std::min(lines, std::max(byWorkers, (Bytes + MostRegionBytes - 1) / MostRegionBytes));
        FRegionWords = lines / count * LineWords;
        FClaims = std::make_unique<std::atomic<bool>[]>(count);
        FLeft = std::make_unique<std::optional<std::uint64_t>[]>(count);
        FRegions = count;
    }

    // A worker may be parked in the middle of a block, holding the buffer for as long as it is
    // parked: the release then waits for the last block to leave, which frees the buffer.
    void Release() {
        FReleaseWanted.store(true);
        FreeIfWanted();
    }

    bool Made() {
        std::shared_lock lock(FLifetime);
        return FWords != nullptr;
    }
    std::size_t Regions() {
        std::shared_lock lock(FLifetime);
        return FRegions;
    }

    // The block in a region of its own: the first free one from where the last block left off,
    // waiting for one where every region is taken.
    TBlockResult Run(std::uint64_t Seed, const TFlip* Flip) {
        const TBlockResult result = RunHeld(Seed, Flip);
        FreeIfWanted();
        return result;
    }

    void (*ClaimWatch)(std::size_t, bool) = nullptr;

    void FlipWord(std::uint64_t Offset, std::uint64_t Bits) {
        std::shared_lock lock(FLifetime);
        if (FWords != nullptr && Offset / sizeof(std::uint64_t) < FBytes / sizeof(std::uint64_t))
            FWords[Offset / sizeof(std::uint64_t)] ^= Bits;
    }

private:
    void FreeIfWanted() {
        if (!FReleaseWanted.load())
            return;
        std::unique_lock lock(FLifetime, std::try_to_lock);
        if (!lock || !FReleaseWanted.exchange(false))
            return;
        if (FWords != nullptr)
            ::munmap(FWords, FBytes);
        FWords = nullptr;
        FRegions = 0;
        FClaims.reset();
        FLeft.reset();
    }

    TBlockResult RunHeld(std::uint64_t Seed, const TFlip* Flip) {
        std::shared_lock lock(FLifetime);
        if (FWords == nullptr)
            return std::nullopt;
        std::size_t region = FNext.fetch_add(1, std::memory_order_relaxed) % FRegions;
        for (std::size_t tried = 1; FClaims[region].exchange(true, std::memory_order_acquire);
             ++tried) {
            region = (region + 1) % FRegions;
            if (tried % FRegions == 0)
                std::this_thread::yield();
        }
        if (ClaimWatch != nullptr)
            ClaimWatch(region, true);
        const std::span<std::uint64_t> words{FWords + region * FRegionWords, FRegionWords};
        const std::uint64_t offset = region * FRegionWords * sizeof(std::uint64_t);
        // The region's claim orders its last block's words and seed before this block's reads.
        std::optional<std::uint64_t>& left = FLeft[region];
        const TBlockResult result = MemoryBlock::Run(Seed, words, offset, Flip, left);
        // A region smaller than the pattern holds only its last piece, which the next block
        // cannot tell from the seed alone.
        left = result && FRegionWords == PatternWords ? std::optional(Seed) : std::nullopt;
        if (ClaimWatch != nullptr)
            ClaimWatch(region, false);
        FClaims[region].store(false, std::memory_order_release);
        return result;
    }

    std::shared_mutex FLifetime;
    std::atomic<bool> FReleaseWanted{false};
    std::uint64_t* FWords = nullptr;
    std::uint64_t FBytes = 0;
    std::uint64_t FRegionWords = 0;
    std::size_t FRegions = 0;
    std::unique_ptr<std::atomic<bool>[]> FClaims;
    std::unique_ptr<std::optional<std::uint64_t>[]> FLeft; // the seed whose words each holds
    std::atomic<std::size_t> FNext{0};
};

TBuffer& Buffer() {
    static TBuffer buffer;
    return buffer;
}

std::atomic<std::uint64_t> SetBytes{0};

} // namespace

void TMemoryKind::Prepare() {
    Buffer().Make(BufferBytes());
}

void TMemoryKind::Release() {
    Buffer().Release();
}

namespace MemoryBlock {

void SetBufferBytes(std::optional<std::uint64_t> Bytes) {
    SetBytes.store(Bytes.value_or(0), std::memory_order_relaxed);
}

std::uint64_t BufferBytes() {
    const std::uint64_t set = SetBytes.load(std::memory_order_relaxed);
    return set != 0 ? set : DefaultBytes(AvailableBytes());
}

std::uint64_t DefaultBytes(std::optional<std::uint64_t> Available) {
    // Where the system does not say, a size that leaves most machines room.
    if (!Available)
        return LargestDefault / 4;
    const std::uint64_t quarter = *Available / 4 / MostRegionBytes * MostRegionBytes;
    return std::clamp(quarter, SmallestBuffer, LargestDefault);
}

std::optional<std::uint64_t> AvailableBytes(const QString& MemInfo) {
    QFile file(MemInfo);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const qulonglong kib =
            fields.size() == 3 && fields[2] == "kB" ? fields[1].toULongLong(&ok) : 0;
        return ok ? std::optional(std::uint64_t(kib) << 10) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseSize(const QString& Text) {
    static constexpr std::pair<char16_t, int> Units[] = {
        {u'K', 10}, {u'M', 20}, {u'G', 30}, {u'T', 40}};
    if (Text.size() < 2)
        return std::nullopt;
    const QChar last = Text.back().toUpper();
    const auto unit = std::ranges::find(Units, last.unicode(), &std::pair<char16_t, int>::first);
    const QStringView digits = QStringView(Text).chopped(1);
    if (unit == std::end(Units) ||
        !std::ranges::all_of(digits, [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong count = digits.toULongLong(&ok);
    // Below 2^44 bytes: far beyond any machine's memory, and far from overflowing.
    if (!ok || count == 0 || count >= (std::uint64_t(1) << 44) >> unit->second)
        return std::nullopt;
    const std::uint64_t bytes = std::uint64_t(count) << unit->second;
    return bytes >= SmallestBuffer ? std::optional(bytes) : std::nullopt;
}

QString SizeText(std::uint64_t Bytes) {
    static constexpr std::pair<char, int> Units[] = {{'T', 40}, {'G', 30}, {'M', 20}, {'K', 10}};
    for (const auto& [unit, shift] : Units)
        if (Bytes % (std::uint64_t(1) << shift) == 0)
            return QString::number(Bytes >> shift) + QLatin1Char(unit);
    return QString::number(Bytes);
}

bool Made() {
    return Buffer().Made();
}

std::size_t Regions() {
    return Buffer().Regions();
}

TBlockResult RunOn([[maybe_unused]] TUnit Unit, std::uint64_t Seed, std::span<std::uint64_t> Region,
                   std::uint64_t Offset, const TFlip* Flip, std::optional<std::uint64_t> Left) {
#if defined(__x86_64__)
    if (Unit == TUnit::Lines)
        return RunWhole(Seed, Region, Offset, Flip, Left);
#endif
    return RunPairs(Seed, Region, Offset, Flip, Left);
}

TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset,
                 const TFlip* Flip, std::optional<std::uint64_t> Left) {
    return RunOn(Widest(), Seed, Region, Offset, Flip, Left);
}

TBlockResult Compute(std::uint64_t Seed, const TFlip* Flip) {
    if (!Buffer().Made())
        TMemoryKind::Prepare();
    return Buffer().Run(Seed, Flip);
}

void WatchClaims(void (*Claimed)(std::size_t Region, bool Held)) {
    Buffer().ClaimWatch = Claimed;
}

void FlipBufferWordForTesting(std::uint64_t Offset, std::uint64_t Bits) {
    Buffer().FlipWord(Offset, Bits);
}

std::uint64_t Reference(std::uint64_t Seed) {
    const TPatterns patterns(Seed);
    TDigest<TPair> digest;
    // Each word multiplied out by itself, and every read of it taken, as a block first did.
    const auto at = [](TKeyed Keyed, std::uint64_t K) {
        return Keyed.From + TPair{K, K + 1} * Keyed.Step;
    };
    const auto shaped = [&](TKeyed Keyed, std::uint64_t K, auto Shape) {
        TPair words = at(Keyed, K);
        decltype(Shape)::Shape(words);
        return words;
    };
    for (std::uint64_t k = 0; k < PatternWords; k += 2)
        digest.Add(at(patterns.Address, k));
    for (std::uint64_t k = 0; k < PatternWords; k += 2) {
        digest.Add(shaped(patterns.Inversion, k, TInverting{}));
        digest.Add(shaped(patterns.Inversion, k, TInverted{}));
        digest.Add(shaped(patterns.Inversion, k, TInverting{}));
    }
    for (std::uint64_t k = 0; k < PatternWords; k += 2)
        digest.Add(shaped(patterns.Random, k, TScrambled{}));
    return digest.Result();
}

std::string Describe(std::uint64_t, const std::optional<TBlockFault>& Fault) {
    if (!Fault)
        return {};
    char text[160];
    int length = std::snprintf(text, sizeof text, "word at offset 0x%llx",
                               static_cast<unsigned long long>(Fault->Offset));
    if (FaultOffset.load(std::memory_order_acquire) == Fault->Offset)
        if (const std::uint64_t physical = FaultPhysical.load(std::memory_order_relaxed))
            length += std::snprintf(text + length, sizeof text - std::size_t(length),
                                    " (physical address 0x%llx)",
                                    static_cast<unsigned long long>(physical));
    std::snprintf(text + length, sizeof text - std::size_t(length), ", bits 0x%016llx differ",
                  static_cast<unsigned long long>(Fault->Bits));
    return text;
}

} // namespace MemoryBlock

constinit const TLoadKind TMemoryKind::Descriptor = {
    .Id = Id,
    .Key = Key,
    .Caption = "Memory, checked",
    .Name = "Memory",
    .Support = Support,
    .Compute = [](std::uint64_t Seed) { return MemoryBlock::Compute(Seed); },
    .Pinned = MemoryBlock::Pinned,
    .Reference = [](std::uint64_t Seed) -> TBlockResult { return MemoryBlock::Reference(Seed); },
    .Prepare = Prepare,
    .Release = Release,
    .Describe = MemoryBlock::Describe};
