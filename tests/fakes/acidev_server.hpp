#pragma once
// A fake of the ACI.dev tool hub's REST API on one 127.0.0.1 port, on the wire its SDK
// (aci-sdk) speaks, below /v1:
//   GET    /app-configurations                      [{"app_name", ...}], paged
//   GET    /apps/{app_name}                         {"name", "description", "security_schemes"}
//   GET    /functions/search?app_names=&format=anthropic
//                                                   [{"name", "description", "input_schema"}], paged
//   POST   /functions/{name}/execute                {"function_input", "linked_account_owner_id"}
//                                                   -> {"success", "data", "error"}
//   GET    /linked-accounts?app_name=&linked_account_owner_id=   [{"id", "app_name", ...}]
//   GET    /linked-accounts/{id}                    with "security_credentials"
//   POST   /linked-accounts/no-auth                 {"app_name", "linked_account_owner_id"}
//   GET    /linked-accounts/oauth2?app_name=&linked_account_owner_id=&after_oauth2_link_redirect_url=
//                                                   {"url": the consent page}
//   DELETE /linked-accounts/{id}
// "X-API-KEY" is checked; errors are the status with {"error": text}. Lists page by
// `limit` (default 100, at most 1000) and `offset`. The consent page GET /consent/{id}
// links the account (access token "token-<n>") and sends the browser (302) to the
// after-link address unchanged, as the hub does.
//
// A function "<APP>__<NAME>" executes for an owner with a linked account of APP and
// answers {"function", "input"} as its data, unless a failure is scripted for it.
//
// Hostile lists (endless_lists): every page of the two paged lists is full, of items
// never seen before (kFresh) or of the same items whatever the offset (kRepeated).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/hostile_json.hpp"
#include "fakes/recorded_request.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

class FakeAcidevServer {
public:
    static constexpr const char* kApiKey = "aci_fixture_key";
    enum class EndlessLists { kOff, kFresh, kRepeated };

    FakeAcidevServer();
    ~FakeAcidevServer();
    FakeAcidevServer(const FakeAcidevServer&) = delete;
    FakeAcidevServer& operator=(const FakeAcidevServer&) = delete;

    // http://127.0.0.1:<port>/v1
    std::string base_url() const;
    // ACIDEV_BASE_URL and ACIDEV_API_KEY at this server.
    std::map<std::string, std::string> settings() const;

    // An app and, when `configured`, its app configuration.
    void add_app(const std::string& app_name, std::vector<std::string> security_schemes, bool configured = true);
    void add_function(const std::string& app_name, vesk_core::Json function);
    // The next executions of `function_name` answer success false with this error.
    void fail_execution(const std::string& function_name, const std::string& error);
    // Every later call answers this status and error (0 clears).
    void fail_all(int status, const std::string& error);
    void fail_deletes(bool fail);
    void endless_lists(EndlessLists mode);
    // The next `times` answers to `path` are the fake's own with the member at the JSON
    // pointer `member` made hostile (hostile_json.hpp: 100,000 levels, 1e400, beyond 64
    // bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }
    // An account made at the hub directly (with `id` when given); gives its id.
    std::string add_linked_account(const std::string& app_name, const std::string& owner,
                                   std::optional<vesk_core::Json> credentials = std::nullopt,
                                   std::optional<std::string> id = std::nullopt);
    void drop_linked_account(const std::string& id);

    // The /_fake/ routes through which the program acidev_server_main is steered:
    // POST apps {"app_name", "security_schemes"}, POST functions {"app_name",
    // "function"}, POST fail-execution {"function", "error"}, GET accounts.
    void serve_control_routes();

    std::vector<vesk_core::Json> linked_accounts() const;
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;

private:
    void install_routes();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<vesk_core::Json> apps_;
    std::vector<std::string> configured_;
    std::vector<std::pair<std::string, vesk_core::Json>> functions_;  // app, definition
    std::map<std::string, std::string> failures_;
    int fail_status_ = 0;
    std::string fail_error_;
    bool fail_deletes_ = false;
    EndlessLists endless_ = EndlessLists::kOff;
    std::vector<vesk_core::Json> accounts_;
    std::map<std::string, vesk_core::Json> pending_;  // consent id -> account to make, with "redirect"
    int counter_ = 0;
    std::vector<RecordedRequest> seen_;
    HostileJsonAnswers hostile_json_;
};

}  // namespace vesk_test
