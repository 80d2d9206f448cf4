#pragma once
// The ACI.dev tool hub's REST API, as its SDK speaks it: "X-API-KEY" on every call,
// JSON bodies, errors as the status with {"error": text} (hidden and cut by
// redaction::relayed_outside_text).
// Lists are paged with `limit` and `offset` until a short page, so nothing stops at the
// hub's default page; a hub that keeps sending full pages is stopped at kMaxPages
// (OutsideAnswerError). Names and ids go into paths as one segment each
// (http_client::path_segment: a "." or ".." one is refused 422 naming it).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::acidev {

using vesk_core::Json;

// The hub answered with an error status, or an answer without what the call needs; the
// text is the hub's error. The hub, not the caller, failed: 502 on every road. A log
// names the status of an error answer alone: the hub's error may quote what it was sent.
class AcidevApiError : public vesk_core::OutsideAnswerError, public vesk_core::log::LoggedAs {
public:
    AcidevApiError(long status, const std::string& error)
        : OutsideAnswerError(error),
          LoggedAs(status >= 200 && status < 300 ? std::string() : "The tool hub answered " + std::to_string(status)),
          status_(status) {}
    long status() const noexcept { return status_; }

private:
    long status_;
};

class AcidevClient {
public:
    static constexpr std::size_t kPageSize = 1000;  // the hub's largest page
    // Pages of one listing: 100,000 apps or functions at kPageSize, far above any hub's
    // catalogue, and the listing held in memory stays within 100 answers.
    static constexpr std::size_t kMaxPages = 100;

    AcidevClient(std::string api_key, std::string base_url,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30), std::size_t page_size = kPageSize);

    // The app names of every app configuration, in the hub's order.
    std::vector<std::string> list_app_configurations() const;
    Json get_app(const std::string& app_name) const;
    // Function definitions {"name", "description", "input_schema"}; every app without one.
    std::vector<Json> search_functions(const std::optional<std::string>& app_name) const;
    // {"success", "data", "error"}.
    Json execute_function(const std::string& function_name, const Json& function_input,
                          const std::string& linked_account_owner_id) const;
    std::vector<Json> list_linked_accounts(const std::string& linked_account_owner_id,
                                           const std::optional<std::string>& app_name) const;
    Json get_linked_account(const std::string& linked_account_id) const;
    void link_no_auth(const std::string& app_name, const std::string& linked_account_owner_id) const;
    // The hub's consent address.
    Json link_oauth2(const std::string& app_name, const std::string& linked_account_owner_id,
                     const std::string& after_link_redirect_url) const;
    void delete_linked_account(const std::string& linked_account_id) const;

    const std::string& base_url() const noexcept { return base_url_; }

private:
    using Query = std::vector<std::pair<std::string, std::string>>;
    Json call(const std::string& method, const std::string& path, const Query& query,
              const std::optional<Json>& body) const;
    std::vector<Json> all_pages(const std::string& path, Query query) const;

    std::string api_key_;
    std::string base_url_;
    std::chrono::milliseconds timeout_;
    std::size_t page_size_;
};

}  // namespace vesk_server_plugins::acidev
