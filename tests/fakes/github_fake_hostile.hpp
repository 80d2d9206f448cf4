#pragma once
// Hostile modes of the fake GitHub: answers GitHub never gives, well formed on the wire,
// for the bounds of the client. Each mode holds for its address or operation until
// cleared, and answers before the seeded data:
//
//   page_rest_forever(path, items)     every GET of `path` answers `items` and a Link
//                                      whose "next" is the asked page + 1 (and a "last"
//                                      one further): a REST listing without end
//   repeat_rest_next(path, items)      the same with "next" always page 2
//   page_graphql_forever(operation, answer, page_info)
//                                      every call of the operation answers `answer` with
//                                      the pageInfo at the JSON pointer `page_info` set to
//                                      hasNextPage true and a fresh endCursor
//   cycle_graphql_cursors(operation, answer, page_info, cycle)
//                                      the same with endCursors c1..c<cycle>, c1, ...
//
// And the texts of the other hostile answers, for FakeGithubServer::script: GitHub's
// error body with a message of any size, and a Link header whose "last" page is absurd.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

class FakeGithubHostile {
public:
    void page_rest_forever(const std::string& path, vesk_core::Json items);
    void repeat_rest_next(const std::string& path, vesk_core::Json items);
    void page_graphql_forever(const std::string& operation, vesk_core::Json answer, const std::string& page_info);
    void cycle_graphql_cursors(const std::string& operation, vesk_core::Json answer, const std::string& page_info,
                               int cycle);
    void clear();

    // {"message": <`bytes` letters>, "documentation_url"}.
    static std::string huge_message_body(std::size_t bytes);
    // <base?per_page=..&page=2>; rel="next", <base?...&page=`last_page`>; rel="last"
    // (`last_page` as written, digits or not).
    static std::string absurd_last_link(const std::string& base, const std::string& last_page);

    // The answer of a hostile REST mode for this request; false when none holds.
    bool answer_rest(const httplib::Request& req, httplib::Response& res);
    // The hostile answer of a GraphQL operation, if a mode holds for it.
    std::optional<vesk_core::Json> answer_graphql(const std::string& operation);

private:
    struct RestMode {
        vesk_core::Json items;
        bool repeat = false;
    };
    struct GraphqlMode {
        vesk_core::Json answer;
        std::string page_info;
        int cycle = 0;  // 0: a fresh cursor each time
        std::int64_t calls = 0;
    };

    std::mutex mutex_;
    std::map<std::string, RestMode> rest_;         // path -> mode
    std::map<std::string, GraphqlMode> graphql_;   // operation -> mode
};

}  // namespace vesk_test
