#pragma once
// What both database connections share: deadlines on their sockets, the writing of a
// result's rows as the answer's text within its bound, and the choice of the answer among
// several results.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/threading/call_budget.hpp"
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

// Writes the rows of one result straight as the compact JSON text of the answer's list,
// each row once, and counts it against the answer limit (SqlSettings::max_result_bytes) as
// it goes, brackets and commas included: the text counted is the text sent, and a result
// is refused before it outgrows the limit rather than after it is held. Rows are objects
// in the answer's form: column names, and the keys of JSON values, in snake case as the
// envelope gives every answer's keys; where two columns meet in one name the member keeps
// the first one's place and takes the value the row object and then the envelope would
// keep (a repeated name's last value, then of names meeting in snake case the last).
class RowText {
public:
    explicit RowText(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // The columns of the result whose rows follow.
    void describe(const std::vector<std::string>& names);
    bool described() const noexcept { return described_; }
    // The value of column `index` of the row being read (columns in any order).
    void set(std::size_t index, vesk_core::Json value) {
        cells_[index] = std::move(value);
        texts_[index] = {};
    }
    // A text value of column `index`, as text_value (value_forms.hpp) gives it. Valid UTF-8
    // is written straight from `text`, which must then stay as it is until end_row: the value
    // is never held once more between the client's copy and the answer's text, and a row of
    // short texts makes no value of its own at all.
    void set_text(std::size_t index, std::string_view text);
    // Writes the row; false once the rows written pass the limit.
    bool end_row();

    std::size_t rows() const noexcept { return rows_; }
    std::size_t bytes() const noexcept { return text_.size() + 1; }  // with the closing "]"
    std::size_t max_bytes() const noexcept { return max_bytes_; }
    // The list's text; the writer starts again, undescribed.
    std::string take();
    // Drops what was written at once.
    void clear();

private:
    struct Member {
        std::string key_text;  // the name as JSON text with its colon, a comma before all but the first
        std::size_t column;
    };

    // Makes room for a value whose text takes at least `least` bytes, with the rest of an
    // answer's few bytes around it (the row's end, the list's, the envelope's), charged before
    // it is taken: a large value then grows the text once, not twice its size at a doubling.
    // False when the value alone takes the text past the limit.
    bool room_for(std::size_t least);

    std::size_t max_bytes_;
    bool described_ = false;
    std::vector<Member> members_;
    std::vector<vesk_core::Json> cells_;
    // Where set_text kept a text instead of a value (else no data), by column.
    std::vector<std::string_view> texts_;
    std::string text_ = "[";
    std::size_t rows_ = 0;
    // The text written so far (its capacity: what it holds of the heap), held for the call
    // and the process as it grows; once large, without waiting while the charges are full,
    // since the connection is held meanwhile.
    vesk_core::threading::HeldBytes held_{vesk_core::threading::CallBudget::Holding::kCall, false};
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
