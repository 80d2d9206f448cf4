#pragma once
// How an answer is laid out on the wire: the status line and header fields, framed by
// Content-Length when the body is known, else as chunks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/http/response.hpp"

namespace vesk_core::http {

std::string_view reason_phrase(int status) noexcept;

// 1xx, 204 and 304 answers carry no body (nor a length).
bool status_allows_body(int status) noexcept;

// Whether the endpoint itself asked for the connection to close ("Connection: close").
bool asks_to_close(const Response& response) noexcept;

// Appends the head of response. body_length frames it with Content-Length; without it,
// chunked. The endpoint's own Content-Length, Transfer-Encoding and Connection fields are
// replaced by the server's framing. Returns false (and appends nothing) when a name or
// value holds bytes that would break the head, such as a line break.
bool append_head(std::string& out, const Response& response, std::optional<std::size_t> body_length,
                 bool keep_alive, int minor_version);

// One chunk of a chunked body (empty data would end the body, so it appends nothing).
void append_chunk(std::string& out, std::string_view data);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace vesk_core::http
