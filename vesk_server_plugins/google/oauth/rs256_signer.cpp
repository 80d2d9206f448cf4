#include "vesk_server_plugins/google/oauth/rs256_signer.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct Rs256Signer::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

Rs256Signer::Rs256Signer(const std::string& private_key_pem) : key_(std::make_unique<Key>()) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
    if (!bio) throw std::runtime_error("Cannot read the private key: out of memory");
    // An empty passphrase callback: an encrypted key is refused instead of prompting.
    key_->pkey = PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
    if (key_->pkey == nullptr || EVP_PKEY_get_base_id(key_->pkey) != EVP_PKEY_RSA) {
        throw std::invalid_argument("The private key is not a PEM RSA private key");
    }
}

Rs256Signer::~Rs256Signer() = default;
Rs256Signer::Rs256Signer(Rs256Signer&&) noexcept = default;
Rs256Signer& Rs256Signer::operator=(Rs256Signer&&) noexcept = default;

std::string Rs256Signer::sign(std::string_view data) const {
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    std::size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        throw std::runtime_error("RS256 signing failed");
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        throw std::runtime_error("RS256 signing failed");
    }
    signature.resize(length);
    return vesk_core::crypto::base64url_encode(signature);
}

std::string Rs256Signer::sign_jwt(const vesk_core::Json& header, const vesk_core::Json& claims) const {
    vesk_core::Json full_header = {{"alg", "RS256"}, {"typ", "JWT"}};
    for (const auto& [name, value] : header.items()) full_header[name] = value;
    const std::string signing_input = vesk_core::crypto::base64url_encode(full_header.dump()) + "." +
                                      vesk_core::crypto::base64url_encode(claims.dump());
    return signing_input + "." + sign(signing_input);
}

}  // namespace vesk_server_plugins::google::oauth
