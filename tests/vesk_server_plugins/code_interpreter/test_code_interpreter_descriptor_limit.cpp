// A run whose sandbox the process has no descriptor to reach is the server's passing state:
// 503 naming the open-file limit with Retry-After, not an error record in a 200.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"
#include "support/descriptors_taken.hpp"

namespace code_interpreter_test {
namespace {

TEST(CodeInterpreterDescriptorLimit, ARunThatCannotReachItsSandboxIs503NamingTheLimit) {
    CodeInterpreterHost host;
    const auto res = vesk_test::post_at_the_limit(host.port, kPath, CodeInterpreterHost::master(),
                                                  R"json({"code": "print(1)"})json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503) << res->body;
    EXPECT_EQ(res->get_header_value("Retry-After"), "1");
    EXPECT_NE(res->body.find("open-file limit (512 descriptors)"), std::string::npos) << res->body;
    EXPECT_EQ(host.run_as_master(Json{{"code", "print(1)"}}).status, 200) << "the runs did not come back";
}

}  // namespace
}  // namespace code_interpreter_test
