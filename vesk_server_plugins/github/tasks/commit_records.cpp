/*
 * Flattens a raw commit into a record and tests a commit against an author. For each name,
 * extract_commit_data calls extract_field, which walks the nested objects through level and
 * member. Those two throw when a level has the wrong kind, and the throw is caught per field, so
 * the remaining fields are still read. is_author_match reads the same raw form without throwing: a
 * wrong kind simply does not match.
 */
#include "vesk_server_plugins/github/tasks/commit_records.hpp"

#include <stdexcept>
#include <string_view>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/tasks/commit_fields.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

namespace {

spdlog::logger& field_warning_log() { return vesk_core::log::root(); }

// A level of the raw form: a missing level reads as {}, one that is present but no
// object cannot be read.
const Json& level(const Json& parent, const char* key) {
    // Static because a reference to it is returned; a local object would be gone by the time the
    // caller reads it.
    static const Json empty = Json::object();
    if (!parent.is_object()) throw std::invalid_argument("'" + std::string(key) + "' is read from a value that is no object");
    const auto it = parent.find(key);
    if (it == parent.end()) return empty;
    // A null counts as present: with {"commit": {"author": null}} the name, email and date each
    // throw here, while the message is still read.
    if (!it->is_object()) throw std::invalid_argument("'" + std::string(key) + "' is no object");
    return *it;
}

// Reads the last step of a path; an absent key becomes null, which the caller leaves out without a
// warning.
Json member(const Json& parent, const char* key) {
    if (!parent.is_object()) throw std::invalid_argument("'" + std::string(key) + "' is read from a value that is no object");
    const auto it = parent.find(key);
    return it == parent.end() ? Json(nullptr) : *it;
}

// `known` separates a name this function cannot read from one whose value is null. "pr_number" and
// "pr_state" end up unknown, since the raw commit is not asked for them.
Json extract_field(std::string_view name, const Json& raw, const std::string& repository, bool& known) {
    known = true;
    if (name == "sha") return member(raw, "sha");
    if (name == "message") return member(level(raw, "commit"), "message");
    if (name == "author_name") return member(level(level(raw, "commit"), "author"), "name");
    if (name == "author_email") return member(level(level(raw, "commit"), "author"), "email");
    if (name == "author_date") return member(level(level(raw, "commit"), "author"), "date");
    if (name == "html_url" || name == "url") return member(raw, "html_url");
    if (name == "repository") return repository;
    known = false;
    return nullptr;
}

bool text_member_equals(const Json& object, const char* key, const std::string& expected) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

}  // namespace

// A raw value that is no object still gives a record: with no fields asked, six names log a
// warning and only "repository" is stored.
Json extract_commit_data(const Json& commit_raw, const std::string& repository,
                         const std::optional<std::vector<std::string>>& fields) {
    std::vector<std::string> names;
    if (fields && !fields->empty()) {
        names = *fields;
    } else {
        names.assign(FIELDS.begin(), FIELDS.end());
    }
    Json record = Json::object();
    for (const auto& name : names) {
        try {
            bool known = false;
            Json value = extract_field(name, commit_raw, repository, known);
            // A name asked twice is read twice but stored once, from its first reading.
            if (!known || value.is_null() || record.contains(name)) continue;
            record[name] = std::move(value);
        } catch (const std::exception& error) {
            field_warning_log().warn("Could not extract field {}: {}", name, vesk_core::log::log_text_of(error));
        }
    }
    // "url" is extractable but outside FIELDS: whole records carry it too.
    if ((!fields || fields->empty()) && commit_raw.is_object()) {
        if (const auto it = commit_raw.find("html_url"); it != commit_raw.end() && !it->is_null()) record["url"] = *it;
    }
    return record;
}

bool is_author_match(const Json& commit_raw, const std::string& author) {
    if (!commit_raw.is_object()) return false;
    // A login that differs does not end the test: the git author's name is tried next, so a commit
    // with login "bob" and name "Ann" matches either text.
    if (const auto account = commit_raw.find("author"); account != commit_raw.end() && account->is_object() &&
                                                         !account->empty() &&
                                                         text_member_equals(*account, "login", author)) {
        return true;
    }
    const auto details = commit_raw.find("commit");
    if (details == commit_raw.end() || !details->is_object() || details->empty()) return false;
    const auto git_author = details->find("author");
    return git_author != details->end() && git_author->is_object() && text_member_equals(*git_author, "name", author);
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
