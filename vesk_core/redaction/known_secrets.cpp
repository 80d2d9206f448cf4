#include "vesk_core/redaction/known_secrets.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/hidden_quotations.hpp"
#include "vesk_core/redaction/log_line.hpp"

namespace vesk_core::redaction {
namespace {

constexpr std::uint8_t kStandard = 1;  // the run may hold "+" and "/"
constexpr std::uint8_t kUrlSafe = 2;   // "-" and "_"
// Fewer base64 characters of a secret would be too little to hide a whole run for.
constexpr std::size_t kShortestCore = 8;
// A secret this short has fewer than kPrefixChars base64 characters of its own: its base64
// is also looked for whole, as it stands alone.
constexpr std::size_t kShortBase64Secret = 9;

std::uint32_t key_at(const char* at) noexcept {
    std::uint32_t key = 0;
    std::memcpy(&key, at, sizeof key);
    return key;
}

std::uint32_t key_hash(std::uint32_t key, unsigned shift) noexcept { return (key * 0x9E3779B1u) >> shift; }

bool in_base64_run(char c, std::uint8_t alphabets) noexcept {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if ((alphabets & kStandard) != 0 && (c == '+' || c == '/')) return true;
    return (alphabets & kUrlSafe) != 0 && (c == '-' || c == '_');
}

// As a form body writes a value (application/x-www-form-urlencoded): RFC 3986's
// unreserved characters kept, a space as "+", every other byte as %XX.
std::string form_encoded(std::string_view text) { return helpers::percent_encoded(text, true); }

std::vector<std::string> base64_forms(std::string_view text) {
    std::string padded = crypto::base64_encode(text);
    std::string unpadded = padded.substr(0, padded.find('='));
    return {std::move(padded), std::move(unpadded), crypto::base64url_encode_padded(text),
            crypto::base64url_encode(text)};
}

// The base64 characters of `bytes` that depend on them alone, in a longer text that holds
// them at each of the three byte alignments: the whole encoded text holds one of them,
// wherever the bytes stand in it. Character j covers bits [6j, 6j + 6); the bytes, after k
// others, bits [8k, 8k + 8n).
std::array<std::string, 3> base64_cores(std::string_view bytes) {
    std::array<std::string, 3> cores;
    for (std::size_t k = 0; k < cores.size(); ++k) {
        std::string aligned(k, '\0');
        aligned.append(bytes);
        aligned.append(2, '\0');
        const std::string encoded = crypto::base64_encode(aligned);
        const std::size_t first = (8 * k + 5) / 6;
        const std::size_t end = (8 * k + 8 * bytes.size()) / 6;
        if (end > first) cores[k] = encoded.substr(first, end - first);
    }
    return cores;
}

std::string url_safe(std::string base64) {
    std::replace(base64.begin(), base64.end(), '+', '-');
    std::replace(base64.begin(), base64.end(), '/', '_');
    return base64;
}

}  // namespace

std::size_t KnownSecrets::add_source(std::string text) {
    sources_.push_back(std::move(text));
    return sources_.size() - 1;
}

void KnownSecrets::add_needle(std::size_t source, std::size_t offset, std::size_t least, std::uint8_t base64) {
    if (needles_.size() >= kMostForms) return;
    needles_.push_back(Needle{key_at(sources_[source].data() + offset), static_cast<std::uint32_t>(source),
                              static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(least), base64});
}

std::string_view KnownSecrets::needle_text(const Needle& needle) const noexcept {
    return std::string_view(sources_[needle.source]).substr(needle.offset, needle.least);
}

void KnownSecrets::add_secret(std::string_view secret) {
    if (secret.size() < kShortestSecret || holds(secret)) return;
    added_.emplace_back(secret);
    if (secret.find(' ') != std::string_view::npos) holds_space_ = true;
    // Every run of kPrefixChars characters (a shorter text whole), so a quotation is found
    // by any part of it, and hidden as far as it agrees with the secret.
    const auto add_runs_of = [this](std::string text) {
        const std::size_t size = text.size();
        const std::size_t source = add_source(std::move(text));
        if (size < kPrefixChars) {
            add_needle(source, 0, size, 0);
            return;
        }
        for (std::size_t offset = 0; offset + kPrefixChars <= size; ++offset) add_needle(source, offset, kPrefixChars, 0);
    };
    add_runs_of(std::string(secret));
    // A log line holds control characters as blanks (log_line.hpp).
    if (std::string line = blanked(secret); line != secret) add_runs_of(std::move(line));
    if (secret.size() < kShortBase64Secret) {
        for (auto& form : base64_forms(secret)) {
            const std::size_t size = form.size();
            add_needle(add_source(std::move(form)), 0, size, 0);
        }
    }
    for (auto& core : base64_cores(secret)) {
        if (core.size() < kShortestCore) continue;
        const std::size_t least = std::min(core.size(), kPrefixChars);
        if (core.find_first_of("+/") == std::string::npos) {
            add_needle(add_source(std::move(core)), 0, least, kStandard | kUrlSafe);
            continue;
        }
        add_needle(add_source(url_safe(core)), 0, least, kUrlSafe);
        add_needle(add_source(std::move(core)), 0, least, kStandard);
    }
}

void KnownSecrets::index_needles() {
    const auto by_key = [this](const Needle& a, const Needle& b) {
        if (a.key != b.key) return a.key < b.key;
        if (const auto order = needle_text(a).compare(needle_text(b)); order != 0) return order < 0;
        return a.base64 < b.base64;
    };
    std::sort(needles_.begin(), needles_.end(), by_key);
    needles_.erase(std::unique(needles_.begin(), needles_.end(),
                               [&](const Needle& a, const Needle& b) { return !by_key(a, b) && !by_key(b, a); }),
                   needles_.end());
    // Some 64 bits per needle: about one position in 64 of a text quoting nothing is compared.
    const std::size_t bits = std::bit_ceil(std::clamp<std::size_t>(needles_.size() * 64, 1024, std::size_t{1} << 22));
    filter_shift_ = 32 - static_cast<unsigned>(std::countr_zero(bits));
    filter_.assign(bits / 64, 0);
    widest_ = 0;
    for (const auto& needle : needles_) {
        const std::uint32_t hash = key_hash(needle.key, filter_shift_);
        filter_[hash >> 6] |= std::uint64_t{1} << (hash & 63);
        widest_ = std::max<std::size_t>(widest_, (needle.least + (needle.base64 != 0 ? 1 : 0)) * DecodedText::kWidestEscape);
    }
}

KnownSecrets& KnownSecrets::add(std::string_view secret) {
    add_secret(secret);
    index_needles();
    return *this;
}

KnownSecrets& KnownSecrets::add_basic_credentials(std::string_view id, std::string_view password) {
    add_secret(password);
    if (!password.empty()) {
        // The header's value is a secret of its own, which a provider may quote in any form.
        // (The pair itself is not: a quotation of it holds the password, and the id alone,
        // which is no secret, stays readable.)
        const auto pair = std::string(id) + ":" + std::string(password);
        for (const auto& header : base64_forms(pair)) add_secret(header);
        for (const auto& header : base64_forms(form_encoded(id) + ":" + form_encoded(password))) add_secret(header);
    }
    index_needles();
    return *this;
}

KnownSecrets& KnownSecrets::add_all(const KnownSecrets& other) {
    const auto first_source = static_cast<std::uint32_t>(sources_.size());
    sources_.insert(sources_.end(), other.sources_.begin(), other.sources_.end());
    for (Needle needle : other.needles_) {
        if (needles_.size() >= kMostForms) break;
        needle.source += first_source;
        needles_.push_back(needle);
    }
    for (const auto& secret : other.added_) {
        if (!holds(secret)) added_.push_back(secret);
    }
    holds_space_ = holds_space_ || other.holds_space_;
    index_needles();
    return *this;
}

bool KnownSecrets::holds(std::string_view secret) const noexcept {
    return std::find(added_.begin(), added_.end(), secret) != added_.end();
}

KnownSecrets::Span KnownSecrets::quotation_at(std::string_view text, std::size_t at, std::uint32_t key) const noexcept {
    Span found{at, at};
    auto needle = std::lower_bound(needles_.begin(), needles_.end(), key,
                                   [](const Needle& n, std::uint32_t k) { return n.key < k; });
    for (; needle != needles_.end() && needle->key == key; ++needle) {
        const std::string_view source = sources_[needle->source];
        if (at + needle->least > text.size() ||
            std::memcmp(text.data() + at, source.data() + needle->offset, needle->least) != 0) {
            continue;
        }
        std::size_t begin = at;
        std::size_t end = at + needle->least;
        for (std::size_t next = needle->offset + needle->least;
             end < text.size() && next < source.size() && text[end] == source[next]; ++end, ++next) {
        }
        if (needle->base64 != 0) {
            // The characters around a secret's own also carry bits of it: the whole run goes.
            while (begin > 0 && in_base64_run(text[begin - 1], needle->base64)) --begin;
            while (end < text.size() && in_base64_run(text[end], needle->base64)) ++end;
            for (int pad = 0; pad < 2 && end < text.size() && text[end] == '='; ++pad) ++end;
        }
        if (found.begin == found.end) {
            found = {begin, end};
        } else {
            found = {std::min(found.begin, begin), std::max(found.end, end)};
        }
    }
    return found;
}

void KnownSecrets::find_quotations(std::string_view text, std::vector<Span>& found) const {
    if (needles_.empty() || text.size() < sizeof(std::uint32_t)) return;
    const std::size_t first = found.size();
    const std::size_t last = text.size() - sizeof(std::uint32_t);
    for (std::size_t at = 0; at <= last; ++at) {
        const std::uint32_t key = key_at(text.data() + at);
        const std::uint32_t hash = key_hash(key, filter_shift_);
        if (((filter_[hash >> 6] >> (hash & 63)) & 1) == 0) continue;
        const Span span = quotation_at(text, at, key);
        if (span.begin == span.end) continue;
        if (found.size() > first && found.back().end > span.begin && span.end > found.back().begin) {
            found.back() = {std::min(found.back().begin, span.begin), std::max(found.back().end, span.end)};
        } else {
            found.push_back(span);
        }
        // Past a quotation, only its last characters can begin one that runs on beyond it.
        if (span.end > at + kPrefixChars) at = span.end - kPrefixChars;
    }
}

std::optional<std::string> KnownSecrets::hide(std::string_view text) const { return hide_quotations(text, {this}); }

std::string KnownSecrets::hidden_in(std::string_view text) const {
    auto hidden = hide(text);
    return hidden ? std::move(*hidden) : std::string(text);
}

}  // namespace vesk_core::redaction
