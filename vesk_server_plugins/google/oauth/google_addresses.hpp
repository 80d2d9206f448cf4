#pragma once
// Where the Google plug-ins reach Google. Every address is a setting whose default is
// Google's published one, so a deployment (or a test) can point them elsewhere:
//
//   GOOGLE_AUTH_URI          https://accounts.google.com/o/oauth2/auth
//   GOOGLE_TOKEN_URI         https://oauth2.googleapis.com/token
//   GOOGLE_REVOKE_URI        https://oauth2.googleapis.com/revoke
//   GOOGLE_OAUTH2_API_ROOT   https://www.googleapis.com/     (oauth2 v2: user info)
//   GOOGLE_ADMIN_API_ROOT    https://admin.googleapis.com/   (admin directory_v1)
//   GOOGLE_DRIVE_API_ROOT    https://www.googleapis.com/     (drive v3)
//   GOOGLE_DOCS_API_ROOT     https://docs.googleapis.com/    (docs v1)
//   GOOGLE_GMAIL_API_ROOT    https://gmail.googleapis.com/   (gmail v1)
//
// An API's requests go to its root followed by its service path (oauth2 v2:
// "oauth2/v2/", admin directory_v1: "admin/directory/v1/", drive v3: "drive/v3/",
// docs v1: "v1/", gmail v1: "gmail/v1/"), as in Google's discovery documents.
#include <map>
#include <string>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google::oauth {

inline constexpr const char* kAuthUriKey = "GOOGLE_AUTH_URI";
inline constexpr const char* kTokenUriKey = "GOOGLE_TOKEN_URI";
inline constexpr const char* kRevokeUriKey = "GOOGLE_REVOKE_URI";

inline constexpr const char* kDefaultAuthUri = "https://accounts.google.com/o/oauth2/auth";
inline constexpr const char* kDefaultTokenUri = "https://oauth2.googleapis.com/token";
inline constexpr const char* kDefaultRevokeUri = "https://oauth2.googleapis.com/revoke";

class GoogleAddresses {
public:
    // Google's published addresses.
    GoogleAddresses();
    // The settings of the configuration service, each falling back to its default.
    static GoogleAddresses from_config(const vesk_core::ConfigService& config);
    // The same keys read from a plain settings mapping (a string member overrides).
    static GoogleAddresses from_mapping(const vesk_core::Json& mapping);

    const std::string& auth_uri() const noexcept { return auth_uri_; }
    const std::string& token_uri() const noexcept { return token_uri_; }
    const std::string& revoke_uri() const noexcept { return revoke_uri_; }

    // Root + service path of an API ("https://admin.googleapis.com/admin/directory/v1/").
    // An API this table does not know throws std::invalid_argument: a wrapper naming an
    // API that does not exist is a programming error.
    std::string api_base_url(const std::string& name, const std::string& version) const;
    // The setting that holds an API's root ("GOOGLE_OAUTH2_API_ROOT"); an unknown API
    // throws as above.
    static const char* api_root_key(const std::string& name, const std::string& version);
    // The media-upload base of an API ("https://www.googleapis.com/upload/drive/v3/").
    std::string upload_base_url(const std::string& name, const std::string& version) const;

private:
    template <class Lookup>
    static GoogleAddresses read(const Lookup& lookup);

    std::string auth_uri_;
    std::string token_uri_;
    std::string revoke_uri_;
    std::map<std::string, std::string> api_roots_;  // API name -> root, ending in '/'
};

}  // namespace vesk_server_plugins::google::oauth
