#include "vesk_server_plugins/handler/model/scalars.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace vesk_server_plugins::handler::model {

namespace {

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

enum class IntParse { Ok, Invalid, TooBig };

IntParse parse_int_text(std::string_view text, std::int64_t& out) {
    text = trim(text);
    if (text.empty()) return IntParse::Invalid;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return IntParse::Invalid;
    std::uint64_t value = 0;
    bool too_big = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return IntParse::Invalid;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            too_big = true;
        } else {
            value = value * 10 + digit;
        }
    }
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (too_big || value > limit) return IntParse::TooBig;
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return IntParse::Ok;
}

void add_too_big(ValidationContext& context) {
    context.add_error("int_parsing_size", "Unable to parse input string as an integer, exceeded maximum size");
}

bool from_double(double value, std::int64_t& out, ValidationContext& context) {
    if (!std::isfinite(value) || std::trunc(value) != value) {
        context.add_error("int_from_float", "Input should be a valid integer, got a number with a fractional part");
        return false;
    }
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        add_too_big(context);
        return false;
    }
    out = static_cast<std::int64_t>(value);
    return true;
}

std::string bound_text(const Json& bound) { return bound.dump(); }

// -1, 0, 1 as value compares with bound.
int compare(std::int64_t value, const Json& bound) {
    if (bound.is_number_integer()) {
        if (bound.is_number_unsigned()) {
            const auto b = bound.get<std::uint64_t>();
            if (value < 0) return -1;
            const auto v = static_cast<std::uint64_t>(value);
            return v < b ? -1 : (v > b ? 1 : 0);
        }
        const auto b = bound.get<std::int64_t>();
        return value < b ? -1 : (value > b ? 1 : 0);
    }
    const double b = bound.get<double>();
    const auto v = static_cast<double>(value);
    return v < b ? -1 : (v > b ? 1 : 0);
}

int compare(double value, const Json& bound) {
    const double b = bound.get<double>();
    return value < b ? -1 : (value > b ? 1 : 0);
}

template <class V>
bool check_bounds(V value, const Constraints* constraints, ValidationContext& context) {
    if (constraints == nullptr) return true;
    if (!constraints->gt.is_null() && !(compare(value, constraints->gt) > 0)) {
        context.add_error("greater_than", "Input should be greater than " + bound_text(constraints->gt));
        return false;
    }
    if (!constraints->ge.is_null() && compare(value, constraints->ge) < 0) {
        context.add_error("greater_than_equal", "Input should be greater than or equal to " + bound_text(constraints->ge));
        return false;
    }
    if (!constraints->lt.is_null() && !(compare(value, constraints->lt) < 0)) {
        context.add_error("less_than", "Input should be less than " + bound_text(constraints->lt));
        return false;
    }
    if (!constraints->le.is_null() && compare(value, constraints->le) > 0) {
        context.add_error("less_than_equal", "Input should be less than or equal to " + bound_text(constraints->le));
        return false;
    }
    return true;
}

std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

bool read_string(const Json& input, std::string& out, ValidationContext& context) {
    if (!input.is_string()) {
        context.add_error("string_type", "Input should be a valid string");
        return false;
    }
    out = input.get_ref<const std::string&>();
    return true;
}

bool read_integer(const Json& input, std::int64_t& out, ValidationContext& context) {
    if (input.is_number_unsigned()) {
        const auto value = input.get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            add_too_big(context);
            return false;
        }
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (input.is_number_integer()) {
        out = input.get<std::int64_t>();
        return true;
    }
    if (!context.strict) {
        if (input.is_number_float()) return from_double(input.get<double>(), out, context);
        if (input.is_boolean()) {
            out = input.get<bool>() ? 1 : 0;
            return true;
        }
        if (input.is_string()) {
            switch (parse_int_text(input.get_ref<const std::string&>(), out)) {
                case IntParse::Ok: return true;
                case IntParse::TooBig: add_too_big(context); return false;
                case IntParse::Invalid: break;
            }
            context.add_error("int_parsing", "Input should be a valid integer, unable to parse string as an integer");
            return false;
        }
    }
    context.add_error("int_type", "Input should be a valid integer");
    return false;
}

bool read_number(const Json& input, double& out, ValidationContext& context) {
    if (input.is_number()) {
        out = input.get<double>();
        return true;
    }
    if (!context.strict) {
        if (input.is_boolean()) {
            out = input.get<bool>() ? 1.0 : 0.0;
            return true;
        }
        if (input.is_string()) {
            const std::string text(trim(input.get_ref<const std::string&>()));
            // strtod also reads hexadecimal forms, which callers never mean.
            const bool hex = text.find_first_of("xX") != std::string::npos;
            char* end = nullptr;
            errno = 0;
            const double value = text.empty() || hex ? 0.0 : std::strtod(text.c_str(), &end);
            if (!text.empty() && !hex && end == text.c_str() + text.size()) {
                out = value;
                return true;
            }
            context.add_error("float_parsing", "Input should be a valid number, unable to parse string as a number");
            return false;
        }
    }
    context.add_error("float_type", "Input should be a valid number");
    return false;
}

bool read_boolean(const Json& input, bool& out, ValidationContext& context) {
    if (input.is_boolean()) {
        out = input.get<bool>();
        return true;
    }
    if (!context.strict) {
        if (input.is_number()) {
            const double value = input.get<double>();
            if (value == 0.0 || value == 1.0) {
                out = value == 1.0;
                return true;
            }
            context.add_error("bool_parsing", "Input should be a valid boolean, unable to interpret input");
            return false;
        }
        if (input.is_string()) {
            const std::string_view text = input.get_ref<const std::string&>();
            for (const char* word : {"1", "on", "t", "true", "y", "yes"}) {
                if (ascii_iequals(text, word)) {
                    out = true;
                    return true;
                }
            }
            for (const char* word : {"0", "off", "f", "false", "n", "no"}) {
                if (ascii_iequals(text, word)) {
                    out = false;
                    return true;
                }
            }
            context.add_error("bool_parsing", "Input should be a valid boolean, unable to interpret input");
            return false;
        }
    }
    context.add_error("bool_type", "Input should be a valid boolean");
    return false;
}

bool read_datetime(const Json& input, DateTime& out, ValidationContext& context) {
    if (input.is_string()) {
        auto parsed = DateTime::parse(input.get_ref<const std::string&>());
        if (parsed) {
            out = std::move(*parsed);
            return true;
        }
        context.add_error("datetime_from_date_parsing", "Input should be a valid datetime or date");
        return false;
    }
    context.add_error("datetime_type", "Input should be a valid datetime");
    return false;
}

bool read_null(const Json& input, ValidationContext& context) {
    if (input.is_null()) return true;
    context.add_error("none_required", "Input should be None");
    return false;
}

void add_missing(ValidationContext& context) { context.add_error("missing", "Field required"); }

void add_not_an_object(ValidationContext& context) {
    context.add_error("model_attributes_type", "Input should be a valid dictionary or object to extract fields from");
}

void add_not_a_dict(ValidationContext& context) { context.add_error("dict_type", "Input should be a valid dictionary"); }

void add_not_a_list(ValidationContext& context) { context.add_error("list_type", "Input should be a valid list"); }

void add_value_error(ValidationContext& context, const std::string& text) {
    context.add_error("value_error", "Value error, " + text);
}

bool check_integer(std::int64_t value, const Constraints* constraints, ValidationContext& context) {
    return check_bounds(value, constraints, context);
}

bool check_number(double value, const Constraints* constraints, ValidationContext& context) {
    return check_bounds(value, constraints, context);
}

bool check_string(const std::string& value, const Constraints* constraints, ValidationContext& context) {
    if (constraints == nullptr) return true;
    if (constraints->min_length || constraints->max_length) {
        const std::size_t length = utf8_length(value);
        if (constraints->min_length && length < *constraints->min_length) {
            context.add_error("string_too_short",
                              "String should have at least " + plural(*constraints->min_length, "character"));
            return false;
        }
        if (constraints->max_length && length > *constraints->max_length) {
            context.add_error("string_too_long",
                              "String should have at most " + plural(*constraints->max_length, "character"));
            return false;
        }
    }
    if (constraints->pattern && !constraints->pattern->search(value)) {
        context.add_error("string_pattern_mismatch", "String should match pattern '" + constraints->pattern->pattern() + "'");
        return false;
    }
    return true;
}

bool check_list_length(std::size_t length, const Constraints* constraints, ValidationContext& context) {
    if (constraints == nullptr) return true;
    if (constraints->min_length && length < *constraints->min_length) {
        context.add_error("too_short", "List should have at least " + plural(*constraints->min_length, "item") +
                                           " after validation, not " + std::to_string(length));
        return false;
    }
    if (constraints->max_length && length > *constraints->max_length) {
        context.add_error("too_long", "List should have at most " + plural(*constraints->max_length, "item") +
                                          " after validation, not " + std::to_string(length));
        return false;
    }
    return true;
}

std::size_t utf8_length(const std::string& text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string enum_expected_message(const std::vector<Json>& values) {
    std::string out = "Input should be ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += i + 1 == values.size() ? " or " : ", ";
        out += values[i].is_string() ? std::string("'").append(values[i].get<std::string>()).append("'") : values[i].dump();
    }
    return out;
}

}  // namespace vesk_server_plugins::handler::model
