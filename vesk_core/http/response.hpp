#pragma once
// What an endpoint answers: a status, headers and either a body held in memory or a
// stream produced while the response is written (chunked, or sized when its length is
// known beforehand).
//
// Header names must be tokens and values must hold no control character (CR, LF, NUL):
// set_header, add_header and set_content_type refuse others with ValueError, as redirect
// does, so text from outside (a file name, an address) can never add a header line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/request.hpp"

namespace vesk_core::http {

// Hands one chunk to the client; false when the client has gone away, after which the
// producer should stop.
using StreamWriter = std::function<bool(std::string_view chunk)>;
// Called once, on the connection's thread, while the response is written; it writes the
// whole content through the writer and returns. An exception it throws cuts the
// transfer short (the client sees an incomplete response) and is logged.
using StreamProducer = std::function<void(const StreamWriter& write)>;

class Response {
public:
    // How the response was made; the plug-in framework passes redirects and streams
    // through unchanged and wraps the others.
    enum class Kind { Plain, Json, Redirect, Streamed };

    Response() = default;

    // A JSON body (serialised compactly; text that is not valid UTF-8 is replaced rather
    // than failing the answer).
    static Response json(const Json& content, int status = 200);
    // The same for content already written as compact JSON text.
    static Response json_text(std::string text, int status = 200);
    // A body sent as it is, with its content type.
    static Response plain(std::string body, int status = 200,
                          std::string content_type = "text/plain; charset=utf-8");
    // A redirect to url (Location header). A url holding a line break is refused with
    // ValueError: it would otherwise split the header.
    static Response redirect(std::string url, int status = 307);
    // A chunked response produced while it is written (file download, server-sent events).
    static Response streamed(std::string content_type, StreamProducer producer, int status = 200);
    // A response of exactly `length` bytes produced while it is written: framed by
    // Content-Length, never chunked. A producer that writes more is cut at the length; one
    // that stops short ends the connection, so the client sees a truncated answer, never
    // a wrong one.
    static Response sized_stream(std::string content_type, std::uint64_t length, StreamProducer producer,
                                 int status = 200);

    Kind kind() const noexcept { return kind_; }
    bool is_redirect() const noexcept { return kind_ == Kind::Redirect; }
    bool is_streamed() const noexcept { return kind_ == Kind::Streamed; }

    int status() const noexcept { return status_; }
    Response& set_status(int status) { status_ = status; return *this; }

    // Extra headers, in order (Content-Type is kept apart, in content_type()).
    const NameValueList& headers() const noexcept { return headers_; }
    // Sets a header, replacing any earlier value of the same name (compared without case).
    Response& set_header(std::string name, std::string value);
    // Adds a header pair even when the name is already present (Set-Cookie and the like).
    Response& add_header(std::string name, std::string value);
    std::optional<std::string> header(std::string_view name) const;

    const std::string& content_type() const noexcept { return content_type_; }
    Response& set_content_type(std::string content_type);

    // The body of a non-streamed response.
    const std::string& body() const noexcept { return body_; }
    Response& set_body(std::string body) { body_ = std::move(body); return *this; }
    // Moves the body out (the server does this when it writes the response).
    std::string take_body() noexcept { return std::move(body_); }

    // The producer of a streamed response, or null.
    const std::shared_ptr<const StreamProducer>& producer() const noexcept { return producer_; }
    // The announced length of a sized stream; none for a chunked one.
    const std::optional<std::uint64_t>& stream_length() const noexcept { return stream_length_; }

private:
    Kind kind_ = Kind::Plain;
    int status_ = 200;
    NameValueList headers_;
    std::string content_type_;
    std::string body_;
    std::shared_ptr<const StreamProducer> producer_;
    std::optional<std::uint64_t> stream_length_;
};

}  // namespace vesk_core::http
