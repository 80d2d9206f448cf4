/*
 * Cuts a type's name out of a compiler's function signature and reshapes it. The type text is
 * isolated first, then split at the "::" separators that lie outside brackets, so namespaces
 * inside template arguments never count.
 */
#include "vesk_server_plugins/handler/model/type_name.hpp"

namespace vesk_server_plugins::handler::model::detail {

std::string_view type_from_signature(std::string_view signature) {
    const auto start = signature.find("T = ");
    // Without the marker the whole signature is returned, not an empty name.
    if (start == std::string_view::npos) return signature;
    std::string_view rest = signature.substr(start + 4);
    int depth = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '<' || c == '(' || c == '[') ++depth;
        if (c == '>' || c == ')') --depth;
        // This test must come before the decrement below: a "]" at depth 0 closes the signature's
        // own bracket, while one at a deeper level belongs to the type. In "[T = B<int[3]>]" the
        // first "]" is met at depth 2, and the last ends the result "B<int[3]>".
        if (c == ']' && depth == 0) return rest.substr(0, i);
        if (c == ']') --depth;
        if (c == ';' && depth == 0) return rest.substr(0, i);
    }
    return rest;
}

namespace {

// Positions of the "::" separators outside template arguments.
template <class F>
void for_each_top_separator(std::string_view full, F&& f) {
    int depth = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(') ++depth;
        if (c == '>' || c == ')') --depth;
        if (depth == 0 && c == ':' && full[i + 1] == ':') {
            f(i);
            ++i;
        }
    }
}

}  // namespace

std::string short_name(std::string_view full) {
    std::size_t last = std::string_view::npos;
    for_each_top_separator(full, [&](std::size_t i) { last = i; });
    return std::string(last == std::string_view::npos ? full : full.substr(last + 2));
}

// "a::B<c::D>" becomes "a.B<c::D>", while short_name gives "B<c::D>".
std::string dotted_name(std::string_view full) {
    std::string out;
    std::size_t from = 0;
    for_each_top_separator(full, [&](std::size_t i) {
        out.append(full.substr(from, i - from));
        out += '.';
        from = i + 2;
    });
    out.append(full.substr(from));
    return out;
}

}  // namespace vesk_server_plugins::handler::model::detail
