#pragma once
// The bounds of a search's fan-out over repositories: it fans out over no more of them than
// the call's remaining outside requests could fetch, says where it cut them, and charges the
// per-repository work (the fetch signatures, their arguments, their results) to the call
// before it builds it.
#include <cstddef>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::helper {

// An issue or pull-request fetch needs at least the repository's lookup and the first page of
// its listing, and one GraphQL page more with project details; a commit search at least one
// search page.
inline constexpr std::size_t kSearchFetchRequests = 2;
inline constexpr std::size_t kCommitSearchRequests = 1;

// Cuts `repositories` to those the call's remaining requests could fetch at `requests_each`
// each; the text that says where ("" when nothing was cut and the listing was whole).
// `listing_stopped` is the text of the failure that stopped the listing of an organisation's
// repositories ("" when none did).
std::string cut_search_fan_out(std::vector<std::string>& repositories, std::size_t requests_each,
                               const std::string& listing_stopped);

// The aggregation's parameters, with the cut named when there is one.
vesk_core::Json search_parameters_with_cut(const vesk_core::Json& parameters, const std::string& cut);

// What the fetches of `repositories` hold for the call while it fans out: each one's
// signature (its arguments: the hand-off key, the digest, the name, the parameters) and
// its result tuple (the records the fetch keeps are charged by its walk).
std::size_t search_fan_out_bytes(const std::vector<std::string>& repositories, const vesk_core::Json& parameters,
                                 const std::string& auth_key, const std::string& digest);

}  // namespace vesk_server_plugins::github::helper
