#pragma once
// The secrets a call knows (a client secret, an authorization code, a PKCE verifier, a
// token, a password), taken out of a text before it may reach a log line.
//
// An outside service quotes what it was sent in whatever form it read it: as sent in a
// form body (percent-encoded, a space as "+"), in a JSON text (escaped), in an
// Authorization header (base64 of "id:secret"), or cut short. Each secret is therefore
// looked for in all of those forms, and also by its first kPrefixChars characters, so a
// quotation cut anywhere past them is hidden too. A log line holds control characters as
// blanks, so a secret that holds one is also looked for with blanks in their place.
//
// The forms are made once, when a secret is added, and kept grouped by their first byte:
// a scan looks at each position of a text only at the forms that can begin there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_core::redaction {

class KnownSecrets {
public:
    // Shorter values (an empty parameter, a one-letter code) would blank ordinary words.
    static constexpr std::size_t kShortestSecret = 4;
    // A quotation of a secret's first this many characters hides it.
    static constexpr std::size_t kPrefixChars = 12;
    static constexpr std::string_view kMark = "[hidden]";
    // Far more than any call sends (each secret has some twenty forms).
    static constexpr std::size_t kMostForms = 60'000;

    KnownSecrets() = default;

    // A secret, in every form it may be quoted in; shorter values are left out.
    KnownSecrets& add(std::string_view secret);
    // HTTP Basic credentials: the password as a secret, and the header's base64 of
    // "id:password" (as is and with both parts form-encoded first, RFC 6749 2.3.1).
    KnownSecrets& add_basic_credentials(std::string_view id, std::string_view password);
    KnownSecrets& add_all(const KnownSecrets& other);

    bool empty() const noexcept { return forms_.empty(); }
    // Whether `secret` is one of the forms held (a secret added already).
    bool holds(std::string_view secret) const noexcept;

    // `text` with every quotation of a known secret replaced by kMark.
    std::string hidden_in(std::string_view text) const;
    // The same, or none when `text` quotes no known secret (and so stays as it is).
    std::optional<std::string> hide(std::string_view text) const;

private:
    void add_form(std::string form);
    void add_forms_of(std::string_view secret);
    void index_forms();
    // The length of the longest quotation of a form at the start of `rest` (not empty), or 0.
    std::size_t quoted_at(std::string_view rest) const noexcept;

    std::vector<std::string> forms_;  // grouped by first byte
    // forms_[first_[b], first_[b + 1]) begin with the byte b.
    std::array<std::uint16_t, 257> first_{};
};

}  // namespace vesk_core::redaction
