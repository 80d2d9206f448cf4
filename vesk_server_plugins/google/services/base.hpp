#pragma once
// Base of the Google API wrappers. A wrapper names one API and its version; building it
// with a request's credential makes one API client for the wrapper's life from that
// credential's get_credentials(). Its operations pass their parameters through
// filter_none_params before they run a request.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/api_client.hpp"

namespace vesk_server_plugins::google::services {

class GoogleServiceBase {
public:
    virtual ~GoogleServiceBase() = default;

    // The parameters without their null entries, in their order. Empty texts, empty
    // lists and objects, zero and false stay; nested values are copied unchanged.
    // Throws std::invalid_argument for a value that is not an object.
    static vesk_core::Json filter_none_params(const vesk_core::Json& params);

    // The API client (what the discovery-built client is in Google's libraries).
    const std::shared_ptr<const oauth::GoogleApiClient>& service() const noexcept { return service_; }

protected:
    // Calls credentials.get_credentials() once and builds the client of `name` at
    // `version`; its failures pass out unchanged.
    GoogleServiceBase(const auth::GoogleCredentials& credentials, std::string_view name, std::string_view version);

    // A resource handle of the client ("groups", "files").
    oauth::GoogleApiResource resource(std::string path) const;

private:
    std::shared_ptr<const oauth::GoogleApiClient> service_;
};

// A text given as a template argument: the name or version of one API.
template <std::size_t N>
struct ApiText {
    char text[N];
    constexpr ApiText(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The base of the wrappers of one API at one version: each plug-in's wrapper base is
// this with its API's `name` and `version`, and its wrappers build on it with their
// credential alone.
template <ApiText Name, ApiText Version>
class GoogleApiServiceBase : public GoogleServiceBase {
public:
    static constexpr std::string_view name = Name.view();
    static constexpr std::string_view version = Version.view();

protected:
    explicit GoogleApiServiceBase(const auth::GoogleCredentials& credentials)
        : GoogleServiceBase(credentials, name, version) {}
};

}  // namespace vesk_server_plugins::google::services
