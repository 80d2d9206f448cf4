// GitHub's error texts reach answers and log lines cut to the relayed length and marked:
// a 10 MB message is neither a 10 MB answer nor a 10 MB log line, on the REST, GraphQL,
// search and sign-in roads, over HTTP and MCP.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/github_fake_hostile.hpp"
#include "github_routes_fixture.hpp"
#include "vesk_core/helpers/text.hpp"

namespace github_relayed_texts_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;
using vesk_test::FakeGithubHostile;

// 10 << 20 is 10485760 bytes, and the limit below is 16384, so even a small fraction of the
// message passed on uncut would break the size checks.
constexpr std::size_t kHuge = 10u << 20;
// An answer or the log of one call: the cut text and what surrounds it.
constexpr std::size_t kSmall = 16u << 10;

// Held as a string because the tests need both its size and a search for it.
const std::string kCut(vesk_core::helpers::kCutMark);

class GithubRelayedTexts : public GithubRoutesFixture {
protected:
    // Standard error while `call` runs: every logger writes its lines there.
    template <class Call>
    static std::string logged_while(Call call) {
        // gtest holds one stderr capture at a time, so `call` must not start another and uses of
        // this helper cannot be nested.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(GithubRelayedTexts, AHugeRestMessageIsCutInTheAnswerAndTheLog) {
    const std::string path = "/repos/octo/hello/commits";
    const Json body{{"owner", "octo"}, {"repo", "hello"}};
    // GitHub's 422 reaches the caller as it is, while its 500 becomes 502; both ways of choosing
    // the status must cut the text.
    for (const auto& [github_status, ours] : {std::pair{422, 422}, std::pair{500, 502}}) {
        host.github.script("GET", path, github_status, FakeGithubHostile::huge_message_body(kHuge));
        github_test::Answer answer;
        const std::string log = logged_while([&] { answer = post("/list_commits", body); });
        EXPECT_EQ(answer.status, ours);
        const std::string detail = answer.body.value("detail", std::string());
        EXPECT_LT(answer.body.dump().size(), kSmall);
        // The last mark must start exactly its own length before the end, so nothing follows it.
        // On failure only 80 characters are printed, to keep the test's own output small.
        EXPECT_EQ(detail.rfind(kCut), detail.size() - kCut.size()) << detail.substr(0, 80);
        // The status and the start of the message outlive the cut, as in "GitHub API error 500:
        // mmm"; an answer holding the mark alone would fail.
        EXPECT_NE(detail.find("GitHub API error " + std::to_string(github_status) + ": mmm"), std::string::npos);
        EXPECT_LT(log.size(), kSmall);

        host.github.script("GET", path, github_status, FakeGithubHostile::huge_message_body(kHuge));
        Json result;
        const std::string tool_log = logged_while([&] { result = tool("github_get_commits", body); });
        EXPECT_TRUE(result.value("isError", false));
        EXPECT_LT(result.dump().size(), kSmall);
        // Looked for anywhere, since this check does not fix what the tool text puts around the
        // relayed message.
        EXPECT_NE(tool_text(result).find(kCut), std::string::npos) << tool_text(result).substr(0, 200);
        EXPECT_LT(tool_log.size(), kSmall);
    }
}

TEST_F(GithubRelayedTexts, GraphqlErrorTextsAreCutWhereverTheyStand) {
    const std::string huge(kHuge, 'g');
    // Set once for both calls below. The huge text stands in a message and also inside an array
    // within "extensions", so cutting top-level strings alone would not be enough.
    host.github.set_graphql_answer(
        "Issues", Json{{"errors", Json::array({Json{{"message", huge},
                                                    {"extensions", Json{{"code", "X"}, {"hint", Json::array({huge})}}}},
                                               Json{{"message", "short"}}})}});
    const Json body{{"owner", "octo"}, {"repo", "hello"}};
    github_test::Answer answer;
    const std::string log = logged_while([&] { answer = post("/list_issues", body); });
    EXPECT_EQ(answer.status, 400);
    EXPECT_LT(answer.body.dump().size(), kSmall);
    const Json& details = answer.body["details"];
    // Stops the test here if the list has another size, because the lines below index entries 0
    // and 1.
    ASSERT_EQ(details.size(), 2u) << answer.body.dump().substr(0, 400);
    EXPECT_EQ(details[0]["message"], vesk_core::helpers::relayed_text(huge));
    // The cut reaches strings nested in arrays, and the short "X" beside it comes through
    // unchanged.
    EXPECT_EQ(details[0]["extensions"], (Json{{"code", "X"}, {"hint", {vesk_core::helpers::relayed_text(huge)}}}));
    // An error that came without "extensions" is relayed with an explicit null, not with the key
    // left out.
    EXPECT_EQ(details[1], (Json{{"message", "short"}, {"extensions", nullptr}}));
    EXPECT_LT(log.size(), kSmall);

    const Json result = tool("github_list_issues", body);
    EXPECT_TRUE(result.value("isError", false));
    EXPECT_LT(result.dump().size(), kSmall);
}

TEST_F(GithubRelayedTexts, ASearchKeepsTheCutTextOfTheRepositoryThatFailed) {
    host.github.add_repository("octo", "alpha");
    // The repository exists in the fake and only its issue listing fails, so the search itself
    // still answers 200 and the failure moves into meta.errors.
    host.github.script("GET", "/repos/octo/alpha/issues", 500, FakeGithubHostile::huge_message_body(kHuge));
    github_test::Answer answer;
    const std::string log = logged_while([&] { answer = post("/search_issues", Json{{"repositories", {"octo/alpha"}}}); });
    ASSERT_EQ(answer.status, 200) << answer.body.dump().substr(0, 400);
    const Json& errors = answer.body["meta"]["errors"];
    ASSERT_EQ(errors.size(), 1u) << answer.body.dump().substr(0, 400);
    EXPECT_NE(errors[0].get<std::string>().find(kCut), std::string::npos);
    EXPECT_LT(answer.body.dump().size(), kSmall);
    EXPECT_LT(log.size(), kSmall);
}

// GitHub quotes the server's token where the cut falls, 1 to 16 of its characters before
// it, in its message or in a body that is no JSON: the door hides the token before the cut,
// so the answer keeps none of its characters, over HTTP and MCP.
TEST_F(GithubRelayedTexts, ATokenAcrossTheCutLeavesNoCharacterOfItInTheAnswer) {
    const std::string path = "/repos/octo/hello/commits";
    const Json request{{"owner", "octo"}, {"repo", "hello"}};
    const std::string& token = host.server_token;
    const std::string tail = " and the rest of GitHub's words";
    // One way GitHub's words reach the caller: `cut` is the number of characters kept, `answer`
    // wraps the text as GitHub would send it, and `relayed` builds the expected text from words
    // whose token is already hidden.
    struct Road {
        const char* name;
        std::size_t cut;
        std::function<std::string(const std::string& text)> answer;  // GitHub's body
        std::function<std::string(const std::string& hidden)> relayed;
    };
    const Road roads[] = {
        {"message", vesk_core::helpers::kRelayedTextChars,
         [](const std::string& text) { return Json{{"message", text}}.dump(); },
         [](const std::string& hidden) { return vesk_core::helpers::relayed_text(hidden); }},
        {"body excerpt", 300, [](const std::string& text) { return text; },
         [](const std::string& hidden) { return hidden.substr(0, 300) + "..."; }},
    };
    for (const auto& road : roads) {
        for (std::size_t before = 1; before <= 16; ++before) {
            SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(before) + " characters before the cut");
            // With cut 300 and before 1, the head is 299 characters, so cutting first would keep
            // one token character. Hiding first leaves 299 m's, "[" and "...". With before 16, the
            // head is 284, "[hidden]" takes 8 and the last 8 are " and the".
            const std::string head(road.cut - before, 'm');
            const std::string expected = "GitHub API error 500: " + road.relayed(head + "[hidden]" + tail);
            host.github.script("GET", path, 500, road.answer(head + token + tail));
            const auto answer = post("/list_commits", request);
            // Equality over the whole detail leaves no room for a token character, so the HTTP
            // answer needs no separate search.
            EXPECT_EQ(answer.body.value("detail", std::string()), expected);
            host.github.script("GET", path, 500, road.answer(head + token + tail));
            const std::string text = tool_text(tool("github_get_commits", request));
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            // The tool text is only searched for the expected part, so this also rules out the
            // head followed by the token's first character anywhere in it.
            EXPECT_EQ(text.find(head + token.substr(0, 1)), std::string::npos);
        }
    }
}

TEST_F(GithubRelayedTexts, ASignInThatGithubRefusesWithAHugeErrorRelaysItNowhere) {
    // The refusal comes as status 200 with an "error" field, so the status alone does not tell the
    // sign-in that it failed.
    host.github.script("POST", "/login/oauth/access_token", 200, Json{{"error", std::string(kHuge, 'e')}}.dump());
    github_test::Answer arrived;
    const std::string log = logged_while([&] { arrived = host.link("octocat"); });
    EXPECT_EQ(arrived.status, 302);
    // The whole address is compared: the browser is sent back with a fixed error code and none of
    // GitHub's text.
    EXPECT_EQ(arrived.location, std::string(github_test::kCallback) + "?error=integration_error");
    EXPECT_LT(log.size(), kSmall);
}

}  // namespace
}  // namespace github_relayed_texts_test
