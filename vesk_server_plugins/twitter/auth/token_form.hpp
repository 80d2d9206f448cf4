#pragma once
// The stored form of an X integration (the record's auth_string): X's token answer as
// received, in its order, without "scope" (which becomes the record's scopes), with
// "expires_at" added: the moment of the answer plus "expires_in" seconds, written in
// UTC as ISO 8601 with "+00:00" (microseconds only when not zero). A stored value
// without offset, as older records hold, is read as the server's local time.
//
// UTC, because local wall-clock time repeats at daylight-saving changes: a token whose
// local expiry fell in the repeated hour counted as valid for an hour after X had
// expired it.
#include <cstdint>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::twitter::auth {

using vesk_core::Json;

// Microseconds since the epoch, now.
std::int64_t now_unix_micros();

// "expires_at" for an answer that arrived at `now_us` and lives `expires_in` seconds.
std::string expires_at_text(std::int64_t now_us, std::int64_t expires_in);

// How far "expires_in" may reach either way (about 31 years) to be taken at its word.
inline constexpr std::int64_t kLongestLifetimeSeconds = 1'000'000'000;

// The stored form of a token answer that arrived at `now_us`. Without "expires_in" (or
// with one that is no number, or beyond kLongestLifetimeSeconds) the form has no
// "expires_at": the expiry is unknown and the access token counts as valid until X
// refuses it. Such an answer is still stored,
// as it may hold a rotated refresh token, the only one X will take from now on. When
// the answer has no "refresh_token" and `previous` (the form it replaces) has one, it
// is kept: X may leave an unrotated refresh token out (RFC 6749 section 6).
Json stored_form(Json answer, std::int64_t now_us, const Json& previous = Json());

// The scopes of an answer: its "scope" cut at every single blank (two adjacent blanks
// give an empty entry); `kept` when the answer has none (RFC 6749 section 5.1: the
// granted scopes are then the ones held before).
std::vector<std::string> scopes_of(const Json& answer, const std::vector<std::string>& kept = {});

// The stored form as a JSON object; VeskException 500 naming the fault and never
// quoting the text, which holds tokens.
Json parse_stored_form(const std::string& auth_string);

// "expires_at" of a stored form in microseconds since the epoch: with an offset as
// written, without one as the server's local time. VeskException 500 when it is
// missing or no ISO 8601 date-time.
std::int64_t expires_at_micros(const Json& form);

// Whether the stored form names its expiry ("expires_at" present).
bool has_known_expiry(const Json& form);

// Whether the access token has expired at `now_us`: "expires_at" strictly earlier;
// never for a form of unknown expiry.
bool has_expired(const Json& form, std::int64_t now_us);

}  // namespace vesk_server_plugins::twitter::auth
