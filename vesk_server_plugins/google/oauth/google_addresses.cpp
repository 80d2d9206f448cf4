/*
 * Resolves where each Google endpoint and API lives, from one table of known APIs and a set of
 * overridable settings. An object starts with every default filled in, and read() then replaces
 * those for which a lookup yields a value. The two factories differ only in that lookup. Base
 * addresses are put together on request from the stored root and the table's service path.
 */
#include "vesk_server_plugins/google/oauth/google_addresses.hpp"

#include <optional>
#include <stdexcept>

namespace vesk_server_plugins::google::oauth {
namespace {

// Roots and service paths are joined by plain concatenation, so default_root and service_path must
// both end in '/'.
struct ApiEntry {
    const char* name;
    const char* version;
    const char* root_key;
    const char* default_root;
    const char* service_path;
};

// The constructor, read() and the lookups all work from this table. Roots are stored by name
// alone, so two versions of one API would share a root.
constexpr ApiEntry kApis[] = {
    {"oauth2", "v2", "GOOGLE_OAUTH2_API_ROOT", "https://www.googleapis.com/", "oauth2/v2/"},
    {"admin", "directory_v1", "GOOGLE_ADMIN_API_ROOT", "https://admin.googleapis.com/", "admin/directory/v1/"},
    {"drive", "v3", "GOOGLE_DRIVE_API_ROOT", "https://www.googleapis.com/", "drive/v3/"},
    {"docs", "v1", "GOOGLE_DOCS_API_ROOT", "https://docs.googleapis.com/", "v1/"},
    {"gmail", "v1", "GOOGLE_GMAIL_API_ROOT", "https://gmail.googleapis.com/", "gmail/v1/"},
};

// Name and version must both match: "drive" with "v2" throws although "drive" is listed.
const ApiEntry& find_api(const std::string& name, const std::string& version) {
    for (const auto& entry : kApis) {
        if (name == entry.name && version == entry.version) return entry;
    }
    throw std::invalid_argument("Unknown Google API: " + name + " " + version);
}

// Lets a setting be written with or without the final slash; "root" and "root/" both give "root/".
std::string with_trailing_slash(std::string root) {
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root;
}

}  // namespace

// Storing a root for every table entry is what keeps at() from throwing once find_api() has
// accepted the API.
GoogleAddresses::GoogleAddresses()
    : auth_uri_(kDefaultAuthUri), token_uri_(kDefaultTokenUri), revoke_uri_(kDefaultRevokeUri) {
    for (const auto& entry : kApis) api_roots_[entry.name] = entry.default_root;
}

// The lookup returns an optional-like value, and none keeps the default. Only API roots get a
// trailing slash; the three endpoint addresses are complete and are taken exactly as set.
template <class Lookup>
GoogleAddresses GoogleAddresses::read(const Lookup& lookup) {
    GoogleAddresses addresses;
    if (auto value = lookup(kAuthUriKey)) addresses.auth_uri_ = *value;
    if (auto value = lookup(kTokenUriKey)) addresses.token_uri_ = *value;
    if (auto value = lookup(kRevokeUriKey)) addresses.revoke_uri_ = *value;
    for (const auto& entry : kApis) {
        if (auto value = lookup(entry.root_key)) addresses.api_roots_[entry.name] = with_trailing_slash(*value);
    }
    return addresses;
}

GoogleAddresses GoogleAddresses::from_config(const vesk_core::ConfigService& config) {
    return read([&](const char* key) -> std::optional<std::string> {
        auto value = config.get_string(key);
        // A setting left blank counts as unset, otherwise it would erase the default.
        if (value && value->empty()) return std::nullopt;
        return value;
    });
}

GoogleAddresses GoogleAddresses::from_mapping(const vesk_core::Json& mapping) {
    return read([&](const char* key) -> std::optional<std::string> {
        // A mapping that is not an object, such as null, yields all defaults. Members that are
        // empty or not strings are passed over in the same way, without an error.
        if (!mapping.is_object()) return std::nullopt;
        const auto it = mapping.find(key);
        if (it == mapping.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    });
}

std::string GoogleAddresses::api_base_url(const std::string& name, const std::string& version) const {
    const auto& entry = find_api(name, version);
    return api_roots_.at(entry.name) + entry.service_path;
}

const char* GoogleAddresses::api_root_key(const std::string& name, const std::string& version) {
    return find_api(name, version).root_key;
}

// The "upload/" piece goes between root and service path, so an overridden root applies to uploads
// too.
std::string GoogleAddresses::upload_base_url(const std::string& name, const std::string& version) const {
    const auto& entry = find_api(name, version);
    return api_roots_.at(entry.name) + "upload/" + entry.service_path;
}

}  // namespace vesk_server_plugins::google::oauth
