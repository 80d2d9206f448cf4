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
#include <vector>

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

// Whole values, their elements' own bytes aside: a text, an array of `elements`, an object
// of `members` (their keys' characters aside, text_bytes of each).
constexpr std::size_t string_bytes(std::size_t length) { return kStringBytes + text_bytes(length); }
constexpr std::size_t array_bytes(std::size_t elements) { return kArrayBytes + elements * kElementBytes; }
constexpr std::size_t binary_bytes(std::size_t size) { return heap_bytes(sizeof(Json::binary_t)) + size; }
constexpr std::size_t object_bytes(std::size_t members) {
    return kObjectBytes + (members == 0 ? 0 : kFirstMemberBytes + (members - 1) * kMemberBytes);
}

// The same count made value by value, as a SAX parser reports a text, against a budget:
// each call adds what its value takes and says whether the total stays within
// `max_bytes`, so a builder stops at the first value past it.
class SaxTally {
public:
    explicit SaxTally(std::size_t max_bytes) noexcept : max_bytes_(max_bytes) {}

    bool scalar() { return charge(place()); }
    bool string(std::size_t length) { return charge(place() + string_bytes(length)); }
    bool binary(std::size_t size) { return charge(place() + binary_bytes(size)); }
    bool open_array() { return open(kArrayBytes, Open::kArray); }
    bool open_object() { return open(kObjectBytes, Open::kEmptyObject); }
    // A member's value sits in the member, so it is counted here, with the key.
    bool key(std::size_t length) {
        Open& object = open_.back();
        const std::size_t member = object == Open::kEmptyObject ? kFirstMemberBytes : kMemberBytes;
        object = Open::kObject;
        return charge(member + text_bytes(length));
    }
    void close() noexcept { open_.pop_back(); }

    // Containers open now, the innermost being built.
    std::size_t depth() const noexcept { return open_.size(); }
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t max_bytes() const noexcept { return max_bytes_; }

private:
    enum class Open : unsigned char { kArray, kEmptyObject, kObject };

    // A value's place: an array's element, or nothing (its member's, counted with the key).
    std::size_t place() const noexcept { return !open_.empty() && open_.back() == Open::kArray ? kElementBytes : 0; }
    bool open(std::size_t own, Open container) {
        if (!charge(place() + own)) return false;
        open_.push_back(container);
        return true;
    }
    bool charge(std::size_t bytes) noexcept {
        if (bytes > max_bytes_ - std::min(bytes_, max_bytes_)) return false;
        bytes_ += bytes;
        return true;
    }

    const std::size_t max_bytes_;
    std::vector<Open> open_;  // the containers being built, innermost last
    std::size_t bytes_ = 0;
};

}  // namespace vesk_core::helpers::tree_cost

namespace vesk_core::helpers {

// The memory `value` takes beyond its own place, counted as above: what a walk charges
// for the records it keeps. One pass over the tree, without recursion.
std::size_t json_tree_bytes(const Json& value);

}  // namespace vesk_core::helpers
