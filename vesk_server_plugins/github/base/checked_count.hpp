#pragma once
// Arithmetic on numbers a caller or GitHub chose (a page number, a last page, a count):
// each can be anything a 64-bit integer holds, so a product or a sum of two may not be.
#include <cstdint>
#include <optional>

namespace vesk_server_plugins::github::base {

// a * b, or nothing when it does not fit.
constexpr std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// a + b, or nothing when it does not fit.
constexpr std::optional<std::int64_t> checked_sum(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// Adds a count GitHub reported to a total of such counts. Real counts come nowhere near
// the limit, so a sum past it means GitHub's numbers make no sense:
// vesk_core::OutsideAnswerError (502) naming GitHub and what was counted.
void add_github_count(std::int64_t& total, std::int64_t count, const char* counted);

}  // namespace vesk_server_plugins::github::base
