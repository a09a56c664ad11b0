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
#include <unistd.h>

namespace {

using namespace MemoryBlock;

// Two words at once, as every family's vector unit holds them: SSE2 and NEON alike.
using TPair = std::uint64_t __attribute__((vector_size(16)));
constexpr std::uint64_t LineWords = 8;
constexpr std::uint64_t Stride = 0x9E3779B97F4A7C15;
constexpr std::uint64_t Mixer = 0xD6E8FEB86659FD93;

TPair Indices(std::uint64_t K) {
    return TPair{K, K + 1};
}

// The three patterns' words of index K and K + 1, each keyed by the seed.
struct TPatterns {
    std::uint64_t Address;
    std::uint64_t Inversion;
    std::uint64_t Random;

    explicit TPatterns(std::uint64_t Seed) {
        TSplitMix keys(Seed ^ 0x6D656D);
        // The address keeps its own bits: the key only flips those above any buffer's words.
        Address = keys.Next() << 40;
        Inversion = keys.Next();
        Random = keys.Next();
    }
    TPair AddressIn(std::uint64_t K) const { return (Indices(K) << 3) ^ Address; }
    TPair InversionOf(std::uint64_t K) const {
        const TPair x = Steps(Inversion, K, Stride);
        return x ^ (x >> 31);
    }
    // Shifts and xors alone: two lanes multiply only by emulation on most vector units, which
    // would make the block wait on its arithmetic rather than on the memory.
    TPair RandomAt(std::uint64_t K) const {
        TPair x = Steps(Random, K, Mixer);
        x ^= x >> 29;
        x ^= x << 23;
        return x ^ (x >> 33);
    }

private:
    // From + K * Step, and the next: one scalar multiply for both.
    static TPair Steps(std::uint64_t From, std::uint64_t K, std::uint64_t Step) {
        return From + K * Step + TPair{0, Step};
    }
};

struct TDigest {
    TPair Sum{};
    TPair Xor{};

    void Add(TPair Words) {
        Sum += Words;
        Xor ^= Words;
    }
    std::uint64_t Result() const {
        return TSplitMix((Sum[0] + Sum[1]) ^ std::rotl(Xor[0] ^ Xor[1], 32)).Next();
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

// A pass of a pattern over the region: its words `First` ... of the block.
struct TPass {
    std::uint64_t* Words;
    std::uint64_t Count;
    std::uint64_t First;
    std::uint64_t Offset; // of the region in the buffer, in bytes
    TDigest& Digest;
};

void* PairAt(std::uint64_t* Words, std::uint64_t Word) {
    return Words + Word;
}

template <class TValue> void Fill(const TPass& Pass, TValue&& Value) {
    for (std::uint64_t word = 0; word < Pass.Count; word += 2) {
        const TPair pair = Value(Pass.First + word);
        std::memcpy(PairAt(Pass.Words, word), &pair, sizeof pair);
    }
}

// Reads each line of the pass, upwards or downwards, and checks it against `Should`; then hands
// it to `Then`, which may write it anew. False at the first wrong word, which it reports.
template <class TShould, class TThen>
bool Check(const TPass& Pass, bool Down, TShould&& Should, TThen&& Then) {
    const std::uint64_t lines = Pass.Count / LineWords;
    for (std::uint64_t step = 0; step < lines; ++step) {
        const std::uint64_t first = (Down ? lines - 1 - step : step) * LineWords;
        TPair wrong{};
        TPair got[LineWords / 2];
        for (std::uint64_t pair = 0; pair < LineWords / 2; ++pair) {
            std::memcpy(&got[pair], PairAt(Pass.Words, first + 2 * pair), sizeof(TPair));
            wrong |= got[pair] ^ Should(Pass.First + first + 2 * pair);
            Pass.Digest.Add(got[pair]);
        }
        if ((wrong[0] | wrong[1]) != 0) [[unlikely]] {
            for (std::uint64_t word = first;; ++word) {
                const std::uint64_t bits = got[(word - first) / 2][word % 2] ^
                                           Should(Pass.First + word - word % 2)[word % 2];
                if (bits == 0)
                    continue;
                const std::uint64_t offset = Pass.Offset + word * sizeof(std::uint64_t);
                FaultPhysical.store(PhysicalAddress(Pass.Words + word), std::memory_order_relaxed);
                FaultOffset.store(offset, std::memory_order_release);
                ReportBlockFault({offset, bits});
                return false;
            }
        }
        Then(first);
    }
    return true;
}

constexpr auto Nothing = [](std::uint64_t) {
};

// The passes of a pattern over a region of `RegionWords` words.
template <class TPassOver> bool EachPass(std::uint64_t RegionWords, TPassOver&& PassOver) {
    for (std::uint64_t first = 0; first < PatternWords; first += RegionWords)
        if (!PassOver(first, std::min(RegionWords, PatternWords - first)))
            return false;
    return true;
}

// What a block left in a region whole, its last pattern: read again by the next block there, when
// the rest of the buffer has long pushed it out of every cache, so that the words come back from
// the memory itself after they sat in it. A block's passes alone read what the last-level cache
// still holds.
bool LeftIntact(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset) {
    const TPatterns patterns(Seed);
    TDigest unused;
    const TPass pass{Region.data(), PatternWords, 0, Offset, unused};
    return Check(
        pass, false, [&](std::uint64_t K) { return patterns.RandomAt(K); }, Nothing);
}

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
        TBlockResult result;
        if (!left || LeftIntact(*left, words, offset))
            result = MemoryBlock::Run(Seed, words, offset, Flip);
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

TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset,
                 const TFlip* Flip) {
    const TPatterns patterns(Seed);
    TDigest digest;
    const auto address = [&](std::uint64_t K) {
        return patterns.AddressIn(K);
    };
    const auto inversion = [&](std::uint64_t K) {
        return patterns.InversionOf(K);
    };
    const auto inverted = [&](std::uint64_t K) {
        return ~patterns.InversionOf(K);
    };
    const auto random = [&](std::uint64_t K) {
        return patterns.RandomAt(K);
    };
    const std::uint64_t regionWords = Region.size() / LineWords * LineWords;
    const bool clean = EachPass(regionWords,
                                [&](std::uint64_t First, std::uint64_t Count) {
                                    const TPass pass{Region.data(), Count, First, Offset, digest};
                                    Fill(pass, address);
                                    if (Flip != nullptr && First == 0 && Flip->Word < Count)
                                        Region[Flip->Word] ^= Flip->Bits;
                                    return Check(pass, false, address, Nothing);
                                }) &&
                       EachPass(regionWords,
                                [&](std::uint64_t First, std::uint64_t Count) {
                                    const TPass pass{Region.data(), Count, First, Offset, digest};
                                    // Each line is read and inverted upwards, then read and
                                    // inverted back downwards: a cell that a neighbour's write
                                    // disturbs shows in one of them.
                                    const auto invertLine = [&](std::uint64_t Word) {
                                        for (std::uint64_t k = Word; k < Word + LineWords; ++k)
                                            Region[k] = ~Region[k];
                                    };
                                    Fill(pass, inversion);
                                    return Check(pass, false, inversion, invertLine) &&
                                           Check(pass, true, inverted, invertLine) &&
                                           Check(pass, false, inversion, Nothing);
                                }) &&
                       EachPass(regionWords, [&](std::uint64_t First, std::uint64_t Count) {
                           const TPass pass{Region.data(), Count, First, Offset, digest};
                           Fill(pass, random);
                           return Check(pass, false, random, Nothing);
                       });
    if (!clean)
        return std::nullopt;
    return digest.Result();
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
    TDigest digest;
    for (std::uint64_t k = 0; k < PatternWords; k += 2)
        digest.Add(patterns.AddressIn(k));
    for (std::uint64_t k = 0; k < PatternWords; k += 2) {
        digest.Add(patterns.InversionOf(k));
        digest.Add(~patterns.InversionOf(k));
        digest.Add(patterns.InversionOf(k));
    }
    for (std::uint64_t k = 0; k < PatternWords; k += 2)
        digest.Add(patterns.RandomAt(k));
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
