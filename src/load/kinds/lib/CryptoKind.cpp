// SPDX-License-Identifier: GPL-3.0-or-later
// OpenSSL 3.0 allocates whenever an EVP digest starts over, once a block; its SHA-256 calls of
// old run the same code (SHA extensions included) and allocate nothing.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "load/kinds/lib/CryptoKind.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"
#include "load/kinds/lib/OpenedLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/sha.h>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace {

// OpenSSL's functions that the kind calls, from the library opened the first time it is asked for.
struct TLibCrypto {
    TLibCrypto();

    TOpenedLibrary Library;
    bool Opened = false; // the library and every function below were found
    // The types come from OpenSSL's own declarations through decltype, which evaluates nothing, so
    // each pointer matches its header signature without the program linking to the function.
    decltype(&::EVP_CIPHER_fetch) EVP_CIPHER_fetch = nullptr;
    decltype(&::EVP_CIPHER_free) EVP_CIPHER_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::SHA256_Init) SHA256_Init = nullptr;
    decltype(&::SHA256_Update) SHA256_Update = nullptr;
    decltype(&::SHA256_Final) SHA256_Final = nullptr;
};

// The file name is built from the headers' shared library number, so a build against OpenSSL 3
// opens libcrypto.so.3, whose ABI the pointer types describe.
TLibCrypto::TLibCrypto()
    : Library(("libcrypto.so." + std::to_string(OPENSSL_SHLIB_VERSION)).c_str()) {
// Stringizes the member's name as the symbol to look up, so the two cannot drift apart; a new
// function needs a member and a line here.
#define HALDRIX_FIND(Function) Library.Find(Function, #Function)
    HALDRIX_FIND(EVP_CIPHER_fetch);
    HALDRIX_FIND(EVP_CIPHER_free);
    HALDRIX_FIND(EVP_CIPHER_CTX_new);
    HALDRIX_FIND(EVP_CIPHER_CTX_free);
    HALDRIX_FIND(EVP_CIPHER_CTX_ctrl);
    HALDRIX_FIND(EVP_EncryptInit_ex);
    HALDRIX_FIND(EVP_EncryptUpdate);
    HALDRIX_FIND(EVP_EncryptFinal_ex);
    HALDRIX_FIND(EVP_DecryptInit_ex);
    HALDRIX_FIND(EVP_DecryptUpdate);
    HALDRIX_FIND(EVP_DecryptFinal_ex);
    HALDRIX_FIND(SHA256_Init);
    HALDRIX_FIND(SHA256_Update);
    HALDRIX_FIND(SHA256_Final);
#undef HALDRIX_FIND
    // Read after the last lookup, so that a function not found counts as well as a library not
    // opened.
    Opened = Library.Support().Supported;
}

// A local static is built on the first call, even if several threads arrive together; afterwards
// they share the same read-only table.
const TLibCrypto& Ssl() {
    static const TLibCrypto library;
    return library;
}

} // namespace

// The buffers are allocated even without the library; the null handles then make Ready answer
// false, and RunWith gives up before touching OpenSSL.
TCryptoBlock::TCryptoBlock()
    : Cipher(nullptr), Encryptor(nullptr), Decryptor(nullptr),
      Hasher(std::make_unique<SHA256_CTX>()), Plain(Bytes), Sealed(Bytes), Opened(Bytes) {
    if (!Ssl().Opened)
        return;
    // Fetched from the default library context. The result is null if no provider offers the
    // cipher, and the reference is this object's to free.
    Cipher = Ssl().EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    Encryptor = Ssl().EVP_CIPHER_CTX_new();
    Decryptor = Ssl().EVP_CIPHER_CTX_new();
    // The cipher is set once: OpenSSL 3.0 makes a cipher's context anew whenever it is set.
    if (Ready() && !(Ssl().EVP_EncryptInit_ex(Encryptor, Cipher, nullptr, nullptr, nullptr) == 1 &&
                     Ssl().EVP_DecryptInit_ex(Decryptor, Cipher, nullptr, nullptr, nullptr) == 1)) {
        // Dropping the cipher is what makes Ready false after a failed setup; the contexts stay
        // for the destructor, and its later free of a null cipher does nothing.
        Ssl().EVP_CIPHER_free(Cipher);
        Cipher = nullptr;
    }
}

TCryptoBlock::~TCryptoBlock() {
    // Without the library the constructor made nothing, and the pointers called below may be null.
    if (!Ssl().Opened)
        return;
    // OpenSSL's free functions accept null, so a block that was only partly set up needs no checks
    // here.
    Ssl().EVP_CIPHER_CTX_free(Decryptor);
    Ssl().EVP_CIPHER_CTX_free(Encryptor);
    Ssl().EVP_CIPHER_free(Cipher);
}

bool TCryptoBlock::Ready() const {
    return Cipher != nullptr && Encryptor != nullptr && Decryptor != nullptr;
}

TBlockResult TCryptoBlock::Run(std::uint64_t Seed) {
    return RunWith(Seed, [](const char*, std::span<std::byte>) {});
}

// Resets all that a run depends on, since a thread reuses its block: the same seed gives the same
// key, nonce, plaintext and a fresh hash. The order of the fills decides which draws each gets.
void TCryptoBlock::Fill(std::uint64_t Seed) {
    TSplitMix random(Seed);
    const auto fill = [&random](unsigned char* Into, std::size_t Count) {
        for (std::size_t k = 0; k < Count; k += sizeof(std::uint64_t)) {
            const std::uint64_t word = random.Next();
            // The minimum cuts the last word short: the 12-byte nonce takes 8 bytes of one draw
            // and 4 of the next.
            std::memcpy(Into + k, &word, std::min(sizeof word, Count - k));
        }
    };
    fill(Key.data(), Key.size());
    fill(Iv.data(), Iv.size());
    fill(Plain.data(), Plain.size());
    Ssl().SHA256_Init(Hasher.get());
}

// A round's nonce: the seed's, with the round in its last bytes, so that no key sees one twice.
void TCryptoBlock::SetIv(int Round) {
    const auto round = std::uint32_t(Round);
    // Overwrites bytes 8 to 11 of the 12 and leaves the first 8 as the seed made them.
    std::memcpy(Iv.data() + Iv.size() - sizeof round, &round, sizeof round);
}

bool TCryptoBlock::Encrypt(int Round) {
    return Seal(Round) && Hash();
}

bool TCryptoBlock::Seal(int Round) {
    // The nonce must be in place before the init call, which passes a null cipher to keep the one
    // already set and renews only key and nonce. The tag can be fetched only once the final call
    // has succeeded.
    SetIv(Round);
    int written = 0;
    int finished = 0;
    const bool sealed =
        Ssl().EVP_EncryptInit_ex(Encryptor, nullptr, nullptr, Key.data(), Iv.data()) == 1 &&
        Ssl().EVP_EncryptUpdate(Encryptor, Sealed.data(), &written, Plain.data(), int(Bytes)) ==
            1 &&
        Ssl().EVP_EncryptFinal_ex(Encryptor, Sealed.data() + written, &finished) == 1 &&
        Ssl().EVP_CIPHER_CTX_ctrl(Encryptor, EVP_CTRL_GCM_GET_TAG, int(TagBytes), SealTag.data()) ==
            1;
    // GCM adds no padding, so the ciphertext must be exactly as long as the plaintext, 262144
    // bytes.
    return sealed && std::size_t(written + finished) == Bytes;
}

// Adds to one hash that runs on across rounds: a full run feeds it 24 times 262160 bytes, so the
// digest depends on every round's ciphertext and tag.
bool TCryptoBlock::Hash() {
    return Ssl().SHA256_Update(Hasher.get(), Sealed.data(), Bytes) == 1 &&
           Ssl().SHA256_Update(Hasher.get(), SealTag.data(), TagBytes) == 1;
}

bool TCryptoBlock::Decrypt(int Round) {
    const bool same = Open(Round) && Same();
    // Swaps storage without copying, whether or not the check passed. Same must run before it,
    // while Plain still holds what was sealed; the old plaintext left in Sealed is overwritten by
    // the next Seal.
    std::swap(Plain, Sealed);
    return same;
}

// The tag is verified by the final call, which fails on a mismatch.
bool TCryptoBlock::Open(int Round) {
    // Must be the round given to Seal, as another nonce would make the tag fail.
    SetIv(Round);
    int written = 0;
    int finished = 0;
    const bool opened =
        Ssl().EVP_DecryptInit_ex(Decryptor, nullptr, nullptr, Key.data(), Iv.data()) == 1 &&
        Ssl().EVP_DecryptUpdate(Decryptor, Opened.data(), &written, Sealed.data(), int(Bytes)) ==
            1 &&
        Ssl().EVP_CIPHER_CTX_ctrl(Decryptor, EVP_CTRL_GCM_SET_TAG, int(TagBytes), SealTag.data()) ==
            1 &&
        Ssl().EVP_DecryptFinal_ex(Decryptor, Opened.data() + written, &finished) == 1;
    // The update call has already written to Opened before the tag is checked, so its contents
    // count only if this is true.
    return opened && std::size_t(written + finished) == Bytes;
}

// The tag vouches for the ciphertext, not for the buffer the decryption wrote; this compares that
// buffer with the plaintext kept.
bool TCryptoBlock::Same() const {
    return std::memcmp(Opened.data(), Plain.data(), Bytes) == 0;
}

// Ends the running hash, so it can be taken once per Fill.
std::uint64_t TCryptoBlock::Digest() {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
    Ssl().SHA256_Final(hash.data(), Hasher.get());
    std::array<std::uint64_t, 4> words{};
    // The 32 bytes of the hash fill the four 64-bit words exactly, in the machine's byte order.
    std::memcpy(words.data(), hash.data(), hash.size());
    return FoldState(words);
}

namespace {

TBlockResult Compute(std::uint64_t Seed) {
    // Built at a thread's first block and kept until the thread ends, so later blocks allocate no
    // contexts or buffers and threads share no mutable block state.
    thread_local TCryptoBlock block;
    return block.Run(Seed);
}

// The processor's instructions OpenSSL picks its AES-GCM and SHA-256 code by.
std::string Instructions() {
    std::string found;
    const auto add = [&found](bool Has, const char* Name) {
        if (Has)
            found += (found.empty() ? "" : ", ") + std::string(Name);
    };
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Bit 25 of leaf 1's ECX reports AES-NI; without it the other features go unlisted.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1U << 25)) == 0)
        return "OpenSSL without AES-NI";
    const bool clmul = (c & (1U << 1)) != 0;
    unsigned b7 = 0, c7 = 0;
    // A processor without leaf 7 reads as having none of its features.
    if (__get_cpuid_count(7, 0, &a, &b7, &c7, &d) == 0)
        b7 = c7 = 0;
    add(true, "AES-NI");
    add((c7 & (1U << 9)) != 0, "VAES");
    add(clmul, "carry-less multiply");
    add((c7 & (1U << 10)) != 0, "VPCLMULQDQ");
    add((b7 & (1U << 29)) != 0, "SHA extensions");
#elif defined(__aarch64__)
    const unsigned long caps = getauxval(AT_HWCAP);
    if ((caps & HWCAP_AES) == 0)
        return "OpenSSL without AES instructions";
    add(true, "AES instructions");
    add((caps & HWCAP_PMULL) != 0, "polynomial multiply");
    add((caps & HWCAP_SHA2) != 0, "SHA-256 instructions");
#endif
    // On other architectures nothing is looked up and the plain name remains; otherwise it reads
    // like "OpenSSL: AES-NI, VAES".
    return found.empty() ? "OpenSSL" : "OpenSSL: " + found;
}

std::string Detail() {
    static const std::string detail = Instructions();
    return detail;
}

} // namespace

TKindSupport TCryptoKind::Support(const TCpuFeatures&) {
    // The library's own reason comes first, before a block is built to try the cipher.
    if (TKindSupport opened = Ssl().Library.Support(); !opened.Supported)
        return opened;
    // Builds a temporary block once and keeps the answer for the life of the process.
    static const bool ready = TCryptoBlock().Ready();
    return ready ? TKindSupport{true, {}}
                 : Lacks("OpenSSL offers no AES-256-GCM here (is its default provider off?)");
}

constinit const TLoadKind TCryptoKind::Descriptor = {.Id = Id,
                                                     .Key = Key,
                                                     .Caption = "Cryptography, checked",
                                                     .Name = "Cryptography",
                                                     .Support = Support,
                                                     .Compute = Compute,
                                                     .Detail = Detail};
