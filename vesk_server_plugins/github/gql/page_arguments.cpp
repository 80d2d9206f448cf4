#include "vesk_server_plugins/github/gql/page_arguments.hpp"

#include "vesk_server_plugins/github/gql/common.hpp"

namespace vesk_server_plugins::github::gql {

PageArguments decide_page_arguments(bool from_last, std::int64_t per_page, const std::optional<std::string>& cursor) {
    PageArguments out;
    out.count_name = from_last ? "last" : "first";
    out.cursor_name = from_last ? "before" : "after";
    out.count = per_page;
    if (cursor && !cursor->empty()) out.cursor = cursor;
    return out;
}

void add_page_variables(vesk_core::Json& variables, const PageArguments& arguments) {
    variables[arguments.count_name] = arguments.count;
    if (arguments.cursor) variables[arguments.cursor_name] = *arguments.cursor;
}

std::string inline_page_arguments(const PageArguments& arguments) {
    std::string out = std::string(", ") + arguments.count_name + ": " + std::to_string(arguments.count);
    if (arguments.cursor) out += std::string(", ") + arguments.cursor_name + ": " + graphql_string_literal(*arguments.cursor);
    return out;
}

}  // namespace vesk_server_plugins::github::gql
