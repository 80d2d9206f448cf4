#include "vesk_core/http_client/url_path.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_core::http_client {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the part is "." or ".." once percent-decoded: what a server resolving dot
// segments would take it for.
bool is_dot_segment(std::string_view part) noexcept {
    std::size_t dots = 0;
    for (std::size_t at = 0; at < part.size();) {
        if (part[at] == '.') {
            ++at;
        } else if (part[at] == '%' && at + 2 < part.size() && hex_value(part[at + 1]) == 2 &&
                   (part[at + 2] == 'e' || part[at + 2] == 'E')) {
            at += 3;
        } else {
            return false;
        }
        if (++dots > 2) return false;
    }
    return dots == 1 || dots == 2;
}

[[noreturn]] void refuse(std::string_view field, std::string_view why) {
    const std::string name(field);
    throw RequestValidationError(Json::array(
        {Json{{"loc", Json::array({"body", name})},
              {"msg", "Value error, " + name + " " + std::string(why)},
              {"type", "value_error"}}}));
}

std::string checked_segment(std::string_view field, std::string_view part, std::string_view empty_why) {
    if (part.empty()) refuse(field, empty_why);
    if (is_dot_segment(part)) refuse(field, "must not be '.' or '..'");
    return url_encode(std::string(part));
}

}  // namespace

std::string path_segment(std::string_view field, std::string_view value) {
    return checked_segment(field, value, "must not be empty");
}

std::string path_of_parts(std::string_view field, std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t begin = 0;
    while (begin <= value.size() && !value.empty()) {
        const std::size_t slash = value.find('/', begin);
        const std::size_t end = slash == std::string_view::npos ? value.size() : slash;
        if (begin > 0) out += '/';
        out += checked_segment(field, value.substr(begin, end - begin), "must not hold an empty path part");
        if (slash == std::string_view::npos) break;
        begin = slash + 1;
    }
    return out;
}

}  // namespace vesk_core::http_client
