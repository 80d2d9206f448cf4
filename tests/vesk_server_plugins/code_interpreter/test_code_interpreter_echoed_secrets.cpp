// A sandbox service and a code runner that answer every request with an error quoting all
// they were sent: the answer of a run (HTTP and MCP) and the whole log hold no form of the
// operator's sandbox key or of the sandbox's access token.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"
#include "fakes/echoing_service.hpp"
#include "support/whole_log.hpp"

namespace code_interpreter_test {
namespace {

TEST(CodeInterpreterEchoedSecrets, NoRunGivesBackTheKeyOrTheSandboxToken) {
    vesk_test::EchoingService echo;
    struct Road {
        const char* name;
        const char* setting;  // the address that echoes
    };
    const Road roads[] = {{"sandbox service", "E2B_API_URL"}, {"code runner", "E2B_SANDBOX_URL"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        CodeInterpreterHost host({{road.setting, echo.base_url()}});
        const Json body{{"code", "print(1)"}};
        std::string answers;
        std::string log;
        {
            vesk_test::WholeLog whole;
            const auto answer = host.run_as_master(body);
            answers += answer.body.dump();
            answers += host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}},
                                     kMasterKey)
                           .dump();
            log = whole.text();
        }
        vesk_test::NamedSecrets planted{{"CODE_INTERPRETER_MASTER_KEY", kServerSandboxKey}};
        for (const auto& sandbox : host.e2b.sandboxes()) planted.emplace_back("access token", sandbox.access_token);
        EXPECT_NE(answers.find("received "), std::string::npos) << answers;
        vesk_test::expect_no_secret_in(answers, planted);
        vesk_test::expect_no_secret_in(log, planted);
    }
}

}  // namespace
}  // namespace code_interpreter_test
