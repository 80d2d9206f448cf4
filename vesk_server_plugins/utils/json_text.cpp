#include "vesk_server_plugins/utils/json_text.hpp"

#include <cstddef>
#include <limits>
#include <vector>

#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http/json_body.hpp"

namespace vesk_server_plugins::utils {
namespace {

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }
bool in_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// nlohmann's reader knows no NaN or Infinity. Outside strings the bare words become the
// number 0.0, and `words` records, by the position of each number token in the text,
// which value stood there; the SAX reader below counts number tokens the same way and
// puts the value back. No number text is given a second meaning.
std::string replace_non_finite_words(std::string_view text, std::vector<std::pair<std::size_t, double>>& words) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t numbers = 0;
    std::size_t i = 0;
    const auto word = [&](std::string_view name, double value) {
        if (!text.substr(i).starts_with(name)) return false;
        words.emplace_back(numbers++, value);
        out += " 0.0 ";  // the blanks keep "1NaN" or "NaN1" from reading as one number
        i += name.size();
        return true;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
            continue;
        }
        if (word("NaN", std::numeric_limits<double>::quiet_NaN()) ||
            word("Infinity", std::numeric_limits<double>::infinity()) ||
            word("-Infinity", -std::numeric_limits<double>::infinity())) {
            continue;
        }
        if (starts_number(c)) {
            const std::size_t start = i;
            while (i < text.size() && in_number(text[i])) ++i;
            out.append(text.substr(start, i - start));
            ++numbers;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

class NonFiniteSax : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    NonFiniteSax(Json& result, const std::vector<std::pair<std::size_t, double>>& words)
        : json_sax_dom_parser(result, true), words_(words) {}

    bool number_integer(Json::number_integer_t value) {
        ++seen_;
        return json_sax_dom_parser::number_integer(value);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        ++seen_;
        return json_sax_dom_parser::number_unsigned(value);
    }
    bool number_float(double value, const std::string& text) {
        if (next_ < words_.size() && words_[next_].first == seen_) value = words_[next_++].second;
        ++seen_;
        return json_sax_dom_parser::number_float(value, text);
    }

private:
    const std::vector<std::pair<std::size_t, double>>& words_;
    std::size_t seen_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

std::string dumps(const Json& value) { return vesk_core::helpers::dumps_ascii(value); }

Json loads(std::string_view text) {
    // The texts read here are ours, but a state payload comes back through a caller: no
    // tree deeper than the answer reader's bound is built (copies and writes recurse).
    if (vesk_core::http::json_nesting_exceeds(text, vesk_core::helpers::kMaxJsonTextDepth)) {
        throw JsonTextError("nested deeper than " + std::to_string(vesk_core::helpers::kMaxJsonTextDepth) + " levels");
    }
    try {
        if (text.find("NaN") == std::string_view::npos && text.find("Infinity") == std::string_view::npos) {
            return Json::parse(text);
        }
        std::vector<std::pair<std::size_t, double>> words;
        const std::string replaced = replace_non_finite_words(text, words);
        Json result;
        NonFiniteSax sax(result, words);
        if (!Json::sax_parse(replaced, &sax)) throw JsonTextError("not JSON");
        return result;
    } catch (const Json::exception&) {
        throw JsonTextError("not JSON");  // the parser's words would quote the text
    }
}

std::string display_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return dumps(value);
}

}  // namespace vesk_server_plugins::utils
