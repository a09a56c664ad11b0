// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// The exchange of the coherence kind between the worker's core and its partner's: two rings of
// cache-line messages, one each way, and one line that both sides' read-modify-writes meet on.
namespace CoherenceRing {

// Messages a side may send ahead of the other's reading: enough to keep the lines in flight
// while each side checks what it got.
constexpr int Slots = 16;
constexpr int PayloadWords = 6;
// Each way; about 4 ms on two cores of one package.
constexpr std::uint32_t BlockMessages = 1 << 15;

enum class TWay : std::uint8_t { ToPartner = 0, ToWorker = 1 };

struct alignas(64) TMessage {
    // The message's number plus one while it waits to be read, zero once it is.
    std::atomic<std::uint64_t> Sequence{0};
    std::uint64_t Payload[PayloadWords]{};
    std::uint64_t Check = 0;
};

// Each side adds words of what it sends: the first with lock xadd, the second with a
// compare-exchange loop, the third and fourth as one 16-byte pair.
struct alignas(16) TPair {
    std::uint64_t Low = 0;
    std::uint64_t High = 0;
};

struct alignas(64) TTally {
    std::atomic<std::uint64_t> Added{0};
    std::atomic<std::uint64_t> Swapped{0};
    TPair Pair;
};

struct TExchange {
    TMessage Rings[2][Slots];
    TTally Tally;
    // Set by the worker once it gave up waiting: the partner's waits end at once.
    alignas(64) std::atomic<std::uint32_t> Abandoned{0};
};

// How long the worker waits for the other side before it takes what it waits for as lost: far
// past any handoff, even under emulation or on a loaded machine. Counted in steps of at most
// StepCap, so that a wait the worker itself spent descheduled or parked counts little.
constexpr std::int64_t PatienceNanoseconds = 2'000'000'000;
constexpr std::int64_t StepCapNanoseconds = 10'000'000;

// The worker's wait for one thing, asked after each try past the first spins.
class TPatience {
public:
    // True once the wait has lasted past any sane handoff.
    bool Spent();

private:
    int FTries = 0;
    std::int64_t FLast = -1;
    std::int64_t FWaited = 0;
};

// What a test or the benchmark makes wrong: word `Word` of the message (0 its number, 1 to
// PayloadWords its payload, then its check word) flipped by `Bits` after the check word is
// made, before the message is sent.
struct TFlip {
    TWay Way = TWay::ToPartner;
    std::uint32_t Message = 0;
    int Word = 1;
    std::uint64_t Bits = 1;
};

// Where a side found its first wrong word, as TBlockFault's offset spells it with both CPUs. A
// message that never came, or a slot never given back, is a wrong number: the bits are what the
// slot held against what it should have.
struct TWrongWord {
    std::uint32_t Message = 0;
    int Word = 0;
    std::uint64_t Bits = 0;
};

// The check words of the messages a side sent and got, folded in order, and the sums it added to
// the tally with the ones it got: what the tally must hold when both are done.
struct TSide {
    std::uint64_t Sent = 0;
    std::uint64_t Got = 0;
    std::uint64_t Sums[4]{};
    std::optional<TWrongWord> Wrong;
};

// A tally word that came out wrong: its number among TTally's words, after the message words.
constexpr int FirstTotalWord = 1 + PayloadWords + 1;

// Clears the rings and the tally for a block.
void Reset(TExchange& Exchange);

// One side of the block of `Seed`: sends its messages on `Way`'s ring and reads the other
// side's. Checked, every message it gets is compared with what the seed says it holds; not, it
// is only read, for the benchmark's measure of what the checking costs. A side that waits in
// vain ends its pass there: the worker past its patience, setting `Abandoned`, the partner once
// that is set.
TSide Run(TExchange& Exchange, std::uint64_t Seed, TWay Way, const TFlip* Flip);
TSide RunUnchecked(TExchange& Exchange, std::uint64_t Seed, TWay Way);

// The worker's result from its side once both are done; a wrong tally word is reported in
// `Side.Wrong`.
std::uint64_t Finish(const TExchange& Exchange, TSide& Side);

// The worker's side of a correct exchange, without threads: its digest.
std::uint64_t Reference(std::uint64_t Seed);

// Whether this processor has the 16-byte read-modify-write the tally's pair takes.
bool HasPairAtomics();

} // namespace CoherenceRing
