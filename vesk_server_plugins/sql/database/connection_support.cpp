#include "vesk_server_plugins/sql/database/connection_support.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"

namespace vesk_server_plugins::sql::database {

short wait_socket(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready > 0) return entry.revents;
        if (ready < 0 && errno != EINTR) return POLLERR;
    }
}

bool idle_socket_is_quiet(int fd) {
    if (fd < 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    return ready == 0;
}

const vesk_core::Json& placeholder_value(const vesk_core::Json* variables, const std::string& name) {
    if (variables != nullptr && variables->is_object()) {
        const auto it = variables->find(name);
        if (it != variables->end()) return *it;
    }
    throw StatementError("A value is required for bind parameter '" + name + "'");
}

RowShaper::RowShaper(std::vector<std::string> names) : names_(std::move(names)) {
    std::unordered_set<std::string_view> seen;
    for (const auto& name : names_) unique_ = unique_ && seen.insert(name).second;
}

void RowShaper::add(vesk_core::Json& row, std::size_t index, vesk_core::Json value) const {
    if (unique_) {
        // Names are known to differ, so the member is appended without a lookup.
        row.get_ref<vesk_core::Json::object_t&>().append_new(names_[index], std::move(value));
    } else {
        row[names_[index]] = std::move(value);
    }
}

bool RowBudget::admit(const vesk_core::Json& row) {
    scratch_.clear();
    vesk_core::helpers::append_json_text(scratch_, row);
    bytes_ += scratch_.size() + (rows_++ > 0 ? 1 : 0);
    return bytes_ <= max_bytes_;
}

void AnswerChooser::add(QueryResult result) {
    if (result.returns_rows || !answer_.returns_rows) answer_ = std::move(result);
}

}  // namespace vesk_server_plugins::sql::database
