// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherenceRing.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <iterator>
#include <sched.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace CoherenceRing {

namespace {

constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15;

std::uint64_t Mix(std::uint64_t Z) {
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EB;
    return Z ^ (Z >> 31);
}

// In order: a word moved or swapped changes the digest.
std::uint64_t Fold(std::uint64_t Digest, std::uint64_t Word) {
    return (std::rotl(Digest, 27) ^ Word) * Golden;
}

// One mix a message and its words rotated from it: the receiver makes them again for each message
// it checks, so they must cost little beside the line's trip.
void MessageWords(std::uint64_t Seed, TWay Way, std::uint32_t Message, std::uint64_t* Words) {
    const std::uint64_t base = Mix(Seed * Golden + (std::uint64_t(Way) << 40 | Message));
    for (int i = 0; i < PayloadWords; ++i)
        Words[i] = std::rotl(base, 11 * i) ^ (Golden * std::uint64_t(i));
}

// Each word rotated by its place, so that two words swapped or two bits that cancel in a plain
// xor do not.
std::uint64_t CheckWord(std::uint64_t Sequence, const std::uint64_t* Payload) {
    std::uint64_t check = Sequence * Golden;
    for (int i = 0; i < PayloadWords; ++i)
        check ^= std::rotl(Payload[i], 9 * i + 1);
    return check;
}

TWay Other(TWay Way) {
    return Way == TWay::ToPartner ? TWay::ToWorker : TWay::ToPartner;
}

// The other side runs on its own core and answers within a line's trip; past that it was
// preempted, and spinning on would keep its core's thread, where both share one, from running.
// Past a few hundred yields the worker is parked, as the pool parks one by a signal wherever it
// is in its block: then the partner sleeps, so that it takes nothing from the core of the next
// turn. The worker never sleeps: its core is the one under test, and its share of it is watched.
// A message whose number a fault made zero reads as an empty slot forever where no later
// message comes to fill it: the worker's patience, and the partner's `Abandoned`, end the wait.
// The first try that finds nothing yet does `Idle`, the checks left over, which a side would
// otherwise do between the exchange's steps: there they cost the exchange nothing.
template <class TReady, class TIdle>
bool Await(TExchange& Exchange, TWay Way, TReady Ready, TIdle Idle) {
    constexpr int Spins = 1 << 12;
    constexpr int Yields = 256;
    long sleep = 50'000;
    TPatience patience;
    for (int tries = 0; !Ready(); ++tries) {
        if (tries == 0) {
            Idle();
        } else if (tries < Spins) {
#if defined(__x86_64__)
            _mm_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        } else if (Way == TWay::ToPartner) {
            if (patience.Spent()) {
                Exchange.Abandoned.store(1, std::memory_order_release);
                return false;
            }
            sched_yield();
        } else if (Exchange.Abandoned.load(std::memory_order_acquire) != 0) {
            return false;
        } else if (tries < Spins + Yields) {
            sched_yield();
        } else {
            const timespec pause{0, sleep};
            nanosleep(&pause, nullptr);
            sleep = std::min(sleep * 2, 1'000'000L);
        }
    }
    return true;
}

#if defined(__x86_64__)
// A failing exchange loads what the pair holds into `Guess`, so the next try starts from it.
void AddPair(TPair* Pair, TPair& Guess, std::uint64_t Low, std::uint64_t High) {
    std::uint64_t low = Guess.Low;
    std::uint64_t high = Guess.High;
    bool swapped = false;
    do {
        const std::uint64_t newLow = low + Low;
        const std::uint64_t newHigh = high + High;
        asm volatile("lock cmpxchg16b %[pair]"
                     : "=@ccz"(swapped), [pair] "+m"(*Pair), "+a"(low), "+d"(high)
                     : "b"(newLow), "c"(newHigh)
                     : "memory");
        if (swapped) {
            low = newLow;
            high = newHigh;
        }
    } while (!swapped);
    Guess = {low, high};
}
#elif defined(__aarch64__)
// An exclusive pair: LDXP/STXP are in every arm64 core, CASP only in those of v8.1 on.
void AddPair(TPair* Pair, TPair&, std::uint64_t Low, std::uint64_t High) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint32_t failed = 0;
    asm volatile("1: ldaxp %0, %1, [%3]\n"
                 "   add %0, %0, %4\n"
                 "   add %1, %1, %5\n"
                 "   stlxp %w2, %0, %1, [%3]\n"
                 "   cbnz %w2, 1b\n"
                 : "=&r"(low), "=&r"(high), "=&r"(failed)
                 : "r"(Pair), "r"(Low), "r"(High)
                 : "memory");
}
#endif

void Tally(TTally& Tally, const std::uint64_t* Words, TPair& Guess) {
    // Its old value kept, so that the add is an xadd and not a plain locked add.
    const std::uint64_t before = Tally.Added.fetch_add(Words[0], std::memory_order_relaxed);
    asm volatile("" : : "r"(before));
    std::uint64_t swapped = Tally.Swapped.load(std::memory_order_relaxed);
    while (!Tally.Swapped.compare_exchange_weak(swapped, swapped + Words[1],
                                                std::memory_order_relaxed))
        ;
    AddPair(&Tally.Pair, Guess, Words[2], Words[3]);
}

void Count(TSide& Side, const std::uint64_t* Words) {
    for (int k = 0; k < 4; ++k)
        Side.Sums[k] += Words[k];
}

void Note(TSide& Side, std::uint32_t Message, int Word, std::uint64_t Bits) {
    if (Bits != 0 && !Side.Wrong)
        Side.Wrong = TWrongWord{Message, Word, Bits};
}

template <bool Checked>
TSide Pass(TExchange& Exchange, std::uint64_t Seed, TWay Way, const TFlip* Flip) {
    TSide side;
    TMessage* out = Exchange.Rings[int(Way)];
    TMessage* in = Exchange.Rings[int(Other(Way))];
    TPair guess;
    std::uint64_t unread = 0;
    // The message last got, its number and its words, until it is checked: in the next wait
    // where there is one, else before the next is got.
    std::uint64_t held[PayloadWords + 2];
    std::uint32_t heldMessage = 0;
    bool unchecked = false;
    const auto checkHeld = [&] {
        if (!Checked || !unchecked)
            return;
        unchecked = false;
        std::uint64_t words[PayloadWords];
        MessageWords(Seed, Other(Way), heldMessage, words);
        const std::uint64_t sequence = heldMessage + 1;
        const std::uint64_t check = CheckWord(sequence, words);
        // One test for the whole message; which word differs is sought only once one does.
        std::uint64_t differ = (held[0] ^ sequence) | (held[PayloadWords + 1] ^ check);
        for (int i = 0; i < PayloadWords; ++i)
            differ |= held[i + 1] ^ words[i];
        if (differ != 0) [[unlikely]] {
            Note(side, heldMessage, 0, held[0] ^ sequence);
            for (int i = 0; i < PayloadWords; ++i)
                Note(side, heldMessage, i + 1, held[i + 1] ^ words[i]);
            Note(side, heldMessage, PayloadWords + 1, held[PayloadWords + 1] ^ check);
        }
        side.Got = Fold(side.Got, held[PayloadWords + 1]);
        Count(side, words);
    };
    const auto send = [&](std::uint32_t Message) {
        TMessage& slot = out[Message % Slots];
        // Made before the wait for the slot, which mostly hides what they cost.
        std::uint64_t words[PayloadWords];
        MessageWords(Seed, Way, Message, words);
        std::uint64_t sequence = Message + 1;
        std::uint64_t check = 0;
        if constexpr (Checked) {
            check = CheckWord(sequence, words);
            side.Sent = Fold(side.Sent, check);
        }
        std::uint64_t left = 0;
        if (!Await(
                Exchange, Way,
                [&] { return (left = slot.Sequence.load(std::memory_order_acquire)) == 0; },
                checkHeld)) {
            Note(side, Message < Slots ? Message : Message - Slots, 0, left);
            return false;
        }
        for (int i = 0; i < PayloadWords; ++i)
            slot.Payload[i] = words[i];
        slot.Check = check;
        if (Flip != nullptr && Flip->Way == Way && Flip->Message == Message) {
            if (Flip->Word == 0)
                sequence ^= Flip->Bits;
            else if (Flip->Word <= PayloadWords)
                slot.Payload[Flip->Word - 1] ^= Flip->Bits;
            else
                slot.Check ^= Flip->Bits;
        }
        slot.Sequence.store(sequence, std::memory_order_release);
        Tally(Exchange.Tally, words, guess);
        Count(side, words);
        return true;
    };
    const auto receive = [&](std::uint32_t Message) {
        TMessage& slot = in[Message % Slots];
        std::uint64_t sequence = 0;
        if (!Await(
                Exchange, Way,
                [&] { return (sequence = slot.Sequence.load(std::memory_order_acquire)) != 0; },
                checkHeld)) {
            Note(side, Message, 0, sequence ^ (Message + 1));
            return false;
        }
        // Copied out and the slot given back at once, so that the sender's next message need not
        // wait for the checks.
        std::uint64_t got[PayloadWords + 2];
        got[0] = sequence;
        for (int i = 0; i < PayloadWords; ++i)
            got[i + 1] = slot.Payload[i];
        got[PayloadWords + 1] = slot.Check;
        slot.Sequence.store(0, std::memory_order_release);
        if constexpr (Checked) {
            checkHeld();
            std::copy(std::begin(got), std::end(got), held);
            heldMessage = Message;
            unchecked = true;
        } else {
            for (const std::uint64_t word : got)
                unread ^= word;
        }
        return true;
    };
    for (std::uint32_t message = 0; message < Slots; ++message)
        if (!send(message))
            return side;
    for (std::uint32_t message = 0; message < BlockMessages; ++message) {
        if (!receive(message))
            break;
        if (message + Slots < BlockMessages && !send(message + Slots))
            break;
    }
    checkHeld();
    asm volatile("" : : "r"(unread));
    return side;
}

std::uint64_t Digest(const TSide& Side, const std::uint64_t* Totals) {
    std::uint64_t digest = Mix(Side.Sent ^ Mix(Side.Got));
    for (int k = 0; k < 4; ++k)
        digest = Fold(digest, Totals[k]);
    return digest;
}

} // namespace

bool TPatience::Spent() {
    // The clock is read once in a while: a try is a yield, and the limit is far off.
    if (++FTries % 16 != 0)
        return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t at = std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (FLast >= 0)
        FWaited += std::min(at - FLast, StepCapNanoseconds);
    FLast = at;
    return FWaited > PatienceNanoseconds;
}

void Reset(TExchange& Exchange) {
    for (auto& ring : Exchange.Rings)
        for (TMessage& message : ring)
            message.Sequence.store(0, std::memory_order_relaxed);
    Exchange.Tally.Added.store(0, std::memory_order_relaxed);
    Exchange.Tally.Swapped.store(0, std::memory_order_relaxed);
    Exchange.Tally.Pair = {};
    Exchange.Abandoned.store(0, std::memory_order_relaxed);
}

TSide Run(TExchange& Exchange, std::uint64_t Seed, TWay Way, const TFlip* Flip) {
    return Pass<true>(Exchange, Seed, Way, Flip);
}

TSide RunUnchecked(TExchange& Exchange, std::uint64_t Seed, TWay Way) {
    return Pass<false>(Exchange, Seed, Way, nullptr);
}

std::uint64_t Finish(const TExchange& Exchange, TSide& Side) {
    const std::uint64_t totals[4] = {Exchange.Tally.Added.load(std::memory_order_relaxed),
                                     Exchange.Tally.Swapped.load(std::memory_order_relaxed),
                                     Exchange.Tally.Pair.Low, Exchange.Tally.Pair.High};
    for (int k = 0; k < 4; ++k)
        Note(Side, 0, FirstTotalWord + k, totals[k] ^ Side.Sums[k]);
    return Digest(Side, totals);
}

std::uint64_t Reference(std::uint64_t Seed) {
    TSide side;
    std::uint64_t words[PayloadWords];
    for (std::uint32_t message = 0; message < BlockMessages; ++message)
        for (const TWay way : {TWay::ToPartner, TWay::ToWorker}) {
            MessageWords(Seed, way, message, words);
            std::uint64_t& digest = way == TWay::ToPartner ? side.Sent : side.Got;
            digest = Fold(digest, CheckWord(message + 1, words));
            Count(side, words);
        }
    return Digest(side, side.Sums);
}

bool HasPairAtomics() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_CMPXCHG16B) != 0;
#else
    return true;
#endif
}

} // namespace CoherenceRing
