#pragma once
// The GitHub routes and tools against the fake GitHub, with the in-process task queue (no
// worker answers, so every search takes the in-request road), for the tests of what an
// answer or a caller value may not do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "github_host.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"

namespace github_test {

class GithubRoutesFixture : public ::testing::Test {
protected:
    // The sealed hand-offs of the searches take their key from the data folder.
    GithubRoutesFixture() { host.config->set_override("VESK_DATA_DIR", host.data_dir); }

    Answer post(const std::string& route, const Json& body) {
        return host.call("POST", "/connectors/github" + route, GithubHost::master(), body);
    }
    // The JSON-RPC result of one tools/call with `request` as the tool's argument.
    Json tool(const std::string& name, const Json& request) {
        return host.mcp_call("github", name, Json{{"request", request}}, kMasterKey);
    }
    // The text an MCP tool answered, error or not.
    static std::string tool_text(const Json& result) {
        std::string text;
        for (const auto& part : result.value("content", Json::array())) text += part.value("text", std::string());
        return text;
    }

    GithubHost host;
    std::shared_ptr<vesk_core::tasks::TaskApp> app = vesk_core::tasks::make_task_app(host.config, host.cache);
};

}  // namespace github_test
