#pragma once
// The metrics group: a repository's commit statistics as GitHub computes them, answered
// with GitHub's status (202 while GitHub computes, `data` null; 204 without a body), and
// the contribution statistics of users or an organisation's members, keyed by login
// (logins are data: never snake-cased), breakdowns pruned by the body's two flags:
//
//   exclude_breakdown   exclude_detailed_breakdown   answer
//   false               false                        full statistics
//   false               true (default)               breakdowns kept, number lists empty
//   true                any                          no breakdown member; totals kept
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/github/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github::routes {

class GithubMetricsRoutes {
public:
    GithubMetricsRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                        std::shared_ptr<vesk_core::cache::CacheService> cache_service,
                        std::shared_ptr<vesk_core::ConfigService> config);

    // A pruned copy of `obj`; see the table above.
    static vesk_core::Json exclude_breakdowns(const vesk_core::Json& obj, bool detailed_exclusion_only = false,
                                              bool in_breakdown = false);
};

}  // namespace vesk_server_plugins::github::routes
