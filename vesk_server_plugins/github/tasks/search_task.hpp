#pragma once
// The task skeleton both multi-repository searches share, over a search kind that names
// what differs between them. SearchTask<Kind> gives the cache keys, the four signatures
// the dispatching operation sends, the per-repository fetch task, the aggregation and
// the failure payload; each search module keeps its own names as thin calls into it.
//
// A kind is a struct with:
//   Field                         the field enumeration of its records
//   KEYS, TASKS, TEXTS            its cache keys, task names and texts (below)
//   fetch_parameters(parameters)  the listing's parameters, which the list key hashes
//   listing_query(parameters)     the query of the listing
//   project_details_records(credential, addresses, owner, name)
//                                 the GraphQL records (number and project details)
//   read_filters(parameters)      the aggregation's filters, read once before the walk
//   filter(objects, repository, fields, project_details, filters, records)
//                                 appends the records one repository keeps
//   order(records, filters)       puts the merged records in the answer's order
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/tasks/search_common.hpp"
#include "vesk_server_plugins/github/tasks/search_fetch.hpp"
#include "vesk_server_plugins/github/tasks/search_records.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks {

// The cache keys of a search: the prefix of every key, then each key's own label after
// it (nullptr: none), and the lifetime in seconds of the list and project-details
// entries.
struct SearchKeys {
    const char* prefix;
    const char* list;
    const char* project_details;
    const char* auth;
    std::int64_t ttl;
};

// The names of a search's per-repository fetch, its aggregation and its failure hook.
struct SearchTaskNames {
    std::string_view fetch;
    std::string_view process;
    std::string_view report;
};

// The REST listing of a repository ("issues", "pulls"), the start of its logged error,
// the field summarised per person beside the assignee, and the search as the failure
// hook logs it.
struct SearchTexts {
    const char* listing;
    const char* listing_error;
    const char* person_field;
    const char* search_name;
};

// An enumeration member as its JSON text.
template <class E>
Json enum_json(E member) {
    return Json(std::string(handler::model::enum_text(member)));
}

template <class Kind>
struct SearchTask {
    using Field = typename Kind::Field;

    static std::string list_key(const std::string& encrypted_token, const std::string& repository,
                                const Json& parameters) {
        return key(Kind::KEYS.list, encrypted_token, repository,
                   parameter_digest(Kind::fetch_parameters(parameters)));
    }

    static std::string project_details_key(const std::string& encrypted_token, const std::string& repository) {
        return key(Kind::KEYS.project_details, encrypted_token, repository);
    }

    static std::string auth_key(const std::string& encrypted_token, const std::string& dispatch_time) {
        return key(Kind::KEYS.auth, encrypted_token, dispatch_time);
    }

    static Json fields_json(const std::vector<Field>& fields) {
        Json out = Json::array();
        for (const auto field : fields) out.push_back(enum_json(field));
        return out;
    }

    static vesk_core::tasks::Signature fetch_signature(const std::string& auth_key, const std::string& encrypted_token,
                                                       const std::string& repository, const Json& parameters,
                                                       bool query_project_details) {
        return vesk_core::tasks::signature(std::string(Kind::TASKS.fetch), Json::array(),
                                           Json{{"auth_key", auth_key},
                                                {"encrypted_token", encrypted_token},
                                                {"repository", repository},
                                                {"parameters", parameters},
                                                {"query_project_details", query_project_details}});
    }

    // The chord's callback: the queue puts the fetch tuples in front.
    static vesk_core::tasks::Signature process_signature(const Json& fields, const Json& parameters, bool summarize,
                                                         const Json& callback_urls) {
        return vesk_core::tasks::signature(std::string(Kind::TASKS.process),
                                           Json::array({fields, parameters, summarize, callback_urls}));
    }

    // The in-process road, with the tuples (taken over: a fan-out's results are not copied).
    static vesk_core::tasks::Signature process_signature(Json results, const Json& fields, const Json& parameters,
                                                         bool summarize, const Json& callback_urls) {
        Json args = Json::array();
        args.push_back(std::move(results));
        for (const Json* part : {&fields, &parameters}) args.push_back(*part);
        args.push_back(summarize);
        args.push_back(callback_urls);
        return vesk_core::tasks::signature(std::string(Kind::TASKS.process), std::move(args));
    }

    static vesk_core::tasks::Signature report_signature(const std::vector<std::string>& repositories,
                                                        const Json& fields, const Json& callback_urls) {
        return search_failure_signature(Kind::TASKS.report, repositories, fields, callback_urls);
    }

    static Json fetch_data(vesk_core::tasks::Task& task, const Json& arguments) {
        const std::string repository = arguments.at("repository").get<std::string>();
        const std::string encrypted_token = arguments.at("encrypted_token").get<std::string>();
        const Json& parameters = arguments.at("parameters");
        // An unreadable hand-off fails the task here, before any GitHub call.
        const auth::BearerTokenAuthentication credential(fetch_task_token(task, arguments));
        const auto& cache = *task.app().cache_service();
        const auto addresses = http::GithubAddresses::from_config(*task.app().config_service());

        Json project_details = Json::object();
        Json project_details_error = nullptr;
        if (arguments.value("query_project_details", false)) {
            std::tie(project_details, project_details_error) = cached_fetch_step(
                cache, project_details_key(encrypted_token, repository), Kind::KEYS.ttl,
                [&] { return fetch_project_details(credential, addresses, repository); },
                "Error getting project details for ", repository, Json::object());
        }
        auto [objects, listing_error] = cached_fetch_step(
            cache, list_key(encrypted_token, repository, parameters), Kind::KEYS.ttl,
            [&] { return fetch_list(credential, addresses, repository, parameters); }, Kind::TEXTS.listing_error,
            repository, Json::array());
        return Json::array({repository, std::move(objects), std::move(project_details),
                            fetch_error(listing_error, project_details_error)});
    }

    static Json aggregate(const Json& results, const Json& fields, const Json& parameters, bool summarize) {
        const auto& filters = Kind::read_filters(parameters);
        std::vector<Json> records;
        // The records are a second copy of what the fetches kept: held for the call as they
        // are made, so the two together stay within its bytes.
        vesk_core::threading::HeldBytes held_records;
        auto walked =
            walk_fetch_results(results, [&](const std::string& repository, const Json& objects, const Json& details) {
                const std::size_t before = records.size();
                Kind::filter(objects, repository, fields, details, filters, records);
                std::size_t bytes = 0;
                for (std::size_t i = before; i < records.size(); ++i) {
                    bytes += vesk_core::helpers::json_tree_bytes(records[i]) + vesk_core::helpers::tree_cost::kElementBytes;
                }
                held_records.add(bytes, "GitHub");
            });
        Kind::order(records, filters);
        // Where the dispatch cut the repositories it fanned out over (search_fan_out.hpp).
        if (const auto cut = parameters.find(kSearchCutParameter); cut != parameters.end() && cut->is_string()) {
            walked.errors.push_back(*cut);
        }
        return search_payload(walked.repositories, std::move(records), fields, summarize, Kind::TEXTS.person_field,
                              walked.errors);
    }

    static Json failure_payload(const Json& repositories, const Json& fields, const std::string& error) {
        return search_payload(repositories, {}, fields, false, Kind::TEXTS.person_field, Json::array({error}));
    }

    static Json process(const Json& arguments) { return run_aggregation(arguments, &aggregate, &failure_payload); }

    static Json report(const Json& arguments) {
        return report_failure(arguments, &failure_payload, Kind::TEXTS.search_name);
    }

private:
    template <class... Parts>
    static std::string key(const char* label, const Parts&... parts) {
        using vesk_core::cache::CacheService;
        return label != nullptr ? CacheService::build_key(Kind::KEYS.prefix, label, parts...)
                                : CacheService::build_key(Kind::KEYS.prefix, parts...);
    }

    static Json fetch_list(const auth::AuthenticationScheme& credential, const http::GithubAddresses& addresses,
                           const std::string& repository, const Json& parameters) {
        const auto name = split_repository(repository);
        // The lookup fails for a repository that does not exist or that the token cannot
        // see; that is this repository's error, never an empty list kept for an hour.
        look_up_repository(credential, addresses, name);
        return list_every_page(credential, addresses, name, Kind::TEXTS.listing, Kind::listing_query(parameters));
    }

    static Json fetch_project_details(const auth::AuthenticationScheme& credential,
                                      const http::GithubAddresses& addresses, const std::string& repository) {
        const auto name = split_repository(repository);
        Json map = Json::object();
        for (const auto& record : Kind::project_details_records(credential, addresses, name.owner, name.name)) {
            if (!record) continue;
            map[std::to_string(record->number)] =
                record->project_details ? handler::model::model_to_json(*record->project_details) : Json(nullptr);
        }
        return map;
    }
};

}  // namespace vesk_server_plugins::github::tasks
