#pragma once
// The one door for outside words: every text of outside origin, on its way to a caller's
// answer (the error edge, a route's failure answer, an MCP tool's error result) or to a
// log line (every logger passes its lines here, vesk_core/log/line_mask.hpp), leaves with
// no secret of the call it serves in any form (known_secrets.hpp): the credentials the
// call's outside requests carried, which the outbound client notes as it sends them, and
// the operator's configured keys and secrets.
//
// A text that quotes none is given back as it was, and one that no call could have quoted
// a secret into (no secret known) is not even read.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::redaction {

// `text` with every quotation of a secret of the calling thread's call replaced by
// KnownSecrets::kMark; outside any call, `text`.
std::string without_secrets(std::string_view text);

// The same, or none when `text` quotes no secret and may go as it is.
std::optional<std::string> secrets_hidden(std::string_view text);

}  // namespace vesk_core::redaction
