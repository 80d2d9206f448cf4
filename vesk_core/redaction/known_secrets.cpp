#include "vesk_core/redaction/known_secrets.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/redaction/log_line.hpp"

namespace vesk_core::redaction {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The ways form and URL encoders write a text: RFC 3986's unreserved characters kept or,
// as JavaScript's encodeURIComponent does, also !'()*; hex digits in either case; a
// space as %20 or, in a form body, "+".
std::vector<std::string> percent_forms(std::string_view text) {
    std::vector<std::string> forms;
    for (const bool keep_marks : {false, true}) {
        for (const char* hex : {"0123456789ABCDEF", "0123456789abcdef"}) {
            for (const bool plus_for_space : {false, true}) {
                std::string out;
                out.reserve(text.size() * 3);
                for (const char ch : text) {
                    const auto c = static_cast<unsigned char>(ch);
                    const bool mark = c == '!' || c == '\'' || c == '(' || c == ')' || c == '*';
                    if (is_unreserved(c) || (keep_marks && mark)) {
                        out.push_back(ch);
                    } else if (c == ' ' && plus_for_space) {
                        out.push_back('+');
                    } else {
                        out.push_back('%');
                        out.push_back(hex[c >> 4]);
                        out.push_back(hex[c & 0x0F]);
                    }
                }
                forms.push_back(std::move(out));
            }
        }
    }
    return forms;
}

// As a JSON string holds it, without the quotes: UTF-8 as is or as \u escapes, and "/"
// as is or escaped, as some encoders write it.
std::vector<std::string> json_forms(std::string_view text) {
    std::vector<std::string> forms;
    const nlohmann::json value = std::string(text);
    for (const bool ascii : {false, true}) {
        std::string dumped = value.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
        dumped = dumped.substr(1, dumped.size() - 2);
        std::string slashed;
        for (const char c : dumped) {
            if (c == '/') slashed.push_back('\\');
            slashed.push_back(c);
        }
        forms.push_back(std::move(dumped));
        forms.push_back(std::move(slashed));
    }
    return forms;
}

std::vector<std::string> base64_forms(std::string_view text) {
    std::string padded = crypto::base64_encode(text);
    std::string unpadded = padded.substr(0, padded.find('='));
    return {std::move(padded), std::move(unpadded), crypto::base64url_encode_padded(text),
            crypto::base64url_encode(text)};
}

std::size_t common_prefix(std::string_view text, std::string_view form) {
    const std::size_t most = std::min(text.size(), form.size());
    std::size_t same = 0;
    while (same < most && text[same] == form[same]) ++same;
    return same;
}

unsigned char first_byte(const std::string& form) { return static_cast<unsigned char>(form[0]); }

}  // namespace

void KnownSecrets::add_form(std::string form) {
    if (form.size() < kShortestSecret || forms_.size() == kMostForms) return;
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(std::move(form));
}

void KnownSecrets::index_forms() {
    // Grouped by first byte, so a scan looks at each position only at the forms that can
    // start there.
    std::stable_sort(forms_.begin(), forms_.end(),
                     [](const std::string& a, const std::string& b) { return first_byte(a) < first_byte(b); });
    first_.fill(0);
    for (const auto& form : forms_) ++first_[first_byte(form) + 1];
    for (std::size_t byte = 1; byte < first_.size(); ++byte) first_[byte] += first_[byte - 1];
}

KnownSecrets& KnownSecrets::add(std::string_view secret) {
    add_forms_of(secret);
    index_forms();
    return *this;
}

void KnownSecrets::add_forms_of(std::string_view secret) {
    if (secret.size() < kShortestSecret) return;
    add_form(std::string(secret));
    // A log line holds control characters as blanks (log_line.hpp).
    add_form(blanked(secret));
    for (auto& form : percent_forms(secret)) add_form(std::move(form));
    for (auto& form : json_forms(secret)) add_form(std::move(form));
    for (auto& form : base64_forms(secret)) add_form(std::move(form));
}

KnownSecrets& KnownSecrets::add_basic_credentials(std::string_view id, std::string_view password) {
    add_forms_of(password);
    if (!password.empty()) {
        // The header's value is a secret of its own, which a provider may quote in any form.
        // (The pair itself is not: a quotation of it holds the password, and the id alone,
        // which is no secret, stays readable.)
        const auto pair = std::string(id) + ":" + std::string(password);
        for (const auto& header : base64_forms(pair)) add_forms_of(header);
        const auto encoded = percent_forms(id)[1] + ":" + percent_forms(password)[1];  // the form body's own way
        for (const auto& header : base64_forms(encoded)) add_forms_of(header);
    }
    index_forms();
    return *this;
}

KnownSecrets& KnownSecrets::add_all(const KnownSecrets& other) {
    for (const auto& form : other.forms_) add_form(form);
    index_forms();
    return *this;
}

bool KnownSecrets::holds(std::string_view secret) const noexcept {
    if (secret.empty()) return false;
    const auto byte = static_cast<unsigned char>(secret[0]);
    for (std::size_t i = first_[byte]; i < first_[byte + 1]; ++i) {
        if (forms_[i] == secret) return true;
    }
    return false;
}

std::size_t KnownSecrets::quoted_at(std::string_view rest) const noexcept {
    const unsigned char byte = static_cast<unsigned char>(rest[0]);
    std::size_t quoted = 0;
    for (std::size_t i = first_[byte]; i < first_[byte + 1]; ++i) {
        const std::string& form = forms_[i];
        const std::size_t same = common_prefix(rest, form);
        if (same == form.size() || same >= kPrefixChars) quoted = std::max(quoted, same);
    }
    return quoted;
}

std::optional<std::string> KnownSecrets::hide(std::string_view text) const {
    if (forms_.empty()) return std::nullopt;
    std::size_t at = 0;
    std::size_t quoted = 0;
    // Most texts quote nothing: they are only read, and no copy is made.
    for (; at < text.size(); ++at) {
        if (first_[static_cast<unsigned char>(text[at])] == first_[static_cast<unsigned char>(text[at]) + 1]) continue;
        if ((quoted = quoted_at(text.substr(at))) > 0) break;
    }
    if (quoted == 0) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, at));
    while (at < text.size()) {
        if (quoted > 0) {
            out += kMark;
            at += quoted;
        } else {
            out.push_back(text[at++]);
        }
        quoted = at < text.size() ? quoted_at(text.substr(at)) : 0;
    }
    return out;
}

std::string KnownSecrets::hidden_in(std::string_view text) const {
    auto hidden = hide(text);
    return hidden ? std::move(*hidden) : std::string(text);
}

}  // namespace vesk_core::redaction
