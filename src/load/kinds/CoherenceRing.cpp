// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherenceRing.h"

#include <algorithm>
#include <bit>
#include <ctime>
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
template <class TReady> void Await(TWay Way, TReady Ready) {
    constexpr int Spins = 1 << 12;
    constexpr int Yields = 256;
    long sleep = 50'000;
    for (int tries = 0; !Ready(); ++tries) {
        if (tries < Spins) {
#if defined(__x86_64__)
            _mm_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        } else if (Way == TWay::ToPartner || tries < Spins + Yields) {
            sched_yield();
        } else {
            const timespec pause{0, sleep};
            nanosleep(&pause, nullptr);
            sleep = std::min(sleep * 2, 1'000'000L);
        }
    }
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
        Await(Way, [&] { return slot.Sequence.load(std::memory_order_acquire) == 0; });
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
    };
    const auto receive = [&](std::uint32_t Message) {
        TMessage& slot = in[Message % Slots];
        // What the message must hold, made while it is on its way.
        std::uint64_t words[PayloadWords];
        std::uint64_t check = 0;
        if constexpr (Checked) {
            MessageWords(Seed, Other(Way), Message, words);
            check = CheckWord(Message + 1, words);
        }
        std::uint64_t sequence = 0;
        Await(Way, [&] { return (sequence = slot.Sequence.load(std::memory_order_acquire)) != 0; });
        // Copied out and the slot given back at once, so that the sender's next message need not
        // wait for the checks.
        std::uint64_t got[PayloadWords + 1];
        for (int i = 0; i < PayloadWords; ++i)
            got[i] = slot.Payload[i];
        got[PayloadWords] = slot.Check;
        slot.Sequence.store(0, std::memory_order_release);
        if constexpr (Checked) {
            Note(side, Message, 0, sequence ^ (Message + 1));
            for (int i = 0; i < PayloadWords; ++i)
                Note(side, Message, i + 1, got[i] ^ words[i]);
            Note(side, Message, PayloadWords + 1, got[PayloadWords] ^ check);
            side.Got = Fold(side.Got, got[PayloadWords]);
            Count(side, words);
        } else {
            for (const std::uint64_t word : got)
                unread ^= word;
        }
    };
    for (std::uint32_t message = 0; message < Slots; ++message)
        send(message);
    for (std::uint32_t message = 0; message < BlockMessages; ++message) {
        receive(message);
        if (message + Slots < BlockMessages)
            send(message + Slots);
    }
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

void Reset(TExchange& Exchange) {
    for (auto& ring : Exchange.Rings)
        for (TMessage& message : ring)
            message.Sequence.store(0, std::memory_order_relaxed);
    Exchange.Tally.Added.store(0, std::memory_order_relaxed);
    Exchange.Tally.Swapped.store(0, std::memory_order_relaxed);
    Exchange.Tally.Pair = {};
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
