#pragma once
// Page counts of a paged list result: a plain data record, stored as given.
#include <cstdint>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

struct PaginationMeta {
    std::int64_t page = 0;
    std::int64_t limit = 0;
    std::int64_t total = 0;

    PaginationMeta() = default;
    PaginationMeta(std::int64_t page_, std::int64_t limit_, std::int64_t total_)
        : page(page_), limit(limit_), total(total_) {}

    friend bool operator==(const PaginationMeta&, const PaginationMeta&) = default;

    static constexpr bool plain_record = true;
    static constexpr const char* model_description = "The pagination meta entity.";
    static constexpr auto fields = model::fields(model::field(&PaginationMeta::page, "page"),
                                                 model::field(&PaginationMeta::limit, "limit"),
                                                 model::field(&PaginationMeta::total, "total"));
};

}  // namespace vesk_server_plugins::handler
