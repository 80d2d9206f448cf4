// docs/SETTINGS.md: every size in bytes takes one form, a whole number or one with a binary unit.
// Each byte setting is read here through the code that reads it in the product, in every form,
// and the table below must hold every `*_BYTES` setting the document lists.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/config/documented_names.hpp"
#include "vesk_core/http/server_settings.hpp"
#include "vesk_server_plugins/code_interpreter/settings.hpp"
#include "vesk_server_plugins/google_docs/helper/update_document_markdown.hpp"
#include "vesk_server_plugins/google_drive/routes/download.hpp"
#include "vesk_server_plugins/handler/mcp/transport/transport_options.hpp"
#include "vesk_server_plugins/sql/database/settings.hpp"

namespace settings_byte_units_tests {

using vesk_core::ConfigService;
using vesk_core::http::ServerSettings;

// Typed as std::size_t so that the shifts in the table are done in that type: kMiB << 20 is 2^40
// (1 TiB) and kMiB << 30 is 2^50 (1024 TiB), both past what an int holds.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// One row of the table: how to read a setting through product code, and two values it must accept.
struct ByteSetting {
    const char* name;
    // Returns the parsed size, and lets the exception for a refused value through to the test.
    std::function<std::size_t(const ConfigService&)> read;
    // Must lie within the setting's own range, since each form of it has to be read back exactly.
    std::size_t mebibytes;      // a value it takes, in MiB, written in every form below
    // Must spell the same amount as largest_bytes. The rows vary case, blank and suffix ("1 T",
    // "1tib", "64M"), so the upper limit is also tried in several spellings.
    const char* largest_form;   // the largest value it takes, in the largest unit it allows
    std::size_t largest_bytes;
};

// A `*_BYTES` setting added to the reference needs a row here, or the last test fails.
std::vector<ByteSetting> byte_settings() {
    using namespace vesk_server_plugins;
    // Turns a pointer to a ServerSettings member into a reader. The inner lambda captures the
    // pointer by value, so it stays valid after this call returns. Fields inside call_limits are
    // not direct members and get lambdas of their own.
    const auto server = [](auto member) {
        return [member](const ConfigService& config) { return ServerSettings::from_config(config).*member; };
    };
    return {
        {"VESK_HTTP_MAX_HEAD_BYTES", server(&ServerSettings::max_head_bytes), 1, "16MiB", 16 * kMiB},
        {"VESK_MAX_BODY_BYTES", server(&ServerSettings::max_body_bytes), 100, "1TiB", kMiB << 20},
        {"VESK_MAX_JSON_BYTES", server(&ServerSettings::max_json_bytes), 1, "1 T", kMiB << 20},
        {"VESK_MAX_WALK_BYTES",
         [](const ConfigService& c) { return ServerSettings::from_config(c).call_limits.max_kept_bytes; }, 1, "1024TiB",
         kMiB << 30},
        {"VESK_MAX_ANSWER_TREE_BYTES",
         [](const ConfigService& c) { return ServerSettings::from_config(c).call_limits.max_answer_tree_bytes; }, 1,
         "1tib", kMiB << 20},
        {"VESK_MAX_SERVER_BYTES", server(&ServerSettings::max_server_bytes), 64, "1024 TiB", kMiB << 30},
        {"VESK_MCP_MAX_BATCH_ANSWER_BYTES",
         [](const ConfigService& c) {
             // Both arguments come from the same config, so the override is in force for the
             // server settings as well.
             return handler::mcp::transport::TransportOptions::from_config(c, ServerSettings::from_config(c))
                 .max_batch_answer_bytes;
         },
         1, "1TiB", kMiB << 20},
        {"VESK_SQL_MAX_RESULT_BYTES",
         [](const ConfigService& c) { return sql::database::SqlSettings::from_config(c).max_result_bytes; }, 1,
         "1024 TiB", kMiB << 30},
        {"GOOGLE_DRIVE_MAX_EXPORT_BYTES",
         [](const ConfigService& c) {
             // The function takes a shared pointer while the reader has only a reference, so it is
             // handed a copy of the config, override included.
             return static_cast<std::size_t>(
                 google_drive::routes::download_max_export_bytes(std::make_shared<const ConfigService>(c)));
         },
         1, "1TiB", kMiB << 20},
        {"GOOGLE_DOCS_MAX_MARKDOWN_BYTES",
         [](const ConfigService& c) { return google_docs::helper::MarkdownImportSettings::from(c).max_markdown_bytes; },
         1, "64MiB", 64 * kMiB},
        {"CODE_INTERPRETER_MAX_FILE_BYTES",
         [](const ConfigService& c) { return code_interpreter::settings::ServiceAddress::from_config(&c).max_file_bytes; },
         1, "64M", 64 * kMiB},
        {"CODE_INTERPRETER_MAX_RUN_BYTES",
         [](const ConfigService& c) { return code_interpreter::settings::ServiceAddress::from_config(&c).max_run_bytes; },
         1, "4GiB", kMiB << 12},
    };
}

// A fresh ConfigService for each call keeps one value from leaking into the next read.
std::size_t read_with(const ByteSetting& setting, const std::string& value) {
    ConfigService config;
    config.set_override(setting.name, value);
    return setting.read(config);
}

TEST(SettingsByteUnits, EveryByteSettingTakesEveryForm) {
    for (const auto& setting : byte_settings()) {
        const std::size_t m = setting.mebibytes;
        const std::string n = std::to_string(m);
        // For 64 MiB these are 67108864, "67108864 B", "65536K", "65536 KiB", "65536kib", "64M",
        // "64MiB", "64 MiB" and " 64mib " with blanks around it.
        const std::vector<std::string> forms{std::to_string(m * kMiB), std::to_string(m * kMiB) + " B",
                                             std::to_string(m * 1024) + "K", std::to_string(m * 1024) + " KiB",
                                             std::to_string(m * 1024) + "kib", n + "M", n + "MiB", n + " MiB",
                                             " " + n + "mib "};
        for (const auto& form : forms) {
            EXPECT_EQ(read_with(setting, form), m * kMiB) << setting.name << "=" << form;
        }
        // The upper limit is inclusive.
        EXPECT_EQ(read_with(setting, setting.largest_form), setting.largest_bytes) << setting.name;
        // Only whole GiB can be written this way: 1 TiB becomes "1024G", while 16 MiB would shift
        // down to 0 and is skipped.
        if (setting.largest_bytes % (std::size_t{1} << 30) == 0) {
            const std::string gib = std::to_string(setting.largest_bytes >> 30);
            EXPECT_EQ(read_with(setting, gib + "G"), setting.largest_bytes) << setting.name;
            EXPECT_EQ(read_with(setting, gib + " GiB"), setting.largest_bytes) << setting.name;
        }
    }
}

TEST(SettingsByteUnits, ABadValueNamesTheSettingAndTheForms) {
    for (const auto& setting : byte_settings()) {
        // A decimal unit, a fraction, a sign, a word, text after the unit, a unit without a
        // number, and a number above 2^64 - 1, which must be refused and not wrapped round.
        for (const char* bad : {"64 MB", "1.5GiB", "-1", "lots", "64MiBs", "GiB", "99999999999999999999"}) {
            try {
                read_with(setting, bad);
                // Reached only when the read did not throw; the failure is not fatal, so the
                // remaining values are still tried.
                ADD_FAILURE() << setting.name << "=" << bad << " was taken";
            } catch (const std::runtime_error& error) {
                const std::string text = error.what();
                EXPECT_NE(text.find(std::string("Setting ") + setting.name + " must be a number of bytes"),
                          std::string::npos)
                    << text;
                EXPECT_NE(text.find("such as 67108864, 64MiB or 1 GiB"), std::string::npos) << text;
                EXPECT_NE(text.find(std::string("'") + bad + "'"), std::string::npos) << text;
            }
        }
        // One unit past the largest is refused naming the setting and its bounds.
        try {
            // Written as plain digits, 16777217 for a 16 MiB limit, so the form is good and only
            // the range can refuse it.
            read_with(setting, std::to_string(setting.largest_bytes + 1));
            ADD_FAILURE() << setting.name << " took more than its largest value";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("Setting ") + setting.name + " must be"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(SettingsByteUnits, TheTableHoldsEveryByteSettingOfTheReference) {
    std::set<std::string> tested;
    for (const auto& setting : byte_settings()) tested.insert(setting.name);
    for (const std::string_view name : vesk_core::config::documented_settings()) {
        // The length check comes first because size() - 6 would wrap round for a shorter name and
        // make substr throw.
        if (name.size() > 6 && name.substr(name.size() - 6) == "_BYTES") {
            EXPECT_TRUE(tested.count(std::string(name))) << name << " is a byte setting this test does not read";
        }
    }
}

}  // namespace settings_byte_units_tests
