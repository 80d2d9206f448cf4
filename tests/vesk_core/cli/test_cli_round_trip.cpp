/*
 * Runs the built program through a shell and checks its exit status, stdout, stderr and what it
 * leaves on disk. Each test works in its own TempDir and names a data folder inside it, so a store
 * made by one command is found by the next and by no other test. Printed keys and tokens are fed
 * to later commands or checked in this process through the services on the same folder. Status 0
 * is success, 2 a command line that is malformed or incomplete, 1 a well-formed command that was
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/program_run.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/host/services.hpp"
#include "support/temp_dir.hpp"

namespace vesk_core::cli {
namespace {

using vesk_test::ProgramRun;

// Wraps a word in single quotes, inside which a POSIX shell changes nothing. A single quote cannot
// be escaped there, so it closes the quotes, adds an escaped one and opens them again: it's
// becomes 'it'\''s'. An empty word becomes '' and so still counts as an argument.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

// Runs the real program with a clean store environment, capturing both streams.
ProgramRun vesk(const std::vector<std::string>& words, const vesk_test::TempDir& scratch,
                const std::string& secret_key = "", const std::string& setting = "") {
    // Appends, not `" " + quoted(...)`: GCC 12 at -O3 misreads that temporary as an
    // overlapping copy (-Wrestrict).
    std::string command = "env -u VESK_DATABASE_URL -u VESK_SECRET_KEY -u VESK_REDIS_URL ";
    // An empty key leaves the variable unset, which is not the same as set to nothing. Assignments
    // must stand after the -u options and before the program, since env takes the first word
    // without = as the command to run.
    if (!secret_key.empty()) {
        command += "VESK_SECRET_KEY=";
        command += quoted(secret_key);
        command += ' ';
    }
    // The quotes can wrap the name as well because env, not the shell, parses this assignment.
    if (!setting.empty()) {
        command += quoted(setting);  // NAME=VALUE, for env
        command += ' ';
    }
    command += quoted(VESK_BINARY);
    for (const auto& word : words) {
        command += ' ';
        command += quoted(word);
    }
    // The redirection truncates the file, so runs that share a scratch folder can reuse it one
    // after another, but not at the same time. It sits beside the data folder and not in it, so
    // tests that list a data folder do not find it there.
    const std::string err_path = (scratch.path() / "stderr.txt").string();
    command += " 2>";
    command += quoted(err_path);
    ProgramRun run = vesk_test::run_shell(command);
    std::ifstream in(err_path);
    std::stringstream text;
    // When stderr was empty this sets failbit on text, and str() still gives an empty string.
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

// Gives the rest of the first line that starts with name=, or an empty string if there is none,
// which the callers' length checks then catch. Matching at position 0 alone keeps "id" from
// finding "user_id=...".
std::string value_of(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return {};
}

TEST(CliRoundTrip, ClientKeyAndUserTokenWorkAgainstTheStore) {
    vesk_test::TempDir dir;
    const std::string data = (dir.path() / "var").string();

    const ProgramRun client = vesk({"client", "create", "reporting", "--can-get-integrations", "--data-dir", data}, dir);
    // These two stop the test on failure, because back() and size() - 1 below need a non-empty
    // output.
    ASSERT_EQ(client.status, 0) << client.err;
    ASSERT_FALSE(client.out.empty());
    EXPECT_EQ(client.out.back(), '\n');
    const std::string key = client.out.substr(0, client.out.size() - 1);
    // 43 characters is 32 bytes in unpadded base64url: 256 bits at 6 a character, rounded up.
    EXPECT_EQ(key.size(), 43u) << "stdout must hold the key alone: " << client.out;
    // Notices go to stderr, which often ends up in logs, so the key must not be repeated there.
    EXPECT_EQ(client.err.find(key), std::string::npos);
    // The first command made the store, and says where; the next ones find it.
    const std::string notice = "No store was in " + data + ": created a new one, " + data + "/vesk.db.";
    EXPECT_NE(client.err.find(notice), std::string::npos) << client.err;

    const ProgramRun user = vesk({"user", "create", "alice@example.com", "--client-key", key, "--expires-in", "3600",
                           "--data-dir", data},
                          dir);
    ASSERT_EQ(user.status, 0) << user.err;
    EXPECT_EQ(user.err.find("No store was in"), std::string::npos) << user.err;
    const ProgramRun second = vesk({"client", "create", "other", "--data-dir", data}, dir);
    EXPECT_EQ(second.err.find("No store was in"), std::string::npos) << second.err;
    // A typo in --data-dir: no store is there to know the client key, and none is left there.
    const ProgramRun typo = vesk({"user", "create", "bob", "--client-key", key, "--data-dir", data + "2"}, dir);
    EXPECT_EQ(typo.status, 1);
    EXPECT_NE(typo.err.find("vesk user: --client-key is not the key of any client: no store is in " + data +
                            "2 (give --data-dir the folder of the server's store); nothing was made there"),
              std::string::npos)
        << typo.err;
    EXPECT_EQ(typo.err.find("created a new one"), std::string::npos) << typo.err;
    // The mistyped folder is a sibling, var2 beside var, so it can only exist if the failed
    // command made it.
    EXPECT_FALSE(std::filesystem::exists(data + "2"));
    const std::string user_id = value_of(user.out, "user_id");
    const std::string token = value_of(user.out, "token");
    // A UUID in text form: 32 hex digits and 4 dashes.
    EXPECT_EQ(user_id.size(), 36u) << user.out;
    EXPECT_EQ(token.size(), 43u) << user.out;

    // Opens the same store in this process once the commands have exited, so what they wrote is
    // checked through the services and not just by what they printed.
    const auto store = host::build_store_services(ConfigService(), data);
    const auto found = store.client_aware_service->get_client_by_api_key(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "reporting");
    EXPECT_TRUE(found->can_get_integrations);
    EXPECT_TRUE(store.verify_client_service->is_api_key_valid(key));
    // The token is checked together with the client key it was made under, and gives back the user
    // id the command printed.
    EXPECT_EQ(store.verify_token_service->verify_token_and_get_user_id(key, "Bearer " + token), user_id);
    EXPECT_EQ(store.get_user_service->get_user(key, user_id).identifier, "alice@example.com");
}

TEST(CliRoundTrip, BadArgumentsExitWithAMessage) {
    vesk_test::TempDir dir;
    const std::string data = (dir.path() / "var").string();
    // Status 2 covers unknown, missing, surplus or out-of-range arguments, such as an --expires-in
    // of 0. The last two rows are well formed and fail with 1 only when their values are used: a
    // key no client has, and a config file that does not exist.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"client"}, 2},
        {{"client", "create"}, 2},
        {{"client", "create", "a", "b", "--data-dir", data}, 2},
        {{"client", "delete", "a"}, 2},
        {{"client", "create", "a", "--bogus"}, 2},
        {{"client", "create", "a", "--data-dir"}, 2},
        {{"user", "create", "alice", "--data-dir", data}, 2},
        {{"user", "create", "--client-key", "k", "--data-dir", data}, 2},
        {{"user", "create", "alice", "--client-key", "k", "--expires-in", "0", "--data-dir", data}, 2},
        {{"user", "create", "alice", "--client-key", "k", "--expires-in", "soon", "--data-dir", data}, 2},
        {{"user", "create", "alice", "--client-key", "not-a-key", "--data-dir", data}, 1},
        {{"client", "create", "a", "--config", (dir.path() / "missing.env").string(), "--data-dir", data}, 1},
    };
    for (const auto& [words, expected] : cases) {
        const ProgramRun run = vesk(words, dir);
        EXPECT_EQ(run.status, expected) << testing::PrintToString(words) << "\n" << run.err;
        // A script that captures stdout must not take an error message for a key.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(run.err.empty());
    }
}

// A command that fails makes nothing it did not find: no folder, store or key file, however
// deep the folder it was given, and a folder that was there keeps what it held and no more.
TEST(CliRoundTrip, AFailedCommandLeavesTheDataFolderAsItFoundIt) {
    vesk_test::TempDir dir;
    const auto there = dir.path() / "there";
    std::filesystem::create_directories(there);
    std::ofstream(there / "notes.txt") << "kept";
    struct Case {
        std::vector<std::string> words;
        std::string secret_key;
    };
    // Three starting points: a missing folder, a missing folder whose parent is missing too, and
    // an existing one that holds a file.
    for (const std::string& data : {(dir.path() / "new").string(), (dir.path() / "deep" / "er").string(), there.string()}) {
        const Case cases[] = {
            {{"user", "create", "alice", "--client-key", "no-client-has-this-key", "--data-dir", data}, ""},
            {{"client", "create", "app", "--data-dir", data}, "not-a-key"},  // refused after the store is opened
            {{"client", "create", "app", "--data-dir", data, "--config", (dir.path() / "missing.env").string()}, ""},
        };
        for (const auto& c : cases) {
            const ProgramRun run = vesk(c.words, dir, c.secret_key);
            EXPECT_EQ(run.status, 1) << testing::PrintToString(c.words) << "\n" << run.err;
            // Checked after every command, whichever folder it was given. Looking for "deep" and
            // not "deep/er" also catches a parent left behind after its child was removed.
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "new")) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "deep")) << run.err;
            std::vector<std::string> held;
            // The iterator's order is unspecified, which does not matter while a single name is
            // expected.
            for (const auto& entry : std::filesystem::directory_iterator(there)) held.push_back(entry.path().filename());
            EXPECT_EQ(held, std::vector<std::string>{"notes.txt"}) << testing::PrintToString(c.words) << "\n" << run.err;
        }
    }
}

// The warnings of config/setting_warnings.hpp come from the command itself, which goes on.
TEST(CliRoundTrip, AMisspeltSettingIsNamedAndTheCommandGoesOn) {
    vesk_test::TempDir dir;
    const auto config = dir.path() / "vesk.env";
    // One line with a misspelt name and one without =, so that both kinds of file warning appear
    // next to the environment's, which is passed as the setting below.
    std::ofstream(config) << "VESK_MAX_BODY_BYTE=1MiB\nnot a line\n";
    const std::string data = (dir.path() / "var").string();
    const ProgramRun run = vesk({"client", "create", "app", "--data-dir", data, "--config", config.string()}, dir,
                                "", "VESK_MAX_SERVERBYTES=64MiB");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& warning :
         {std::string("VESK_MAX_SERVERBYTES is set in the environment, but no setting has that name, so it is ignored; did you "
          "mean VESK_MAX_SERVER_BYTES?"),
          config.string() + " line 1: no setting has the name VESK_MAX_BODY_BYTE, so the line is ignored; did you "
                            "mean VESK_MAX_BODY_BYTES?",
          config.string() + " line 2 is no KEY=VALUE line, # comment or blank line, so it is ignored"}) {
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    }
}

TEST(CliRoundTrip, AStoreRefusesToStartWithAnotherKey) {
    vesk_test::TempDir dir;
    const std::string data = (dir.path() / "var").string();
    // 64 hex digits make 32 bytes, so both keys are well formed and the refusal below can only be
    // about which key it is.
    const std::string key = std::string(64, 'a');
    const std::string other = std::string(64, 'b');
    ASSERT_EQ(vesk({"client", "create", "first", "--data-dir", data}, dir, key).status, 0);
    // Shows that a second start with the same key is accepted, so the next refusal is due to the
    // changed key and not to reopening the store.
    ASSERT_EQ(vesk({"client", "create", "second", "--data-dir", data}, dir, key).status, 0);

    const ProgramRun refused = vesk({"client", "create", "third", "--data-dir", data}, dir, other);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("VESK_SECRET_KEY is not the key its credentials were sealed with"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find(other), std::string::npos) << "the key must never be printed";
    EXPECT_EQ(refused.err.find(key), std::string::npos);
    // The generated key file is the other way to hold the wrong key; a start refused so
    // keeps no key of its own, so the next one is not bound to it.
    const ProgramRun generated = vesk({"client", "create", "third", "--data-dir", data}, dir);
    EXPECT_EQ(generated.status, 1);
    EXPECT_NE(generated.err.find("secret.key was missing"), std::string::npos) << generated.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data) / "secret.key"));
    // The right key still works after both refusals, so neither of them bound the store to another
    // key.
    EXPECT_EQ(vesk({"client", "create", "third", "--data-dir", data}, dir, key).status, 0);
}

}  // namespace
}  // namespace vesk_core::cli
