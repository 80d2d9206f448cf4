#include "vesk_core/helpers/json_member_map.hpp"

#include <random>

namespace vesk_core::json_detail {
namespace {

struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

// Drawn once; a fixed key would let anyone who reads this file build colliding keys.
const SipKey& process_key() {
    static const SipKey key = [] {
        std::random_device device;
        const auto draw = [&device] { return (std::uint64_t{device()} << 32) | device(); };
        return SipKey{draw(), draw()};
    }();
    return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

// SipHash-1-3 (one compression round, three finalisation rounds), as hash tables that
// face untrusted keys commonly use.
std::uint64_t hash_member_key(std::string_view key) noexcept {
    const SipKey& k = process_key();
    SipState s{k.k0 ^ 0x736f6d6570736575ULL, k.k1 ^ 0x646f72616e646f6dULL, k.k0 ^ 0x6c7967656e657261ULL,
               k.k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t whole = key.size() & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));
    std::uint64_t last = static_cast<std::uint64_t>(key.size()) << 56;
    for (std::size_t i = whole; i < key.size(); ++i) last |= std::uint64_t{p[i]} << (8 * (i - whole));
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void MemberIndex::place(Slot slot) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = slot;
}

void MemberIndex::grow() {
    std::vector<Slot> old(slots_.empty() ? 32 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot slot : old) {
        if (slot.position != 0) place(slot);
    }
}

void MemberIndex::add(std::uint64_t hash, std::size_t position) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    place(Slot{static_cast<std::uint32_t>(position + 1), static_cast<std::uint32_t>(hash)});
    ++used_;
}

void MemberIndex::erase_positions(std::size_t first, std::size_t count) {
    std::vector<Slot> old(slots_.size());
    old.swap(slots_);
    used_ = 0;
    for (Slot slot : old) {
        if (slot.position == 0) continue;
        const std::size_t position = slot.position - 1;
        if (position >= first && position < first + count) continue;
        if (position >= first + count) slot.position -= static_cast<std::uint32_t>(count);
        place(slot);
        ++used_;
    }
}

}  // namespace vesk_core::json_detail
