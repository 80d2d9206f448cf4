#include "vesk_server_plugins/google/oauth/media_upload.hpp"

#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

using vesk_core::Json;

std::string_view content_of(const MediaUpload& media) {
    return media.content ? std::string_view(*media.content) : std::string_view();
}

// "http://host:port" of an absolute address, or empty.
std::string origin_of(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return {};
    const auto path_start = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, path_start);
}

}  // namespace

MultipartRelated multipart_related(const Json& metadata, const MediaUpload& media) {
    const std::string meta_text = metadata.dump();
    const std::string_view content = content_of(media);
    std::string boundary;
    do {
        boundary = "vesk_" + vesk_core::crypto::random_token(18);
    } while (content.find(boundary) != std::string_view::npos || meta_text.find(boundary) != std::string::npos);
    MultipartRelated out;
    out.body.reserve(content.size() + meta_text.size() + 256);
    out.body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    out.body += meta_text;
    out.body += "\r\n--" + boundary + "\r\nContent-Type: " + media.mime_type + "\r\n\r\n";
    out.body.append(content);
    out.body += "\r\n--" + boundary + "--\r\n";
    out.boundary = std::move(boundary);
    return out;
}

Json execute_media_upload(const GoogleApiClient& client, ApiCall call, const std::optional<Json>& metadata,
                          const MediaUpload& media) {
    // Header values cannot hold line breaks; a media type that does came from the caller.
    if (media.mime_type.find_first_of("\r\n") != std::string::npos) {
        throw vesk_core::ValueError("The media type of an upload cannot hold a line break");
    }
    call.upload = true;
    if (!media.resumable) {
        call.params["uploadType"] = "multipart";
        auto related = multipart_related(metadata.value_or(Json::object()), media);
        call.raw_body = std::move(related.body);
        call.content_type = "multipart/related; boundary=" + related.boundary;
        return client.execute(call);
    }

    call.params["uploadType"] = "resumable";
    call.json_body = metadata.value_or(Json::object());
    call.headers.emplace_back("X-Upload-Content-Type", media.mime_type);
    call.headers.emplace_back("X-Upload-Content-Length", std::to_string(content_of(media).size()));
    // The session's address comes in a header, whatever the body holds.
    call.needs = vesk_core::http_client::AnswerNeeds::nothing;
    const auto started = client.execute_raw(call);
    const auto session = started.header("location");
    if (!session || session->empty()) {
        throw vesk_core::VeskException("Google's " + client.name() + " API started no upload session.", 502);
    }
    if (origin_of(*session) != origin_of(client.url_for(call))) {
        throw vesk_core::VeskException("Google's " + client.name() + " API named an upload session elsewhere.", 502);
    }
    ApiCall put;
    put.method = "PUT";
    put.absolute_url = *session;
    put.params = Json::object();
    put.raw_body = std::string(content_of(media));
    put.content_type = media.mime_type;
    return client.execute(put);
}

}  // namespace vesk_server_plugins::google::oauth
