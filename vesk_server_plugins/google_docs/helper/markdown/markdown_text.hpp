#pragma once
// The Markdown text work of the Markdown import, done on the text itself: the
// whitespace normalisation pandoc reads, and the links the hyperlink repair looks for.
// Whitespace means Unicode white space throughout (the characters Python's str.isspace
// accepts), as the import has always treated it.
#include <string>
#include <string_view>
#include <vector>

namespace vesk_server_plugins::google_docs::helper::markdown {

// Callers send Markdown with line breaks written as the two characters backslash and
// "n": the text is cut there, each piece trimmed and followed by two empty lines,
// except table rows ("|...|"), which stay on consecutive lines. Then a bullet line
// ("* " and text) directly followed by an indented bullet gets an empty line between.
std::string normalize_whitespace(std::string_view content);

// One link of the Markdown text: its whole source text, what it displays and its URL.
struct LinkPattern {
    std::string key;
    std::string display_text;
    std::string url;
};

// Markdown links "[text](http(s)://... | www....)" in order, then HTML anchors
// <a href="url">text</a> in order, each source text once (the first place it occurs).
std::vector<LinkPattern> extract_link_patterns(std::string_view markdown_content);

// The leftmost "http(s)://..." or "www...." of the text, up to the next white space;
// empty when there is none.
std::string extract_url_from_text(std::string_view text);

// Whether a code point is white space.
bool is_unicode_space(char32_t cp);

}  // namespace vesk_server_plugins::google_docs::helper::markdown
