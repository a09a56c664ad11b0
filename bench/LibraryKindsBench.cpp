// SPDX-License-Identifier: GPL-3.0-or-later
// Sets each library kind's checked block beside the same library calls on the same data with
// nothing around them: no input made from the seed, no comparison of the round trip, no digest.
// The measures take turns in short slices, so that a machine shared with others slows them alike.
// The share of a block spent making its input from the seed is measured on its own.
// Cryptography hashes as its kind does, through the SHA-256 calls that OpenSSL 3.0 deprecates.
#define OPENSSL_SUPPRESS_DEPRECATED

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
#include <vector>
#include <zstd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double Seconds = 3;
constexpr int Turns = 30;

struct TRate {
    double Blocks = 0;
    double Seconds = 0;
    double Milliseconds() const { return Blocks > 0 ? 1e3 * Seconds / Blocks : 0; }
};

// Runs `Block` until the turn's share of time has passed.
void Measure(TRate& Rate, const std::function<void()>& Block) {
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        Block();
        ++Rate.Blocks;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < Seconds / Turns);
    Rate.Seconds += elapsed;
}

bool PinTo(int Cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct TBare {
    std::function<void()> Block;
    std::function<void(std::uint64_t)> Fill;
};

TBare BareFft() {
    static TFftBlock block;
    constexpr std::size_t Values = 2 * std::size_t(TFftBlock::Points);
    double* signal = fftw_alloc_real(Values);
    double* frequencies = fftw_alloc_real(Values);
    double* back = fftw_alloc_real(Values);
    TSplitMix random(1);
    for (std::size_t k = 0; k < Values; ++k)
        signal[k] = std::ldexp(double(random.Next() >> 11), -52) - 1;
    auto* in = reinterpret_cast<fftw_complex*>(signal);
    auto* mid = reinterpret_cast<fftw_complex*>(frequencies);
    auto* out = reinterpret_cast<fftw_complex*>(back);
    fftw_plan forward = fftw_plan_dft_1d(TFftBlock::Points, in, mid, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan backward =
        fftw_plan_dft_1d(TFftBlock::Points, mid, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    return {[=] {
                for (int trip = 0; trip < TFftBlock::Rounds * TFftBlock::Trips; ++trip) {
                    fftw_execute_dft(forward, in, mid);
                    fftw_execute_dft(backward, mid, out);
                }
            },
            [](std::uint64_t Seed) {
                block.Fill(Seed);
            }};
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
        [](std::uint64_t Seed) {
            block.Fill(Seed);
        }};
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
            [](std::uint64_t Seed) {
                block.Fill(Seed);
            }};
}

void MeasureKind(const TLoadKind& Kind, const TBare& Bare) {
    TRate checked, bare, fill;
    std::uint64_t seed = 0;
    int wrong = 0;
    Kind.Compute(0);
    for (int turn = 0; turn < Turns; ++turn) {
        Measure(checked, [&] { wrong += Kind.Compute(seed++).has_value() ? 0 : 1; });
        Measure(bare, Bare.Block);
        Measure(fill, [&] { Bare.Fill(seed++); });
    }
    std::printf("%-7s %9.2f %9.2f %8.1f %% %9.3f %8.1f %% %6d   %s\n", Kind.Key,
                checked.Milliseconds(), bare.Milliseconds(),
                100 * bare.Milliseconds() / checked.Milliseconds(), fill.Milliseconds(),
                100 * fill.Milliseconds() / checked.Milliseconds(), wrong, Kind.Detail().c_str());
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
    return 0;
}
