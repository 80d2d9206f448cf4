#pragma once
// The ordering direction of GitHub REST list and search results (helper/model/common
// exports it to the operations; the tasks and request records read it here).
#include <optional>
#include <string_view>

#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::base {

enum class Direction { ASC, DESC };
constexpr auto describe_enum(Direction) {
    return handler::model::enumeration<Direction>(handler::model::value(Direction::ASC, "asc"),
                                                  handler::model::value(Direction::DESC, "desc"))
        .description("Direction of the order.");
}

constexpr std::string_view to_string(Direction direction) noexcept { return direction == Direction::ASC ? "asc" : "desc"; }

// Only the exact lower-case texts name a direction.
constexpr std::optional<Direction> parse_direction(std::string_view text) noexcept {
    if (text == "asc") return Direction::ASC;
    if (text == "desc") return Direction::DESC;
    return std::nullopt;
}

}  // namespace vesk_server_plugins::github::base
