/*
 * Builds responses through factory functions that each set the kind and status and fill only the
 * fields that kind uses; json ends in json_text, and sized_stream extends what streamed returns.
 * The setters then edit a response in place and return it, so calls can be chained. Header text
 * from the caller is checked before it is stored, so a ValueError from a setter leaves the
 * response as it was.
 */
#include "vesk_core/http/response.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

// The name is tested first, so the second message only ever quotes a valid token; the refused
// value itself is not repeated.
void check_field(std::string_view name, std::string_view value) {
    if (!is_token(name)) throw ValueError("Header name is not a valid field name.");
    if (!is_field_value(value)) throw ValueError("Header value of " + std::string(name) +
                                                 " must not contain line breaks or control characters.");
}

}  // namespace

Response Response::json(const Json& content, int status) {
    // Handlers pass through text from outside services; a stray invalid byte must not
    // turn a good answer into a failure (invalid bytes are replaced).
    return json_text(helpers::json_text(content), status);
}

// The text is neither parsed nor checked here: the caller answers for it being JSON.
Response Response::json_text(std::string text, int status) {
    Response response;
    response.kind_ = Kind::Json;
    response.status_ = status;
    response.content_type_ = "application/json";
    response.body_ = std::move(text);
    return response;
}

Response Response::plain(std::string body, int status, std::string content_type) {
    check_field("Content-Type", content_type);
    Response response;
    response.kind_ = Kind::Plain;
    response.status_ = status;
    response.content_type_ = std::move(content_type);
    response.body_ = std::move(body);
    return response;
}

Response Response::redirect(std::string url, int status) {
    if (url.find_first_of("\r\n") != std::string::npos) {
        throw ValueError("Redirect address must not contain line breaks.");
    }
    Response response;
    response.kind_ = Kind::Redirect;
    response.status_ = status;
    response.headers_.emplace_back("Location", std::move(url));
    return response;
}

Response Response::streamed(std::string content_type, StreamProducer producer, int status) {
    check_field("Content-Type", content_type);
    Response response;
    response.kind_ = Kind::Streamed;
    response.status_ = status;
    response.content_type_ = std::move(content_type);
    // Copies of the response share this one producer and whatever state it captured.
    response.producer_ = std::make_shared<const StreamProducer>(std::move(producer));
    return response;
}

Response Response::sized_stream(std::string content_type, std::uint64_t length, StreamProducer producer, int status) {
    Response response = streamed(std::move(content_type), std::move(producer), status);
    // A length of 0 still counts as set, which keeps an empty sized stream distinct from a chunked
    // one.
    response.stream_length_ = length;
    return response;
}

Response& Response::set_content_type(std::string content_type) {
    check_field("Content-Type", content_type);
    content_type_ = std::move(content_type);
    return *this;
}

Response& Response::set_header(std::string name, std::string value) {
    check_field(name, value);
    // Every earlier match goes and the new pair joins the end: A: 1, B: 2 with "a" set to 3
    // becomes B: 2, a: 3. This must run before name is moved from.
    std::erase_if(headers_, [&](const auto& pair) { return iequals(pair.first, name); });
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

Response& Response::add_header(std::string name, std::string value) {
    check_field(name, value);
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Returns a copy of the first match only, so later pairs added under the same name are seen
// through headers(). A type held in content_type_ is not found here.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace vesk_core::http
