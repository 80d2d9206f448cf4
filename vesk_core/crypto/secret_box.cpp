/*
 * Seals short values into printable text with AES-256-GCM and opens them again. seal draws a fresh
 * nonce, encrypts behind it in one buffer, appends the tag and encodes the whole; open takes the
 * same layout apart and returns the plaintext only once the tag has matched. Both need the same
 * key and the same associated data, which is authenticated but not stored in the result. The key
 * is the object's only state and is not changed between construction and destruction.
 */
#include "vesk_core/crypto/secret_box.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/random.hpp"

namespace vesk_core::crypto {
namespace {

// Already stored values carry this prefix, and open refuses any other, so changing it makes them
// unreadable.
constexpr std::string_view kPrefix = "v1:";
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Frees the context on each way out, the throwing ones included.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext new_context() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw std::runtime_error("Cannot allocate a cipher context");
    return context;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

SecretBox::SecretBox(std::string key) : key_(std::move(key)) {
    if (key_.size() != kKeySize) throw std::invalid_argument("The secret key must be 32 bytes");
}

// OPENSSL_cleanse is not optimised away, as a plain memset before the memory is released could be.
SecretBox::~SecretBox() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::string SecretBox::seal(std::string_view plaintext, std::string_view associated_data) const {
    // GCM must not see one nonce twice under the same key, or its secrecy and its tags both fail,
    // hence a new one for each call.
    const std::string nonce = random_bytes(kNonceSize);
    auto context = new_context();
    std::string out = nonce;
    // Room for all three parts at once: a 5-byte value takes 12 + 5 + 16 = 33 bytes, which become
    // 44 base64 characters, or 47 with the prefix.
    out.resize(kNonceSize + plaintext.size() + kTagSize);
    int length = 0;
    int total = 0;
    // The order matters: cipher, nonce length, then key and nonce, then the associated data,
    // marked as such by the null output, and only then the plaintext. After a failure the
    // remaining steps are skipped.
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key_), bytes_of(nonce)) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(associated_data),
                                static_cast<int>(associated_data.size())) == 1;
    ok = ok && EVP_EncryptUpdate(context.get(), bytes_of(out) + kNonceSize, &length, bytes_of(plaintext),
                                 static_cast<int>(plaintext.size())) == 1;
    total = length;
    // GCM has no bytes left to write here, but the tag can be read only after this call.
    ok = ok && EVP_EncryptFinal_ex(context.get(), bytes_of(out) + kNonceSize + total, &length) == 1;
    total += length;
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                   bytes_of(out) + kNonceSize + total) == 1;
    if (!ok) throw std::runtime_error("Encryption failed");
    return std::string(kPrefix) + base64_encode(out);
}

std::string SecretBox::open(std::string_view sealed, std::string_view associated_data) const {
    // substr shortens itself to the text, so a value shorter than the prefix simply fails the
    // comparison.
    if (sealed.substr(0, kPrefix.size()) != kPrefix) throw DecryptError("unknown format");
    const auto raw = base64_decode(sealed.substr(kPrefix.size()));
    // 28 bytes is the least a sealed value holds: the nonce and tag of an empty plaintext. The
    // check also keeps the subtractions below from wrapping around.
    if (!raw || raw->size() < std::size_t(kNonceSize + kTagSize)) throw DecryptError("damaged value");
    const std::string_view bytes(*raw);
    const std::string_view nonce = bytes.substr(0, kNonceSize);
    const std::string_view ciphertext = bytes.substr(kNonceSize, bytes.size() - kNonceSize - kTagSize);
    std::string tag(bytes.substr(bytes.size() - kTagSize));

    auto context = new_context();
    std::string plaintext(ciphertext.size(), '\0');
    int length = 0;
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key_), bytes_of(nonce)) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(associated_data),
                                static_cast<int>(associated_data.size())) == 1;
    ok = ok && EVP_DecryptUpdate(context.get(), bytes_of(plaintext), &length, bytes_of(ciphertext),
                                 static_cast<int>(ciphertext.size())) == 1;
    // The expected tag has to be set before the final call, which is the one that compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes_of(tag)) == 1;
    int final_length = 0;
    ok = ok && EVP_DecryptFinal_ex(context.get(), bytes_of(plaintext) + length, &final_length) == 1;
    if (!ok) {
        // The buffer may already hold decrypted but unauthenticated bytes, so it is wiped before
        // the throw.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw DecryptError("authentication failed (wrong key or damaged value)");
    }
    return plaintext;
}

}  // namespace vesk_core::crypto
