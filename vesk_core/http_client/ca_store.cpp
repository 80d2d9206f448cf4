#include "vesk_core/http_client/ca_store.hpp"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <mutex>

#include "vesk_core/http_client/curl_request.hpp"

namespace vesk_core::http_client::detail {

namespace {

struct X509StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using KeptStore = std::unique_ptr<X509_STORE, X509StoreFree>;

// Where libcurl looks for trusted certificates when it is told nothing (Debian: the
// system bundle and /etc/ssl/certs), as a new handle reports it.
struct BuiltInTrust {
    std::string bundle;
    std::string folder;
};

BuiltInTrust built_in_trust() {
    ensure_curl_initialised();
    BuiltInTrust trust;
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return trust;
    const char* text = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) trust.bundle = text;
    text = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) trust.folder = text;
    curl_easy_cleanup(probe);
    return trust;
}

// The stores read so far, by the bundle named (empty: the system's); each lives as long
// as the process, as connections made with it may.
class CaStores {
public:
    static CaStores& get() {
        static CaStores stores;
        return stores;
    }

    // The store for `ca_file`, or null when its bundle cannot be read (not kept, so a
    // bundle put in place later is read).
    X509_STORE* store_for(const std::string& ca_file) {
        const std::lock_guard lock(mutex_);
        auto& kept = stores_[ca_file];
        if (!kept) kept = read(ca_file.empty() ? built_in_.bundle : ca_file);
        return kept.get();
    }

private:
    CaStores() : built_in_(built_in_trust()) {}

    // A bundle of the caller's replaces the built-in one, as CURLOPT_CAINFO does; the
    // built-in folder is looked in either way, as libcurl does with its defaults.
    KeptStore read(const std::string& bundle) const {
        KeptStore store(X509_STORE_new());
        if (!store) return nullptr;
        if (!bundle.empty() && X509_STORE_load_file(store.get(), bundle.c_str()) != 1) return nullptr;
        if (!built_in_.folder.empty()) X509_STORE_load_path(store.get(), built_in_.folder.c_str());
        // The flags libcurl sets on the store it makes itself.
        X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        return store;
    }

    std::mutex mutex_;
    const BuiltInTrust built_in_;
    std::map<std::string, KeptStore> stores_;
};

// libcurl's SSL_CTX callback, called for each new TLS connection once the context is set
// up and before the handshake; a kept connection asks for nothing.
CURLcode use_kept_store(CURL*, void* ssl_context, void* user) {
    X509_STORE* store = CaStores::get().store_for(*static_cast<const std::string*>(user));
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return CURLE_OK;
}

}  // namespace

void trust_kept_store(CURL* curl, const std::string& ca_file) {
    // libcurl reads no bundle or folder of its own; the kept store replaces its empty one.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, use_kept_store);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &ca_file);
}

}  // namespace vesk_core::http_client::detail
