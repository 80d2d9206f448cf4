#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"

#include <array>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_server_plugins/github/gql/fragments/tape_dates.hpp"
#include "vesk_server_plugins/handler/model/tape_read.hpp"

namespace vesk_server_plugins::github::entities {
namespace {

namespace dom = simdjson::dom;
namespace tape = vesk_core::helpers::tape;
using Type = dom::element_type;
using vesk_core::helpers::TapeMember;
using gql::fragments::rest_date_time;
using handler::model::read_tape_model;

using tape::member_of;

// from_dict drops or nulls these when empty but not null (false, 0, "", [] or {}); the
// tape leaves that rare form to it. One pass over the members: an empty occurrence of a key
// that a later one overrides also leaves, which only sends the page down the tree road.
template <std::size_t N>
void leave_empty_members(dom::element object, const std::array<const char*, N>& keys) {
    for (const dom::key_value_pair member : tape::object_of(object)) {
        if (!tape::is_empty(member.value) || tape::is_null(member.value)) continue;
        for (const char* key : keys) {
            if (member.key == key) tape::leave_to_the_tree();
        }
    }
}

void require_object(dom::element element) {
    if (element.type() != Type::OBJECT) tape::leave_to_the_tree();
}

// Every date-time of an issue (its own and its milestone's) is one from_dict reads by the
// REST date rule.
Issue issue_of(dom::element item) {
    require_object(item);
    leave_empty_members(item, Issue::dropped_when_empty);
    return read_tape_model<Issue>(item, rest_date_time);
}

// So are a commit's: its verification's and its author's and committer's.
Commit commit_of(dom::element item) {
    require_object(item);
    if (const TapeMember details = member_of(item, "commit"); tape::is_type(details, Type::OBJECT)) {
        leave_empty_members(*details, CommitDetails::null_when_empty);
    }
    return read_tape_model<Commit>(item, rest_date_time);
}

// from_dict reads the permissions as their own record and nests its JSON, which reads back
// as the same record.
Collaborator collaborator_of(dom::element item) {
    require_object(item);
    if (const TapeMember permissions = member_of(item, "permissions");
        permissions && !tape::is_type(permissions, Type::OBJECT)) {
        tape::leave_to_the_tree();
    }
    return read_tape_model<Collaborator>(item);
}

Release release_of(dom::element item) { return read_tape_model<Release>(item); }

template <class Record, class Read>
bool read_page(std::string_view text, std::vector<Record>& out, Read read) {
    out.clear();
    const bool read_all = vesk_core::helpers::read_tape(text, [&](dom::element root) {
        if (root.type() != Type::ARRAY) return;
        const dom::array items = tape::array_of(root);
        tape::reserve(out, items.size());
        for (const dom::element item : items) out.push_back(read(item));
    });
    if (!read_all) out.clear();
    return read_all;
}

}  // namespace

bool read_rest_page(std::string_view text, std::vector<Issue>& out) { return read_page(text, out, issue_of); }
bool read_rest_page(std::string_view text, std::vector<Commit>& out) { return read_page(text, out, commit_of); }
bool read_rest_page(std::string_view text, std::vector<Collaborator>& out) {
    return read_page(text, out, collaborator_of);
}
bool read_rest_page(std::string_view text, std::vector<Release>& out) { return read_page(text, out, release_of); }

}  // namespace vesk_server_plugins::github::entities
