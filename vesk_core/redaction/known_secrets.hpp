#pragma once
// The secrets a call knows (a client secret, an authorization code, a PKCE verifier, a
// token, a password), taken out of a text before it may reach a log line.
//
// An outside service quotes what it was sent in whatever form it read it: as sent in a
// form body (percent-encoded, a space as "+"), in a JSON text (escaped), in an
// Authorization header (base64 of "id:secret"), or cut short. Each secret is therefore
// looked for in all of those forms, and also by its first kPrefixChars characters, so a
// quotation cut anywhere past them is hidden too.
#include <cstddef>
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

    KnownSecrets() = default;

    // A secret, in every form it may be quoted in; shorter values are left out.
    KnownSecrets& add(std::string_view secret);
    // HTTP Basic credentials: the password as a secret, and the header's base64 of
    // "id:password" (as is and with both parts form-encoded first, RFC 6749 2.3.1).
    KnownSecrets& add_basic_credentials(std::string_view id, std::string_view password);
    KnownSecrets& add_all(const KnownSecrets& other);

    bool empty() const noexcept { return forms_.empty(); }

    // `text` with every quotation of a known secret replaced by kMark.
    std::string hidden_in(std::string_view text) const;

private:
    void add_form(std::string form);

    std::vector<std::string> forms_;
};

}  // namespace vesk_core::redaction
