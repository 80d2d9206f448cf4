// The answer reader counts the tree it builds as json_tree_bytes counts a tree, the same on
// the tape (a large tape counted before anything is built) and on the slower road, notes it
// in the call's budget, and refuses a tree one byte past max_answer_tree_bytes() with the
// limit and its setting named.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/answer_tree_limit.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http/server_settings.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace answer_tree_budget_test {
namespace {

using vesk_core::Json;
namespace helpers = vesk_core::helpers;
namespace threading = vesk_core::threading;
using vesk_test::AnswerTreeLimit;

// What reading `text` noted as the call's heap growth.
std::size_t noted_growth(const std::string& text) {
    auto budget = std::make_shared<threading::CallBudget>();
    const threading::CallBudgetScope scope(budget);
    helpers::read_json_text(text);
    return budget->grown_bytes();
}

std::string tiny_items(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

// Each value once on the tape (a 0 at its end) and once on the slower road (a -0 there,
// which only that road reads as Json::parse does); both trees have the same shape.
const std::vector<std::string> kValues = {
    R"({})",
    R"([])",
    R"({"a":1})",
    R"({"a":1,"b":2,"c":[true,false,null],"a long key of more than sixteen bytes":"x"})",
    R"(["short","a text of more than sixteen characters, held outside the string",1.5,-3])",
    R"({"data":{"repository":{"issues":{"nodes":[{"id":"I_1","title":"T","labels":{"nodes":[]}},{}]}}}})",
    "[" + std::string(5000, 'x').insert(0, "\"").append("\"") + "]",
};

TEST(AnswerTreeBudget, BothRoadsCountTheTreeTheyBuildAsJsonTreeBytesDoes) {
    for (const std::string& value : kValues) {
        SCOPED_TRACE(value.substr(0, 60));
        const std::string on_tape = "[" + value + ",0]";
        const std::string by_sax = "[" + value + ",-0]";
        const std::size_t expected = helpers::json_tree_bytes(Json::parse(on_tape));
        EXPECT_EQ(noted_growth(on_tape), expected);
        EXPECT_EQ(noted_growth(by_sax), expected);
    }
    // A large tape is counted before it is built, the same way.
    const std::string many = tiny_items(200'000);
    EXPECT_EQ(noted_growth(many), helpers::json_tree_bytes(Json::parse(many)));
}

TEST(AnswerTreeBudget, ATreeOneBytePastTheLimitIsRefusedNamingTheLimitAndTheSetting) {
    for (const std::string& value : {kValues[3], kValues[5], tiny_items(200'000)}) {
        const std::string on_tape = "[" + value + ",0]";
        const std::string by_sax = "[" + value + ",-0]";
        const std::size_t exact = helpers::json_tree_bytes(Json::parse(on_tape));
        for (const std::string& text : {on_tape, by_sax}) {
            SCOPED_TRACE(text.substr(0, 60));
            {
                const AnswerTreeLimit limit(exact);
                EXPECT_EQ(helpers::read_json_text(text), Json::parse(text));
            }
            const AnswerTreeLimit limit(exact - 1);
            try {
                helpers::read_json_text(text);
                ADD_FAILURE() << "read past the limit";
            } catch (const helpers::UnreadableJson& error) {
                EXPECT_EQ(error.fault(), helpers::UnreadableJson::Fault::kTooLarge);
                const std::string expected = "it would take more than " + std::to_string(exact - 1) +
                                             " bytes of memory once read (VESK_MAX_ANSWER_TREE_BYTES)";
                EXPECT_EQ(error.message(), expected);
                EXPECT_EQ(error.fault_text(), expected);
            }
        }
    }
}

TEST(AnswerTreeBudget, TheLimitIsTheCallsFromItsSettingAndTheDefaultOutsideACall) {
    EXPECT_EQ(helpers::max_answer_tree_bytes(), std::size_t{512} << 20);
    vesk_core::ConfigService config;
    EXPECT_EQ(vesk_core::http::ServerSettings::from_config(config).call_limits.max_answer_tree_bytes,
              std::size_t{512} << 20);
    config.set_override("VESK_MAX_ANSWER_TREE_BYTES", "2048");
    const auto limits = vesk_core::http::ServerSettings::from_config(config).call_limits;
    {
        const vesk_core::threading::CallBudgetScope call(std::make_shared<vesk_core::threading::CallBudget>(limits));
        EXPECT_EQ(helpers::max_answer_tree_bytes(), 2048u);
    }
    EXPECT_EQ(helpers::max_answer_tree_bytes(), std::size_t{512} << 20);
    config.set_override("VESK_MAX_ANSWER_TREE_BYTES", "1023");
    EXPECT_THROW(vesk_core::http::ServerSettings::from_config(config), std::runtime_error);
}

}  // namespace
}  // namespace answer_tree_budget_test
