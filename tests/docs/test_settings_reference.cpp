// docs/SETTINGS.md lists every setting the product reads. The scan below finds the
// settings in the sources of vesk_core, vesk_server_plugins and app, and the test fails
// naming each one the reference lacks, and each one the reference lists that no source
// reads any more.
//
// Settings are read by name through the configuration (`get_string`, `get_int`,
// `get_int_in_range`, `get_bool`, `get_bytes_in_range`, `set_override`), `std::getenv`, a plug-in's table of
// `common::Setting` entries, or a named constant or table row that one of those later
// reads. A name is taken as a setting when its string literal (comments left out)
//   1. is the first argument of one of those calls, or the key of a `Setting{...}`;
//   2. initialises a constant that one of those calls is given by name; or
//   3. is an upper-case name with an underscore whose first word is the first word of a
//      setting found by 1 or 2 (VESK_, GITHUB_, GOOGLE_, ...), which catches the names
//      read through a helper or a table (`read_size(config, "VESK_HTTP_THREADS", ...)`,
//      the Google address table). The one family member that is no setting is the name
//      of a Drive MIME type in its table (`MimeType GOOGLE_DOCS{"GOOGLE_DOCS", ...}`).
#include <gtest/gtest.h>

#include "read_text.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/config/documented_names.hpp"
#include "vesk_core/config/setting_warnings.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace settings_reference_tests {

namespace fs = std::filesystem;

using vesk_test::read_text;

// One string literal of a source: its text (escapes left as written) and the code before
// it, comments replaced by a blank, so the context of a literal can be matched.
struct Literal {
    std::string text;
    std::size_t code_offset;  // where the literal starts in `SourceCode::code`
};

struct SourceCode {
    std::string code;  // the source with comments blanked and every literal's text kept
    std::vector<Literal> literals;
};

// A small C++ lexer: enough to tell comments, string and character literals (raw strings
// included) apart, which a pattern over the raw text cannot.
SourceCode lex(const std::string& source) {
    SourceCode out;
    std::size_t i = 0;
    const std::size_t n = source.size();
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
            out.code += ' ';
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            out.code += ' ';
        } else if (c == 'R' && i + 1 < n && source[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_'))) {
            const std::size_t open = source.find('(', i + 2);
            const std::string delimiter = source.substr(i + 2, open - (i + 2));
            const std::string closing = ")" + delimiter + "\"";
            const std::size_t end = source.find(closing, open);
            const std::size_t stop = end == std::string::npos ? n : end;
            out.literals.push_back({source.substr(open + 1, stop - open - 1), out.code.size()});
            out.code += "\"\"";
            i = end == std::string::npos ? n : end + closing.size();
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            std::string text;
            while (j < n && source[j] != c && source[j] != '\n') {
                if (source[j] == '\\' && j + 1 < n) {
                    text += source.substr(j, 2);
                    j += 2;
                } else {
                    text += source[j++];
                }
            }
            if (c == '"') out.literals.push_back({text, out.code.size()});
            out.code += c == '"' ? "\"\"" : "' '";
            i = j + 1;
        } else {
            out.code += c;
            ++i;
        }
    }
    return out;
}

std::vector<fs::path> product_sources() {
    std::vector<fs::path> files;
    for (const char* folder : {"vesk_core", "vesk_server_plugins", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(VESK_SOURCE_DIR) / folder)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp")) files.push_back(entry.path());
        }
    }
    return files;
}

// Names and the code around a literal are matched by hand: std::regex trips GCC 12's
// maybe-uninitialized warning in the sanitizer build, and the patterns are small.
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// [A-Z][A-Z0-9_]*
bool is_any_name(const std::string& text) {
    if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0]))) return false;
    for (const char c : text) {
        if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_')) {
            return false;
        }
    }
    return true;
}

// [A-Z][A-Z0-9]*(_[A-Z0-9]+)+: words of capitals and digits joined by single underscores.
bool is_upper_name(const std::string& text) {
    return is_any_name(text) && text.find('_') != std::string::npos && text.back() != '_' &&
           text.find("__") == std::string::npos;
}

const std::set<std::string> kReadCalls{"getenv",           "get_string", "get_int",
                                        "get_int_in_range", "get_bool",   "get_bytes_in_range"};

// Reads `code` backwards from `end`: blanks, then one identifier (empty when none).
struct Backwards {
    const std::string& code;
    std::size_t end;

    void skip_blanks() {
        while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) --end;
    }
    bool take(char c) {
        skip_blanks();
        if (end == 0 || code[end - 1] != c) return false;
        --end;
        return true;
    }
    std::string identifier() {
        skip_blanks();
        std::size_t from = end;
        while (from > 0 && is_identifier_char(code[from - 1])) --from;
        std::string name = code.substr(from, end - from);
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) return {};
        end = from;
        return name;
    }
};

// Rule 1: the code before a literal ends in `<read call>(` or `Setting [name] {`.
bool read_before(const std::string& before) {
    Backwards call{before, before.size()};
    if (call.take('(')) {
        const std::string name = call.identifier();
        return kReadCalls.count(name) || name == "set_override";
    }
    Backwards setting{before, before.size()};
    if (!setting.take('{')) return false;
    const std::string name = setting.identifier();
    return name == "Setting" || setting.identifier() == "Setting";
}

// Rule 2: the code before a literal ends in `name =` or `name {`; the name, or empty.
std::string constant_before(const std::string& before) {
    Backwards constant{before, before.size()};
    if (!constant.take('=') && !constant.take('{')) return {};
    return constant.identifier();
}

// The Drive MIME type table: the code before a literal ends in `MimeType name {`.
bool mime_type_member_before(const std::string& before) {
    Backwards member{before, before.size()};
    if (!member.take('{')) return false;
    const std::size_t after_type = member.end;
    if (member.identifier().empty()) return false;
    if (member.end == after_type || !std::isspace(static_cast<unsigned char>(before[member.end - 1]))) return false;
    return member.identifier() == "MimeType";
}

// Rule 2: the constants a reading call is given by name, `get_int(kName,` or
// `Setting{ns::kName}`, the last part of a qualified name kept.
std::set<std::string> constants_given_to_reads(const std::string& code) {
    std::set<std::string> names;
    const std::size_t n = code.size();
    auto skip_blanks = [&](std::size_t i) {
        while (i < n && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
        return i;
    };
    auto identifier_at = [&](std::size_t i) {
        std::size_t j = i;
        if (j < n && !std::isdigit(static_cast<unsigned char>(code[j]))) {
            while (j < n && is_identifier_char(code[j])) ++j;
        }
        return code.substr(i, j - i);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_identifier_char(code[i]) || (i > 0 && is_identifier_char(code[i - 1]))) continue;
        const std::string call = identifier_at(i);
        if (call.empty()) continue;
        std::size_t j = skip_blanks(i + call.size());
        const char open = kReadCalls.count(call) ? '(' : call == "Setting" ? '{' : 0;
        if (open == 0 || j >= n || code[j] != open) continue;
        j = skip_blanks(j + 1);
        std::string name = identifier_at(j);
        while (!name.empty() && code.compare(j + name.size(), 2, "::") == 0) {
            j += name.size() + 2;
            name = identifier_at(j);
        }
        if (name.empty()) continue;
        const std::size_t after = skip_blanks(j + name.size());
        if (after < n && (code[after] == ',' || code[after] == ')' || code[after] == '}')) names.insert(name);
    }
    return names;
}

std::string family_of(const std::string& name) { return name.substr(0, name.find('_')); }

// The code up to a literal, as far back as a context pattern needs.
std::string code_before(const SourceCode& source, const Literal& literal) {
    const std::size_t from = literal.code_offset > 200 ? literal.code_offset - 200 : 0;
    return source.code.substr(from, literal.code_offset - from);
}

// Every setting the product reads, with one source that reads it.
std::map<std::string, std::string> settings_read_by_the_product() {
    std::vector<std::pair<fs::path, SourceCode>> sources;
    for (const auto& path : product_sources()) sources.emplace_back(path, lex(read_text(path)));

    std::set<std::string> constants_read;
    for (const auto& [path, source] : sources) {
        for (const auto& name : constants_given_to_reads(source.code)) constants_read.insert(name);
    }

    std::map<std::string, std::string> settings;
    std::vector<std::pair<std::string, std::string>> upper_names;  // name, where
    for (const auto& [path, source] : sources) {
        const std::string where = fs::relative(path, VESK_SOURCE_DIR).string();
        for (const auto& literal : source.literals) {
            if (!is_any_name(literal.text)) continue;
            const std::string before = code_before(source, literal);
            if (read_before(before) || constants_read.count(constant_before(before))) {
                settings.emplace(literal.text, where);
            } else if (is_upper_name(literal.text) && !mime_type_member_before(before)) {
                upper_names.emplace_back(literal.text, where);
            }
        }
    }
    std::set<std::string> families;
    for (const auto& [name, where] : settings) families.insert(family_of(name));
    for (const auto& [name, where] : upper_names) {
        if (families.count(family_of(name))) settings.emplace(name, where);
    }
    return settings;
}

// The names in the first column of the reference's tables ("| `NAME` | ..." rows, several
// names in one cell allowed).
std::set<std::string> settings_in_the_reference() {
    std::set<std::string> names;
    std::istringstream lines(read_text(fs::path(VESK_SOURCE_DIR) / "docs" / "SETTINGS.md"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::string first_cell = line.substr(1, line.find('|', 1) - 1);
        for (std::size_t open = first_cell.find('`'); open != std::string::npos;) {
            const std::size_t close = first_cell.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string name = first_cell.substr(open + 1, close - open - 1);
            if (is_any_name(name)) names.insert(name);
            open = first_cell.find('`', close + 1);
        }
    }
    return names;
}

TEST(SettingsReference, ListsEverySettingTheProductReads) {
    const auto read = settings_read_by_the_product();
    const auto listed = settings_in_the_reference();
    // The scan itself must see the settings of every way of reading one.
    for (const char* known : {"VESK_LOG_LEVEL", "VESK_HTTP_THREADS", "TWITTER_AUTH_URL", "GOOGLE_CLIENT_ID",
                              "GOOGLE_ADMIN_API_ROOT", "CODE_INTERPRETER_MASTER_KEY", "VESK_MCP_ALLOWED_ORIGINS"}) {
        EXPECT_TRUE(read.count(known)) << "the scan no longer finds " << known;
    }
    EXPECT_FALSE(read.count("GOOGLE_DOCS")) << "a Drive MIME type's name is no setting";

    std::string missing;
    for (const auto& [name, where] : read) {
        if (!listed.count(name)) missing += "  " + name + " (read in " + where + ")\n";
    }
    if (!missing.empty()) ADD_FAILURE() << "settings the code reads that docs/SETTINGS.md does not list:\n" << missing;

    std::string stale;
    for (const auto& name : listed) {
        if (!read.count(name)) stale += "  " + name + "\n";
    }
    if (!stale.empty()) ADD_FAILURE() << "settings docs/SETTINGS.md lists that no product source reads:\n" << stale;
}

// The commands warn of a name no setting reads, knowing the names from the reference compiled
// in (vesk_core/CMakeLists.txt reads them): they must be the ones this test reads.
TEST(SettingsReference, TheCommandsKnowTheNamesItLists) {
    const auto compiled = vesk_core::config::documented_settings();
    EXPECT_EQ(std::set<std::string>(compiled.begin(), compiled.end()), settings_in_the_reference());
}

// The variables the scripts export and the Node tests read are in the environment of the
// commands they run: none may be warned of there, or every test run would warn.
TEST(SettingsReference, NoNameTheScriptsAndTestsSetIsWarnedOf) {
    std::set<std::string> names;
    const auto collect_after = [&](const std::string& text, const std::string& lead) {
        for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
            std::size_t end = at + lead.size();
            while (end < text.size() && is_identifier_char(text[end])) ++end;
            const std::string name = text.substr(at + lead.size(), end - at - lead.size());
            if (name.rfind("VESK_", 0) == 0) names.insert(name);
        }
    };
    for (const char* folder : {"scripts", "bench", "tests/node", ".ci"}) {
        for (auto it = fs::recursive_directory_iterator(fs::path(VESK_SOURCE_DIR) / folder);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->path().filename() == "node_modules") it.disable_recursion_pending();
            if (!it->is_regular_file()) continue;
            const std::string text = read_text(it->path());
            collect_after(text, "export ");
            collect_after(text, "process.env.");
        }
    }
    EXPECT_TRUE(names.count("VESK_TEST_REDIS_URL") && names.count("VESK_BINARY")) << "the scan found too little";
    std::vector<std::string> environment(names.begin(), names.end());
    for (const auto& warning : vesk_core::config::setting_warnings(vesk_core::ConfigService(), environment)) {
        ADD_FAILURE() << warning;
    }
}

}  // namespace settings_reference_tests
