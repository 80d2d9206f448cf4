#include "vesk_server_plugins/google_drive/utils/drive_query.hpp"

namespace vesk_server_plugins::google_drive::utils {

std::string drive_query_literal(std::string_view value) {
    std::string literal;
    literal.reserve(value.size() + 2);
    literal += '\'';
    for (const char c : value) {
        if (c == '\\' || c == '\'') literal += '\\';
        literal += c;
    }
    literal += '\'';
    return literal;
}

}  // namespace vesk_server_plugins::google_drive::utils
