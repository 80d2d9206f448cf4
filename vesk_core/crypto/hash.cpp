/*
 * Computes SHA-256, SHA-512 and HMAC-SHA-256 through OpenSSL and compares byte strings in constant
 * time. Each digest function fills a string of the exact digest size with an algorithm object
 * fetched once per process, and the hex forms only encode the raw result. An OpenSSL failure
 * throws std::runtime_error, so a caller never gets a zero-filled or partial digest.
 */
#include "vesk_core/crypto/hash.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"

namespace vesk_core::crypto {

namespace {

// OpenSSL 3's one-shot SHA256() looks the algorithm up on every call, a large share of
// hashing a short key; fetched once, it is reused (the object is immutable and shared).
const EVP_MD* sha256_algorithm() {
    // The first caller fetches it, and threads that arrive meanwhile wait for that one result. A
    // failed fetch is kept as well: later calls throw again and do not retry. Callers borrow the
    // pointer and must not free it.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> algorithm(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                          &EVP_MD_free);
    if (!algorithm) throw std::runtime_error("SHA-256 is not available from OpenSSL");
    return algorithm.get();
}

const EVP_MD* sha512_algorithm() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> algorithm(EVP_MD_fetch(nullptr, "SHA512", nullptr),
                                                                          &EVP_MD_free);
    if (!algorithm) throw std::runtime_error("SHA-512 is not available from OpenSSL");
    return algorithm.get();
}

}  // namespace

std::string sha512(std::string_view bytes) {
    std::string digest(SHA512_DIGEST_LENGTH, '\0');
    unsigned int length = 0;
    // The reported length is checked along with the status, as the buffer was sized beforehand
    // from the constant.
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   sha512_algorithm(), nullptr) != 1 ||
        length != SHA512_DIGEST_LENGTH) {
        throw std::runtime_error("SHA-512 failed");
    }
    return digest;
}

std::string sha512_hex(std::string_view bytes) { return hex_encode(sha512(bytes)); }

std::string sha256(std::string_view bytes) {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   sha256_algorithm(), nullptr) != 1 ||
        length != SHA256_DIGEST_LENGTH) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

std::string sha256_hex(std::string_view bytes) { return hex_encode(sha256(bytes)); }

std::string hmac_sha256(std::string_view key, std::string_view message) {
    std::string mac(SHA256_DIGEST_LENGTH, '\0');
    unsigned int length = 0;
    if (HMAC(sha256_algorithm(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
             reinterpret_cast<unsigned char*>(mac.data()), &length) == nullptr ||
        length != SHA256_DIGEST_LENGTH) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return mac;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths have to be
    // settled first.
    if (a.size() != b.size()) return false;
    // Two empty views are equal without a call, since their data pointers may be null.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vesk_core::crypto
