/*
 * Reduces the fetch tuples of a multi-repository search to one payload of data and meta, and hands
 * it to the callback URLs. walk_fetch_results checks a tuple and passes it to the search's own
 * callback, which gathers records; search_payload then counts and cuts them. run_aggregation wraps
 * that path, and report_failure serves a failure that is handed to it as an argument. No state is
 * kept here between calls, apart from the shared task registry that SearchTaskRegistrars fills.
 */
#include "vesk_server_plugins/github/tasks/search_records.hpp"

#include <stdexcept>

#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/github/base/item_counts.hpp"
#include "vesk_server_plugins/github/tasks/search_fetch.hpp"

namespace vesk_server_plugins::github::tasks {

namespace {

// Null, false, zero (0 and 0.0 alike) and an empty text, list or object count as no value. The
// text "0" is not empty, so it counts as a value.
bool falsy(const Json& value) {
    if (value.is_null()) return true;
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number()) return value == Json(0);
    return (value.is_string() || value.is_array() || value.is_object()) && value.empty();
}

// The falsy test has to come before the type test: a member holding false, 0 or "" gives null,
// while a filled value of another type, such as the text "bob", throws.
Json member_of_object(const Json& object, const char* member, const char* inner) {
    const auto found = object.find(member);
    if (found == object.end() || falsy(*found)) return nullptr;
    if (!found->is_object()) throw std::invalid_argument(std::string("'") + member + "' is not an object");
    return member_or_null(*found, inner);
}

}  // namespace

Json member_or_null(const Json& object, const char* member) {
    if (!object.is_object()) throw std::invalid_argument("the raw object is not a mapping");
    const auto found = object.find(member);
    return found == object.end() ? Json(nullptr) : *found;
}

Json login_of(const Json& object, const char* member) { return member_of_object(object, member, "login"); }

Json milestone_title(const Json& object) { return member_of_object(object, "milestone", "title"); }

// Keeps one result per entry, in list order and with duplicates, so [{"name": "a"}, {}] read for
// "name" gives ["a", null]. A list member that is present but null throws; only an absent one
// counts as empty.
Json names_of(const Json& object, const char* list_member, const char* member) {
    Json names = Json::array();
    const auto found = object.find(list_member);
    if (found == object.end()) return names;
    if (!found->is_array()) throw std::invalid_argument(std::string("'") + list_member + "' is not a list");
    for (const auto& entry : *found) {
        if (!entry.is_object()) throw std::invalid_argument(std::string("an entry of '") + list_member + "' is not an object");
        names.push_back(member_or_null(entry, member));
    }
    return names;
}

bool has_field(const Json& fields, const std::string& name) {
    if (!fields.is_array()) return false;
    for (const auto& field : fields) {
        if (field.is_string() && field.get_ref<const std::string&>() == name) return true;
    }
    return false;
}

// The counts and the total are taken from the whole set before any record is moved out. With 8
// records and summarize on, data holds the first 5, while total stays 8 and the counts cover all
// 8.
Json search_payload(const Json& repositories, std::vector<Json> records, const Json& fields, bool summarize,
                    const char* who, const Json& errors) {
    Json all = Json::array();
    for (auto& record : records) all.push_back(std::move(record));
    const std::string who_field = who;
    Json who_summary = has_field(fields, who_field) ? base::count_items(all, who_field) : Json(nullptr);
    Json assignee_summary = has_field(fields, "assignee") ? base::count_items(all, "assignee") : Json(nullptr);
    const auto total = all.size();
    Json data = Json::array();
    if (summarize) {
        for (std::size_t i = 0; i < all.size() && i < 5; ++i) data.push_back(std::move(all[i]));
    } else {
        data = std::move(all);
    }
    Json meta = Json::object();
    meta["repositories"] = repositories;
    meta["total"] = total;
    meta[who_field + "_summary"] = std::move(who_summary);
    meta["assignee_summary"] = std::move(assignee_summary);
    meta["errors"] = errors;
    Json payload = Json::object();
    payload["data"] = std::move(data);
    payload["meta"] = std::move(meta);
    return payload;
}

// Gives back its own argument by reference, so the result lives only as long as the tuple passed
// in. Only the length and the first item are checked; the other three are left to the code that
// reads them.
const Json& checked_fetch_result(const Json& result) {
    if (!result.is_array() || result.size() != 4) {
        throw std::invalid_argument(result.is_array() ? "A fetch result must hold exactly 4 items, not " + std::to_string(result.size())
                                                     : std::string("A fetch result must be a list of 4 items"));
    }
    if (!result[0].is_string()) throw std::invalid_argument("A fetch result must begin with its repository");
    return result;
}

// JSON object keys are texts, so the integer 42 is looked up as "42". A floating-point 42.0, or a
// stored value that is not an object, gives null without an exception.
Json project_details_of(const Json& number, const Json& project_details) {
    if (!number.is_number_integer() || !project_details.is_object()) return nullptr;
    const auto found = project_details.find(std::to_string(number.get<std::int64_t>()));
    return found != project_details.end() && found->is_object() ? *found : Json(nullptr);
}

// Tuples are checked one at a time, so a malformed third tuple throws after walk has already run
// for the first two. Whatever walk has gathered by then is partial.
WalkedResults walk_fetch_results(
    const Json& results, const std::function<void(const std::string&, const Json&, const Json&)>& walk) {
    if (!results.is_array()) throw std::invalid_argument("The fetch results are not a list");
    WalkedResults walked;
    for (const auto& result : results) {
        const Json& tuple = checked_fetch_result(result);
        const std::string repository = tuple[0].get<std::string>();
        const Json project_details = rebuild_project_details(tuple[2]);
        walked.repositories.push_back(repository);
        walk(repository, tuple[1], project_details);
        // A repository is listed even when its fetch reported an error, while null and empty error
        // items are skipped. The two lists can differ in length and must not be paired by index.
        if (tuple[3].is_string() && !tuple[3].get_ref<const std::string&>().empty()) walked.errors.push_back(tuple[3]);
    }
    return walked;
}

// Falls back to the whole record as JSON text, so {"error": 5} is still reported in full.
std::string failure_text(const Json& failure) {
    return failure.is_object() && failure.contains("error") && failure["error"].is_string()
               ? failure["error"].get<std::string>()
               : failure.dump();
}

Json deliver_payload(Json payload, const Json& callback_urls) {
    const auto urls = common::parse_callback_urls(callback_urls);
    if (!urls.empty()) common::process_callbacks(urls, payload);
    return payload;
}

// The try spans the callback wrapper as well as the aggregation, so a std::exception from either
// leads to the failure payload.
Json run_aggregation(const Json& arguments, Aggregation aggregate, FailurePayload failure_payload) {
    const auto body = [aggregate](const Json& named) {
        const Json& summarize = named.at("summarize");
        // The payload goes first in the pair and its callback URLs second. Null and false leave
        // the data whole; any other summarize value turns the cut on.
        return std::pair<Json, Json>{aggregate(named.at("results"), named.at("fields"), named.at("parameters"),
                                               !summarize.is_null() && summarize != Json(false)),
                                     named.at("callback_urls")};
    };
    try {
        return common::with_callbacks(body)(arguments);
    } catch (const std::exception& error) {
        // The callers hear of the failure once; the task still fails with it.
        deliver_payload(failure_payload(repositories_of(arguments.at("results")), arguments.at("fields"), error.what()),
                        arguments.at("callback_urls"));
        // A bare throw passes on the caught exception with its own type, which "throw error" would
        // slice to std::exception.
        throw;
    }
}

// The hook receives a failure in place of results, so the repositories come straight from the
// arguments. Logging comes before delivery, so the error is logged even if delivery throws.
Json report_failure(const Json& arguments, FailurePayload failure_payload, const char* search) {
    const std::string error = failure_text(arguments.at("failure"));
    vesk_core::log::get("github.tasks.search")->error("{} search failed: {}", search, error);
    return deliver_payload(failure_payload(arguments.at("repositories"), arguments.at("fields"), error),
                           arguments.at("callback_urls"));
}

SearchTaskRegistrars::SearchTaskRegistrars(std::string_view fetch, vesk_core::tasks::TaskBody fetch_body,
                                           std::string_view aggregation, vesk_core::tasks::TaskBody aggregation_body,
                                           std::string_view hook, vesk_core::tasks::TaskBody hook_body) {
    auto& registry = vesk_core::tasks::TaskRegistry::instance();
    // fetch_signature sends these by name and fetch_data reads them by name, so a rename has to
    // reach all three places.
    registry.add({.name = std::string(fetch),
                  .parameters = {"auth_key", "encrypted_token", "repository", "parameters",
                                 {"query_project_details", Json(false)}},
                  .options = {.max_retries = 0},
                  .body = std::move(fetch_body)});
    // process_signature sends these by position with the results in front, so both orders must
    // agree. With retries allowed, run_aggregation would send the failure payload again for each
    // failed run.
    registry.add({.name = std::string(aggregation),
                  .parameters = {"results", "fields", "parameters", "summarize", {"callback_urls", Json(nullptr)}},
                  .options = {.max_retries = 0},
                  .body = std::move(aggregation_body)});
    registry.add({.name = std::string(hook),
                  .parameters = {"failure", "repositories", "fields", {"callback_urls", Json(nullptr)}},
                  .options = {.max_retries = 0},
                  .body = std::move(hook_body)});
}

}  // namespace vesk_server_plugins::github::tasks
