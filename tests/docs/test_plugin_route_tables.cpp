// Each plug-in's README lists its routes (method, path, MCP tool, body fields) between
// the markers below, made from the route catalogue, so that the list cannot drift from
// what is served. VESK_UPDATE_SNAPSHOTS=1 rewrites the lists (scripts/readme-routes).
#include <gtest/gtest.h>

#include "read_text.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/plugin_surface.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/package.hpp"

namespace route_table_tests {

namespace fs = std::filesystem;
using vesk_core::Json;

// Both markers are part of what route_table returns, so with_table swaps them out together with
// the text between them and the next run finds them again. Changing either string here leaves the
// existing sections unrecognised, and a second list would be appended to each README.
constexpr const char* kBegin = "<!-- routes:begin -->";
constexpr const char* kEnd = "<!-- routes:end -->";

bool updating() {
    const char* flag = std::getenv("VESK_UPDATE_SNAPSHOTS");
    // Exactly "1" turns rewriting on; an empty value or "true" still compares.
    return flag != nullptr && std::string(flag) == "1";
}

using vesk_test::read_text;

// A table cell holds no bar and no line break.
std::string cell(std::string text) {
    // A raw bar would open an extra column and a line break would end the row, so a|b becomes a\|b
    // and a break becomes a space.
    std::string out;
    for (const char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

// A field's type in words: JSON Schema's type names, "array of ...", "... or null", the
// name of a nested model, or the values of an enumeration.
std::string type_text(const Json& schema, const Json& defs) {
    if (schema.contains("$ref")) {
        const std::string ref = schema["$ref"].get<std::string>();
        // The last segment of the reference is the key into defs: "#/$defs/Mode" looks up "Mode".
        // A name that defs lacks yields an empty object and is printed as it stands.
        const std::string name = ref.substr(ref.rfind('/') + 1);
        const Json def = defs.value(name, Json::object());
        if (def.contains("enum")) {
            std::string values;
            // dump() keeps the JSON quotes, so the strings a and b read: one of "a", "b".
            for (const auto& value : def["enum"]) values += (values.empty() ? "" : ", ") + value.dump();
            return "one of " + values;
        }
        return name;
    }
    if (schema.contains("anyOf")) {
        std::string out;
        // Each alternative goes through this function again, so a string type beside a null type
        // reads "string or null".
        for (const auto& member : schema["anyOf"]) out += (out.empty() ? "" : " or ") + type_text(member, defs);
        return out;
    }
    if (schema.contains("enum")) {
        std::string values;
        for (const auto& value : schema["enum"]) values += (values.empty() ? "" : ", ") + value.dump();
        return "one of " + values;
    }
    const std::string type = schema.value("type", "any");
    if (type == "array" && schema.contains("items")) return "array of " + type_text(schema["items"], defs);
    return type;
}

std::string body_table(const Json& body) {
    const Json defs = body.value("$defs", Json::object());
    const Json required = body.value("required", Json::array());
    const auto is_required = [&](const std::string& name) {
        for (const auto& r : required) {
            if (r == name) return true;
        }
        return false;
    };
    const Json properties = body.value("properties", Json::object());
    std::string out = "| field | type | required or default |\n|---|---|---|\n";
    // Two passes put the required fields first; within each pass the order is that of
    // properties.items().
    for (const bool wanted : {true, false}) {
        for (const auto& [name, schema] : properties.items()) {
            if (is_required(name) != wanted) continue;
            // Presence decides, not value: a default of null is shown as `null`, while a field
            // with no default is "optional".
            const std::string need = wanted ? "required" : schema.contains("default") ? "`" + schema["default"].dump() + "`" : "optional";
            out += "| `" + name + "` | " + cell(type_text(schema, defs)) + " | " + cell(need) + " |\n";
        }
    }
    return out;
}

std::string route_table(const vesk_test::PluginSurface& surface) {
    std::string out = std::string(kBegin) +
                      "\n<!-- Made from the route catalogue (`vesk routes`); scripts/readme-routes rewrites it. -->\n\n"
                      "| method | path | MCP tool |\n|---|---|---|\n";
    for (std::size_t i = 0; i < surface.routes.size(); ++i) {
        const Json& route = surface.routes[i];
        // route_tools runs parallel to routes by index, and an empty entry leaves the tool cell
        // blank. at() throws if the two lengths disagree.
        const std::string& tool = surface.route_tools.at(i);
        out += "| " + route["method"].get<std::string>() + " | `" + route["path"].get<std::string>() + "` | " +
               (tool.empty() ? std::string() : "`" + tool + "`") + " |\n";
    }
    // A second loop, because a body section between two rows would break the route table apart.
    for (std::size_t i = 0; i < surface.routes.size(); ++i) {
        const Json& route = surface.routes[i];
        if (!route.contains("request_body") || route["request_body"].is_null()) continue;
        const std::string& tool = surface.route_tools.at(i);
        out += "\n`" + route["method"].get<std::string>() + " " + route["path"].get<std::string>() + "`" +
               (tool.empty() ? std::string() : " (tool `" + tool + "`, its argument `request` is this body)") +
               ", the JSON body:\n\n" + body_table(route["request_body"]);
    }
    // No newline follows the end marker: with_table keeps whatever came after the old one, so an
    // up-to-date README comes back byte for byte.
    return out + kEnd;
}

// The README with its marked section replaced, or with a "Routes" section added at the end.
std::string with_table(const std::string& readme, const std::string& table) {
    const auto begin = readme.find(kBegin);
    const auto end = readme.find(kEnd);
    // A missing marker, or an end before the begin, counts as no section: the text is kept whole
    // and the list goes at the end.
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return readme + (readme.empty() || readme.back() == '\n' ? "" : "\n") + "\n## Routes\n\n" + table + "\n";
    }
    return readme.substr(0, begin) + table + readme.substr(end + std::string(kEnd).size());
}

TEST(PluginRouteTables, EveryPluginsReadmeListsItsRoutesAsTheCatalogueHasThem) {
    vesk_server_plugins::initialize();
    int checked = 0;
    for (const auto& plugin_class : vesk_core::plugin::PluginRegistry::instance().classes()) {
        const std::string& name = plugin_class.info.name;
        SCOPED_TRACE(name);
        const auto surface = vesk_test::plugin_surface(plugin_class);
        if (!surface) continue;  // tool-hub plug-ins: their routes are the hub's, at run time
        const fs::path path = fs::path(VESK_SOURCE_DIR) / "vesk_server_plugins" / name / "README.md";
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::string readme = read_text(path);
        const std::string expected = with_table(readme, route_table(*surface));
        // Counted before the update branch, so a rewriting run also meets the check after the
        // loop.
        ++checked;
        if (updating()) {
            // An unchanged README is not opened for writing. Binary mode matches read_text, so
            // line endings survive.
            if (expected != readme) std::ofstream(path, std::ios::binary) << expected;
            continue;
        }
        EXPECT_NE(readme.find(kBegin), std::string::npos) << path << " has no route list; run scripts/readme-routes";
        // Comparing inside EXPECT_TRUE keeps a failure from printing both whole READMEs.
        EXPECT_TRUE(expected == readme) << "The route list of " << path
                                        << " differs from the route catalogue; run scripts/readme-routes and review "
                                           "the diff";
    }
    // Without this, a run in which no plug-in yields a surface would pass having compared nothing.
    EXPECT_GE(checked, 1);
}

}  // namespace route_table_tests
