#pragma once
// The search the door makes of a text for the secrets of one or more sets (a call's noted
// credentials and the operator's configured keys): the text as written, then decoded
// (decoded_text.hpp) and decoded again while it holds escapes of escapes, each quotation
// found mapped back to the span of the text it came from; the spans that overlap become one,
// and each is written as KnownSecrets::kMark.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/redaction/known_secrets.hpp"

namespace vesk_core::redaction {

// Rounds of decoding: enough for a value percent-encoded three times and then JSON-escaped.
inline constexpr int kDecodingRounds = 4;

// `text` with every quotation of a secret of `sets` (a null set is skipped) hidden, or none
// when it quotes none: then nothing is copied, and a text without escapes is read once per set.
std::optional<std::string> hide_quotations(std::string_view text, std::initializer_list<const KnownSecrets*> sets);

}  // namespace vesk_core::redaction
