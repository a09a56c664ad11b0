// SPDX-License-Identifier: GPL-3.0-or-later
// Sets each library kind's checked block beside the same library calls on the same data with
// nothing around them: no input made from the seed, no comparison of the round trip, no digest.
// The measures take turns in short slices, so that a machine shared with others slows them alike.
// The share of a block spent making its input from the seed is measured on its own. The FFT's bare
// calls run FFTW's best plan: the faster of its patient search's and the kind's own; its estimate
// runs beside them.
// Cryptography hashes as its kind does, through the SHA-256 calls that OpenSSL 3.0 deprecates.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "BenchCpus.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/SplitMix.h"
#include "load/kinds/lib/LibraryKinds.h"
#include "platform/os/Processors.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fftw3.h>
#include <functional>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Each slice lasts 3 / 30 = 0.1 s. With three measures taking turns, a kind needs about 9 s.
constexpr double Seconds = 3;
constexpr int Turns = 30;

// Both fields add up over all turns, so the result is a mean weighted by time: 120 blocks in 3 s
// are 25 ms each. Inside this struct Seconds means the field, not the constant above.
struct TRate {
    double Blocks = 0;
    double Seconds = 0;
    double Milliseconds() const { return Blocks > 0 ? 1e3 * Seconds / Blocks : 0; }
};

// Runs `Block` until the turn's share of time has passed.
void Measure(TRate& Rate, const std::function<void()>& Block) {
    const auto start = Clock::now();
    double elapsed = 0;
    // The block runs before the time is checked, so even one longer than a slice is counted once.
    // The overrun goes into the time as well as the count: blocks of 40 ms run three times in a
    // 0.1 s slice and add 120 ms, which keeps the mean right.
    do {
        Block();
        ++Rate.Blocks;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < Seconds / Turns);
    Rate.Seconds += elapsed;
}

// The machine's load as the kernel counts it, to read the figures by.
std::string LoadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    double one = 0, five = 0;
    const bool read = file != nullptr && std::fscanf(file, "%lf %lf", &one, &five) == 2;
    if (file != nullptr)
        std::fclose(file);
    char text[96];
    std::snprintf(text, sizeof text, "load average %.2f, %.2f over five minutes, on %ld CPUs", one,
                  five, sysconf(_SC_NPROCESSORS_ONLN));
    return read ? text : "load average unknown";
}

// Another way to run the same library calls, measured beside the bare ones.
struct TVariant {
    std::string Name;
    std::function<void()> Block; // none: the bare calls themselves
    double Seconds = 0;          // what making it took
    bool Rival = false;          // may beat the bare calls, and then stands for the best
};

struct TBare {
    std::function<void()> Block;
    std::function<void(std::uint64_t)> Fill;
    std::vector<TVariant> Variants;
};

// Each search starts from nothing, as the kind's did: the wisdom that the planner kept from the
// last one would answer an estimate with a searched plan.
fftw_plan Plan(unsigned Flags, double* Signal, double* Spectrum, double& Took) {
    fftw_forget_wisdom();
    const auto start = Clock::now();
    fftw_plan plan =
        fftw_plan_dft_1d(TFftBlock::Points, reinterpret_cast<fftw_complex*>(Signal),
                         reinterpret_cast<fftw_complex*>(Spectrum), FFTW_FORWARD, Flags);
    Took = std::chrono::duration<double>(Clock::now() - start).count();
    fftw_forget_wisdom();
    return plan;
}

// The bare calls run FFTW's patient search's plan, searched with no time limit (its exhaustive
// search takes a minute and finds none faster), or the kind's own where that is faster; its
// estimate, which the kind ran before, runs beside them. The kind plans first, as it would in the
// program.
TBare BareFft() {
    const auto start = Clock::now();
    const bool fresh = !TFftBlock::Planned();
    TFftKind::Prepare();
    const double kindSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    static TFftBlock block;
    constexpr std::size_t Values = 2 * std::size_t(TFftBlock::Points);
    double* signal = fftw_alloc_real(Values);
    double* spectrum = fftw_alloc_real(Values);
    double* back = fftw_alloc_real(Values);
    double estimateSeconds = 0, patientSeconds = 0;
    const fftw_plan estimate = Plan(FFTW_ESTIMATE, signal, spectrum, estimateSeconds);
    const fftw_plan patient = Plan(FFTW_PATIENT, signal, spectrum, patientSeconds);
    TSplitMix random(1);
    for (std::size_t k = 0; k < Values; ++k)
        signal[k] = std::ldexp(double(random.Next() >> 11), -52) - 1;
    // As many transforms as a block, on its three buffers.
    const auto calls = [=](fftw_plan Plan) {
        return [=] {
            auto* in = reinterpret_cast<fftw_complex*>(signal);
            auto* mid = reinterpret_cast<fftw_complex*>(spectrum);
            auto* out = reinterpret_cast<fftw_complex*>(back);
            for (int trip = 0; trip < TFftBlock::Rounds * TFftBlock::Trips; ++trip) {
                fftw_execute_dft(Plan, in, mid);
                fftw_execute_dft(Plan, mid, out);
            }
        };
    };
    block.Fill(1);
    const std::function<void()> kindCalls = [] {
        for (int trip = 0; trip < TFftBlock::Rounds * TFftBlock::Trips; ++trip) {
            block.Transform();
            block.Return();
        }
    };
    return {calls(patient),
            [](std::uint64_t Seed) { block.Fill(Seed); },
            {{"estimate", calls(estimate), estimateSeconds, false},
             {fresh ? "kind's" : "kind's, made before", kindCalls, kindSeconds, true},
             {"patient", {}, patientSeconds, false}}};
}

TBare BareZstd() {
    static TZstdBlock block;
    block.Fill(1);
    static std::vector<char> frame(ZSTD_compressBound(TZstdBlock::TextBytes));
    static std::vector<char> back(TZstdBlock::TextBytes);
    ZSTD_CCtx* compressor = ZSTD_createCCtx();
    ZSTD_DCtx* decompressor = ZSTD_createDCtx();
    return {
        [=] {
            for (int round = 0; round < TZstdBlock::Rounds; ++round) {
                const std::size_t bytes =
                    ZSTD_compressCCtx(compressor, frame.data(), frame.size(), block.Text().data(),
                                      block.Text().size(), TZstdBlock::Level);
                ZSTD_decompressDCtx(decompressor, back.data(), back.size(), frame.data(), bytes);
            }
        },
        [](std::uint64_t Seed) { block.Fill(Seed); },
        {}};
}

TBare BareCrypto() {
    static TCryptoBlock block;
    static std::vector<unsigned char> plain(TCryptoBlock::Bytes, 0x5A);
    static std::vector<unsigned char> sealed(TCryptoBlock::Bytes);
    static std::vector<unsigned char> opened(TCryptoBlock::Bytes);
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* encryptor = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decryptor = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(encryptor, cipher, nullptr, nullptr, nullptr);
    EVP_DecryptInit_ex(decryptor, cipher, nullptr, nullptr, nullptr);
    return {[=] {
                static const unsigned char key[32] = {1, 2, 3};
                static unsigned char iv[12] = {4, 5, 6};
                unsigned char tag[TCryptoBlock::TagBytes];
                unsigned char digest[SHA256_DIGEST_LENGTH];
                const int bytes = int(TCryptoBlock::Bytes);
                int written = 0;
                SHA256_CTX hasher;
                SHA256_Init(&hasher);
                for (int round = 0; round < TCryptoBlock::Rounds; ++round) {
                    iv[11] = static_cast<unsigned char>(round);
                    EVP_EncryptInit_ex(encryptor, nullptr, nullptr, key, iv);
                    EVP_EncryptUpdate(encryptor, sealed.data(), &written, plain.data(), bytes);
                    EVP_EncryptFinal_ex(encryptor, sealed.data() + written, &written);
                    EVP_CIPHER_CTX_ctrl(encryptor, EVP_CTRL_GCM_GET_TAG, sizeof tag, tag);
                    SHA256_Update(&hasher, sealed.data(), TCryptoBlock::Bytes);
                    SHA256_Update(&hasher, tag, sizeof tag);
                    EVP_DecryptInit_ex(decryptor, nullptr, nullptr, key, iv);
                    EVP_DecryptUpdate(decryptor, opened.data(), &written, sealed.data(), bytes);
                    EVP_CIPHER_CTX_ctrl(decryptor, EVP_CTRL_GCM_SET_TAG, sizeof tag, tag);
                    EVP_DecryptFinal_ex(decryptor, opened.data() + written, &written);
                }
                SHA256_Final(digest, &hasher);
            },
            [](std::uint64_t Seed) { block.Fill(Seed); },
            {}};
}

// With rivals, the bare calls are the fastest of them.
void MeasureKind(const TLoadKind& Kind, const TBare& Bare) {
    TRate checked, bare, fill;
    std::vector<TRate> variants(Bare.Variants.size());
    std::uint64_t seed = 0;
    int wrong = 0;
    Kind.Compute(0);
    for (int turn = 0; turn < Turns; ++turn) {
        Measure(checked, [&] { wrong += Kind.Compute(seed++).has_value() ? 0 : 1; });
        Measure(bare, Bare.Block);
        Measure(fill, [&] { Bare.Fill(seed++); });
        for (std::size_t k = 0; k < variants.size(); ++k)
            if (Bare.Variants[k].Block)
                Measure(variants[k], Bare.Variants[k].Block);
            else
                variants[k] = bare;
    }
    TRate best = bare;
    for (std::size_t k = 0; k < variants.size(); ++k)
        if (Bare.Variants[k].Rival && variants[k].Milliseconds() < best.Milliseconds())
            best = variants[k];
    const auto share = [&](const TRate& Of) {
        return 100 * Of.Milliseconds() / checked.Milliseconds();
    };
    std::printf("%-7s %9.2f %9.2f %8.1f %% %9.3f %8.1f %% %6d   %s\n", Kind.Key,
                checked.Milliseconds(), best.Milliseconds(), share(best), fill.Milliseconds(),
                share(fill), wrong, Kind.Detail().c_str());
    if (Bare.Variants.empty())
        return;
    // Per transform, so that the rates compare with FFTW's own figures.
    constexpr double Transforms = 2.0 * TFftBlock::Rounds * TFftBlock::Trips;
    const auto us = [&](const TRate& Rate) {
        return 1e3 * Rate.Milliseconds() / Transforms;
    };
    std::printf("        us a transform, FFTW's calls alone, by plan (made in):");
    for (std::size_t k = 0; k < variants.size(); ++k)
        std::printf(" %s %.2f (%.2f s);", Bare.Variants[k].Name.c_str(), us(variants[k]),
                    Bare.Variants[k].Seconds);
    std::printf("\n        checked %.2f us a transform, at", us(checked));
    for (std::size_t k = 0; k < variants.size(); ++k)
        std::printf("%s %.1f %% of the %s plan's rate", k == 0 ? "" : ",", share(variants[k]),
                    Bare.Variants[k].Name.c_str());
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[]) {
    const int cpu = argc > 1 ? std::atoi(argv[1]) : Processors::CpuIds().back();
    if (!PinTo(cpu)) {
        std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
        return 1;
    }
    std::printf("CPU %d, %g s per measure, in %d turns\n", cpu, Seconds, Turns);
    std::printf("block ms: checked, the library's calls alone, their ratio; of the checked block, "
                "the ms and share spent making the input; wrong blocks\n");
    std::printf("(%s)\n", LoadAverage().c_str());
    std::printf("%-7s %9s %9s %10s %9s %10s %6s\n", "kind", "checked", "bare", "ratio", "input",
                "share", "wrong");
    const std::pair<const TLoadKind*, TBare (*)()> kinds[] = {
        {&TFftKind::Descriptor, BareFft},
        {&TZstdKind::Descriptor, BareZstd},
        {&TCryptoKind::Descriptor, BareCrypto}};
    for (const auto& [kind, bare] : kinds) {
        const TKindSupport support = KindSupport(*kind);
        if (!support.Supported) {
            std::printf("%-7s skipped: %s\n", kind->Key, support.Reason.c_str());
            continue;
        }
        MeasureKind(*kind, bare());
    }
    std::printf("(%s)\n", LoadAverage().c_str());
    return 0;
}
