#include "vesk_server_plugins/utils/json_text.hpp"

#include <cmath>
#include <limits>

#include "vesk_core/helpers/json.hpp"

namespace vesk_server_plugins::utils {
namespace {

bool has_non_finite(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_float:
            return !std::isfinite(value.get<double>());
        case Json::value_t::object:
        case Json::value_t::array:
            for (const auto& item : value)
                if (has_non_finite(item)) return true;
            return false;
        default:
            return false;
    }
}

// The rare value that holds a non-finite number: containers are walked here so that
// the numbers can be written as NaN/Infinity; every other leaf keeps the host's writer.
void dump_with_non_finite(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += vesk_core::helpers::dumps_ascii(Json(it.key()));
                out += ": ";
                dump_with_non_finite(out, it.value());
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                dump_with_non_finite(out, item);
            }
            out += ']';
            return;
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (std::isnan(number)) {
                out += "NaN";
                return;
            }
            if (std::isinf(number)) {
                out += number > 0 ? "Infinity" : "-Infinity";
                return;
            }
            out += vesk_core::helpers::dumps_ascii(value);
            return;
        }
        default:
            out += vesk_core::helpers::dumps_ascii(value);
    }
}

// nlohmann's reader knows no NaN or Infinity. The bare words are swapped for number
// texts that no writer produces, which the SAX handler below turns back.
constexpr std::string_view kNanText = "-0e-31415926";
constexpr std::string_view kInfinityText = "1e31415926";
constexpr std::string_view kMinusInfinityText = "-1e31415926";

std::string replace_non_finite_words(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // Copy the string through, escapes included.
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
            continue;
        }
        if (text.substr(i).starts_with("NaN")) {
            out += kNanText;
            i += 3;
        } else if (text.substr(i).starts_with("Infinity")) {
            out += kInfinityText;
            i += 8;
        } else if (text.substr(i).starts_with("-Infinity")) {
            out += kMinusInfinityText;
            i += 9;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

class NonFiniteSax : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool number_float(double value, const std::string& text) {
        if (text == kNanText) {
            value = std::numeric_limits<double>::quiet_NaN();
        } else if (text == kInfinityText) {
            value = std::numeric_limits<double>::infinity();
        } else if (text == kMinusInfinityText) {
            value = -std::numeric_limits<double>::infinity();
        }
        return json_sax_dom_parser::number_float(value, text);
    }
};

}  // namespace

std::string dumps(const Json& value) {
    if (!has_non_finite(value)) return vesk_core::helpers::dumps_ascii(value);
    std::string out;
    dump_with_non_finite(out, value);
    return out;
}

Json loads(std::string_view text) {
    try {
        if (text.find("NaN") == std::string_view::npos && text.find("Infinity") == std::string_view::npos) {
            return Json::parse(text);
        }
        const std::string replaced = replace_non_finite_words(text);
        Json result;
        NonFiniteSax sax(result, true);
        Json::sax_parse(replaced, &sax);
        return result;
    } catch (const Json::exception& error) {
        throw JsonTextError(error.what());
    }
}

std::string display_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return dumps(value);
}

}  // namespace vesk_server_plugins::utils
