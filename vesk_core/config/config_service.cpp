#include "vesk_core/config/config_service.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

#include "vesk_core/config/documented_names.hpp"
#include "vesk_core/helpers/text.hpp"

namespace vesk_core {

using vesk_core::helpers::trim;

namespace {

// [A-Za-z_][A-Za-z0-9_]*: what a shell takes as a variable's name.
bool is_name(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

constexpr const char* kSecretSuffixes[] = {"_SECRET", "_API_KEY", "_MASTER_KEY", "_PASSWORD", "_TOKEN"};

bool names_a_secret(std::string_view key) {
    for (const std::string_view suffix : kSecretSuffixes) {
        if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix) return true;
    }
    return false;
}

// A setting of the product that names an address (VESK_DATABASE_URL, VESK_REDIS_URL), not
// any variable of the environment that does.
bool names_an_address(std::string_view key) {
    if (key.size() <= 4 || key.substr(key.size() - 4) != "_URL") return false;
    const auto settings = config::documented_settings();
    return std::find(settings.begin(), settings.end(), key) != settings.end();
}

// The password of an address's user information (scheme://user:password@host, or a Redis
// address's lone redis://password@host), as written and percent-decoded as its driver reads it.
void add_address_password(std::string_view url, std::vector<std::string>& values) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return;
    const std::string_view rest = url.substr(scheme_end + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return;
    const std::string_view userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    std::string_view password;
    if (colon != std::string_view::npos) {
        password = userinfo.substr(colon + 1);
    } else if (url.substr(0, scheme_end) == "redis") {
        password = userinfo;
    }
    if (password.empty()) return;
    values.emplace_back(password);
    if (auto decoded = helpers::percent_decode(password, false); decoded != password) values.push_back(std::move(decoded));
}

}  // namespace

std::vector<std::string> ConfigService::secret_values() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : overrides_) keys.push_back(key);
    for (const auto& [key, value] : file_values_) keys.push_back(key);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        keys.emplace_back(text.substr(0, text.find('=')));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::string> values;
    for (const auto& key : keys) {
        if (names_an_address(key)) {
            if (const auto url = get_string(key)) add_address_password(*url, values);
            continue;
        }
        if (!names_a_secret(key)) continue;
        if (auto value = get_string(key); value && !value->empty()) values.push_back(std::move(*value));
    }
    return values;
}

ConfigService ConfigService::from_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Cannot read configuration file " + path);
    ConfigService config;
    config.file_path_ = path;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            config.file_lines_.push_back({number, {}});
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        config.file_lines_.push_back({number, is_name(key) ? key : std::string()});
        config.file_values_[key] = unquote(trim(line.substr(eq + 1)));
    }
    return config;
}

std::optional<std::string> ConfigService::get_string(const std::string& key) const {
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    if (const char* env = std::getenv(key.c_str())) return std::string(env);
    if (auto it = file_values_.find(key); it != file_values_.end()) return it->second;
    return std::nullopt;
}

std::string ConfigService::get_string(const std::string& key, const std::string& default_value) const {
    return get_string(key).value_or(default_value);
}

long long ConfigService::get_int(const std::string& key, long long default_value) const {
    const auto value = get_string(key);
    if (!value || trim(*value).empty()) return default_value;
    try {
        std::size_t used = 0;
        const long long parsed = std::stoll(trim(*value), &used);
        if (used != trim(*value).size()) throw std::invalid_argument(key);
        return parsed;
    } catch (const std::exception&) {
        throw std::runtime_error("Setting " + key + " must be a whole number, got '" + *value + "'");
    }
}

long long ConfigService::get_int_in_range(const std::string& key, long long default_value, long long min,
                                          long long max) const {
    const long long value = get_int(key, default_value);
    if (value < min || value > max) {
        throw std::runtime_error("Setting " + key + " must be between " + std::to_string(min) + " and " +
                                 std::to_string(max) + ", got " + std::to_string(value));
    }
    return value;
}

std::size_t ConfigService::get_bytes_in_range(const std::string& key, std::size_t default_value, std::size_t min,
                                              std::size_t max) const {
    const auto value = get_string(key);
    if (!value || trim(*value).empty()) return default_value;
    const std::string text = trim(*value);
    const auto refuse = [&]() -> std::size_t {
        throw std::runtime_error("Setting " + key +
                                 " must be a number of bytes: a whole number, or one with a binary unit (B, KiB, MiB, "
                                 "GiB, TiB, or K, M, G, T), such as 67108864, 64MiB or 1 GiB; got '" +
                                 *value + "'");
    };
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0 || digits > 18) return refuse();
    const unsigned long long number = std::stoull(text.substr(0, digits));
    std::string unit = trim(text.substr(digits));
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
    int shift = 0;
    if (unit.empty() || unit == "b") {
        shift = 0;
    } else if (unit == "k" || unit == "kib") {
        shift = 10;
    } else if (unit == "m" || unit == "mib") {
        shift = 20;
    } else if (unit == "g" || unit == "gib") {
        shift = 30;
    } else if (unit == "t" || unit == "tib") {
        shift = 40;
    } else {
        return refuse();
    }
    if (number > (~0ULL >> shift)) return refuse();
    const unsigned long long bytes = number << shift;
    if (bytes < min || bytes > max) {
        throw std::runtime_error("Setting " + key + " must be between " + std::to_string(min) + " and " +
                                 std::to_string(max) + " bytes, got '" + *value + "'");
    }
    return static_cast<std::size_t>(bytes);
}

bool ConfigService::get_bool(const std::string& key, bool default_value) const {
    const auto value = get_string(key);
    if (!value || trim(*value).empty()) return default_value;
    std::string lowered = trim(*value);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on") return true;
    if (lowered == "0" || lowered == "false" || lowered == "no" || lowered == "off") return false;
    throw std::runtime_error("Setting " + key + " must be true or false, got '" + *value + "'");
}

void ConfigService::set_override(const std::string& key, std::string value) { overrides_[key] = std::move(value); }

}  // namespace vesk_core
