#pragma once
// What both database connections share: deadlines on their sockets, the shaping of a
// result into row objects, the bound on their size, and the choice of the answer among
// several results.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "vesk_server_plugins/sql/database/connection.hpp"

namespace vesk_server_plugins::sql::database {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` (POLLIN, POLLOUT) or the deadline passes;
// returns the events that occurred, 0 on time-out.
short wait_socket(int fd, short events, Clock::time_point deadline);

// True when the socket of an idle connection has nothing to read and is not closed.
bool idle_socket_is_quiet(int fd);

// The value of a placeholder; throws StatementError when `variables` has none for it.
const vesk_core::Json& placeholder_value(const vesk_core::Json* variables, const std::string& name);

// Builds row objects for one result with known column names.
class RowShaper {
public:
    explicit RowShaper(std::vector<std::string> names);
    const std::vector<std::string>& names() const noexcept { return names_; }
    // Appends the value of column `index` (columns are given in order) to `row`.
    void add(vesk_core::Json& row, std::size_t index, vesk_core::Json value) const;

private:
    std::vector<std::string> names_;
    bool unique_ = true;
};

// Counts the compact JSON text of one result's rows as they are read, the brackets and
// commas of the list included, against the answer limit (SqlSettings::max_result_bytes),
// so a result is refused before it outgrows the limit rather than after it is held.
class RowBudget {
public:
    explicit RowBudget(std::size_t max_bytes) : max_bytes_(max_bytes) {}
    // Counts one more row; false once the rows counted so far pass the limit.
    bool admit(const vesk_core::Json& row);
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t max_bytes() const noexcept { return max_bytes_; }

private:
    std::size_t max_bytes_;
    std::size_t bytes_ = 2;  // "[]"
    std::size_t rows_ = 0;
    std::string scratch_;  // one row's text, written only to be measured
};

// Keeps the answer of a text: the last result that returns rows, or else the last count.
class AnswerChooser {
public:
    void add(QueryResult result);
    QueryResult take() { return std::move(answer_); }

private:
    QueryResult answer_;
};

}  // namespace vesk_server_plugins::sql::database
