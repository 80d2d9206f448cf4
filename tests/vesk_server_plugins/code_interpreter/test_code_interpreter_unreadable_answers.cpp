// An answer of the sandbox service that cannot be read ends the run with the service's
// failure as the run's error, as every failure of the service does: the same text on the
// route and the tool, naming the fault and the member, never the JSON library's words;
// so does a run's answer without the run.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"
#include "fakes/hostile_json.hpp"

namespace code_interpreter_test {
namespace {

using vesk_test::HostileJson;

// A run's result, which a failed run hands over as JSON text.
Json result_of(const Json& data) { return data.is_string() ? Json::parse(data.get<std::string>()) : data; }

TEST(CodeInterpreterUnreadableAnswers, TheSandboxesAnswerNamesTheFaultOnBothRoads) {
    CodeInterpreterHost host;
    const Json body{{"code", "print(1)"}};
    const struct {
        const char* member;
        HostileJson kind;
        std::string fault;
    } cases[] = {
        {"/envdVersion", HostileJson::kDeep, "nested deeper than 1024 levels at envdVersion[0][0][0][0][0][0][0]...[0][0][0]"},
        {"/templateID", HostileJson::kHugeNumber, "a number out of range at templateID"},
        {"/clientID", HostileJson::kHugeNegative, "a number out of range at clientID"},
        {"/sandboxID", HostileJson::kInvalidUtf8, "invalid UTF-8 at sandboxID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string error = "Failed to create sandbox: the answer could not be read: " + c.fault;
        host.e2b.answer_hostile_json("/v2/sandboxes", c.member, c.kind);
        const auto answer = host.run_as_master(body);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(result_of(answer.body.value("data", Json())).value("error", std::string()), error);

        host.e2b.answer_hostile_json("/v2/sandboxes", c.member, c.kind);
        const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}},
                                        kMasterKey);
        EXPECT_EQ(result_of(tool["structuredContent"].value("data", Json())).value("error", std::string()), error)
            << tool.dump().substr(0, 300);
        EXPECT_EQ(tool.dump().find("json.exception"), std::string::npos);
    }
}

// A run's answer that holds neither the run's execution count nor an error ran nothing:
// the run's error, never `status: "success"` with no output, on both roads.
TEST(CodeInterpreterUnreadableAnswers, ARunAnsweredWithoutTheRunIsAnError) {
    CodeInterpreterHost host;
    const Json body{{"code", "print(1)"}};
    const std::string error = "The code runner answered 200 without the run: neither its execution count nor an error";
    for (const char* answered : {"", "null", "{}", "\n\n", R"({"type":"stdout","text":"1\n","timestamp":1})"}) {
        SCOPED_TRACE(answered);
        host.e2b.fail_next("/execute", 200, answered);
        const auto answer = host.run_as_master(body);
        ASSERT_EQ(answer.status, 200);
        const Json result = result_of(answer.body.value("data", Json()));
        EXPECT_EQ(result.value("status", std::string()), "error") << result.dump();
        EXPECT_EQ(result.value("error", std::string()), error);

        host.e2b.fail_next("/execute", 200, answered);
        const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}},
                                        kMasterKey);
        const Json tool_result = result_of(tool["structuredContent"].value("data", Json()));
        EXPECT_EQ(tool_result.value("status", std::string()), "error") << tool.dump().substr(0, 300);
        EXPECT_EQ(tool_result.value("error", std::string()), error);
    }
    // The fake's own answer, which ends with the run's count, is a run.
    const auto ran = host.run_as_master(body);
    EXPECT_EQ(result_of(ran.body.value("data", Json())).value("status", std::string()), "success") << ran.body.dump();
}

}  // namespace
}  // namespace code_interpreter_test
