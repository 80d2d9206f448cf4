#pragma once
// The selection set of a GraphQL fragment text as GitHub answers it: each member under the
// key it comes back as (its alias when it has one), in the order asked, with the members it
// selects in turn and the fragments it spreads. Inline fragments ("... on Type { }") add
// their members to the set they sit in. Enough of GraphQL for the fragments this plug-in
// sends: names, aliases, arguments and directives (skipped), nested sets and spreads.
#include <string>
#include <string_view>
#include <vector>

namespace vesk_server_plugins::github::gql::fragments {

struct Selection {
    std::string key;
    std::vector<Selection> members;
    std::vector<std::string> spreads;

    // The member answered under `key`, or nothing.
    const Selection* member(std::string_view key) const;
};

// The selection set of the first "{ ... }" of the text, under an empty key; throws
// std::invalid_argument for a text it cannot read.
Selection read_selection(std::string_view fragment_text);

// The name of a fragment text ("LabelFragment" of "fragment LabelFragment on Label {").
std::string fragment_name(std::string_view fragment_text);

}  // namespace vesk_server_plugins::github::gql::fragments
