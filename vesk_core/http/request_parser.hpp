#pragma once
// Strict, incremental reading of HTTP/1.1 requests from a byte stream. It knows nothing
// of sockets: the server feeds it what arrives and it says when one request is whole.
//
// Framing is read the one safe way, so that no two readers of the same bytes (a proxy in
// front of us, and we) can disagree on where a request ends:
//   - Content-Length is one field of digits only; a second field, a list or a sign: 400.
//   - Transfer-Encoding is "chunked" alone (other codings: 501; chunked not last, or
//     beside Content-Length, or on HTTP/1.0: 400). A chunk size is hex digits, then
//     nothing or extensions (blanks only before their ";": a trailing blank alone is
//     400). Chunk trailers are read and dropped.
//   - Methods are case-sensitive: one holding a lower-case letter ("post") is none this
//     server implements: 501.
//   - Lines end with CRLF; a bare CR or LF, a folded line, a control byte in a value or a
//     second Host field: 400. HTTP/1.1 needs a Host field.
//   - A header name must be an RFC 9110 token (a blank before the colon, controls,
//     non-ASCII): 400 "Malformed header field name.".
// Limits are applied before the bytes they guard are kept: the head's size (431, 414 for
// a request line that alone is too long, once the limit and the 4 bytes an empty line at
// it takes are held without one), the number of header fields (VESK_MAX_HEADERS:
// 431 "Request Header Fields Too Large") and the body (413 as soon as Content-Length or
// the chunk sizes pass it). After any refusal the connection must be closed: what
// follows is not a request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_core/http/request.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace vesk_core::http {

struct ParserLimits {
    std::size_t max_head_bytes = 64 * 1024;
    std::size_t max_headers = 100;
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
};

// One request as it came off the wire, before the path and query are decoded.
struct WireRequest {
    std::string method;
    std::string target;      // as sent: "/path?query" (an absolute form is cut to this)
    int minor_version = 1;   // HTTP/1.<minor>
    NameValueList headers;   // in arrival order
    std::string body;        // de-chunked
    bool keep_alive = true;  // what the client asked for (version and Connection)
    bool expects_continue = false;
};

struct WireRefusal {
    int status = 400;
    std::string detail;
};

class RequestParser {
public:
    enum class State { Head, Body, Complete, Failed };

    explicit RequestParser(ParserLimits limits = {});

    // Takes bytes of the current request and returns how many it used: it stops at the
    // request's last byte (what follows belongs to the next one) and at a refusal.
    std::size_t feed(std::string_view bytes);

    State state() const noexcept { return state_; }
    // Whether any byte of this request has arrived (empty lines before it do not count).
    bool started() const noexcept { return started_; }
    // Whether the head is read and more body bytes are still due (for 100 Continue).
    bool awaiting_body() const noexcept { return state_ == State::Body; }
    // Body bytes known to be still due: the rest of a declared length, or of the chunk
    // being read (further chunks are not known yet).
    std::uint64_t body_bytes_due() const noexcept {
        return state_ == State::Body && (step_ == BodyStep::Fixed || step_ == BodyStep::ChunkData) ? remaining_ : 0;
    }

    // What the body being read will hold once whole, where its length is declared
    // (Content-Length) and it is kept; 0 for a chunked or dropped body.
    std::uint64_t declared_body_size() const noexcept {
        if (state_ != State::Body || step_ != BodyStep::Fixed || dropping_body_) return 0;
        return request_.body.size() + remaining_;
    }

    // With its room held (hold_body_to_room), the body never holds more than the room its
    // owner made (and charged) for it: feed stops where the room is full, and
    // wants_body_room() says so, until make_body_room() gives more. Without it the body
    // grows as a string does.
    void hold_body_to_room() noexcept { body_held_to_room_ = true; }
    bool wants_body_room() const noexcept { return wants_room_; }
    // The room the next step makes: half as much again as the body holds (a small body:
    // up to kBodyRoomStep more, no more than is due), never past its declared length or
    // the body limit: the room past what has arrived stays within half of it.
    std::size_t next_body_room() const noexcept;
    // Gives the body `room` bytes in all. A body of declared length is given its buffer
    // whole at once (never copied; its pages become resident only as they are written); a
    // chunked one a buffer of exactly the room (a string's own growth would round it up to
    // twice the old one), copied at each step.
    void make_body_room(std::size_t room);
    static constexpr std::size_t kBodyRoomStep = 64 * 1024;

    // The whole request, once state() is Complete; moved out by take().
    WireRequest& request() noexcept { return request_; }
    // Why the request was refused, once state() is Failed.
    const WireRefusal& refusal() const noexcept { return refusal_; }

    // The rest of the body is read to keep the framing but not kept (nor what was kept).
    void drop_body();

    // Makes ready for the next request on the same connection.
    void reset();

private:
    enum class BodyStep { Fixed, ChunkSize, ChunkData, ChunkEnd, Trailers };

    std::size_t feed_head(std::string_view bytes);
    std::size_t feed_body(std::string_view bytes);
    bool parse_head(std::string_view head);
    bool parse_request_line(std::string_view line);
    bool apply_framing();
    bool chunk_size_line(std::string_view line);
    void fail(int status, std::string detail);

    ParserLimits limits_;
    State state_ = State::Head;
    bool started_ = false;
    std::string head_;        // bytes of the head until its empty line
    std::size_t scanned_ = 0; // how far head_ was searched for the empty line
    WireRequest request_;
    WireRefusal refusal_;
    BodyStep step_ = BodyStep::Fixed;
    std::uint64_t remaining_ = 0;  // bytes of the body / current chunk still due
    std::string line_;             // a chunk-size or trailer line being collected
    std::size_t trailer_bytes_ = 0;
    bool dropping_body_ = false;
    bool body_held_to_room_ = false;
    bool wants_room_ = false;
    std::size_t body_room_ = 0;  // what the body may hold (hold_body_to_room)
};

}  // namespace vesk_core::http
