#pragma once
// One answer of GitHub's REST API: the parsed body, the status and the page numbers of
// its "Link" header by relation ("first", "prev", "next", "last"). Declared beside the
// REST call that makes it, so the records above can name it without the call reaching up
// to them (entities/response exports it as the records' own).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::http {

struct GithubAPIResponse {
    vesk_core::Json data;
    std::optional<long> status_code;
    std::map<std::string, std::int64_t> pages;

    explicit GithubAPIResponse(vesk_core::Json data_, std::optional<long> status_code_ = std::nullopt,
                               std::map<std::string, std::int64_t> pages_ = {})
        : data(std::move(data_)), status_code(status_code_), pages(std::move(pages_)) {}
};

}  // namespace vesk_server_plugins::github::http
