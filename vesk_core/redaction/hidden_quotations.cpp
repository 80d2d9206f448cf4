#include "vesk_core/redaction/hidden_quotations.hpp"

#include <algorithm>
#include <vector>

namespace vesk_core::redaction {
namespace {

using Span = KnownSecrets::Span;

void find_in_view(std::string_view view, std::initializer_list<const KnownSecrets*> sets, std::vector<Span>& found) {
    for (const KnownSecrets* set : sets) {
        if (set != nullptr) set->find_quotations(view, found);
    }
}

// The quotations of the views of `text` decoded, first (with `loose_spaces`, DecodedText::of),
// then again and again while a view holds escapes, as spans of `text`.
void find_decoded(std::string_view text, bool loose_spaces, std::initializer_list<const KnownSecrets*> sets,
                  std::vector<Span>& found) {
    auto view = DecodedText::of(text, loose_spaces);
    for (int round = 0; view && round < kDecodingRounds; ++round) {
        const std::size_t first = found.size();
        find_in_view(view->bytes(), sets, found);
        for (std::size_t i = first; i < found.size(); ++i) {
            const auto [begin, end] = view->source_of(found[i].begin, found[i].end);
            found[i] = {begin, end};
        }
        auto next = view->again();
        view = std::move(next);
    }
}

}  // namespace

std::optional<std::string> hide_quotations(std::string_view text, std::initializer_list<const KnownSecrets*> sets) {
    const bool any = std::any_of(sets.begin(), sets.end(), [](const KnownSecrets* set) { return set && !set->empty(); });
    if (!any || text.empty()) return std::nullopt;
    std::vector<Span> found;
    find_in_view(text, sets, found);
    find_decoded(text, false, sets, found);
    // A form body writes a space as "+" (itself escaped, maybe) and a page may write it as
    // &nbsp;: only a secret that holds a space can be quoted so.
    const bool spaced = std::any_of(sets.begin(), sets.end(), [](const KnownSecrets* set) { return set && set->holds_space(); });
    if (spaced) find_decoded(text, true, sets, found);
    if (found.empty()) return std::nullopt;

    std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t written = 0;
    for (std::size_t i = 0; i < found.size();) {
        // Spans that overlap are one quotation; two that only touch are two.
        Span span = found[i];
        for (++i; i < found.size() && found[i].begin < span.end; ++i) span.end = std::max(span.end, found[i].end);
        out.append(text.substr(written, span.begin - written));
        out += KnownSecrets::kMark;
        written = span.end;
    }
    out.append(text.substr(written));
    return out;
}

}  // namespace vesk_core::redaction
