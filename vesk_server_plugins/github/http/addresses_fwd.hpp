#pragma once
// GithubAddresses by name only, for the headers that pass GitHub's addresses on by
// reference (http/addresses.hpp defines them).
namespace vesk_server_plugins::github::http {
struct GithubAddresses;
}
