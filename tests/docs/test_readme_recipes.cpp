// The README's command blocks run as a newcomer pastes them: the quick start against a
// `vesk serve` as scripts/run starts it, and the several-processes recipe on its own
// Redis, PostgreSQL, two servers and two workers. Each section's blocks run in order in one
// bash (so variables carry from block to block), from a folder where
// build/release/app/vesk is the tree's `vesk`; the fixed ports and /tmp folders the README
// names are swapped for free ports and folders of the test's own, so runs can overlap.
// Whole-line comments in a block are the output it shows: they must appear, in order, in
// what the block printed ("..." standing for any text on the line). The README's rule for
// MCP tool names is checked against the route catalogue.
#include <gtest/gtest.h>

#include "read_text.hpp"
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/free_port.hpp"
#include "support/plugin_surface.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/package.hpp"

namespace readme_recipe_tests {

namespace fs = std::filesystem;

using vesk_test::read_text;

std::string readme() { return read_text(fs::path(VESK_SOURCE_DIR) / "README.md"); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t indent_of(const std::string& line) {
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

bool blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The text under a heading, up to the next heading of any level.
std::string section(const std::string& text, const std::string& heading) {
    const auto lines = lines_of(text);
    std::string out;
    bool inside = false;
    for (const auto& line : lines) {
        if (line.rfind('#', 0) == 0) {
            if (inside) break;
            inside = line == heading;
            continue;
        }
        if (inside) out += line + "\n";
    }
    return out;
}

// The indented code blocks of a section, dedented: a block starts after a blank line, four or
// more columns right of the prose above it (a list item's code sits right of its text).
std::vector<std::string> code_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    const auto lines = lines_of(text);
    std::size_t prose_indent = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (blank(lines[i])) continue;
        const std::size_t indent = indent_of(lines[i]);
        const bool after_blank = i > 0 && blank(lines[i - 1]);
        if (!after_blank || indent < prose_indent + 4) {
            prose_indent = indent;
            continue;
        }
        std::string block;
        std::size_t end = i;
        while (end < lines.size() && (blank(lines[end]) || indent_of(lines[end]) >= indent)) {
            block += (blank(lines[end]) ? std::string() : lines[end].substr(indent)) + "\n";
            ++end;
        }
        while (block.size() > 1 && block.substr(block.size() - 2) == "\n\n") block.pop_back();
        blocks.push_back(block);
        i = end - 1;
    }
    return blocks;
}

// The output a block shows: its whole-line comments, a comment that starts with two spaces
// going on with the one before.
std::vector<std::string> shown_output(const std::string& block) {
    std::vector<std::string> shown;
    for (const auto& line : lines_of(block)) {
        if (line.rfind("#  ", 0) == 0 && !shown.empty()) shown.back() += line.substr(3);
        else if (line.rfind("# ", 0) == 0) shown.push_back(line.substr(2));
    }
    return shown;
}

std::vector<std::string> pieces_of(const std::string& shown) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (auto at = shown.find("..."); at != std::string::npos; at = shown.find("...", from)) {
        pieces.push_back(shown.substr(from, at - from));
        from = at + 3;
    }
    pieces.push_back(shown.substr(from));
    return pieces;
}

// Where a match of `shown` in `printed` at or after `from` ends ("..." standing for any text
// within one line), or npos. Each piece is taken at its first place, which leaves the most
// room for the pieces after it.
std::size_t find_shown(const std::string& printed, std::size_t from, const std::string& shown) {
    auto pieces = pieces_of(shown);
    if (pieces.front().empty()) pieces.erase(pieces.begin());
    for (auto start = printed.find(pieces.front(), from); start != std::string::npos;
         start = printed.find(pieces.front(), start + 1)) {
        std::size_t at = start + pieces.front().size();
        bool whole = true;
        for (std::size_t i = 1; i < pieces.size() && whole; ++i) {
            const auto next = pieces[i].empty() ? at : printed.find(pieces[i], at);
            whole = next != std::string::npos && printed.find('\n', at) >= next;
            if (whole) at = next + pieces[i].size();
        }
        if (whole) return at;
    }
    return std::string::npos;
}

// Where in `printed` each shown line is missing, in order; empty when all are there.
std::string missing_output(const std::string& block, const std::string& printed) {
    std::string missing;
    std::size_t from = 0;
    for (const auto& shown : shown_output(block)) {
        const auto end = find_shown(printed, from, shown);
        if (end == std::string::npos) {
            missing += "  " + shown + "\n";
        } else {
            from = end;
        }
    }
    return missing;
}

// In one pass, so that a port put in for one is never read again as another.
std::string replaced(const std::string& text, const std::map<std::string, std::string>& swaps) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool swapped = false;
        for (const auto& [from, to] : swaps) {
            if (text.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                swapped = true;
                break;
            }
        }
        if (!swapped) out += text[i++];
    }
    return out;
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool command_exists(const std::string& name) {
    return vesk_test::run_shell("command -v " + name + " >/dev/null 2>&1").status == 0;
}

// What a block needs that this machine may lack, or "" when all is there.
std::string missing_tools() {
    for (const char* tool : {"bash", "curl", "psql", "redis-server", "redis-cli", "openssl", "setsid", "timeout"}) {
        if (!command_exists(tool)) return std::string(tool) + " is not installed";
    }
    if (vesk_test::run_shell("ls -d /usr/lib/postgresql/*/bin >/dev/null 2>&1").status != 0) {
        return "the PostgreSQL server (Debian's postgresql) is not installed";
    }
    if (::geteuid() != 0 && vesk_test::run_shell("sudo -n true >/dev/null 2>&1").status != 0) {
        return "PostgreSQL runs as postgres: the blocks need root or sudo without a password";
    }
    return "";
}

#define VESK_REQUIRE_README_TOOLS()                                                            \
    do {                                                                                       \
        const std::string vesk_missing_ = missing_tools();                                    \
        if (!vesk_missing_.empty()) {                                                          \
            if (std::getenv("VESK_TEST_REQUIRE_SERVICES")) FAIL() << vesk_missing_;           \
            GTEST_SKIP() << vesk_missing_;                                                     \
        }                                                                                      \
    } while (0)

// A section's blocks run in one bash from `dir`, stopped after `seconds`, each block's
// output kept apart; the shell's process group is killed at the end, whatever is left.
class ReadmeBlocks {
public:
    ReadmeBlocks(const vesk_test::TempDir& dir, std::vector<std::string> blocks) : dir_(dir), blocks_(std::move(blocks)) {
        fs::create_directories(dir_.path() / "build" / "release" / "app");
        fs::create_symlink(VESK_BINARY, dir_.path() / "build" / "release" / "app" / "vesk");
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    }
    ~ReadmeBlocks() {
        const std::string group = read_text(dir_.path() / "shell.pid");
        if (!group.empty()) vesk_test::run_shell("kill -KILL -" + group + " 2>/dev/null");
    }

    // The exit status of the shell; printed() then holds each block's output.
    int run(int seconds) {
        std::string script = "echo $$ > shell.pid\n";
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            script += "echo '@@block " + std::to_string(i) + "@@'\n" + blocks_[i] + "\n";
        }
        std::ofstream(dir_.path() / "blocks.sh") << script;
        // A newcomer's shell: none of the settings a test run may have set.
        std::string line = "cd " + shell_quote(dir_.str()) + " && env";
        for (const char* name : {"VESK_DATABASE_URL", "VESK_REDIS_URL", "VESK_SECRET_KEY", "VESK_API_URL",
                                 "VESK_WHITELISTED_KEYS", "VESK_LOG_LEVEL", "VESK_CONFIG"}) {
            line += std::string(" -u ") + name;
        }
        line += " VESK_HTTP_THREADS=8 timeout -k 5 " + std::to_string(seconds) +
                " setsid bash -euo pipefail blocks.sh > out.txt 2> err.txt < /dev/null";
        const int status = vesk_test::run_shell(line).status;
        const std::string out = read_text(dir_.path() / "out.txt");
        printed_.assign(blocks_.size(), "");
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::string mark = "@@block " + std::to_string(i) + "@@\n";
            const auto begin = out.find(mark);
            if (begin == std::string::npos) break;
            const auto end = out.find("@@block " + std::to_string(i + 1) + "@@\n");
            printed_[i] = out.substr(begin + mark.size(), end == std::string::npos ? std::string::npos : end - begin - mark.size());
        }
        return status;
    }
    const std::string& printed(std::size_t i) const { return printed_.at(i); }
    std::string errors() const { return read_text(dir_.path() / "err.txt"); }
    std::string log(const std::string& name) const { return read_text(dir_.path() / name); }

private:
    const vesk_test::TempDir& dir_;
    std::vector<std::string> blocks_;
    std::vector<std::string> printed_;
};

std::string port_text() { return std::to_string(vesk_test::unused_loopback_port()); }

void expect_blocks_show_their_output(const std::vector<std::string>& blocks, const ReadmeBlocks& run) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string missing = missing_output(blocks[i], run.printed(i));
        EXPECT_TRUE(missing.empty()) << "block " << i + 1 << ":\n" << blocks[i] << "\ndid not print\n" << missing
                                     << "it printed:\n" << run.printed(i);
    }
}

// Steps 1 to 5 pasted twice in a row (the second paste remakes the database), then step 6,
// which stops the database and removes its folder.
TEST(ReadmeQuickStart, EveryBlockRunsAsPastedTwiceAndAnswersAsShownAndTheLastStopsIt) {
    VESK_REQUIRE_README_TOOLS();
    const auto blocks = code_blocks(section(readme(), "## Quick start: a first answer"));
    ASSERT_EQ(blocks.size(), 6u) << "the quick start's steps changed: review this test";
    vesk_test::TempDir dir;
    const std::string port = port_text();
    const std::string pg_port = port_text();
    const std::string shop = dir.str() + "/shop-db";
    std::vector<std::string> steps;
    for (const auto& block : blocks) {
        steps.push_back(replaced(block, {{"127.0.0.1:8080", "127.0.0.1:" + port}, {"15432", pg_port}, {"/tmp/shop-db", shop}}));
    }
    std::vector<std::string> swapped(steps.begin(), steps.end() - 1);
    swapped.insert(swapped.end(), steps.begin(), steps.end());
    // scripts/run's server, its data in ./var; the blocks' PostgreSQL is stopped at the end.
    swapped.front() = "$PWD/build/release/app/vesk serve --port " + port + " --data-dir var 2> serve.log &\n" +
                      "until curl -s -o /dev/null http://127.0.0.1:" + port + "/; do sleep 0.2; done\n" + swapped.front();
    ReadmeBlocks run(dir, swapped);
    const int status = run.run(200);
    const bool left = fs::exists(shop);
    if (left) {
        vesk_test::run_shell("cd " + shell_quote(dir.str()) + " && PG=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1) && "
                             "if [ \"$(id -u)\" = 0 ]; then runuser -u postgres -- $PG/pg_ctl -D shop-db/data -m immediate stop; "
                             "else sudo -n -u postgres $PG/pg_ctl -D shop-db/data -m immediate stop; sudo -n rm -rf shop-db; fi "
                             ">/dev/null 2>&1");
    }
    EXPECT_EQ(status, 0) << run.errors() << "\nserver log:\n" << run.log("serve.log");
    expect_blocks_show_their_output(swapped, run);
    EXPECT_FALSE(left) << "the last step left the database's folder\n" << run.errors();
    // The second paste complains of nothing the first made (initdb's "exists but is not
    // empty", createdb's "already exists", pg_ctl's "could not start server").
    for (const char* complaint : {"exists", "could not", "ERROR", "FATAL"}) {
        EXPECT_EQ(run.errors().find(complaint), std::string::npos) << run.errors();
    }
}

TEST(ReadmeSeveralProcesses, TheOneMachineRecipeRunsAsPastedAndItsWorkersAnswer) {
    VESK_REQUIRE_README_TOOLS();
    const auto blocks = code_blocks(section(readme(), "### On one machine"));
    ASSERT_EQ(blocks.size(), 5u) << "the recipe's steps changed: review this test";
    vesk_test::TempDir dir;
    const std::string deploy = dir.str() + "/deploy";
    const std::map<std::string, std::string> swaps{{"16379", port_text()}, {"15433", port_text()}, {"8081", port_text()},
                                                   {"8082", port_text()}, {"/tmp/vesk-deploy", deploy}};
    std::vector<std::string> swapped;
    for (const auto& block : blocks) swapped.push_back(replaced(block, swaps));
    ReadmeBlocks run(dir, swapped);
    const int status = run.run(180);
    EXPECT_EQ(status, 0) << run.errors();
    expect_blocks_show_their_output(swapped, run);
    // The last block stopped every process and removed the deployment's folder.
    EXPECT_FALSE(fs::exists(deploy)) << run.errors();
    if (fs::exists(deploy)) {
        vesk_test::run_shell("redis-cli -p " + swaps.at("16379") + " shutdown nosave >/dev/null 2>&1; cd " +
                             shell_quote(deploy) + " && PG=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1) && "
                             "(runuser -u postgres -- $PG/pg_ctl -D pg/data -m immediate stop || "
                             "sudo -n -u postgres $PG/pg_ctl -D pg/data -m immediate stop; sudo -n rm -rf " +
                             shell_quote(deploy) + ") >/dev/null 2>&1");
    }
}

// The README's rule: a tool is named after its plug-in and its route's handler, and the
// examples it gives of a handler named otherwise than its path hold.
TEST(ReadmeToolNames, EveryToolIsNamedAfterItsPluginAndItsRoutesHandler) {
    // The prose as one line: a sentence may wrap anywhere.
    std::string text;
    for (const auto& line : lines_of(section(readme(), "## Quick start: a first answer"))) {
        text += (text.empty() ? "" : " ") + line.substr(indent_of(line));
    }
    ASSERT_NE(text.find("`<plug-in>_<handler>`"), std::string::npos);
    std::map<std::string, std::string> tool_of_path;  // "/connectors/<plug-in>/<route>" -> its tool
    vesk_server_plugins::initialize();
    int tools = 0;
    for (const auto& plugin_class : vesk_core::plugin::PluginRegistry::instance().classes()) {
        SCOPED_TRACE(plugin_class.info.name);
        const auto surface = vesk_test::plugin_surface(plugin_class);
        if (!surface) continue;  // tool-hub plug-ins: their tools are the hub's, at run time
        for (std::size_t i = 0; i < surface->routes.size(); ++i) {
            if (!surface->route_tools[i].empty()) tool_of_path[surface->routes[i]["path"].get<std::string>()] = surface->route_tools[i];
        }
        // route_tools names each route's tool as <plug-in>_<handler>: every listed tool is one of them.
        for (const auto& tool : surface->tools) {
            const std::string name = tool.at("name").get<std::string>();
            ++tools;
            EXPECT_NE(std::find(surface->route_tools.begin(), surface->route_tools.end(), name), surface->route_tools.end())
                << name << " is not <plug-in>_<handler> of any route";
        }
    }
    EXPECT_GE(tools, 1);
    // "`/tweet_search` is `twitter_search`": the plug-in is the tool's first word that names one.
    int examples = 0;
    for (auto is = text.find("` is `"); is != std::string::npos; is = text.find("` is `", is + 1)) {
        const auto open = text.rfind('`', is - 1);
        const auto close = text.find('`', is + 6);
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
        const std::string path = text.substr(open + 1, is - open - 1);
        const std::string tool = text.substr(is + 6, close - is - 6);
        bool found = false;
        for (const auto& [route, route_tool] : tool_of_path) {
            if (route_tool == tool && route.size() > path.size() && route.compare(route.size() - path.size(), path.size(), path) == 0) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << "the README says " << path << " is " << tool << "; the catalogue does not";
        ++examples;
    }
    EXPECT_GE(examples, 2);
}

}  // namespace readme_recipe_tests
