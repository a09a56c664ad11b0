// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct SHA256state_st;

// The cryptography kind: OpenSSL's cipher and hash, called as the library ships.
struct TCryptoKind {
    static constexpr TLoadKindId Id{9};
    static constexpr const char* Key = "crypto";
    static TKindSupport Support(const TCpuFeatures& Features);
    static const TLoadKind Descriptor;
};

// A block of the kind, one object per thread, its steps open so that the tests can corrupt what one
// step hands the next. Encrypts the block's data with AES-256-GCM, hashes ciphertext and tag with
// SHA-256, decrypts and verifies; round after round, each round's ciphertext is the next round's
// plaintext.
class TCryptoBlock {
public:
    // Stays in a core's L2 cache, three times over.
    static constexpr std::size_t Bytes = 256 << 10;
    static constexpr int Rounds = 24;
    static constexpr std::size_t TagBytes = 16;

    TCryptoBlock();
    ~TCryptoBlock();
    TCryptoBlock(const TCryptoBlock&) = delete;
    TCryptoBlock& operator=(const TCryptoBlock&) = delete;

    bool Ready() const;
    TBlockResult Run(std::uint64_t Seed);

    void Fill(std::uint64_t Seed);
    bool Encrypt(int Round);
    // Whether the ciphertext decrypts, its tag verified, to the plaintext; the ciphertext becomes
    // the plaintext.
    bool Decrypt(int Round);
    std::uint64_t Digest();
    std::span<unsigned char> Ciphertext() { return Sealed; }
    std::span<unsigned char> Tag() { return SealTag; }

private:
    void SetIv(int Round);

    evp_cipher_st* Cipher;
    evp_cipher_ctx_st* Encryptor;
    evp_cipher_ctx_st* Decryptor;
    std::unique_ptr<SHA256state_st> Hasher;
    std::array<unsigned char, 32> Key{};
    std::array<unsigned char, 12> Iv{};
    std::vector<unsigned char> Plain;
    std::vector<unsigned char> Sealed;
    std::vector<unsigned char> Opened;
    std::array<unsigned char, TagBytes> SealTag{};
};
