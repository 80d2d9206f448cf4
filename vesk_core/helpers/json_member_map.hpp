#pragma once
// The member map behind every vesk_core::Json object. Members stay in insertion order
// (the catalogue, JSON Schema output and the envelope rely on it), as with
// nlohmann::ordered_map, but a lookup does not scan them: once an object holds more than
// a handful of members, a hash index of their positions answers find and insert in O(1)
// on average. The scanning map made parsing an object of n members cost O(n^2) (160,000
// members took 30 s), so any body could be made to burn a core.
//
// Keys are hashed with SipHash under a key drawn at random once per process, so a caller
// cannot craft keys that pile up in one probe chain. Erasing keeps the order of the other
// members and costs O(n), as it did.
//
// Only what nlohmann::basic_json and this project use is offered; the member vector is
// not exposed, so nothing can change members behind the index's back.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_core::json_detail {

// SipHash-1-3 of `key` under the process's random key.
std::uint64_t hash_member_key(std::string_view key) noexcept;

// Positions of members by key hash: open addressing with linear probing, at most half
// full. A slot keeps the position (plus one, so 0 is free) and 32 bits of the hash, which
// spare most key comparisons and let the table grow without hashing the keys again.
class MemberIndex {
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    bool active() const noexcept { return !slots_.empty(); }
    void clear() noexcept {
        slots_.clear();
        used_ = 0;
    }

    // The position whose key is `key`; key_at(position) gives a member's key.
    template <class KeyAt>
    std::size_t find(std::string_view key, std::uint64_t hash, const KeyAt& key_at) const {
        if (slots_.empty()) return kNotFound;
        const auto fragment = static_cast<std::uint32_t>(hash);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = fragment & mask;; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.position == 0) return kNotFound;
            if (slot.hash == fragment && key_at(slot.position - 1) == key) return slot.position - 1;
        }
    }

    // Records a member known to be absent from the index.
    void add(std::uint64_t hash, std::size_t position);
    // The members [first, first + count) are gone and those after moved down by count.
    void erase_positions(std::size_t first, std::size_t count);

private:
    struct Slot {
        std::uint32_t position = 0;  // position + 1; 0 marks a free slot
        std::uint32_t hash = 0;
    };
    void place(Slot slot) noexcept;
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedMemberMap {
    using Members = std::vector<std::pair<const Key, T>, Allocator>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Members::value_type;
    using size_type = typename Members::size_type;
    using difference_type = typename Members::difference_type;
    using allocator_type = Allocator;
    using iterator = typename Members::iterator;
    using const_iterator = typename Members::const_iterator;
    // Transparent, so that basic_json looks keys up by string_view or literal without
    // making a string first.
    using key_compare = std::equal_to<>;

    // Up to this many members a scan is cheaper than hashing; past it the index is built.
    static constexpr std::size_t kScannedMembers = 8;

    IndexedMemberMap() = default;
    explicit IndexedMemberMap(const Allocator& allocator) : members_(allocator) {}
    // A range or list holding one key twice keeps its first value, as std::map does.
    template <class It>
    IndexedMemberMap(It first, It last, const Allocator& allocator = Allocator()) : members_(allocator) {
        insert(first, last);
    }
    IndexedMemberMap(std::initializer_list<value_type> init, const Allocator& allocator = Allocator())
        : members_(allocator) {
        insert(init.begin(), init.end());
    }

    iterator begin() noexcept { return members_.begin(); }
    iterator end() noexcept { return members_.end(); }
    const_iterator begin() const noexcept { return members_.begin(); }
    const_iterator end() const noexcept { return members_.end(); }
    const_iterator cbegin() const noexcept { return members_.cbegin(); }
    const_iterator cend() const noexcept { return members_.cend(); }

    size_type size() const noexcept { return members_.size(); }
    bool empty() const noexcept { return members_.empty(); }
    size_type max_size() const noexcept { return std::min<size_type>(members_.max_size(), UINT32_MAX - 1); }
    void reserve(size_type count) {
        if (count > members_.capacity()) move_to_capacity(count);
    }
    void clear() noexcept {
        members_.clear();
        index_.clear();
    }

    // Inserts (key, value) unless the key is present; either way the member with that key.
    template <class K, class... Args>
    std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
        const std::string_view name(key);
        const auto [position, hash] = locate(name);
        if (position != MemberIndex::kNotFound) return {begin() + static_cast<difference_type>(position), false};
        append(hash, std::forward<K>(key), std::forward<Args>(args)...);
        return {std::prev(end()), true};
    }

    // Appends a member whose key the caller knows to be absent, without looking it up
    // (records built from a field table, result rows with distinct column names).
    template <class K, class V>
    void append_new(K&& key, V&& value) {
        const std::string_view name(key);
        const std::uint64_t hash = (index_.active() || members_.size() >= kScannedMembers) ? hash_member_key(name) : 0;
        append(hash, std::forward<K>(key), std::forward<V>(value));
    }

    std::pair<iterator, bool> insert(const value_type& member) { return emplace(member.first, member.second); }
    std::pair<iterator, bool> insert(value_type&& member) { return emplace(member.first, std::move(member.second)); }
    template <class It, class = std::enable_if_t<std::is_convertible_v<
                            typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
    void insert(It first, It last) {
        for (; first != last; ++first) emplace(first->first, first->second);
    }

    template <class K>
    T& operator[](K&& key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    const T& operator[](std::string_view key) const { return at(key); }

    T& at(std::string_view key) {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("key not found");
        return it->second;
    }
    const T& at(std::string_view key) const {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("key not found");
        return it->second;
    }

    iterator find(std::string_view key) {
        const std::size_t position = locate(key).first;
        return position == MemberIndex::kNotFound ? end() : begin() + static_cast<difference_type>(position);
    }
    const_iterator find(std::string_view key) const {
        const std::size_t position = locate(key).first;
        return position == MemberIndex::kNotFound ? end() : begin() + static_cast<difference_type>(position);
    }
    size_type count(std::string_view key) const { return locate(key).first == MemberIndex::kNotFound ? 0 : 1; }
    bool contains(std::string_view key) const { return count(key) != 0; }

    size_type erase(std::string_view key) {
        const auto it = find(key);
        if (it == end()) return 0;
        erase(it);
        return 1;
    }
    iterator erase(const_iterator position) { return erase(position, std::next(position)); }
    iterator erase(iterator position) { return erase(const_iterator(position), std::next(const_iterator(position))); }
    // Moves the later members down in place: pairs with a const key cannot be assigned,
    // so each is destroyed and rebuilt one place lower.
    iterator erase(const_iterator first, const_iterator last) {
        const auto offset = static_cast<std::size_t>(first - cbegin());
        const auto count = static_cast<std::size_t>(last - first);
        if (count == 0) return begin() + static_cast<difference_type>(offset);
        for (std::size_t to = offset; to + count < members_.size(); ++to) {
            value_type* slot = &members_[to];
            std::destroy_at(slot);
            std::construct_at(slot, std::move(members_[to + count]));
        }
        for (std::size_t i = 0; i < count; ++i) members_.pop_back();
        if (index_.active()) {
            try {
                index_.erase_positions(offset, count);
            } catch (...) {
                // Without memory for a new table, scanning stays correct; the next
                // insert builds the index again.
                index_.clear();
            }
        }
        return begin() + static_cast<difference_type>(offset);
    }

    void swap(IndexedMemberMap& other) noexcept {
        members_.swap(other.members_);
        std::swap(index_, other.index_);
    }

    // Order matters, as it did for the scanning map: objects are equal when they hold
    // the same members in the same order.
    friend bool operator==(const IndexedMemberMap& a, const IndexedMemberMap& b) { return a.members_ == b.members_; }
    friend auto operator<=>(const IndexedMemberMap& a, const IndexedMemberMap& b) { return a.members_ <=> b.members_; }

private:
    // The member's position (or kNotFound) and the key's hash when it was needed.
    std::pair<std::size_t, std::uint64_t> locate(std::string_view key) const {
        if (index_.active()) {
            const std::uint64_t hash = hash_member_key(key);
            const auto key_at = [this](std::size_t position) { return std::string_view(members_[position].first); };
            return {index_.find(key, hash, key_at), hash};
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (std::string_view(members_[i].first) == key) return {i, 0};
        }
        // The member about to be added is the one that needs the index.
        return {MemberIndex::kNotFound, members_.size() >= kScannedMembers ? hash_member_key(key) : 0};
    }

    template <class K, class... Args>
    void append(std::uint64_t hash, K&& key, Args&&... args) {
        if (members_.size() >= max_size()) throw std::length_error("JSON object has too many members");
        if (members_.size() == members_.capacity()) move_to_capacity(std::max<size_type>(4, members_.size() * 2));
        members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        const std::size_t position = members_.size() - 1;
        const bool indexed = index_.active();
        try {
            if (indexed) {
                index_.add(hash, position);
            } else if (members_.size() > kScannedMembers) {
                for (std::size_t i = 0; i < position; ++i) index_.add(hash_member_key(members_[i].first), i);
                index_.add(hash, position);
            }
        } catch (...) {
            // No member the index does not know of: the insert did not happen.
            members_.pop_back();
            if (!indexed) index_.clear();
            throw;
        }
    }

    // A vector grows by copying its elements when their move may throw, and a member's
    // move may (its const key is copied): every value, however deep, would be copied at
    // each doubling, so a parsed or built object with large members copied them again and
    // again. Here the keys are copied first (a failure leaves the map as it was), then the
    // values are swapped over, which cannot fail.
    void move_to_capacity(size_type capacity) {
        Members grown(members_.get_allocator());
        grown.reserve(capacity);
        for (const auto& member : members_) {
            grown.emplace_back(std::piecewise_construct, std::forward_as_tuple(member.first), std::forward_as_tuple());
        }
        using std::swap;
        for (size_type i = 0; i < members_.size(); ++i) swap(grown[i].second, members_[i].second);
        members_.swap(grown);
    }

    Members members_;
    MemberIndex index_;
};

}  // namespace vesk_core::json_detail
