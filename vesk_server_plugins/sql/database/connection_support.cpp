#include "vesk_server_plugins/sql/database/connection_support.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/database/value_forms.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

// A result's text is charged to the call a step at a time, not at every row.
constexpr std::size_t kRowTextHoldStep = 256 * 1024;
// From this length on room for a value's text is made at once.
constexpr std::size_t kLongValue = 64 * 1024;
// Room kept past a long value: the row's other short members, its end, the list's end and
// the envelope around the list ({"data": ... ,"meta":null}).
constexpr std::size_t kRoomAround = 4096;

}  // namespace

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

void RowText::describe(const std::vector<std::string>& names) {
    // The row object keeps a repeated name at its first place with its last column...
    std::vector<std::pair<std::string_view, std::size_t>> unique;
    for (std::size_t column = 0; column < names.size(); ++column) {
        const auto same = std::find_if(unique.begin(), unique.end(), [&](const auto& seen) { return seen.first == names[column]; });
        if (same == unique.end()) {
            unique.emplace_back(names[column], column);
        } else {
            same->second = column;
        }
    }
    // ...and the envelope, going through those in order, keeps a snake-case name at the
    // first place it takes with the value of the last name that gives it.
    std::vector<std::pair<std::string, std::size_t>> snake;
    for (const auto& [name, column] : unique) {
        std::string key = vesk_core::helpers::to_snake_case(name);
        const auto same = std::find_if(snake.begin(), snake.end(), [&](const auto& seen) { return seen.first == key; });
        if (same == snake.end()) {
            snake.emplace_back(std::move(key), column);
        } else {
            same->second = column;
        }
    }
    members_.clear();
    for (const auto& [key, column] : snake) {
        std::string key_text = members_.empty() ? "" : ",";
        vesk_core::helpers::append_json_string(key_text, key);
        key_text += ':';
        members_.push_back({std::move(key_text), column});
    }
    cells_.assign(names.size(), vesk_core::Json());
    texts_.assign(names.size(), {});
    described_ = true;
}

void RowText::set_text(std::size_t index, std::string_view text) {
    if (!vesk_core::helpers::is_json_utf8(text)) {
        set(index, text_value(text));
        return;
    }
    // Valid UTF-8 is its own text form: written as the value's JSON string would be. An
    // empty text keeps a place that is not "no text".
    cells_[index] = nullptr;
    texts_[index] = text.empty() ? std::string_view("") : text;
}

bool RowText::room_for(std::size_t least) {
    if (text_.size() + least + 2 > max_bytes_) return false;  // with the row's and the list's ends
    const std::size_t wanted = text_.size() + least + kRoomAround;
    if (wanted <= text_.capacity()) return true;
    held_.grow_to(wanted, kRowTextHoldStep, "The database");
    text_.reserve(wanted);
    return true;
}

bool RowText::end_row() {
    if (rows_++ > 0) text_ += ',';
    text_ += '{';
    for (const Member& member : members_) {
        text_ += member.key_text;
        const std::string_view text = std::exchange(texts_[member.column], {});  // the client's copy goes with the row
        if (text.data() != nullptr) {
            if (text.size() >= kLongValue && !room_for(vesk_core::helpers::json_string_size(text))) return false;
            vesk_core::helpers::append_json_utf8_string(text_, text);
            continue;
        }
        vesk_core::Json& value = cells_[member.column];
        if (value.is_structured()) vesk_core::helpers::convert_keys_to_snake_case_in_place(value);
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            if (text.size() >= kLongValue && !room_for(vesk_core::helpers::json_string_size(text))) return false;
        }
        vesk_core::helpers::append_json_text(text_, value);
    }
    text_ += '}';
    held_.grow_to(text_.capacity(), kRowTextHoldStep, "The database");
    return bytes() <= max_bytes_;
}

std::string RowText::take() {
    text_ += ']';
    std::string out = std::exchange(text_, "[");
    clear();  // the answer holds the text from here (its body is kept when written)
    return out;
}

void RowText::clear() {
    held_.reset();
    // Not `= "["`: at -O3 GCC 12 reads that copy's length as unbounded in some unity batches
    // (-Wstringop-overflow), a false warning that stops the -Werror build.
    text_.assign(1, '[');
    rows_ = 0;
    members_.clear();
    cells_.clear();
    texts_.clear();
    described_ = false;
}

void AnswerChooser::add(QueryResult result) {
    if (result.returns_rows || !answer_.returns_rows) answer_ = std::move(result);
}

}  // namespace vesk_server_plugins::sql::database
