#pragma once
// The secrets a call knows (a client secret, an authorization code, a PKCE verifier, a
// token, a password), taken out of a text before it may reach a log line or an answer.
//
// An outside service quotes what it was sent in whatever form it read or wrote it: as sent,
// percent-encoded (once or more, a space as "+"), JSON-escaped, as HTML references, in
// base64 (alone, inside a longer text it encoded, or as an Authorization header's
// "id:secret"), or cut anywhere. A text is therefore searched as written and decoded
// (decoded_text.hpp), and a secret is found by any run of kPrefixChars consecutive
// characters of it (its head, middle or tail; a shorter secret whole). A log line holds
// control characters as blanks, so a secret that holds one is also looked for with blanks
// in their place; and as base64 cannot be decoded from just anywhere, each secret is also
// looked for by the base64 characters that depend on it alone, at each of the three byte
// alignments it may have in an encoded text, whose whole run of base64 is then hidden.
//
// The needles (those runs and characters) are made once, when a secret is added, and kept
// by their first four bytes behind a bit filter: a scan reads each position of a text once
// and compares only at the rare positions the filter lets through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/redaction/decoded_text.hpp"

namespace vesk_core::redaction {

class KnownSecrets {
public:
    // Shorter values (an empty parameter, a one-letter code) would blank ordinary words.
    static constexpr std::size_t kShortestSecret = 4;
    // Any run of this many consecutive characters of a secret is a quotation of it.
    static constexpr std::size_t kPrefixChars = 12;
    static constexpr std::string_view kMark = "[hidden]";
    // Far more needles than any call's secrets make (each secret has some forty).
    static constexpr std::size_t kMostForms = 60'000;

    // The span of a text in which a quotation is found, from its first character:
    // [begin, end) as the text (or a decoded view of it) stands.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    KnownSecrets() = default;

    // A secret, in every form it may be quoted in; shorter values are left out.
    KnownSecrets& add(std::string_view secret);
    // HTTP Basic credentials: the password as a secret, and the header's base64 of
    // "id:password" (as is and with both parts form-encoded first, RFC 6749 2.3.1).
    KnownSecrets& add_basic_credentials(std::string_view id, std::string_view password);
    KnownSecrets& add_all(const KnownSecrets& other);

    bool empty() const noexcept { return needles_.empty(); }
    // Whether `secret` was added (as a secret or a Basic header's value).
    bool holds(std::string_view secret) const noexcept;
    // Whether a secret holds a space, which a form body may write as "+".
    bool holds_space() const noexcept { return holds_space_; }
    // A bound on the span of a text a quotation takes before it is found: every quotation
    // that begins before a place in a text is found, from its beginning, in the text up to
    // widest_quotation() characters past that place. (What is hidden may run longer: a
    // quotation of a whole long secret, a whole run of base64.) 0 when nothing is known.
    std::size_t widest_quotation() const noexcept { return widest_; }
    // No set of secrets has a wider one: a needle of kPrefixChars bytes (and the base64
    // character before it, which the secret shares with what precedes it), each byte decoded
    // from at most DecodedText::kWidestEscape characters.
    static constexpr std::size_t kWidestQuotation = (kPrefixChars + 1) * DecodedText::kWidestEscape;

    // `text` with every quotation of a known secret replaced by kMark.
    std::string hidden_in(std::string_view text) const;
    // The same, or none when `text` quotes no known secret (and so stays as it is).
    std::optional<std::string> hide(std::string_view text) const;

    // Appends to `found` the spans of `text`, as it stands, that quote a known secret (a
    // quotation in base64 with its whole run of base64). For the door's search of a text's
    // decoded views (hidden_quotations.hpp).
    void find_quotations(std::string_view text, std::vector<Span>& found) const;

private:
    // Bytes of a source, from its offset, that a text must hold to quote it.
    struct Needle {
        std::uint32_t key;  // its first four bytes
        std::uint32_t source;
        std::uint32_t offset;
        std::uint32_t least;  // the whole match runs on while the text and the source agree
        std::uint8_t base64;  // 0, or the alphabets (kStandard, kUrlSafe) of the run it stands in
    };

    void add_secret(std::string_view secret);
    void add_needle(std::size_t source, std::size_t offset, std::size_t least, std::uint8_t base64);
    std::size_t add_source(std::string text);
    void index_needles();
    std::string_view needle_text(const Needle& needle) const noexcept;
    // The longest quotation whose needle begins at `at` (with key `key`), or an empty span.
    Span quotation_at(std::string_view text, std::size_t at, std::uint32_t key) const noexcept;

    std::vector<std::string> added_;
    std::vector<std::string> sources_;  // the secrets, their blanked forms, their base64
    std::vector<Needle> needles_;       // by key
    std::vector<std::uint64_t> filter_;  // a bit per hash of a key; a set bit lets a position through
    unsigned filter_shift_ = 32;
    bool holds_space_ = false;
    std::size_t widest_ = 0;
};

}  // namespace vesk_core::redaction
