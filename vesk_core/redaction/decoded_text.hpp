#pragma once
// A text with its escapes decoded, as an outside service may have written a secret into it:
// percent-escapes of any byte (either hex case), JSON string escapes (\uXXXX in either case, a surrogate pair as one
// character, \" \\ \/ \b \f \n \r \t) and HTML character references (decimal, hex, and the
// names of ASCII punctuation, tab, line feed and no-break space).
//
// Each decoded byte remembers where in the original text its escape began, so a quotation
// found in the decoded text is hidden where the text wrote it. Decoded again, an escape of
// an escape (%2541, %25%34%31) comes out whole, still mapped to the original text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_core::redaction {

class DecodedText {
public:
    // No decoded byte comes from a wider span of the original text: an escape that would
    // (an escape of an escape of an escape...) is left as it stands. It bounds the span a
    // quotation found in a decoded text may take (KnownSecrets::widest_quotation).
    static constexpr std::size_t kWidestEscape = 16;

    // `text` with every escape decoded once, or none when it holds none (a text of 4 GiB or
    // more is not decoded). `loose_spaces` also reads a "+" and a no-break space's reference
    // as a space, as a form body and a page that keeps a text's spaces write one.
    static std::optional<DecodedText> of(std::string_view text, bool loose_spaces);

    // This text decoded once more (reading spaces as `of` was asked to), or none when it
    // holds no escape.
    std::optional<DecodedText> again() const;

    std::string_view bytes() const noexcept { return bytes_; }

    // The span of the original text that bytes()[begin, end) came from (begin < end).
    std::pair<std::size_t, std::size_t> source_of(std::size_t begin, std::size_t end) const noexcept;

private:
    DecodedText(std::string bytes, std::vector<std::uint32_t> from, std::size_t original_size, bool loose_spaces)
        : bytes_(std::move(bytes)), from_(std::move(from)), original_size_(original_size), loose_spaces_(loose_spaces) {}

    static std::optional<DecodedText> decoded(std::string_view text, const std::uint32_t* from,
                                              std::size_t original_size, bool loose_spaces);

    std::string bytes_;
    std::vector<std::uint32_t> from_;  // from_[i]: where in the original text bytes_[i]'s escape began
    std::size_t original_size_ = 0;
    bool loose_spaces_ = false;
};

}  // namespace vesk_core::redaction
