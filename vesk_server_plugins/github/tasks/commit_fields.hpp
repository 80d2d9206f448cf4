#pragma once
// The fields of a commit record: the vocabulary a commit search selects from, shared by
// its request model and its tasks.
#include <array>
#include <string_view>

#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

// Commit fields.
enum class CommitFields { SHA, MESSAGE, AUTHOR_NAME, AUTHOR_EMAIL, AUTHOR_DATE, HTML_URL, REPOSITORY, PR_NUMBER, PR_STATE };
constexpr auto describe_enum(CommitFields) {
    using handler::model::value;
    using F = CommitFields;
    return handler::model::enumeration<F>(value(F::SHA, "sha"), value(F::MESSAGE, "message"),
                                          value(F::AUTHOR_NAME, "author_name"), value(F::AUTHOR_EMAIL, "author_email"),
                                          value(F::AUTHOR_DATE, "author_date"), value(F::HTML_URL, "html_url"),
                                          value(F::REPOSITORY, "repository"), value(F::PR_NUMBER, "pr_number"),
                                          value(F::PR_STATE, "pr_state"))
        .description("Commit fields.");
}

// The nine field names in declaration order: the selection of a search naming none.
inline constexpr std::array<std::string_view, 9> FIELDS = {"sha",        "message",    "author_name",
                                                           "author_email", "author_date", "html_url",
                                                           "repository", "pr_number",  "pr_state"};

std::string_view to_string(CommitFields field) noexcept;
// vesk_core::ValueError for a text outside the nine.
CommitFields commit_field_from(std::string_view text);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
