// The way in for outside texts that are cut: the door hides every secret the thread knows
// before the cut, so a secret the cut would split leaves no character of itself behind, and
// a text that quotes none is cut as it always was.
#include "vesk_core/redaction/outside_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace outside_text_test {
namespace {

using vesk_core::helpers::kRelayedTextChars;
using vesk_core::helpers::relayed_text;
using vesk_core::redaction::relayed_outside_text;
using vesk_core::threading::CallBudget;
using vesk_core::threading::CallBudgetScope;

const std::string kConfigured = "operator-configured-key-0123456789";
const std::string kNoted = "ghp_NotedCallToken0123456789abcdef";

class RelayedOutsideText : public ::testing::Test {
protected:
    RelayedOutsideText() {
        auto configured = std::make_shared<vesk_core::redaction::KnownSecrets>();
        configured->add(kConfigured);
        vesk_core::redaction::install_configured_secrets(configured);
        vesk_core::redaction::secrets_of(*call).note(kNoted);
    }
    ~RelayedOutsideText() override { vesk_core::redaction::install_configured_secrets(nullptr); }

    std::shared_ptr<CallBudget> call = std::make_shared<CallBudget>();
    CallBudgetScope scope{call};
};

// Each secret begins 1 to 16 characters before the cut: the answer is the hidden text cut,
// where the cut alone would have kept that many characters of the secret.
TEST_F(RelayedOutsideText, ASecretAcrossTheCutLeavesNoCharacterOfItself) {
    for (const auto& secret : {kConfigured, kNoted}) {
        for (std::size_t before = 1; before <= 16; ++before) {
            SCOPED_TRACE(secret + " " + std::to_string(before) + " characters before the cut");
            const std::string head(kRelayedTextChars - before, 'x');
            const std::string tail(40, 'y');
            const std::string relayed = relayed_outside_text(head + secret + tail);
            EXPECT_EQ(relayed, relayed_text(head + "[hidden]" + tail));
            EXPECT_NE(relayed_text(head + secret + tail).find(secret.substr(0, before)), std::string::npos);
        }
    }
}

// A huge text of secrets: what the cut keeps holds none of them, and a text its hidden
// secrets shrink below the cut still says that something was left out.
TEST_F(RelayedOutsideText, AHugeTextOfSecretsIsHiddenAsFarAsTheCutReachesAndMarkedCut) {
    std::string long_secret;
    for (int i = 0; long_secret.size() < 3 * kRelayedTextChars; ++i) long_secret += "long-key-" + std::to_string(i);
    vesk_core::redaction::secrets_of(*call).note(long_secret);
    for (const auto& secret : {kNoted, long_secret}) {
        SCOPED_TRACE(secret.size());
        std::string huge;
        while (huge.size() < (1u << 20)) huge += secret + " ";
        const std::string relayed = relayed_outside_text(huge);
        const auto& cut = vesk_core::helpers::kCutMark;
        EXPECT_EQ(relayed.rfind(cut), relayed.size() - cut.size()) << relayed.substr(0, 200);
        EXPECT_EQ(relayed.find(secret.substr(0, 4)), std::string::npos) << relayed.substr(0, 200);
        EXPECT_LT(relayed.size(), 2 * kRelayedTextChars);
    }
}

// With secrets known, a text that quotes none leaves byte for byte as relayed_text cuts it.
TEST_F(RelayedOutsideText, ATextWithoutASecretIsCutAsBefore) {
    std::string accented;
    while (accented.size() < 3 * kRelayedTextChars) accented += "\xC3\xA9";
    const std::vector<std::string> texts{
        "",
        "GitHub API error 500: Server Error",
        std::string(kRelayedTextChars, 'a'),
        std::string(kRelayedTextChars + 1, 'a'),
        std::string(10u << 20, 'm'),
        accented,
        std::string(kRelayedTextChars - 4, 'x') + kNoted.substr(0, 8) + " cut short by the service",
        std::string("with\0nul and\r\nlines", 19),
    };
    for (const auto& text : texts) EXPECT_EQ(relayed_outside_text(text), relayed_text(text)) << text.substr(0, 60);
}

}  // namespace
}  // namespace outside_text_test
