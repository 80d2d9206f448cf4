#pragma once
// The one way in for a text of outside origin that is cut before it goes into an answer or a
// log line (an error message, a body quoted for want of one, a driver's diagnostic): it
// passes the door first (without_secrets.hpp), then it is cut, so no cut can keep a part of
// a secret that the door would have hidden whole. A text the cut keeps whole is hidden whole.
//
// Only as much as the cut may keep is searched: the text up to the cut and the widest
// quotation of a secret past it, so a huge body costs what its head costs.
#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_core::redaction {

// What a cut after `kept_bytes` bytes may take of `text`: its head (the kept bytes and as
// far past them as a quotation begun before the cut reaches), every secret the thread
// knows hidden in it, and whether anything of `text` beyond the head was left out. Its
// first `kept_bytes` bytes hold no part of a secret; a head its secrets shrank may be
// shorter.
struct OutsideHead {
    std::string text;
    bool more = false;
};
OutsideHead outside_head(std::string_view text, std::size_t kept_bytes);

// `text` hidden, then cut as helpers::relayed_text cuts it: at most kRelayedTextChars
// characters, followed by kCutMark when anything was left out. A text that quotes no secret
// comes back as relayed_text gives it, byte for byte.
std::string relayed_outside_text(std::string_view text);

}  // namespace vesk_core::redaction
