#pragma once
// How a side of the fake GitHub registers its addresses on the server: the server hands
// each side a Route, so the sides need no httplib header of their own.
#include <functional>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

using GithubFakeHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
using GithubFakeRoute = std::function<void(const std::string& method, const std::string& pattern, GithubFakeHandler handler)>;

}  // namespace vesk_test
