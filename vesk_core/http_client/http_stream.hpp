#pragma once
// A call whose answer is read while it arrives (a file download): open_stream() returns
// once the status and headers are in, before any of the body, so the caller can decide
// on them (an error status, the length) first; the body is then read piece by piece.
//
// Memory stays bounded: at most one batch of the body (HttpStream::kBatchBytes) is held,
// and libcurl is paused while the caller has not taken it, so a slow reader holds the
// sender back through TCP rather than filling memory. No total time-out: the low-speed
// limit of the request applies instead. Destroying the stream stops the transfer and
// closes its connection, so a caller that leaves ends the outbound call too. The body is
// relayed exactly as sent (no Accept-Encoding), so Content-Length counts its bytes.
// Work abandoned while it reads (its caller gone, the server stopping) gets
// HttpClientError from next() within a second, as send() refuses such work's calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/http_client/http_client.hpp"

namespace vesk_core::http_client {

class HttpStream {
public:
    static constexpr std::size_t kBatchBytes = 4u << 20;

    HttpStream(HttpStream&&) noexcept;
    HttpStream& operator=(HttpStream&&) noexcept;
    ~HttpStream();

    long status() const noexcept;
    bool ok() const noexcept { return status() >= 200 && status() < 300; }
    const HeaderList& headers() const noexcept;  // names lower-cased, in arrival order
    std::optional<std::string> header(const std::string& name) const;
    // The announced Content-Length, when there is one well-formed one.
    std::optional<std::uint64_t> content_length() const;

    // The next piece of the body; empty once the body is complete. The view stays valid
    // until the next call. A transfer that fails (connection lost, low speed, a body
    // shorter than its Content-Length) throws HttpClientError.
    std::string_view next();
    // The rest of the body, held whole; HttpClientError when it exceeds `limit` bytes.
    std::string read_all(std::size_t limit);
    // Status, headers and the rest of the body (at most `limit` bytes) as a plain answer,
    // for error answers read to report them.
    HttpResponse into_response(std::size_t limit);

    struct Transfer;

private:
    friend HttpStream open_stream(const HttpRequest& request);
    explicit HttpStream(std::unique_ptr<Transfer> transfer);
    std::unique_ptr<Transfer> transfer_;
};

// Sends the request and waits for the head of the answer. HttpClientError when no answer
// head arrives (no connection, a refused protocol, the connect time-out, low speed).
HttpStream open_stream(const HttpRequest& request);

}  // namespace vesk_core::http_client
