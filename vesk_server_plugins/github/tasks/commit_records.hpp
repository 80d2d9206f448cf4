#pragma once
// One commit of a pull request as the commit search keeps it: the record of its raw REST
// form, and the test whether it is the searched author's.
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using vesk_core::Json;

// The record of one raw REST commit of a pull request: the asked fields (FIELDS when
// none) in the order asked, nulls left out, "url" also the web address, "pr_number" and
// "pr_state" yielding nothing here. A level that is present but no object logs the
// warning "Could not extract field <name>: ..." and leaves that field out.
Json extract_commit_data(const Json& commit_raw, const std::string& repository,
                         const std::optional<std::vector<std::string>>& fields = std::nullopt);

// The linked account's login, the raw "author" login or the git author's name equals
// `author` exactly (case-sensitive, no trimming).
bool is_author_match(const Json& commit_raw, const std::string& author);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
