/*
 * Converts commit fields to text and back by their position in FIELDS, so the enumerators and that
 * array must keep the same order.
 */
#include "vesk_server_plugins/github/tasks/commit_fields.hpp"

#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

// The index is not checked, so `field` must be a declared enumerator: PR_NUMBER is 7 and gives
// "pr_number".
std::string_view to_string(CommitFields field) noexcept { return FIELDS[static_cast<std::size_t>(field)]; }

CommitFields commit_field_from(std::string_view text) {
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i] == text) return static_cast<CommitFields>(i);
    }
    throw vesk_core::ValueError("'" + std::string(text) + "' is not a valid CommitFields");
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
