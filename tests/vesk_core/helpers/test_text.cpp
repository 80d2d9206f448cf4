// An outside service's text, cut before it is relayed into an answer or a log line.
#include <gtest/gtest.h>

#include <string>

#include "vesk_core/helpers/text.hpp"

namespace text_test {

namespace helpers = vesk_core::helpers;

TEST(RelayedText, ShortTextsPassUnchanged) {
    EXPECT_EQ(helpers::relayed_text(""), "");
    const std::string exact(helpers::kRelayedTextChars, 'x');
    EXPECT_EQ(helpers::relayed_text(exact), exact);
}

TEST(RelayedText, LongTextsAreCutAtTheirThousandthCharacterAndMarked) {
    const std::string long_text(10u << 20, 'x');
    EXPECT_EQ(helpers::relayed_text(long_text), std::string(helpers::kRelayedTextChars, 'x') + " [cut]");
}

TEST(RelayedText, CharactersAreCountedNotBytesAndNeverSplit) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "\xC3\xA9";  // é, two bytes
    const std::string cut = helpers::relayed_text(text);
    std::string expected;
    for (std::size_t i = 0; i < helpers::kRelayedTextChars; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(cut, expected + " [cut]");
}

}  // namespace text_test
