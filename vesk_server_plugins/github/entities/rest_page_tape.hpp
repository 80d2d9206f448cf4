#pragma once
// A page of one of GitHub's REST lists read straight from its text into records, with no
// tree of the answer between them (handler/model/tape_read.hpp, by the records' field
// tables). Each record's from_dict rules are kept: filled date-times with UTC offsets
// as "+00:00", empty nested members dropped or made null, a collaborator's permissions
// read as their own record. A text that is not a list gives no records, as from_dict's
// callers read it. Anything the tape leaves (a lax form such as "5" for a number, a
// record that cannot be read, the rare empty nested member, a text the tape reads
// otherwise than Json::parse) gives false and no records, and the caller reads the text as
// a tree and each item with from_dict, which gives the same records or the error.
#include <string_view>
#include <vector>

#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/entities/issue.hpp"
#include "vesk_server_plugins/github/entities/release.hpp"
#include "vesk_server_plugins/github/entities/user.hpp"

namespace vesk_server_plugins::github::entities {

bool read_rest_page(std::string_view text, std::vector<Issue>& out);
bool read_rest_page(std::string_view text, std::vector<Commit>& out);
bool read_rest_page(std::string_view text, std::vector<Collaborator>& out);
bool read_rest_page(std::string_view text, std::vector<Release>& out);

}  // namespace vesk_server_plugins::github::entities
