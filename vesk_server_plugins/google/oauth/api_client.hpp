#pragma once
// A client of one Google REST API (name and version, as in Google's discovery
// documents), authorised by a credentials object.
//
// A call names a method, a path below the API's base address and a parameter object.
// Path templates take their "{name}" pieces from the parameters (percent-encoded, and
// removed from the query); the remaining parameters form the query: texts as they
// are, numbers and booleans in JSON form, lists as one parameter per item, nulls
// dropped. Every call carries "Authorization: Bearer <token>"; when Google answers 401
// and the credentials can obtain a new token, the call is sent once more with it.
// Error statuses raise GoogleApiError; a missing answer the HTTP client's error.
//
// execute_stream is the same call with the answer read while it arrives (a download of
// any size): the renewal after a 401 and the error of a failed status happen before it
// returns, so what the caller gets is always a success whose body is still to be read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/http_stream.hpp"
#include "vesk_server_plugins/google/oauth/credentials.hpp"

namespace vesk_server_plugins::google::oauth {

struct ApiCall {
    std::string method = "GET";
    std::string path;                                  // "groups", "files/{fileId}"
    vesk_core::Json params = vesk_core::Json::object();
    std::optional<vesk_core::Json> json_body;          // sent as application/json
    std::optional<std::string> raw_body;               // sent with `content_type`
    std::string content_type;
    bool upload = false;                               // to the API's media-upload base
    std::string absolute_url;                          // instead of base + path (an upload session)
    vesk_core::http_client::HeaderList headers;        // extra request headers
    // What the call needs of Google's success (http_client/answer_content.hpp): its
    // resource, an object; nothing for a delete or a call whose answer the caller does
    // not read; bytes for a download or an export.
    vesk_core::http_client::AnswerNeeds needs = vesk_core::http_client::AnswerNeeds::object;
};

class GoogleApiClient {
public:
    GoogleApiClient(std::string name, std::string version, std::shared_ptr<Credentials> credentials);

    const std::string& name() const noexcept { return name_; }
    const std::string& version() const noexcept { return version_; }
    const std::string& base_url() const noexcept { return base_url_; }
    const std::shared_ptr<Credentials>& credentials() const noexcept { return credentials_; }

    // The decoded JSON answer. An empty one is {} for a call that needs nothing, else
    // AnswerWithoutContent (502 naming the status), as is JSON that is not an object.
    vesk_core::Json execute(const ApiCall& call) const;
    // The raw successful answer (downloads, exports): a 202, 204 or 205 to a call that
    // needs bytes is AnswerWithoutContent.
    vesk_core::http_client::HttpResponse execute_raw(const ApiCall& call) const;
    // The successful answer with its body still to read, its status judged as execute_raw's.
    vesk_core::http_client::HttpStream execute_stream(const ApiCall& call) const;

    // The full address of a call, without sending it.
    std::string url_for(const ApiCall& call) const;

private:
    std::string name_;
    std::string version_;
    std::string base_url_;
    std::string upload_url_;
    std::shared_ptr<Credentials> credentials_;
};

// One resource of an API ("groups", "files", "users/{userId}/messages"): calls whose
// path is the resource's path, optionally followed by "/" and a method path.
class GoogleApiResource {
public:
    GoogleApiResource(std::shared_ptr<const GoogleApiClient> client, std::string path);

    vesk_core::Json get(const vesk_core::Json& params, const std::string& method_path = {}) const;
    vesk_core::Json post(const vesk_core::Json& params, const std::optional<vesk_core::Json>& body,
                         const std::string& method_path = {}) const;
    vesk_core::Json patch(const vesk_core::Json& params, const std::optional<vesk_core::Json>& body,
                          const std::string& method_path = {}) const;
    vesk_core::Json put(const vesk_core::Json& params, const std::optional<vesk_core::Json>& body,
                        const std::string& method_path = {}) const;
    // A delete may answer none.
    vesk_core::Json del(const vesk_core::Json& params, const std::string& method_path = {}) const;
    // A POST whose answer the caller does not read, so that it may answer none.
    void post_unread(const vesk_core::Json& params, const std::optional<vesk_core::Json>& body,
                     const std::string& method_path = {}) const;

    // A call on this resource, for anything the shortcuts do not cover.
    ApiCall call(std::string method, const vesk_core::Json& params, const std::string& method_path = {}) const;
    const GoogleApiClient& client() const noexcept { return *client_; }
    const std::string& path() const noexcept { return path_; }

private:
    ApiCall call_with_body(std::string method, const vesk_core::Json& params, const std::optional<vesk_core::Json>& body,
                           const std::string& method_path) const;

    std::shared_ptr<const GoogleApiClient> client_;
    std::string path_;
};

}  // namespace vesk_server_plugins::google::oauth
