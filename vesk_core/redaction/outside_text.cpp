#include "vesk_core/redaction/outside_text.hpp"

#include <algorithm>

#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"
#include "vesk_core/redaction/without_secrets.hpp"

namespace vesk_core::redaction {
namespace {

// How far past a place in a text the door must read to find every quotation of a secret
// the thread knows that begins before it.
std::size_t widest_quotation() noexcept {
    std::size_t widest = 0;
    if (const KnownSecrets* configured = configured_secrets()) widest = configured->widest_quotation();
    if (const CallSecrets* call = noted_secrets_of_current_call()) widest = std::max(widest, call->widest_quotation());
    return widest;
}

bool starts_character(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The bytes of `text`'s first `chars` characters (UTF-8 sequences kept whole).
std::size_t bytes_of_chars(std::string_view text, std::size_t chars) noexcept {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!starts_character(text[at])) continue;
        if (seen++ == chars) return at;
    }
    return text.size();
}

// `text` up to `reach` bytes past the cut, hidden. Where the head ends before the text, its
// last widest_quotation() bytes may begin a quotation the head's end split, which the door
// could not know whole: once its secrets have shrunk the head so far that the cut would
// keep some of them (`kept_of` the hidden head), they go, and the head says more was left.
template <class KeptOf>
OutsideHead hidden_head(std::string_view text, std::size_t cut_bytes, KeptOf kept_of) {
    const std::size_t widest = widest_quotation();
    const std::string_view head = text.substr(0, cut_bytes + widest);
    auto hidden = secrets_hidden(head);
    OutsideHead out{hidden ? std::move(*hidden) : std::string(head), head.size() < text.size()};
    if (!out.more || !hidden) return out;
    std::size_t whole = out.text.size() > widest ? out.text.size() - widest : 0;
    while (whole > 0 && !starts_character(out.text[whole])) --whole;
    if (kept_of(out.text) > whole) out.text.resize(whole);
    return out;
}

}  // namespace

OutsideHead outside_head(std::string_view text, std::size_t kept_bytes) {
    return hidden_head(text, kept_bytes, [&](std::string_view) { return kept_bytes; });
}

std::string relayed_outside_text(std::string_view text) {
    const std::size_t cut = bytes_of_chars(text, helpers::kRelayedTextChars);
    if (cut == text.size()) return without_secrets(text);
    const auto head = hidden_head(text, cut, [](std::string_view hidden) {
        return bytes_of_chars(hidden, helpers::kRelayedTextChars);
    });
    // The head may have shrunk below the cut as its secrets were hidden: what it left out
    // is still said.
    std::string relayed = helpers::relayed_text(head.text);
    if (bytes_of_chars(head.text, helpers::kRelayedTextChars) == head.text.size() && head.more) {
        relayed += helpers::kCutMark;
    }
    return relayed;
}

}  // namespace vesk_core::redaction
