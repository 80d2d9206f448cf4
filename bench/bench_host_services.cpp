// The host services on the path of every request: the cache, the identity checks on the
// embedded store, sealing credentials and the JSON helpers of the response wrapper.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "vesk_core/authentication/store_client_service.hpp"
#include "vesk_core/authentication/store_user_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/store/database.hpp"

namespace {

using namespace vesk_core;

// The library runs the whole function once in each thread, so under Threads(4) each thread calls
// in_memory() itself and has its own keys and counter.
void BM_MemoryCacheSetGet(benchmark::State& state) {
    const auto cache = cache::CacheService::in_memory();
    std::vector<std::string> keys;
    for (int i = 0; i < 1024; ++i) keys.push_back("github::issues:key" + std::to_string(i));
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index only because the key count, 1024, is a power of two: i = 1024
        // gives 0 and i = 1025 gives 1. Change both numbers together.
        const auto& key = keys[i++ & 1023];
        cache->set(key, "value", 3600);
        benchmark::DoNotOptimize(cache->get(key));
    }
}
BENCHMARK(BM_MemoryCacheSetGet)->Threads(1)->Threads(4);

void BM_MemoryCacheTake(benchmark::State& state) {
    const auto cache = cache::CacheService::in_memory();
    for (auto _ : state) {
        // Stored anew on each pass so that the take below has a fresh entry to find; the time
        // reported is that of the pair.
        cache->set("state", "https://app.example/cb", 300);
        benchmark::DoNotOptimize(cache->take("state"));
    }
}
BENCHMARK(BM_MemoryCacheTake);

// A throwaway store with one client and one user token. The constructor's order matters: both
// services need the open database, users also needs clients, and the token is issued under the key
// just created.
struct Identity {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vesk-bench-" + crypto::random_token(6));
    std::shared_ptr<store::Database> database;
    std::shared_ptr<authentication::StoreClientService> clients;
    std::shared_ptr<authentication::StoreUserService> users;
    std::string key;
    std::string token;

    Identity() {
        database = store::Database::open_default(std::nullopt, dir.string());
        clients = std::make_shared<authentication::StoreClientService>(database);
        users = std::make_shared<authentication::StoreUserService>(database, clients);
        key = clients->create_client("bench", true).api_key;
        token = users->issue_token(key, "bench@example.com", std::nullopt).token;
    }
    ~Identity() {
        database.reset();
        // With an error code, remove_all reports a file system failure here instead of throwing
        // it; an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// What the API-key check and the request identity cost on the embedded store.
void BM_SqliteKeyAndTokenCheck(benchmark::State& state) {
    // Static, so the store is built once, on first entry, and then shared by all threads and by
    // both thread counts; its folder is removed at program exit.
    static Identity identity;
    for (auto _ : state) {
        benchmark::DoNotOptimize(identity.clients->get_client_by_api_key(identity.key));
        benchmark::DoNotOptimize(identity.users->verify_token_and_get_user_id(identity.key, "Bearer " + identity.token));
    }
}
BENCHMARK(BM_SqliteKeyAndTokenCheck)->Threads(1)->Threads(4);

void BM_SealAndOpenCredential(benchmark::State& state) {
    const crypto::SecretBox box(crypto::random_bytes(32));
    // The size comes from the Arg values below, 64 and 2048 bytes.
    const std::string credential(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        const std::string sealed = box.seal(credential, "integration:id");
        benchmark::DoNotOptimize(box.open(sealed, "integration:id"));
    }
}
BENCHMARK(BM_SealAndOpenCredential)->Arg(64)->Arg(2048);

// Keys are in camel case to give the snake case conversion work. Starting from Json::array() keeps
// itemList an array even for 0 items, where a default Json would be null.
Json sample_page(int items) {
    Json list = Json::array();
    for (int i = 0; i < items; ++i) {
        list.push_back(Json{{"htmlUrl", "https://example.com/" + std::to_string(i)},
                            {"userInfo", {{"loginName", "octocat"}, {"siteAdmin", false}}},
                            {"labelList", Json::array({Json{{"labelName", "bug"}, {"colorHex", "f00"}}})},
                            {"createdAt", "2024-01-01T00:00:00Z"}});
    }
    return Json{{"totalCount", items}, {"itemList", list}};
}

// The response wrapper's work on a 100-item page: snake case, then one field filter.
void BM_SnakeCaseAndFilterPage(benchmark::State& state) {
    const Json page = sample_page(100);
    // The paths use the converted names, since the filter runs on the conversion's result:
    // userInfo.loginName is asked for as user_info.login_name.
    const std::vector<std::string> paths{"item_list.user_info.login_name", "total_count"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(helpers::filter_json(helpers::convert_keys_to_snake_case(page), paths));
    }
}
BENCHMARK(BM_SnakeCaseAndFilterPage);

// The sample page holds only ASCII text, so this does not measure the escaping of other
// characters.
void BM_DumpsAscii(benchmark::State& state) {
    const Json page = sample_page(100);
    for (auto _ : state) benchmark::DoNotOptimize(helpers::dumps_ascii(page));
}
BENCHMARK(BM_DumpsAscii);

}  // namespace

BENCHMARK_MAIN();
