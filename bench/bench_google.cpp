// The per-request work of the Google plug-ins that does not wait on Google: the
// service-account assertion (one RS256 signature per directory request), the stored
// credential read for every user request, and the JSON form carried to workers.
#include <benchmark/benchmark.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/credentials.hpp"
#include "vesk_server_plugins/google/router.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace {

using vesk_core::Json;
namespace oauth = vesk_server_plugins::google::oauth;

std::string new_private_key_pem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("RSA key generation failed");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::shared_ptr<vesk_core::ConfigService> client_config() {
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("GOOGLE_TOKEN_URI", "https://oauth2.googleapis.com/token");
    config->set_override("GOOGLE_CLIENT_ID", "bench-client.apps.googleusercontent.com");
    config->set_override("GOOGLE_CLIENT_SECRET", "bench-secret");
    return config;
}

void BM_ServiceAccountAssertion(benchmark::State& state) {
    const Json key_file{{"type", "service_account"},
                        {"private_key_id", "bench-key"},
                        {"private_key", new_private_key_pem()},
                        {"client_email", "robot@bench.iam.gserviceaccount.com"},
                        {"token_uri", "https://oauth2.googleapis.com/token"}};
    const oauth::ServiceAccountCredentials account(
        key_file, {"https://www.googleapis.com/auth/admin.directory.group.readonly"}, oauth::GoogleAddresses());
    const auto delegated = account.with_subject("admin@example.com");
    std::int64_t issued_at = 1700000000;
    for (auto _ : state) benchmark::DoNotOptimize(delegated->make_assertion(issued_at++));
}
BENCHMARK(BM_ServiceAccountAssertion);

void BM_StoredTokenJsonToCredentials(benchmark::State& state) {
    const auto config = client_config();
    const std::string stored =
        R"({"access_token": "ya29.a0AfB_byC-bench-access-token", "refresh_token": "1//0g-bench-refresh-token", )"
        R"("expiry": "2025-01-01T10:00:00.123456"})";
    for (auto _ : state) {
        const auto credentials = vesk_server_plugins::google::credentials_from_token_json(stored, config);
        benchmark::DoNotOptimize(credentials->get_credentials());
    }
}
BENCHMARK(BM_StoredTokenJsonToCredentials);

void BM_CredentialJsonRoundTrip(benchmark::State& state) {
    const auto config = client_config();
    const vesk_server_plugins::google::auth::GoogleCredentials credentials(
        "ya29.a0AfB_byC-bench-access-token", "1//0g-bench-refresh-token", "2025-01-01T10:00:00.123456", config);
    for (auto _ : state) {
        const auto text = credentials.to_json();
        benchmark::DoNotOptimize(vesk_server_plugins::google::auth::GoogleCredentials::from_json(text, config));
    }
}
BENCHMARK(BM_CredentialJsonRoundTrip);

void BM_ParseIso8601(benchmark::State& state) {
    const char* texts[] = {"2025-01-01T10:00:00.123456", "2025-01-01T17:00:00+07:00", "2021-W52-6", "20250101T100000Z"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vesk_server_plugins::handler::model::DateTime::parse_iso8601(texts[i++ % 4]));
}
BENCHMARK(BM_ParseIso8601);

}  // namespace

BENCHMARK_MAIN();
