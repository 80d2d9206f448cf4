#pragma once
// The one door for outside words: every text of outside origin, on its way to a caller's
// answer (the error edge, a route's failure answer, an MCP tool's error result) or to a
// log line (every logger passes its lines here once it is installed as the log's mask,
// configured_secrets.hpp), leaves with no secret the thread knows in any form
// (known_secrets.hpp): the operator's configured keys and secrets, on every thread, and the
// credentials the outside requests of the call it serves carried, which the outbound client
// notes as it sends them. A text that is to be cut passes it first (outside_text.hpp).
//
// A text that quotes none is given back as it was, and one that no secret could have been
// quoted into (none known) is not even read.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::redaction {

// `text` with every quotation of a configured secret, and of a secret of the calling
// thread's call, replaced by KnownSecrets::kMark.
std::string without_secrets(std::string_view text);

// The same, or none when `text` quotes no secret and may go as it is.
std::optional<std::string> secrets_hidden(std::string_view text);

}  // namespace vesk_core::redaction
