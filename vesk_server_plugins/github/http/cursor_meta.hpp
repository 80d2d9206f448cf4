#pragma once
// GitHub API Cursor Meta: the meta of GraphQL list results. total_page is the ceiling
// of total over the page size asked for (0 for an empty list or a total below 0); the cursors are the
// connection's pageInfo startCursor (backwards) and endCursor (forwards).
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::http {

struct GithubApiCursorMeta {
    std::int64_t total = 0;
    std::int64_t total_page = 0;
    bool has_next = false;
    bool has_prev = false;
    std::optional<std::string> backwards_cursor;
    std::optional<std::string> forwards_cursor;

    static constexpr const char* model_name = "GithubApiCursorMeta";
    static constexpr const char* model_description = "Github API Cursor Meta.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GithubApiCursorMeta::total, "total")
            .description("The total number of items in the list.")
            .required(),
        handler::model::field(&GithubApiCursorMeta::total_page, "total_page")
            .description("The total number of pages of results.")
            .required(),
        handler::model::field(&GithubApiCursorMeta::has_next, "has_next")
            .description("Whether there is a next page of results. Used when paginating forwards.")
            .required(),
        handler::model::field(&GithubApiCursorMeta::has_prev, "has_prev")
            .description("Whether there is a previous page of results. Used when paginating backwards.")
            .required(),
        handler::model::field(&GithubApiCursorMeta::backwards_cursor, "backwards_cursor")
            .description("When paginating backwards, the cursor to start your search from.")
            .required(),
        handler::model::field(&GithubApiCursorMeta::forwards_cursor, "forwards_cursor")
            .description("When paginating forwards, the cursor to start your search from.")
            .required());

    // total_page of `total` items in pages of `per_page`; written so that no total GitHub
    // can send overflows it (none below 1 fills a page).
    static constexpr std::int64_t page_count(std::int64_t total, std::int64_t per_page) {
        return per_page <= 0 || total <= 0 ? 0 : (total - 1) / per_page + 1;
    }
};

}  // namespace vesk_server_plugins::github::http
