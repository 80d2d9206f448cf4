/*
 * Supplies the pull-request half of a multi-repository search: which listing to request, which
 * pull requests pass the caller's filters, and what each record holds. PullRequestSearch hands
 * these pieces to the SearchTask template, and the key, signature and task functions further down
 * forward to that instantiation. The caller's filters become a parameter map,
 * get_fetch_repo_parameters narrows it to the listing query, and filter_pull_requests later
 * applies the full map to the listing, appending what extract_pr_data builds. The two ends are
 * coupled: the early stop in the filter walk is correct only because a merged search is listed by
 * last update, newest first.
 */
#include "vesk_server_plugins/github/tasks/search_pull_requests_task.hpp"

#include <stdexcept>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/base/direction.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/tasks/search_records.hpp"
#include "vesk_server_plugins/github/tasks/search_task.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"
#include "vesk_server_plugins/utils/text_case.hpp"

namespace vesk_server_plugins::github::tasks::search_pull_requests_task {

namespace {

std::shared_ptr<spdlog::logger> pulls_log() { return vesk_core::log::get("github.tasks.search_pull_requests_task"); }

// "%Y-%m-%d" at 00:00:00 UTC; std::invalid_argument for any other text.
DateTime filter_day(const Json& value, const char* name) {
    // A value that is not text is dumped, so the number 5 becomes "5", fails the length check
    // below and is named in the error.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    const auto day = DateTime::parse(text);
    // The length check keeps out longer texts that the parser might accept: "2024-03-05" has ten
    // characters and passes, "2024-03-05T10:00:00Z" has twenty and is refused.
    if (text.size() != 10 || !day) {
        throw std::invalid_argument(std::string("time data '") + text + "' does not match format '%Y-%m-%d' (" + name + ")");
    }
    DateTime out = *day;
    // Marks the day as UTC so that its unix_micros can be compared with the times of the pull
    // requests.
    out.zone = "Z";
    return out;
}

// Unicode-aware, so labels with letters outside ASCII also match whatever their case.
std::string lower(const std::string& text) { return vesk_server_plugins::utils::unicode_lower(text); }

// Tests presence, not value. filter_pull_requests drops null entries first; a caller that goes
// straight to is_pr_valid must do the same, because a null author would count as given and then
// throw when read as a string.
bool has(const Json& filters, const char* name) { return filters.contains(name); }

// Merged state is derived from merged_at: a missing or null one means not merged. With the filter
// false, a pull request whose merged_at is null passes and one with a time there is rejected.
bool validate_merged_status(const Json& pr, const Json& filters) {
    if (!has(filters, "merged")) return true;
    const auto merged_at = pr.find("merged_at");
    const bool merged = merged_at != pr.end() && !merged_at->is_null();
    return filters["merged"] == Json(merged);
}

// A pull request without a draft member counts as not draft, the same default extract_pr_data
// uses.
bool validate_draft_status(const Json& pr, const Json& filters) {
    if (!has(filters, "draft")) return true;
    return filters["draft"] == pr.value("draft", Json(false));
}

// Compares logins without regard to case. A missing user, a null user or a login that is not text
// is compared as an empty login, so it fails a filter that names somebody.
bool validate_author(const Json& pr, const Json& filters) {
    if (!has(filters, "author")) return true;
    std::string login;
    const auto user = pr.find("user");
    if (user != pr.end() && user->is_object()) {
        const auto found = user->find("login");
        if (found != user->end() && found->is_string()) login = found->get<std::string>();
    }
    return lower(filters["author"].get<std::string>()) == lower(login);
}

// One shared label is enough: wanted ["Bug", "ui"] accepts a pull request labelled only "bug". An
// empty wanted list matches nothing, since the loop never finds a hit.
bool validate_labels(const Json& pr, const Json& filters) {
    if (!has(filters, "labels")) return true;
    const auto labels = pr.find("labels");
    if (labels == pr.end() || !labels->is_array()) return false;
    for (const auto& wanted : filters["labels"]) {
        const std::string wanted_lower = lower(wanted.get<std::string>());
        for (const auto& label : *labels) {
            std::string name;
            if (label.is_object() && label.contains("name") && label["name"].is_string()) name = label["name"].get<std::string>();
            if (lower(name) == wanted_lower) return true;
        }
    }
    return false;
}

bool validate_date(const Json& pr, const Json& filters) {
    if (!has(filters, "since") && !has(filters, "until")) return true;
    // Only merged = true moves the date range to merged_at; with merged false or absent the range
    // applies to created_at.
    const bool merged_filter = filters.value("merged", Json(false)) == Json(true);
    const Json tested = pr.value(merged_filter ? "merged_at" : "created_at", Json(nullptr));
    // Failures inside reject this one pull request with a warning and let the walk go on. That
    // includes a malformed since or until day, which is parsed again for each pull request.
    try {
        const auto time = parse_github_datetime(tested);
        if (!time) {
            pulls_log()->warn("Date parsing failed. Raw date: {}, Merged filter: {}",
                              tested.is_string() ? tested.get<std::string>() : tested.dump(),
                              filters.value("merged", Json(false)).dump());
            return false;
        }
        const auto at = time->unix_micros();
        // Both ends are inclusive. With since and until both "2024-03-05", times from 00:00:00 to
        // 23:59:59 UTC of that day pass.
        if (has(filters, "since") && at < filter_day(filters["since"], "since").unix_micros()) return false;
        if (has(filters, "until")) {
            DateTime until = filter_day(filters["until"], "until");
            until.hour = 23;
            until.minute = 59;
            until.second = 59;
            if (at > until.unix_micros()) return false;
        }
        return true;
    } catch (const std::exception& error) {
        pulls_log()->warn("Unexpected error in date validation: {}. Pull request: {}", vesk_core::log::log_text_of(error),
                          pr.value("number", Json(nullptr)).dump());
        return false;
    }
}

void filter_pull_requests(const Json& pulls, const std::string& repository, const Json& fields,
                          const Json& project_details, const Json& pr_filters, std::vector<Json>& records) {
    // Copies only the entries that are not null, so from here on a name being present means the
    // filter was given.
    Json filters = Json::object();
    if (pr_filters.is_object()) {
        for (const auto& [name, value] : pr_filters.items()) {
            if (!value.is_null()) filters[name] = value;
        }
    }
    // Set only for a merged search, whether merged is true or false; otherwise the whole listing
    // is walked.
    std::optional<std::int64_t> stop_before;
    if (filters.contains("merged")) {
        // A guard: the search operation refuses this before dispatch.
        if (!filters.contains("since")) throw std::invalid_argument(MERGED_NEEDS_SINCE);
        // Parsed outside any try, so a malformed since day in a merged search throws out of this
        // function instead of rejecting pull requests one by one.
        stop_before = filter_day(filters["since"], "since").unix_micros();
    }
    if (!pulls.is_array()) throw std::invalid_argument("The pull requests of " + repository + " are not a list");
    std::size_t count = 0;
    for (const auto& pr : pulls) {
        ++count;
        if (count % 50 == 0) pulls_log()->info("Processed {} PRs so far", count);
        if (!pr.is_object()) continue;
        if (stop_before) {
            const auto updated = parse_github_datetime(pr.value("updated_at", Json(nullptr)));
            // The listing runs by updated_at downwards, and a pull request is neither created nor
            // merged after its last update, so nothing further on can reach since. With since
            // "2024-03-01" and updates on 03-09, 03-02 and 02-27, the first two are checked and
            // the third ends the walk. An entry whose update time yields no value does not end it.
            if (updated && updated->unix_micros() < *stop_before) break;
        }
        if (!is_pr_valid(pr, filters)) continue;
        records.push_back(extract_pr_data(pr, repository, project_details, fields));
    }
}

// The kind that SearchTask is instantiated with: constants and static functions, no state of its
// own.
struct PullRequestSearch {
    using Field = PullRequestFields;
    // The two nulls stand where the listing and project-details keys would have a kind segment;
    // their forms in the header have none, while the auth key carries "search_pr_auth". What tells
    // the listing key from the details key is its trailing parameter digest.
    static constexpr SearchKeys KEYS{constant::GITHUB_PULL_REQUESTS_CACHE_KEY, nullptr, nullptr, "search_pr_auth",
                                     constant::GITHUB_PULL_REQUESTS_DEFAULT_TTL};
    static constexpr SearchTaskNames TASKS{FETCH_REPO_PULL_REQUESTS_DATA_TASK, PROCESS_REPO_PULL_REQUESTS_TASK,
                                           REPORT_SEARCH_PULL_REQUESTS_FAILURE_TASK};
    static constexpr SearchTexts TEXTS{"pulls", "Error retrieving pull requests for ", "author", "Pull-request"};
    // The listing takes the very parameters its key hashes.
    static constexpr auto fetch_parameters = &get_fetch_repo_parameters;
    // Same function as fetch_parameters on purpose: if the query used a parameter that the key
    // left out, different listings would share one cache entry.
    static constexpr auto listing_query = &get_fetch_repo_parameters;
    static constexpr auto project_details_records = &gql::gql_get_all_pull_request_project_details;

    // Each repository's walk reads the filters itself (the merged rule included), so
    // a search over no repository refuses nothing.
    static const Json& read_filters(const Json& parameters) { return parameters; }
    static void filter(const Json& pulls, const std::string& repository, const Json& fields,
                       const Json& project_details, const Json& filters, std::vector<Json>& records) {
        filter_pull_requests(pulls, repository, fields, project_details, filters, records);
    }
    // The walk's order stands: newest first, repository after repository.
    static void order(std::vector<Json>&, const Json&) {}
};

using Search = SearchTask<PullRequestSearch>;

}  // namespace

// Writes only the filters that were given, so an absent one leaves no null in the map.
Json build_search_pull_request_parameters(const PullRequestSearchParameters& p) {
    Json out = Json::object();
    // Tests whether the optional holds a value, not the flag itself: merged = false is written
    // too, and it asks for unmerged pull requests.
    if (p.merged) out["merged"] = *p.merged;
    if (p.draft) out["draft"] = *p.draft;
    if (p.author) out["author"] = *p.author;
    if (p.labels) out["labels"] = *p.labels;
    if (p.since) out["since"] = *p.since;
    if (p.until) out["until"] = *p.until;
    if (p.state) out["state"] = enum_json(*p.state);
    if (p.sort) out["sort"] = enum_json(*p.sort);
    if (p.direction) out["direction"] = std::string(base::to_string(*p.direction));
    return out;
}

// The caller's sort and direction are not passed on, nor are author, labels or dates. {"author":
// "x", "state": "open", "sort": "popularity"} becomes {"state": "open", "sort": "created",
// "direction": "desc"}, so searches that differ only in those filters share a cached listing. A
// map that is not an object gives just sort and direction.
Json get_fetch_repo_parameters(const Json& parameters) {
    Json out = Json::object();
    const bool given = parameters.is_object();
    if (given && parameters.contains("state") && !parameters["state"].is_null()) out["state"] = parameters["state"];
    // Must stay "updated" for merged searches, and the direction "desc", or the early stop in
    // filter_pull_requests would drop matches.
    out["sort"] = given && parameters.contains("merged") ? "updated" : "created";
    out["direction"] = "desc";
    return out;
}

std::string create_search_pull_request_key(const std::string& encrypted_token, const std::string& repository,
                                           const Json& parameters) {
    return Search::list_key(encrypted_token, repository, parameters);
}

std::string create_search_pull_request_project_details_key(const std::string& encrypted_token,
                                                           const std::string& repository) {
    return Search::project_details_key(encrypted_token, repository);
}

std::string create_search_pr_auth_key(const std::string& encrypted_token, const std::string& dispatch_time) {
    return Search::auth_key(encrypted_token, dispatch_time);
}

Json pull_request_fields_json(const std::vector<PullRequestFields>& fields) { return Search::fields_json(fields); }

vesk_core::tasks::Signature fetch_repo_pull_requests_signature(const std::string& auth_key,
                                                               const std::string& encrypted_token,
                                                               const std::string& repository, const Json& parameters,
                                                               bool query_project_details) {
    return Search::fetch_signature(auth_key, encrypted_token, repository, parameters, query_project_details);
}

vesk_core::tasks::Signature process_repo_pull_requests_signature(const Json& fields, const Json& parameters,
                                                                 bool summarize, const Json& callback_urls) {
    return Search::process_signature(fields, parameters, summarize, callback_urls);
}

vesk_core::tasks::Signature process_repo_pull_requests_signature(Json results, const Json& fields,
                                                                 const Json& parameters, bool summarize,
                                                                 const Json& callback_urls) {
    // The tuples arrive by value and are moved on, which spares a second copy of what may be large
    // listings.
    return Search::process_signature(std::move(results), fields, parameters, summarize, callback_urls);
}

vesk_core::tasks::Signature report_search_pull_requests_failure_signature(const std::vector<std::string>& repositories,
                                                                          const Json& fields,
                                                                          const Json& callback_urls) {
    return Search::report_signature(repositories, fields, callback_urls);
}

Json fetch_repo_pull_requests_data(vesk_core::tasks::Task& task, const Json& arguments) {
    return Search::fetch_data(task, arguments);
}

// No filters, or a value that is not an object, accepts everything. Otherwise every check must
// pass, and the first failure ends the chain. The merged check comes before the date check, so
// with merged = true an unmerged pull request is dropped before validate_date would log its null
// merged_at as a parsing failure.
bool is_pr_valid(const Json& pr, const Json& filters) {
    if (!filters.is_object() || filters.empty()) return true;
    return validate_merged_status(pr, filters) && validate_draft_status(pr, filters) && validate_author(pr, filters) &&
           validate_labels(pr, filters) && validate_date(pr, filters);
}

Json extract_pr_data(const Json& pr, const std::string& repository, const Json& project_details, const Json& fields) {
    const Json number = member_or_null(pr, "number");
    // Looked up once by number before the loop, whether or not project_details is among the
    // fields; an exception here is not caught per field.
    const Json details = project_details_of(number, project_details);
    Json record = Json::object();
    for (const auto& field : fields) {
        const std::string name = field.is_string() ? field.get<std::string>() : field.dump();
        const auto member = handler::model::enum_from_text<PullRequestFields>(name);
        // Names outside the vocabulary and repeats are skipped silently: ["number", "number",
        // "foo"] gives a record with number alone.
        if (!member || record.contains(name)) continue;
        // The try covers one field at a time, so a field that fails is logged and left out of the
        // record while the others are kept.
        try {
            Json value;
            switch (*member) {
                case PullRequestFields::REPOSITORY: value = repository; break;
                case PullRequestFields::NUMBER: value = number; break;
                case PullRequestFields::TITLE: value = member_or_null(pr, "title"); break;
                case PullRequestFields::AUTHOR: {
                    const auto user = pr.find("user");
                    // A user that is present but not an object, null included, throws and leaves
                    // author out of the record; a user that is missing altogether gives author
                    // null.
                    if (user != pr.end() && !user->is_object()) throw std::invalid_argument("'user' is not an object");
                    value = user == pr.end() ? Json(nullptr) : member_or_null(*user, "login");
                    break;
                }
                case PullRequestFields::BODY: value = member_or_null(pr, "body"); break;
                case PullRequestFields::STATE: value = member_or_null(pr, "state"); break;
                case PullRequestFields::DRAFT: value = pr.value("draft", Json(false)); break;
                case PullRequestFields::URL: value = member_or_null(pr, "html_url"); break;
                case PullRequestFields::LABELS: value = names_of(pr, "labels", "name"); break;
                case PullRequestFields::MILESTONE: value = milestone_title(pr); break;
                case PullRequestFields::ASSIGNEE: value = login_of(pr, "assignee"); break;
                case PullRequestFields::ASSIGNEES: value = names_of(pr, "assignees", "login"); break;
                case PullRequestFields::CREATED_AT: value = member_or_null(pr, "created_at"); break;
                case PullRequestFields::MERGED_AT: value = member_or_null(pr, "merged_at"); break;
                case PullRequestFields::UPDATED_AT: value = member_or_null(pr, "updated_at"); break;
                case PullRequestFields::PROJECT_DETAILS: value = details; break;
            }
            record[name] = std::move(value);
        } catch (const std::exception& error) {
            pulls_log()->warn("Could not extract field {}: {}", name, vesk_core::log::log_text_of(error));
        }
    }
    return record;
}

Json aggregate_pull_requests(const Json& results, const Json& fields, const Json& parameters, bool summarize) {
    return Search::aggregate(results, fields, parameters, summarize);
}

Json pull_request_failure_payload(const Json& repositories, const Json& fields, const std::string& error) {
    return Search::failure_payload(repositories, fields, error);
}

// The task parameter goes unused but keeps the signature in line with the other task bodies
// registered below.
Json process_repo_pull_requests(vesk_core::tasks::Task&, const Json& arguments) { return Search::process(arguments); }

Json report_search_pull_requests_failure(vesk_core::tasks::Task&, const Json& arguments) {
    return Search::report(arguments);
}

namespace {

// Never read here; it exists for its construction, which pairs each task name with its body. The
// names are the same constants that PullRequestSearch::TASKS holds, so sender and worker agree on
// them.
const SearchTaskRegistrars search_pull_requests_tasks{
    FETCH_REPO_PULL_REQUESTS_DATA_TASK,       &fetch_repo_pull_requests_data,
    PROCESS_REPO_PULL_REQUESTS_TASK,          &process_repo_pull_requests,
    REPORT_SEARCH_PULL_REQUESTS_FAILURE_TASK, &report_search_pull_requests_failure};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::search_pull_requests_task
