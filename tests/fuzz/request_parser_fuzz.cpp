// The request parser fed the same stream whole, byte by byte and in pieces of varied sizes,
// as a connection's reads may cut it: every way reads the same requests, each ending at the
// same byte, then the same refusal or the same unfinished request.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_targets.hpp"
#include "vesk_core/http/request_parser.hpp"

namespace vesk_fuzz {
namespace {

using vesk_core::http::ParserLimits;
using vesk_core::http::RequestParser;
using vesk_core::http::WireRefusal;
using vesk_core::http::WireRequest;
using ParserState = RequestParser::State;

// Small limits, so that short inputs reach every refusal a limit makes.
constexpr ParserLimits kFuzzedParserLimits{.max_head_bytes = 256, .max_headers = 8, .max_body_bytes = 512};

struct ParsedRequest {
    WireRequest request;
    std::size_t end = 0;  // the offset in the stream just after its last byte
};

struct StreamReading {
    std::vector<ParsedRequest> requests;
    std::optional<WireRefusal> refusal;
    ParserState last_state = ParserState::Head;
    bool last_started = false;
};

// The stream fed in pieces of the sizes `next_piece` gives, each complete request taken out
// and the rest of its piece fed on, as the server's connection does.
template <class NextPiece>
StreamReading read_stream(std::string_view stream, NextPiece next_piece) {
    RequestParser parser(kFuzzedParserLimits);
    StreamReading reading;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t piece_end = at + std::min(stream.size() - at, next_piece());
        while (at < piece_end) {
            const std::size_t used = parser.feed(stream.substr(at, piece_end - at));
            at += used;
            if (parser.state() == ParserState::Complete) {
                reading.requests.push_back({std::move(parser.request()), at});
                parser.reset();
            } else if (parser.state() == ParserState::Failed) {
                reading.refusal = parser.refusal();
                reading.last_state = parser.state();
                return reading;
            } else if (used == 0) {
                fail("the parser took no byte of a piece while it waits for more");
            }
        }
    }
    reading.last_state = parser.state();
    reading.last_started = parser.started();
    return reading;
}

std::string described(const StreamReading& reading) {
    std::string out;
    for (const auto& [request, end] : reading.requests) {
        out += "  request " + shown(request.method) + " " + shown(request.target) + " HTTP/1." +
               std::to_string(request.minor_version) + " ending at " + std::to_string(end) + ", body " +
               shown(request.body) + (request.keep_alive ? ", keep-alive" : ", close") +
               (request.expects_continue ? ", 100-continue" : "") + "\n";
        for (const auto& [name, value] : request.headers) out += "    " + shown(name) + ": " + shown(value) + "\n";
    }
    if (reading.refusal) {
        out += "  refused " + std::to_string(reading.refusal->status) + " " + shown(reading.refusal->detail) + "\n";
    } else {
        out += std::string("  then ") + (reading.last_state == ParserState::Body ? "in a body" : "in a head") +
               (reading.last_started ? ", started" : ", not started") + "\n";
    }
    return out;
}

bool same_request(const ParsedRequest& a, const ParsedRequest& b) {
    return a.end == b.end && a.request.method == b.request.method && a.request.target == b.request.target &&
           a.request.minor_version == b.request.minor_version && a.request.headers == b.request.headers &&
           a.request.body == b.request.body && a.request.keep_alive == b.request.keep_alive &&
           a.request.expects_continue == b.request.expects_continue;
}

bool same_reading(const StreamReading& a, const StreamReading& b) {
    if (a.requests.size() != b.requests.size()) return false;
    for (std::size_t i = 0; i < a.requests.size(); ++i) {
        if (!same_request(a.requests[i], b.requests[i])) return false;
    }
    if (a.refusal.has_value() != b.refusal.has_value()) return false;
    if (a.refusal) return a.refusal->status == b.refusal->status && a.refusal->detail == b.refusal->detail;
    return a.last_state == b.last_state && a.last_started == b.last_started;
}

void expect_same_reading(const StreamReading& whole, const StreamReading& cut, std::string_view how) {
    if (!same_reading(whole, cut)) {
        fail(std::string("the stream fed ") + std::string(how) + " reads otherwise than fed whole",
             "whole:\n" + described(whole) + std::string(how) + ":\n" + described(cut));
    }
}

// Piece sizes from 1 to 64 bytes, the same for the same stream (FNV-1a of it seeds them).
class PieceSizes {
public:
    explicit PieceSizes(std::string_view stream) {
        for (const char c : stream) state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    std::size_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return 1 + static_cast<std::size_t>(state_ % 64);
    }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

}  // namespace

int request_parser(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const StreamReading whole = read_stream(stream, [&] { return stream.size(); });
    expect_same_reading(whole, read_stream(stream, [] { return std::size_t{1}; }), "byte by byte");
    expect_same_reading(whole, read_stream(stream, PieceSizes(stream)), "in pieces");
    return 0;
}

}  // namespace vesk_fuzz
