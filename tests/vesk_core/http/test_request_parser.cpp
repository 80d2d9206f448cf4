// Reading requests off the wire without a network: framing that two readers could
// disagree on is refused, limits apply before the bytes are kept, and a request split
// anywhere reads the same as one that arrives whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/http/request_parser.hpp"

namespace {

using vesk_core::http::ParserLimits;
using vesk_core::http::RequestParser;
using State = RequestParser::State;

// The rows below are worked out from these numbers: 64 body bytes are 40 in the hexadecimal of
// chunk sizes, and 2048 is where the head tests place their empty line.
ParserLimits small_limits() {
    ParserLimits limits;
    limits.max_head_bytes = 2048;
    limits.max_headers = 20;
    limits.max_body_bytes = 64;
    return limits;
}

// The state a parser was left in and how many of the offered bytes it took, which can be fewer
// than all of them when it completes or refuses early.
struct Fed {
    State state;
    std::size_t used;
};

Fed feed_whole(RequestParser& parser, const std::string& bytes) {
    const auto used = parser.feed(bytes);
    return {parser.state(), used};
}

// Byte by byte, as a trickling client sends it.
Fed feed_bytes(RequestParser& parser, const std::string& bytes) {
    std::size_t used = 0;
    // Stops once the request is complete or refused, so later bytes are not offered. The loop
    // relies on the parser taking the byte while it is in Head or Body: a return of 0 there would
    // repeat without end.
    while (used < bytes.size() && (parser.state() == State::Head || parser.state() == State::Body)) {
        used += parser.feed(std::string_view(bytes).substr(used, 1));
    }
    return {parser.state(), used};
}

// HTTP/1.1 requires a Host field, so the accepted 1.1 requests carry this line; the 1.0 row does
// without it.
const std::string kHost = "Host: x\r\n";

TEST(RequestParser, AcceptedShapesReadTheSameWholeOrByteByByte) {
    struct Case {
        std::string name, bytes, body, target;
    };
    // Chunk sizes are hexadecimal, so "A" announces ten bytes, and the chunks of 5 and 6 join to
    // the eleven bytes of "hello world". An absolute target is reduced to its path and query, and
    // to "/" when it has no path.
    const std::vector<Case> cases = {
        {"get", "GET /a?b=1 HTTP/1.1\r\n" + kHost + "\r\n", "", "/a?b=1"},
        {"length", "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\nhello", "hello", "/p"},
        {"length-with-spaces", "POST /p HTTP/1.1\r\n" + kHost + "Content-Length:  3 \r\n\r\nabc", "abc", "/p"},
        {"chunked", "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n",
         "hello world", "/p"},
        {"chunk-extension-after-blank", "POST /p HTTP/1.1\r\n" + kHost +
             "Transfer-Encoding: chunked\r\n\r\n5 ;a=1\r\nhello\r\n0\r\n\r\n",
         "hello", "/p"},
        {"chunked-any-case", "POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
         "0123456789", "/p"},
        // Trailers are allowed by HTTP: read, and dropped.
        {"chunked-trailers", "POST /p HTTP/1.1\r\n" + kHost +
             "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n",
         "abc", "/p"},
        {"leading-empty-lines", "\r\n\r\nGET / HTTP/1.1\r\n" + kHost + "\r\n", "", "/"},
        {"absolute-form", "GET http://example.com:80/x/y?z HTTP/1.1\r\n" + kHost + "\r\n", "", "/x/y?z"},
        {"absolute-form-no-path", "GET https://example.com HTTP/1.1\r\n" + kHost + "\r\n", "", "/"},
        {"http10-without-host", "GET / HTTP/1.0\r\n\r\n", "", "/"},
        {"body-at-limit", "POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 64\r\n\r\n" + std::string(64, 'b'),
         std::string(64, 'b'), "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool trickle : {false, true}) {
            // A new parser for each pass, so the second reading cannot lean on anything left from
            // the first.
            RequestParser parser(small_limits());
            const auto fed = trickle ? feed_bytes(parser, c.bytes) : feed_whole(parser, c.bytes);
            ASSERT_EQ(fed.state, State::Complete) << parser.refusal().detail;
            // The leading empty lines and the trailers must be taken as well: bytes left over
            // would be read as the start of the next request.
            EXPECT_EQ(fed.used, c.bytes.size());
            EXPECT_EQ(parser.request().body, c.body);
            EXPECT_EQ(parser.request().target, c.target);
        }
    }
}

TEST(RequestParser, AmbiguousFramingAndMalformedHeadsAreRefused) {
    struct Case {
        std::string name, head;
        int status;
    };
    // The status follows the kind of trouble. With "chunked, gzip" the end of the body cannot be
    // found, which is 400; "gzip, chunked" is framed clearly but uses a coding that is not
    // supported, which is 501. A length of 65 is one over the limit, and the length with more
    // digits than 64 bits can hold must also be 413, not wrap round to a small number. Even two
    // equal lengths are refused.
    const std::vector<Case> cases = {
        // Request smuggling shapes: a proxy could frame these differently from us.
        {"length-and-chunked", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n", 400},
        {"chunked-and-length", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n", 400},
        {"two-lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nContent-Length: 5\r\n", 400},
        {"same-length-twice", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nContent-Length: 4\r\n", 400},
        {"length-list", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 40, 40\r\n", 400},
        {"length-sign", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: +40\r\n", 400},
        {"length-text", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n", 400},
        {"length-empty", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n", 400},
        {"coding-not-chunked-last", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n", 400},
        {"coding-without-chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n", 400},
        {"chunked-twice", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
        {"coding-on-http10", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n", 400},
        {"coding-before-chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n", 501},
        // Heads that lenient readers take apart differently.
        {"bare-lf", "GET / HTTP/1.1\nHost: x\r\n", 400},
        {"bare-cr", "GET / HTTP/1.1\r\nHost: x\rX-A: 1\r\n", 400},
        {"lf-inside-a-later-line", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\nX-B: b\r\n", 400},
        {"cr-before-crlf", "GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\r\n", 400},
        {"folded", "GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n  continued\r\n", 400},
        {"space-before-colon", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length : 4\r\n", 400},
        {"no-colon", "GET / HTTP/1.1\r\nHost: x\r\nnonsense\r\n", 400},
        {"control-in-value", std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A: a\x01") + "b\r\n", 400},
        {"no-host", "GET / HTTP/1.1\r\n", 400},
        {"two-hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n", 400},
        {"bad-request-line", "GET /\r\nHost: x\r\n", 400},
        {"extra-space", "GET  / HTTP/1.1\r\nHost: x\r\n", 400},
        {"target-not-a-path", "GET x HTTP/1.1\r\nHost: x\r\n", 400},
        {"http2-preface", "PRI * HTTP/2.0\r\n", 505},
        // Methods are case-sensitive: these are not POST, and no method of ours.
        {"lower-case-method", "post / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n", 501},
        {"mixed-case-method", "Get / HTTP/1.1\r\nHost: x\r\n", 501},
        {"unknown-expectation", "POST / HTTP/1.1\r\nHost: x\r\nExpect: magic\r\nContent-Length: 1\r\n", 417},
        // Limits, before the body is read.
        {"length-over-limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 65\r\n", 413},
        {"length-huge", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999999\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestParser parser(small_limits());
        // The refusal comes at the head's end, whatever follows it.
        const std::string bytes = c.head + "\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
        const auto fed = feed_whole(parser, bytes);
        ASSERT_EQ(fed.state, State::Failed);
        EXPECT_EQ(parser.refusal().status, c.status) << parser.refusal().detail;
        EXPECT_FALSE(parser.refusal().detail.empty());
        // The 2 is the CRLF that ends the head. Taking any more would mean the parser had started
        // on the request that follows, which must stay unread after a refusal.
        EXPECT_LE(fed.used, c.head.size() + 2);
    }
}

TEST(RequestParser, ChunkedBodiesAreFramedStrictlyAndBounded) {
    struct Case {
        std::string name, chunks;
        int status;
    };
    // The size line alone decides the limit rows, before any of that chunk's data. 41 in
    // hexadecimal is 65, one over the limit; 20 and 21 are 32 and 33, each allowed alone but 65
    // together. Sixteen f digits still fit 64 bits and are answered as too large with 413, while
    // seventeen do not fit and are malformed, so 400.
    const std::vector<Case> cases = {
        {"size-not-hex", "zz\r\nabc\r\n0\r\n\r\n", 400},
        {"size-missing", "\r\nabc\r\n0\r\n\r\n", 400},
        {"size-too-long", std::string(17, 'f') + "\r\n", 400},
        {"data-longer-than-size", "3\r\nabcd\r\n0\r\n\r\n", 400},
        {"size-bare-lf", "3\nabc\r\n0\r\n\r\n", 400},
        // A blank may only lead into an extension: alone it leaves the size in doubt.
        {"size-trailing-space", "3 \r\nabc\r\n0\r\n\r\n", 400},
        {"size-trailing-tab", "3\t\r\nabc\r\n0\r\n\r\n", 400},
        {"last-size-trailing-space", "3\r\nabc\r\n0 \r\n\r\n", 400},
        {"extension-with-control", "3;a=\x01\r\nabc\r\n0\r\n\r\n", 400},
        {"one-chunk-over-limit", "41\r\n", 413},
        {"chunks-add-up-over-limit", "20\r\n" + std::string(32, 'a') + "\r\n21\r\n", 413},
        {"huge-size", "ffffffffffffffff\r\n", 413},
        {"trailer-without-colon", "0\r\nnonsense\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestParser parser(small_limits());
        // The head is well formed and within the limits, so a refusal has to come from the chunks.
        feed_whole(parser, "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + c.chunks);
        ASSERT_EQ(parser.state(), State::Failed);
        EXPECT_EQ(parser.refusal().status, c.status) << parser.refusal().detail;
    }
}

TEST(RequestParser, HeadLimitsAnswer431And414) {
    {
        RequestParser parser(small_limits());
        std::string head = "GET / HTTP/1.1\r\nHost: x\r\n";
        // These 21 fields and Host make 22, over the limit of 20, while the head stays far below
        // 2048 bytes, so the count is what refuses it.
        for (int i = 0; i < 21; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
        feed_whole(parser, head + "\r\n");
        ASSERT_EQ(parser.state(), State::Failed);
        EXPECT_EQ(parser.refusal().status, 431);
    }
    {
        RequestParser parser(small_limits());
        // Never ends: refused once it passes the limit, having kept no more than that.
        const std::string endless = "GET / HTTP/1.1\r\nX-Long: " + std::string(5000, 'a');
        const auto used = parser.feed(endless);
        ASSERT_EQ(parser.state(), State::Failed);
        EXPECT_EQ(parser.refusal().status, 431);
        // The 4 leaves room for the CRLF CRLF that may still start at the limit.
        EXPECT_LE(used, 2048u + 4u);
    }
    {
        RequestParser parser(small_limits());
        // The limit is passed while the request line is still open, so the target is to blame and
        // the answer is 414. In the block above, that line had ended and a field was too long,
        // hence 431.
        feed_bytes(parser, "GET /" + std::string(3000, 'a'));
        ASSERT_EQ(parser.state(), State::Failed);
        EXPECT_EQ(parser.refusal().status, 414);
    }
}

// A head whose empty line starts at the limit fits it; one a byte later does not. Either
// way the answer must not depend on how the bytes arrive: a parser that refused once it held
// one byte past the limit took a head whole that it refused when it came byte by byte.
TEST(RequestParser, HeadsAtTheLimitReadTheSameWholeOrByteByByte) {
    struct Case {
        // Offset of the CRLF CRLF that ends the head, so a value of 2048 gives a head of 2052
        // bytes in all.
        std::size_t empty_line_at;
        std::string last_field;
        State state;
        int status;
    };
    // The row with a blank in the field name proves that a head at the limit is really examined:
    // it fails with 400 for the name and not with 431 for its size.
    const std::vector<Case> cases = {
        {2046, "X-Pad", State::Complete, 0},
        {2048, "X-Pad", State::Complete, 0},
        {2048, "X Pad", State::Failed, 400},  // the head is read, and its field name refused
        {2049, "X-Pad", State::Failed, 431},
        {2051, "X-Pad", State::Failed, 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.empty_line_at) + " " + c.last_field);
        std::string head = "GET / HTTP/1.1\r\n" + kHost + c.last_field + ": ";
        // Pads the last value up to the wanted offset. The text so far is 32 bytes, so 2048 takes
        // 2016 letters. The offset must not be smaller than that text, because the unsigned
        // difference would wrap round.
        head += std::string(c.empty_line_at - head.size(), 'a') + "\r\n\r\n";
        // Guards the padding sum: a row whose empty line sat elsewhere would test another size
        // than it names.
        ASSERT_EQ(head.find("\r\n\r\n"), c.empty_line_at);
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(whole ? "whole" : "byte by byte");
            RequestParser parser(small_limits());
            const Fed fed = whole ? feed_whole(parser, head) : feed_bytes(parser, head);
            EXPECT_EQ(fed.state, c.state);
            if (c.state == State::Complete) {
                EXPECT_EQ(fed.used, head.size());
            } else {
                // When the parser completes there is no refusal to look at, which is why the
                // accepted rows carry 0 as their status.
                EXPECT_EQ(parser.refusal().status, c.status) << parser.refusal().detail;
            }
        }
    }
}

TEST(RequestParser, PipelinedRequestsAreReadOneAtATime) {
    const std::string first = "POST /1 HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\none";
    const std::string second = "GET /2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string both = first + second;
    RequestParser parser(small_limits());
    // Both requests are offered at once, but the parser stops at the end of the first and reports
    // how far it got.
    const auto used = parser.feed(both);
    ASSERT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(used, first.size());
    EXPECT_EQ(parser.request().body, "one");
    EXPECT_TRUE(parser.request().keep_alive);
    // The first request is checked before the parser is reset for the next one. The surplus bytes
    // are not kept by the parser, so the caller must offer them again from where it stopped.
    parser.reset();
    EXPECT_EQ(parser.feed(std::string_view(both).substr(used)), second.size());
    ASSERT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(parser.request().target, "/2");
    // The first request left this true, so the false here comes from the second head and not from
    // an old value.
    EXPECT_FALSE(parser.request().keep_alive);
}

TEST(RequestParser, KeepAliveAndExpectationFollowTheVersion) {
    struct Case {
        std::string head;
        bool keep_alive, expects_continue;
    };
    // HTTP/1.1 keeps the connection unless told to close it, and 1.0 closes it unless asked to
    // keep it. The Connection value is a list read without regard to case, and in "keep-alive,
    // Close" the close wins.
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nHost: x\r\n", true, false},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, Close\r\n", false, false},
        {"GET / HTTP/1.0\r\n", false, false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n", true, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        RequestParser parser(small_limits());
        parser.feed(c.head + "\r\n");
        // Asks for not failed instead of complete, because the POST row still lacks its two body
        // bytes. Its expectation must be readable at that point: the client may hold the body back
        // until it is told to continue.
        ASSERT_NE(parser.state(), State::Failed) << parser.refusal().detail;
        EXPECT_EQ(parser.request().keep_alive, c.keep_alive);
        EXPECT_EQ(parser.request().expects_continue, c.expects_continue);
    }
}

}  // namespace
