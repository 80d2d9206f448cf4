#pragma once
// What a JSON tree takes in memory, counted the same way wherever a tree's size is
// limited: the inbound body parser, the reader of outside answers and the walks that keep
// records across pages. Each allocation is counted as glibc hands it out (8 bytes of its
// own, 16-byte steps, 32 bytes at least), and each container with the room it may hold
// spare: a vector doubles as it grows, so its buffer holds up to twice its elements, an
// object's members start with room for four, and its member index, at most half full,
// holds up to four slots a member.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers::tree_cost {

constexpr std::size_t heap_bytes(std::size_t requested) {
    return std::max<std::size_t>(32, (requested + 8 + 15) / 16 * 16);
}
constexpr std::size_t kIndexSlotBytes = 2 * sizeof(std::uint32_t);
// A value in an array: its place in the array's buffer.
constexpr std::size_t kElementBytes = 2 * sizeof(Json);
// A member: key and value in the members' buffer, and its slots in the index.
constexpr std::size_t kMemberBytes = 2 * sizeof(Json::object_t::value_type) + 4 * kIndexSlotBytes;
// An object's first member: the buffer made for its first four.
constexpr std::size_t kFirstMemberBytes = heap_bytes(4 * sizeof(Json::object_t::value_type));
static_assert(kFirstMemberBytes >= kMemberBytes);
// What a container or a text allocates for itself, besides its elements (the buffers'
// own heap overhead among it).
constexpr std::size_t kArrayBytes = heap_bytes(sizeof(Json::array_t)) + 16;
constexpr std::size_t kObjectBytes = heap_bytes(sizeof(Json::object_t)) + 32;
constexpr std::size_t kStringBytes = heap_bytes(sizeof(Json::string_t));
// The characters of a text or key, beyond what the string holds inside itself.
constexpr std::size_t text_bytes(std::size_t length) { return length < 16 ? 0 : heap_bytes(length + 1); }

}  // namespace vesk_core::helpers::tree_cost

namespace vesk_core::helpers {

// The memory `value` takes beyond its own place, counted as above: what a walk charges
// for the records it keeps. One pass over the tree, without recursion.
std::size_t json_tree_bytes(const Json& value);

}  // namespace vesk_core::helpers
