#include "vesk_server_plugins/github/tasks/search_issues_task.hpp"

#include <algorithm>
#include <stdexcept>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/base/direction.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/tasks/search_records.hpp"
#include "vesk_server_plugins/github/tasks/search_task.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks::search_issues_task {

namespace {

std::shared_ptr<spdlog::logger> issues_log() { return vesk_core::log::get("github.tasks.search_issues_task"); }

// The since instant as GitHub's listing takes it: UTC, "YYYY-MM-DDTHH:MM:SSZ".
std::string github_since_text(const Json& since) {
    const auto parsed = parse_github_datetime(since);
    if (!parsed) throw std::invalid_argument("since is not a date-time");
    const auto utc = DateTime::from_unix_micros(parsed->unix_micros() - parsed->unix_micros() % 1'000'000, 0, "Z");
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, utc.second);
    return text;
}

// The listing's query of the fetch parameters, in their order.
Json issue_listing_query(const Json& fetch_parameters) {
    Json query = Json::object();
    for (const auto& [name, value] : fetch_parameters.items()) {
        if (name == "labels") {
            std::string joined;
            for (const auto& label : value) {
                if (!joined.empty()) joined += ",";
                joined += label.get<std::string>();
            }
            query[name] = joined;
        } else if (name == "since") {
            query[name] = github_since_text(value);
        } else if (name == "state" || name == "creator" || name == "assignee" || name == "milestone" ||
                   name == "sort" || name == "direction") {
            query[name] = value;
        }
    }
    return query;
}

std::optional<DateTime> parameter_datetime(const Json& parameters, const char* name) {
    const auto found = parameters.find(name);
    if (found == parameters.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw std::invalid_argument(std::string(name) + " is not a date-time");
    auto parsed = DateTime::parse_iso8601(found->get<std::string>());
    if (!parsed) throw std::invalid_argument(std::string(name) + " is not a date-time: " + found->get<std::string>());
    return parsed;
}

struct Window {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
};

Window prepare_date_filters(std::optional<DateTime> since, std::optional<DateTime> until) {
    Window window;
    if (since) {
        if (since->zone.empty()) since->zone = "Z";
        issues_log()->debug("Added since_date filter: {}", parameter_datetime_text(*since));
        window.since = since->unix_micros();
    }
    if (until) {
        until->hour = 23;
        until->minute = 59;
        until->second = 59;
        if (until->zone.empty()) until->zone = "Z";
        issues_log()->debug("Added until_date filter: {}", parameter_datetime_text(*until));
        window.until = until->unix_micros();
    }
    return window;
}

std::optional<std::int64_t> created_micros(const Json& issue) {
    const auto created = issue.find("created_at");
    if (created == issue.end()) return std::nullopt;
    const auto parsed = parse_github_datetime(*created);
    if (!parsed) return std::nullopt;
    return parsed->unix_micros();
}

bool passes_date_filters(std::optional<std::int64_t> created, const Window& window) {
    if (!created) return true;
    if (window.since && *created < *window.since) return false;
    if (window.until && *created > *window.until) return false;
    return true;
}

void filter_issues(const Json& issues, const std::string& repository, const Json& fields, const Json& project_details,
                   const Window& window, std::vector<Json>& records) {
    if (!issues.is_array()) throw std::invalid_argument("The issues of " + repository + " are not a list");
    std::size_t ordinal = 0;
    for (const auto& issue : issues) {
        ++ordinal;
        if (ordinal % 50 == 0) issues_log()->info("Checking {} issues from repo {} so far", ordinal, repository);
        if (issue.is_object() && issue.contains("pull_request")) continue;
        const auto created = issue.is_object() ? created_micros(issue) : std::nullopt;
        if (window.until && created && *created > *window.until) {
            issues_log()->info("Breaking early after {} issues (reached until date)", ordinal);
            break;
        }
        if (!passes_date_filters(created, window)) continue;
        try {
            records.push_back(extract_issue_data(issue, repository, project_details, fields));
        } catch (const std::exception& error) {
            const Json number = issue.is_object() ? issue.value("number", Json(nullptr)) : Json(nullptr);
            issues_log()->error("Error processing issue {} of {}: {}", number.dump(), repository, vesk_core::log::log_text_of(error));
        }
    }
}

// The aggregation's filters: the window, and the map for the final sort.
struct IssueFilters {
    Json parameters;
    Window window;
};

struct IssueSearch {
    using Field = IssueFields;
    static constexpr SearchKeys KEYS{constant::GITHUB_ISSUES_CACHE_KEY, "search_issue_repo_issue",
                                     "search_issue_repo_project_details", "search_issue_auth",
                                     constant::GITHUB_ISSUES_DEFAULT_TTL};
    static constexpr SearchTaskNames TASKS{FETCH_REPO_ISSUES_DATA_TASK, PROCESS_REPO_ISSUES_TASK,
                                           REPORT_SEARCH_ISSUES_FAILURE_TASK};
    static constexpr SearchTexts TEXTS{"issues", "Error retrieving issues for ", "creator", "Issue"};
    static constexpr auto fetch_parameters = &get_fetch_repo_parameters;
    static constexpr auto project_details_records = &gql::gql_get_all_issues_project_details;

    static Json listing_query(const Json& parameters) {
        return issue_listing_query(get_fetch_repo_parameters(parameters));
    }
    static IssueFilters read_filters(const Json& parameters) {
        const Json& filters = parameters.is_object() ? parameters : Json::object();
        const Window window =
            prepare_date_filters(parameter_datetime(filters, "since"), parameter_datetime(filters, "until"));
        return {filters, window};
    }
    static void filter(const Json& issues, const std::string& repository, const Json& fields,
                       const Json& project_details, const IssueFilters& filters, std::vector<Json>& records) {
        filter_issues(issues, repository, fields, project_details, filters.window, records);
    }
    static void order(std::vector<Json>& records, const IssueFilters& filters) {
        sort_search_issues(records, filters.parameters.value("sort", Json(nullptr)),
                           filters.parameters.value("direction", Json(nullptr)));
    }
};

using Search = SearchTask<IssueSearch>;

}  // namespace

Json build_search_issue_parameters(const IssueSearchParameters& p) {
    Json out = Json::object();
    if (p.since) out["since"] = parameter_datetime_text(*p.since);
    if (p.until) out["until"] = parameter_datetime_text(*p.until);
    if (p.state) out["state"] = enum_json(*p.state);
    if (p.creator) out["creator"] = *p.creator;
    if (p.sort) out["sort"] = enum_json(*p.sort);
    if (p.direction) out["direction"] = std::string(base::to_string(*p.direction));
    if (p.labels) out["labels"] = *p.labels;
    if (p.assignee) out["assignee"] = *p.assignee;
    if (p.milestone) out["milestone"] = *p.milestone;
    return out;
}

Json get_fetch_repo_parameters(const Json& parameters) {
    Json copy = parameters.is_object() ? parameters : Json::object();
    copy["sort"] = "created";
    copy["direction"] = "asc";
    copy.erase("until");
    return copy;
}

std::string create_search_issue_key(const std::string& encrypted_token, const std::string& repository,
                                    const Json& parameters) {
    return Search::list_key(encrypted_token, repository, parameters);
}

std::string create_search_issue_project_details_key(const std::string& encrypted_token, const std::string& repository) {
    return Search::project_details_key(encrypted_token, repository);
}

std::string create_search_issue_auth_key(const std::string& encrypted_token, const std::string& dispatch_time) {
    return Search::auth_key(encrypted_token, dispatch_time);
}

Json issue_fields_json(const std::vector<IssueFields>& fields) { return Search::fields_json(fields); }

vesk_core::tasks::Signature fetch_repo_issues_signature(const std::string& auth_key, const std::string& encrypted_token,
                                                        const std::string& repository, const Json& parameters,
                                                        bool query_project_details) {
    return Search::fetch_signature(auth_key, encrypted_token, repository, parameters, query_project_details);
}

vesk_core::tasks::Signature process_repo_issues_signature(const Json& fields, const Json& parameters, bool summarize,
                                                          const Json& callback_urls) {
    return Search::process_signature(fields, parameters, summarize, callback_urls);
}

vesk_core::tasks::Signature process_repo_issues_signature(Json results, const Json& fields,
                                                          const Json& parameters, bool summarize,
                                                          const Json& callback_urls) {
    return Search::process_signature(std::move(results), fields, parameters, summarize, callback_urls);
}

vesk_core::tasks::Signature report_search_issues_failure_signature(const std::vector<std::string>& repositories,
                                                                   const Json& fields, const Json& callback_urls) {
    return Search::report_signature(repositories, fields, callback_urls);
}

Json fetch_repo_issues_data(vesk_core::tasks::Task& task, const Json& arguments) {
    return Search::fetch_data(task, arguments);
}

Json extract_issue_data(const Json& issue, const std::string& repository, const Json& project_details,
                        const Json& fields) {
    const Json number = member_or_null(issue, "number");
    const Json details = project_details_of(number, project_details);
    Json record = Json::object();
    for (const auto& field : fields) {
        const std::string name = field.is_string() ? field.get<std::string>() : field.dump();
        if (record.contains(name)) continue;
        const auto member = handler::model::enum_from_text<IssueFields>(name);
        Json value = nullptr;
        if (member) {
            switch (*member) {
                case IssueFields::REPOSITORY: value = repository; break;
                case IssueFields::NUMBER: value = number; break;
                case IssueFields::TITLE: value = member_or_null(issue, "title"); break;
                case IssueFields::CREATOR: value = login_of(issue, "user"); break;
                case IssueFields::BODY: value = member_or_null(issue, "body"); break;
                case IssueFields::STATE: value = member_or_null(issue, "state"); break;
                case IssueFields::URL: value = member_or_null(issue, "html_url"); break;
                case IssueFields::LABELS: value = names_of(issue, "labels", "name"); break;
                case IssueFields::MILESTONE: value = milestone_title(issue); break;
                case IssueFields::COMMENTS: value = member_or_null(issue, "comments"); break;
                case IssueFields::ASSIGNEE: value = login_of(issue, "assignee"); break;
                case IssueFields::ASSIGNEES: value = names_of(issue, "assignees", "login"); break;
                case IssueFields::CREATED_AT: value = member_or_null(issue, "created_at"); break;
                case IssueFields::UPDATED_AT: value = member_or_null(issue, "updated_at"); break;
                case IssueFields::PROJECT_DETAILS: value = details; break;
            }
        }
        record[name] = std::move(value);
    }
    return record;
}

void sort_search_issues(std::vector<Json>& records, const Json& sort, const Json& direction) {
    const std::string field = sort == Json("updated") ? "updated_at" : "created_at";
    // GitHub's fixed-width UTC texts sort as their times; a missing or null value first.
    const auto key = [&field](const Json& record) -> std::string {
        const auto found = record.find(field);
        return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    if (direction == Json("desc")) {
        std::stable_sort(records.begin(), records.end(), [&](const Json& a, const Json& b) { return key(a) > key(b); });
    } else {
        std::stable_sort(records.begin(), records.end(), [&](const Json& a, const Json& b) { return key(a) < key(b); });
    }
}

Json aggregate_issues(const Json& results, const Json& fields, const Json& parameters, bool summarize) {
    return Search::aggregate(results, fields, parameters, summarize);
}

Json issue_failure_payload(const Json& repositories, const Json& fields, const std::string& error) {
    return Search::failure_payload(repositories, fields, error);
}

Json process_repo_issues(vesk_core::tasks::Task&, const Json& arguments) { return Search::process(arguments); }

Json report_search_issues_failure(vesk_core::tasks::Task&, const Json& arguments) { return Search::report(arguments); }

namespace {

const SearchTaskRegistrars search_issues_tasks{FETCH_REPO_ISSUES_DATA_TASK,       &fetch_repo_issues_data,
                                               PROCESS_REPO_ISSUES_TASK,          &process_repo_issues,
                                               REPORT_SEARCH_ISSUES_FAILURE_TASK, &report_search_issues_failure};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::search_issues_task
