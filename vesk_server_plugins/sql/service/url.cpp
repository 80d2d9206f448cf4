#include "vesk_server_plugins/sql/service/url.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "vesk_core/helpers/text.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace vesk_server_plugins::sql::service {
namespace {

using vesk_core::Json;

std::string percent_encode(std::string_view text, bool space_as_plus) {
    return vesk_core::helpers::percent_encoded(text, space_as_plus);
}

// A configuration value as the query text writes it: texts as they are, whole numbers
// in decimal, booleans as True/False, null as None, anything else as its JSON text.
std::string option_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return value.dump();
}

std::string extra_config_query(const std::optional<handler::model::JsonObject>& extra) {
    std::string query;
    if (!extra || !extra->value.is_object()) return query;
    for (auto it = extra->value.begin(); it != extra->value.end(); ++it) {
        if (!query.empty()) query.push_back('&');
        query += percent_encode(it.key(), true);
        query.push_back('=');
        query += percent_encode(option_text(it.value()), true);
    }
    return query;
}

std::string or_none(const std::optional<std::string>& text) { return text ? *text : "None"; }

template <class N>
std::string or_none(const std::optional<N>& number) {
    return number ? std::to_string(*number) : "None";
}

bool is_secret_option(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 4> kExact = {"pass", "passwd", "pwd", "sslpass"};
    if (std::find(kExact.begin(), kExact.end(), key) != kExact.end()) return true;
    return key.find("password") != std::string::npos || key.find("secret") != std::string::npos ||
           key.find("token") != std::string::npos;
}

std::string mask_query(std::string_view query) {
    std::string out;
    out.reserve(query.size());
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos && equals + 1 < item.size() &&
            is_secret_option(percent_decode(item.substr(0, equals)))) {
            out.append(item.substr(0, equals + 1));
            out.append(kMaskedSecret);
        } else {
            out.append(item);
        }
        if (end == query.size()) break;
        out.push_back('&');
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string SqlUrlService::encode_credentials(const std::optional<std::string>& credential) {
    if (!credential || credential->empty()) return {};
    return percent_encode(*credential, false);
}

std::string SqlUrlService::encode_url_credentials(std::string_view url) {
    try {
        const SplitUrl parts = split_url(url);
        const bool has_user = parts.username && !parts.username->empty();
        const bool has_password = parts.password && !parts.password->empty();
        if (!has_user && !has_password) return std::string(url);

        const std::string user = has_user ? encode_credentials(percent_decode(*parts.username)) : std::string();
        const std::string password =
            has_password ? encode_credentials(percent_decode(*parts.password)) : std::string();
        const std::optional<int> port = parts.port();
        std::string host = parts.hostname().value_or(std::string());
        if (host.find(':') != std::string::npos) host = "[" + host + "]";

        std::string out;
        out.reserve(url.size() + 16);
        if (!parts.scheme.empty()) out += parts.scheme + ":";
        out += "//" + user + ":" + password + "@" + host;
        if (port && *port != 0) {
            out += ':';
            out += std::to_string(*port);
        }
        out += parts.path;
        if (!parts.query.empty()) out += "?" + parts.query;
        if (!parts.fragment.empty()) out += "#" + parts.fragment;
        return out;
    } catch (const std::exception&) {
        return std::string(url);
    }
}

std::string SqlUrlService::build_url_from_config(const SqlConfig& configuration) {
    const std::string query = extra_config_query(configuration.extra_config);
    if (configuration.url && !configuration.url->empty()) return encode_url_credentials(*configuration.url);
    std::string out = configuration.driver.value_or("") + "://" + encode_credentials(configuration.username) + ":" +
                      encode_credentials(configuration.password) + "@" + configuration.host.value_or("") + ":" +
                      or_none(configuration.port) + "/" + configuration.database.value_or("");
    if (!query.empty()) out += "?" + query;
    return out;
}

std::string SqlUrlService::build_safe_url(std::string_view url) { return encode_url_credentials(url); }

UrlComponents SqlUrlService::parse_url_for_hash(std::string_view url) {
    try {
        const SplitUrl parts = split_url(url);
        UrlComponents components;
        components.port = parts.port();
        components.driver = parts.scheme;
        components.host = parts.hostname();
        if (parts.username && !parts.username->empty()) {
            std::string name = percent_decode(*parts.username);
            if (!name.empty()) components.username = std::move(name);
        }
        const auto first = parts.path.find_first_not_of('/');
        components.database = first == std::string::npos ? std::string() : parts.path.substr(first);
        return components;
    } catch (const std::exception&) {
        return UrlComponents{};
    }
}

std::string SqlUrlService::build_configuration_hash(const SqlConfig& configuration) {
    if (configuration.identifier && !configuration.identifier->empty()) return *configuration.identifier;
    if (configuration.url && !configuration.url->empty()) {
        const UrlComponents c = parse_url_for_hash(*configuration.url);
        return or_none(c.driver) + ":" + or_none(c.host) + ":" + or_none(c.port) + ":" + or_none(c.username) + ":" +
               or_none(c.database);
    }
    return or_none(configuration.driver) + ":" + or_none(configuration.host) + ":" + or_none(configuration.port) +
           ":" + or_none(configuration.username) + ":" + or_none(configuration.database);
}

std::string SqlUrlService::mask_secrets(std::string_view url) {
    std::string out(url);
    // The user information's password: between the first ":" of the user information and
    // the last "@" of the authority, found by position so that even a URL the split
    // refuses shows no secret.
    const auto scheme_end = out.find("//");
    if (scheme_end != std::string::npos) {
        const std::size_t authority_start = scheme_end + 2;
        const auto authority_end = std::min(out.find_first_of("/?#", authority_start), out.size());
        const auto at = out.rfind('@', authority_end == 0 ? 0 : authority_end - 1);
        if (at != std::string::npos && at >= authority_start) {
            const auto colon = out.find(':', authority_start);
            if (colon != std::string::npos && colon < at && colon + 1 < at) {
                out.replace(colon + 1, at - colon - 1, kMaskedSecret);
            }
        }
    }
    const std::size_t query_end = std::min(out.find('#'), out.size());
    const auto question = out.find('?');
    if (question == std::string::npos || question > query_end) return out;
    return out.substr(0, question + 1) + mask_query(std::string_view(out).substr(question + 1, query_end - question - 1)) +
           out.substr(query_end);
}

}  // namespace vesk_server_plugins::sql::service
