#pragma once
// Where a page of the fake GitHub's REST lists starts and ends. A caller may ask for any
// page number a 64-bit integer holds; a page past the end is empty, never an overflow.
#include <algorithm>
#include <cstdint>

namespace vesk_test {

struct FakePageSlice {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// Items [first, end) of page `page` (from 1) of `per_page` (at least 1) out of `total`.
inline FakePageSlice fake_page_slice(std::int64_t page, std::int64_t per_page, std::int64_t total) {
    if (page < 1 || page - 1 >= (total + per_page - 1) / per_page) return {total, total};
    const std::int64_t first = (page - 1) * per_page;
    return {first, std::min(total, first + per_page)};
}

}  // namespace vesk_test
