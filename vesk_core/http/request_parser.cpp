#include "vesk_core/http/request_parser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "vesk_core/helpers/kept_capacity.hpp"
#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

// A chunk-size line with its extensions; real clients send a few bytes.
constexpr std::size_t kMaxChunkLine = 4096;

constexpr std::string_view kMalformedHead = "Malformed request head.";
constexpr std::string_view kMalformedChunks = "Malformed chunked body.";

// Field values and chunk extensions: visible bytes, spaces, tabs and bytes past ASCII.
bool is_value_text(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

std::string_view trim_ows(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls fn with each trimmed, non-empty element of a comma-separated list.
template <class Fn>
void for_each_list_element(std::string_view list, Fn&& fn) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto element = trim_ows(list.substr(0, comma));
        if (!element.empty()) fn(element);
        if (comma == std::string_view::npos) return;
        list.remove_prefix(comma + 1);
    }
}

// Fields that say who is calling, from where, or for which account: a second one would
// let one check read the first and another the last (an origin check passing the
// harmless one, a key check taking the other), so like Host each may come once.
constexpr std::array<std::string_view, 4> kSingleCredentialFields = {"Authorization", "Origin", "X-Api-Key",
                                                                    "x-vesk-integration"};

// The first CR or LF of text at or after `from`, npos when none. find_first_of("\r\n")
// looks each byte up in the set with a call of its own, which made the head's checks a
// few per cent of a small call's CPU; two memchr scans, the LF's only up to the CR, do it
// a block at a time.
std::size_t find_line_break(std::string_view text, std::size_t from = 0) noexcept {
    if (from >= text.size()) return std::string_view::npos;
    const char* const start = text.data() + from;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', text.size() - from));
    const std::size_t lf_span = cr != nullptr ? static_cast<std::size_t>(cr - start) : text.size() - from;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', lf_span));
    const char* found = lf != nullptr ? lf : cr;
    return found != nullptr ? static_cast<std::size_t>(found - text.data()) : std::string_view::npos;
}

// Where text[from, to) holds an LF without a CR before it, or a CR followed by anything
// but LF (a CR at `to` may still get its LF); npos when nowhere.
std::size_t bare_line_end(std::string_view text, std::size_t from, std::size_t to) noexcept {
    for (auto at = find_line_break(text, from); at < to; at = find_line_break(text, at + 1)) {
        if (text[at] == '\n' ? at == 0 || text[at - 1] != '\r' : at + 1 < to && text[at + 1] != '\n') return at;
    }
    return std::string_view::npos;
}

std::string too_large_text(std::size_t limit) {
    return "Request body is larger than VESK_MAX_BODY_BYTES allows (" + std::to_string(limit) +
           " bytes); send a smaller body, or raise VESK_MAX_BODY_BYTES.";
}

// The path and query of an absolute-form target ("http://host:80/p?q" -> "/p?q").
std::string_view origin_part(std::string_view target) {
    const auto scheme_end = target.find("://");
    const auto path = target.find_first_of("/?", scheme_end + 3);
    return path == std::string_view::npos ? std::string_view() : target.substr(path);
}

bool starts_with_http_scheme(std::string_view target) {
    const auto lower = ascii_lower(target.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

RequestParser::RequestParser(ParserLimits limits) : limits_(limits) {}

void RequestParser::reset() {
    state_ = State::Head;
    started_ = false;
    // A large head or chunk line of this request is not kept for the next one.
    helpers::clear_keeping_at_most(head_);
    scanned_ = 0;
    request_ = WireRequest{};
    refusal_ = WireRefusal{};
    step_ = BodyStep::Fixed;
    remaining_ = 0;
    helpers::clear_keeping_at_most(line_);
    trailer_bytes_ = 0;
    dropping_body_ = false;
    wants_room_ = false;
    body_room_ = 0;
}

void RequestParser::drop_body() {
    dropping_body_ = true;
    wants_room_ = false;
    std::string().swap(request_.body);
}

void RequestParser::fail(int status, std::string detail) {
    state_ = State::Failed;
    refusal_ = WireRefusal{status, std::move(detail)};
}

std::size_t RequestParser::feed(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size() && (state_ == State::Head || state_ == State::Body)) {
        const auto rest = bytes.substr(used);
        const std::size_t step = state_ == State::Head ? feed_head(rest) : feed_body(rest);
        if (step == 0) break;  // the body's room is full (wants_body_room)
        used += step;
    }
    return used;
}

std::size_t RequestParser::feed_head(std::string_view bytes) {
    // Never hold more than the limit (plus the empty line that ends a head at the limit).
    const std::size_t room = limits_.max_head_bytes + 4 - std::min(head_.size(), limits_.max_head_bytes + 4);
    const std::size_t take = std::min(bytes.size(), room);
    head_.append(bytes.data(), take);

    if (!started_) {
        // Empty lines before a request line are skipped (a client's stray CRLF after a body).
        std::size_t lead = 0;
        while (head_.size() - lead >= 2 && head_[lead] == '\r' && head_[lead + 1] == '\n') lead += 2;
        if (lead > 0) {
            head_.erase(0, lead);
            scanned_ = 0;
        }
        if (head_.empty() || head_ == "\r") return take;
        started_ = true;
    }

    const std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
    const auto end_of_head = head_.find("\r\n\r\n", from);
    // A line that ends in a bare LF (or holds a bare CR) is refused as soon as it
    // arrives: such a head never shows the empty line and would wait for its time-out.
    const auto bare = bare_line_end(head_, scanned_ > 0 ? scanned_ - 1 : 0,
                                    end_of_head == std::string::npos ? head_.size() : end_of_head + 4);
    if (bare != std::string::npos) {
        fail(400, "Request lines must end with CRLF.");
        const std::size_t held_before = head_.size() - take;  // the offending byte is the last one used
        return bare < held_before ? 0 : std::min(take, bare - held_before + 1);
    }
    if (end_of_head == std::string::npos || end_of_head > limits_.max_head_bytes) {
        scanned_ = head_.size();
        // Refused only once the room is full: the empty line of a head at the limit may
        // still come in the last 4 bytes, and a head read whole or in pieces is judged on
        // the same bytes (which also decide 414 against 431 and a bare line end).
        if (head_.size() >= limits_.max_head_bytes + 4) {
            if (head_.find("\r\n") == std::string::npos) fail(414, "Request line is too long.");
            else fail(431, "Request header fields are too large.");
        }
        return take;
    }
    // Whatever came after the empty line belongs to the body or the next request.
    const std::size_t after = head_.size() - (end_of_head + 4);
    head_.resize(end_of_head + 2);
    parse_head(head_);
    head_.clear();
    scanned_ = 0;
    return take - after;
}

bool RequestParser::parse_request_line(std::string_view line) {
    const auto first_space = line.find(' ');
    const auto second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos || line.find(' ', second_space + 1) != std::string_view::npos) {
        fail(400, std::string(kMalformedHead));
        return false;
    }
    const auto method = line.substr(0, first_space);
    const auto target = line.substr(first_space + 1, second_space - first_space - 1);
    const auto version = line.substr(second_space + 1);
    if (!is_token(method) || target.empty()) {
        fail(400, std::string(kMalformedHead));
        return false;
    }
    // Methods are case-sensitive: "post" is a well-formed method, but not POST, and
    // every method served here is upper case, so it is one this server does not
    // implement (501), rather than a malformed request (400).
    if (std::any_of(method.begin(), method.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        fail(501, "Request method is not implemented.");
        return false;
    }
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        request_.minor_version = version.back() - '0';
    } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
               std::isdigit(static_cast<unsigned char>(version[5])) &&
               std::isdigit(static_cast<unsigned char>(version[7]))) {
        fail(505, "HTTP version not supported.");
        return false;
    } else {
        fail(400, std::string(kMalformedHead));
        return false;
    }
    const bool visible = std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    if (!visible) {
        fail(400, "Malformed request target.");
        return false;
    }
    if (target.front() == '/' || (target == "*" && method == "OPTIONS")) {
        request_.target.assign(target);
    } else if (starts_with_http_scheme(target)) {
        const auto origin = origin_part(target);
        request_.target.clear();
        if (origin.empty() || origin.front() == '?') request_.target.push_back('/');
        request_.target.append(origin);
    } else {
        fail(400, "Malformed request target.");
        return false;
    }
    request_.method.assign(method);
    return true;
}

bool RequestParser::parse_head(std::string_view head) {
    bool first = true;
    while (!head.empty()) {
        const auto end = head.find("\r\n");  // the head ends with CRLF, so one is found
        const auto line = head.substr(0, end);
        head.remove_prefix(end + 2);
        if (find_line_break(line) != std::string_view::npos) {
            fail(400, "Request lines must end with CRLF.");
            return false;
        }
        if (first) {
            first = false;
            if (!parse_request_line(line)) return false;
            continue;
        }
        if (line.empty() || line.front() == ' ' || line.front() == '\t') {
            fail(400, "Folded header lines are not accepted.");
            return false;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            fail(400, "Malformed header field.");
            return false;
        }
        // A name that is no token ("X-Api-Key :" with a blank before the colon, controls,
        // non-ASCII): HTTP requires the refusal, and it keeps a misspelt key header from
        // ever being read as one.
        const auto name = line.substr(0, colon);
        if (!is_token(name)) {
            fail(400, "Malformed header field name.");
            return false;
        }
        const auto value = trim_ows(line.substr(colon + 1));
        if (!is_value_text(value)) {
            fail(400, "Malformed header field.");
            return false;
        }
        if (request_.headers.size() >= limits_.max_headers) {
            fail(431, "Request Header Fields Too Large");
            return false;
        }
        request_.headers.emplace_back(std::string(name), std::string(value));
    }
    return apply_framing();
}

bool RequestParser::apply_framing() {
    std::size_t lengths = 0;
    std::string_view length;
    bool has_coding = false;
    std::string codings;
    std::size_t hosts = 0;
    bool close = false;
    bool keep_alive = false;
    const std::string* expect = nullptr;
    std::array<std::size_t, kSingleCredentialFields.size()> credential_fields{};
    for (const auto& [name, value] : request_.headers) {
        for (std::size_t i = 0; i < kSingleCredentialFields.size(); ++i) {
            if (iequals(name, kSingleCredentialFields[i]) && ++credential_fields[i] > 1) {
                fail(400, "A request must carry at most one " + std::string(kSingleCredentialFields[i]) + " header.");
                return false;
            }
        }
        if (iequals(name, "Content-Length")) {
            ++lengths;
            length = value;
        } else if (iequals(name, "Transfer-Encoding")) {
            has_coding = true;
            codings += codings.empty() ? "" : ",";
            codings += value;
        } else if (iequals(name, "Host")) {
            ++hosts;
        } else if (iequals(name, "Connection")) {
            for_each_list_element(value, [&](std::string_view option) {
                close = close || iequals(option, "close");
                keep_alive = keep_alive || iequals(option, "keep-alive");
            });
        } else if (iequals(name, "Expect")) {
            expect = &value;
        }
    }
    request_.keep_alive = !close && (request_.minor_version == 1 || keep_alive);

    if (hosts > 1 || (hosts == 0 && request_.minor_version == 1)) {
        fail(400, "A request must carry one Host header.");
        return false;
    }
    if (has_coding) {
        if (lengths > 0) {
            fail(400, "Content-Length and Transfer-Encoding must not be sent together.");
            return false;
        }
        if (request_.minor_version == 0) {
            fail(400, "Transfer-Encoding is not allowed in HTTP/1.0.");
            return false;
        }
        std::size_t count = 0;
        std::size_t chunked = 0;
        bool chunked_last = false;
        for_each_list_element(codings, [&](std::string_view coding) {
            ++count;
            chunked_last = iequals(coding, "chunked");
            if (chunked_last) ++chunked;
        });
        if (!chunked_last || chunked > 1) {
            fail(400, "Transfer-Encoding must end with chunked, once.");
            return false;
        }
        if (count > 1) {
            fail(501, "Transfer codings other than chunked are not supported.");
            return false;
        }
        step_ = BodyStep::ChunkSize;
    } else if (lengths > 0) {
        const bool digits = !length.empty() && std::all_of(length.begin(), length.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (lengths > 1 || !digits) {
            fail(400, lengths > 1 ? "Content-Length must be sent once." : "Malformed Content-Length.");
            return false;
        }
        std::uint64_t declared = 0;
        for (const char c : length) {
            if (declared > limits_.max_body_bytes) break;  // no overflow: already too large
            declared = declared * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (declared > limits_.max_body_bytes) {
            fail(413, too_large_text(limits_.max_body_bytes));
            return false;
        }
        step_ = BodyStep::Fixed;
        remaining_ = declared;
    }
    if (expect) {
        if (!iequals(*expect, "100-continue")) {
            fail(417, "Unsupported expectation.");
            return false;
        }
        request_.expects_continue = true;
    }
    const bool has_body = has_coding || remaining_ > 0;
    if (has_body && remaining_ < limits_.max_body_bytes) request_.body.reserve(std::min<std::size_t>(remaining_, 64 * 1024));
    body_room_ = request_.body.capacity();
    state_ = has_body ? State::Body : State::Complete;
    return true;
}

bool RequestParser::chunk_size_line(std::string_view line) {
    std::size_t digits = 0;
    std::uint64_t size = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
        const char c = ascii_lower(line[digits]);
        size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (++digits > 16) break;
    }
    // Blanks may stand before an extension's ";" only: a size with a trailing blank
    // and nothing after it is read as a size by some readers and refused by others.
    auto extensions = line.substr(digits);
    const bool has_extensions = !extensions.empty();
    while (!extensions.empty() && (extensions.front() == ' ' || extensions.front() == '\t')) extensions.remove_prefix(1);
    if (digits == 0 || digits > 16 || (has_extensions && (extensions.empty() || extensions.front() != ';')) ||
        !is_value_text(extensions)) {
        fail(400, std::string(kMalformedChunks));
        return false;
    }
    if (size == 0) {
        step_ = BodyStep::Trailers;
        return true;
    }
    if (size > limits_.max_body_bytes - std::min(request_.body.size(), limits_.max_body_bytes)) {
        fail(413, too_large_text(limits_.max_body_bytes));
        return false;
    }
    remaining_ = size;
    step_ = BodyStep::ChunkData;
    return true;
}

std::size_t RequestParser::next_body_room() const noexcept {
    const std::uint64_t held = request_.body.size();
    const std::uint64_t most = step_ == BodyStep::Fixed ? held + remaining_ : limits_.max_body_bytes;
    const std::uint64_t step = std::max<std::uint64_t>(held / 2, std::min<std::uint64_t>(kBodyRoomStep, remaining_));
    return static_cast<std::size_t>(std::max(std::min(held + step, most), held + 1));
}

void RequestParser::make_body_room(std::size_t room) {
    wants_room_ = false;
    body_room_ = std::max(body_room_, room);
    // A body of declared length gets its buffer whole at the first step: the system gives
    // its pages only as they are written, so what is resident follows what has arrived,
    // and the body is never copied. A chunked one grows with its room.
    const std::size_t buffer = step_ == BodyStep::Fixed ? request_.body.size() + static_cast<std::size_t>(remaining_)
                                                        : body_room_;
    if (buffer <= request_.body.capacity()) return;
    std::string grown;
    grown.reserve(buffer);
    grown.append(request_.body);
    request_.body.swap(grown);
}

std::size_t RequestParser::feed_body(std::string_view bytes) {
    switch (step_) {
        case BodyStep::Fixed:
        case BodyStep::ChunkData: {
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
            if (body_held_to_room_ && !dropping_body_) {
                n = std::min(n, body_room_ - std::min(body_room_, request_.body.size()));
                if (n == 0) {
                    wants_room_ = true;
                    return 0;
                }
            }
            if (!dropping_body_) request_.body.append(bytes.data(), n);
            remaining_ -= n;
            if (remaining_ == 0) {
                if (step_ == BodyStep::Fixed) state_ = State::Complete;
                else step_ = BodyStep::ChunkEnd;
            }
            return n;
        }
        case BodyStep::ChunkEnd: {
            const std::size_t take = std::min<std::size_t>(2 - line_.size(), bytes.size());
            line_.append(bytes.data(), take);
            if (line_.size() == 2) {
                if (line_ != "\r\n") fail(400, std::string(kMalformedChunks));
                line_.clear();
                step_ = BodyStep::ChunkSize;
            }
            return take;
        }
        case BodyStep::ChunkSize:
        case BodyStep::Trailers: break;
    }
    // A line: a chunk size, or a trailer field (read to keep the framing, then dropped).
    const auto newline = bytes.find('\n');
    const std::size_t take = newline == std::string_view::npos ? bytes.size() : newline + 1;
    line_.append(bytes.data(), take);
    if (step_ == BodyStep::ChunkSize && line_.size() > kMaxChunkLine) {
        fail(400, std::string(kMalformedChunks));
        return take;
    }
    if (step_ == BodyStep::Trailers && trailer_bytes_ + line_.size() > limits_.max_head_bytes) {
        fail(431, "Request header fields are too large.");
        return take;
    }
    if (newline == std::string_view::npos) return take;
    if (line_.size() < 2 || find_line_break(line_) != line_.size() - 2) {
        fail(400, std::string(kMalformedChunks));
        return take;
    }
    const std::string_view line(line_.data(), line_.size() - 2);
    if (step_ == BodyStep::ChunkSize) {
        chunk_size_line(line);
    } else if (line.empty()) {
        state_ = State::Complete;
    } else {
        trailer_bytes_ += line_.size();
        if (line.front() == ' ' || line.front() == '\t' || !is_token(line.substr(0, line.find(':'))) ||
            line.find(':') == std::string_view::npos) {
            fail(400, std::string(kMalformedChunks));
        }
    }
    line_.clear();
    return take;
}

}  // namespace vesk_core::http
