#include "vesk_server_plugins/google_docs/helper/markdown/markdown_text.hpp"

#include <unordered_set>

namespace vesk_server_plugins::google_docs::helper::markdown {

namespace {

// The code point at `i` and its length in bytes; a malformed byte reads as itself.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = 1;
    char32_t cp = lead;
    if (lead >= 0xF0) {
        size = 4;
        cp = lead & 0x07;
    } else if (lead >= 0xE0) {
        size = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
        size = 2;
        cp = lead & 0x1F;
    }
    if (i + size > text.size()) return {lead, 1};
    for (std::size_t k = 1; k < size; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return {cp, size};
}

// The length of the white-space run at `i`, in bytes.
std::size_t space_run(std::string_view text, std::size_t i) {
    std::size_t j = i;
    while (j < text.size()) {
        const auto [cp, size] = decode_at(text, j);
        if (!is_unicode_space(cp)) break;
        j += size;
    }
    return j - i;
}

// The end of the run of characters that are not white space (and not `stop`) from `i`.
std::size_t non_space_end(std::string_view text, std::size_t i, char stop = '\0') {
    std::size_t j = i;
    while (j < text.size()) {
        if (stop != '\0' && text[j] == stop) break;
        const auto [cp, size] = decode_at(text, j);
        if (is_unicode_space(cp)) break;
        j += size;
    }
    return j;
}

std::string_view trim_spaces(std::string_view piece) {
    std::size_t begin = 0;
    while (begin < piece.size()) {
        const auto [cp, size] = decode_at(piece, begin);
        if (!is_unicode_space(cp)) break;
        begin += size;
    }
    std::size_t end = piece.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(piece[start]) & 0xC0) == 0x80) --start;
        if (!is_unicode_space(decode_at(piece, start).first)) break;
        end = start;
    }
    return piece.substr(begin, end - begin);
}

bool starts_with_at(std::string_view text, std::size_t i, std::string_view prefix) {
    return text.substr(i, prefix.size()) == prefix;
}

// "(\* .+)\n(\s+\* )" -> "\1\n\n\2", left to right, not overlapping.
std::string separate_nested_bullets(const std::string& text) {
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] != '*' || text[i + 1] != ' ') {
            ++i;
            continue;
        }
        const std::size_t line_end = text.find('\n', i + 2);
        if (line_end == std::string::npos) break;
        const std::size_t spaces = line_end > i + 2 ? space_run(text, line_end + 1) : 0;
        const std::size_t bullet = line_end + 1 + spaces;
        if (spaces == 0 || !starts_with_at(text, bullet, "* ")) {
            ++i;
            continue;
        }
        out.append(text, copied, line_end - copied);
        out += "\n\n";
        out.append(text, line_end + 1, bullet + 2 - (line_end + 1));
        copied = bullet + 2;
        i = copied;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// A URL of a Markdown link target: "http(s)://" or "www." and one or more characters
// other than white space and ")"; its end, or npos.
std::size_t link_target_end(std::string_view text, std::size_t i) {
    std::size_t body = std::string_view::npos;
    if (starts_with_at(text, i, "https://")) {
        body = i + 8;
    } else if (starts_with_at(text, i, "http://")) {
        body = i + 7;
    } else if (starts_with_at(text, i, "www.")) {
        body = i + 4;
    }
    if (body == std::string_view::npos) return body;
    const std::size_t end = non_space_end(text, body, ')');
    return end > body ? end : std::string_view::npos;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string normalize_whitespace(std::string_view content) {
    std::vector<std::string_view> output;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = content.find("\\n", start);
        const std::string_view piece =
            trim_spaces(content.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        output.push_back(piece);
        const bool table_row = !piece.empty() && piece.front() == '|' && piece.back() == '|';
        if (!table_row) output.emplace_back("\n");
        if (cut == std::string_view::npos) break;
        start = cut + 2;
    }
    std::string joined;
    for (std::size_t k = 0; k < output.size(); ++k) {
        if (k > 0) joined += '\n';
        joined += output[k];
    }
    return separate_nested_bullets(joined);
}

std::vector<LinkPattern> extract_link_patterns(std::string_view text) {
    std::vector<LinkPattern> patterns;
    std::unordered_set<std::string> keys;
    const auto keep = [&](std::size_t begin, std::size_t end, std::string display, std::string url) {
        std::string key(text.substr(begin, end - begin));
        if (keys.insert(key).second) patterns.push_back({std::move(key), std::move(display), std::move(url)});
    };

    for (std::size_t i = text.find('['); i != std::string_view::npos; i = text.find('[', i)) {
        const std::size_t close = text.find(']', i + 1);
        if (close == std::string_view::npos) break;
        if (close + 1 < text.size() && text[close + 1] == '(') {
            const std::size_t url_end = link_target_end(text, close + 2);
            if (url_end != std::string_view::npos && url_end < text.size() && text[url_end] == ')') {
                keep(i, url_end + 1, std::string(text.substr(i + 1, close - i - 1)),
                     std::string(text.substr(close + 2, url_end - close - 2)));
                i = url_end + 1;
                continue;
            }
        }
        ++i;
    }

    static constexpr std::string_view kOpen = "<a href=\"";
    for (std::size_t i = text.find(kOpen); i != std::string_view::npos; i = text.find(kOpen, i)) {
        const std::size_t url_begin = i + kOpen.size();
        const std::size_t quote = text.find('"', url_begin);
        if (quote != std::string_view::npos && quote > url_begin && starts_with_at(text, quote, "\">")) {
            const std::size_t display_begin = quote + 2;
            const std::size_t lt = text.find('<', display_begin);
            if (lt != std::string_view::npos && starts_with_at(text, lt, "</a>")) {
                keep(i, lt + 4, std::string(text.substr(display_begin, lt - display_begin)),
                     std::string(text.substr(url_begin, quote - url_begin)));
                i = lt + 4;
                continue;
            }
        }
        ++i;
    }
    return patterns;
}

std::string extract_url_from_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t body = std::string_view::npos;
        if (starts_with_at(text, i, "https://")) {
            body = i + 8;
        } else if (starts_with_at(text, i, "http://")) {
            body = i + 7;
        }
        if (body != std::string_view::npos) {
            const std::size_t end = non_space_end(text, body);
            if (end > body) return std::string(text.substr(i, end - i));
        }
        if (starts_with_at(text, i, "www.")) {
            const std::size_t end = non_space_end(text, i + 4);
            if (end > i + 4) return std::string(text.substr(i, end - i));
        }
    }
    return {};
}

}  // namespace vesk_server_plugins::google_docs::helper::markdown
