// docs/SETTINGS.md lists every setting the product reads. The scan below finds the
// settings in the sources of vesk_core, vesk_server_plugins and app, and the test fails
// naming each one the reference lacks, and each one the reference lists that no source
// reads any more.
//
// Settings are read by name through the configuration (`get_string`, `get_int`,
// `get_int_in_range`, `get_bool`, `set_override`), `std::getenv`, a plug-in's table of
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

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace settings_reference_tests {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

const std::regex kUpperName("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+");
const std::regex kAnyName("[A-Z][A-Z0-9_]*");
// The code just before a literal that is a setting's name by rule 1.
const std::regex kReadBefore(
    "(\\b(getenv|get_string|get_int|get_int_in_range|get_bool|set_override)\\s*\\(|\\bSetting\\s*[A-Za-z_0-9]*\\s*\\{)"
    "\\s*$");
// The code just before a literal that initialises a constant (rule 2): its name.
const std::regex kConstantBefore("\\b([A-Za-z_][A-Za-z_0-9]*)\\s*(=|\\{)\\s*$");
// A constant given by name to a reading call, possibly qualified (rule 2).
const std::regex kReadOfConstant(
    "(?:\\b(?:getenv|get_string|get_int|get_int_in_range|get_bool)\\s*\\(|\\bSetting\\s*\\{)\\s*"
    "(?:[A-Za-z_][A-Za-z_0-9]*::)*([A-Za-z_][A-Za-z_0-9]*)\\s*[,)}]");
const std::regex kMimeTypeMemberBefore("\\bMimeType\\s+[A-Za-z_0-9]+\\s*\\{\\s*$");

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
        for (std::sregex_iterator it(source.code.begin(), source.code.end(), kReadOfConstant), end; it != end; ++it) {
            constants_read.insert((*it)[1]);
        }
    }

    std::map<std::string, std::string> settings;
    std::vector<std::pair<std::string, std::string>> upper_names;  // name, where
    for (const auto& [path, source] : sources) {
        const std::string where = fs::relative(path, VESK_SOURCE_DIR).string();
        for (const auto& literal : source.literals) {
            if (!std::regex_match(literal.text, kAnyName)) continue;
            const std::string before = code_before(source, literal);
            std::smatch constant;
            if (std::regex_search(before, kReadBefore) ||
                (std::regex_search(before, constant, kConstantBefore) && constants_read.count(constant[1]))) {
                settings.emplace(literal.text, where);
            } else if (std::regex_match(literal.text, kUpperName) && !std::regex_search(before, kMimeTypeMemberBefore)) {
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
    const std::regex quoted_name("`([A-Z][A-Z0-9_]*)`");
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::string first_cell = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator it(first_cell.begin(), first_cell.end(), quoted_name), end; it != end; ++it) {
            names.insert((*it)[1]);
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

}  // namespace settings_reference_tests
