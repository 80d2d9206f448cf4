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

// The services write what they quote in each form a service may write (echo_forms): no form
// of the key or the token, and no 12 consecutive characters of one, reaches an answer or the log.
TEST(CodeInterpreterEchoedSecrets, NoFormTheServiceWritesGivesBackTheKeyOrTheSandboxToken) {
    vesk_test::EchoingService echo;
    const char* const settings[] = {"E2B_API_URL", "E2B_SANDBOX_URL"};
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        CodeInterpreterHost host({{setting, echo.base_url()}});
        const Json body{{"code", "print(1)"}};
        vesk_test::expect_no_echoed_secret(
            echo,
            [&] {
                return vesk_test::searchable(host.run_as_master(body).body) +
                       vesk_test::searchable(host.mcp_call("code_interpreter", "code_interpreter_execute_code",
                                                           Json{{"request", body}}, kMasterKey));
            },
            [&] {
                vesk_test::NamedSecrets planted{{"CODE_INTERPRETER_MASTER_KEY", kServerSandboxKey}};
                for (const auto& sandbox : host.e2b.sandboxes()) planted.emplace_back("access token", sandbox.access_token);
                return planted;
            });
    }
}

}  // namespace
}  // namespace code_interpreter_test
