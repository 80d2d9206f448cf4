// Bodies from the wire: size limit (declared, chunked), JSON rules, multipart forms.
#include "app_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/multipart_form_parser.hpp"

namespace {

using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

// Serves an application whose limits are low enough to cross with short bodies. The /json route
// answers with the parsed document under "parsed", and /raw with the number of body bytes its
// handler received, so a test can tell a refusal from a body that got through.
class RequestBodyTest : public vesk_test::ServedApp {
protected:
    static constexpr std::size_t kDepth = 16;  // VESK_MAX_JSON_DEPTH of this application

    void SetUp() override {
        auto settings = small_settings();
        settings.max_body_bytes = 1024;
        settings.max_json_depth = kDepth;
        restart(settings);
        // The handler captures the fixture and looks up the JSON limits on each request, so the
        // fixture must outlive the last request served.
        app().add_endpoint("POST", "/json", [this](Request& request) {
            return Response::json({{"parsed", vesk_core::http::parse_json_body(request, app().settings().json_limits())}});
        });
        app().add_endpoint("POST", "/raw", [](Request& request) {
            return Response::json({{"size", request.body().size()}});
        });
    }
};

// The limit is inclusive: 1024 bytes pass and are counted in full, and one byte more is refused
// with a message that names the setting and its value.
TEST_F(RequestBodyTest, BodiesOverTheLimitAre413WhateverTheirFraming) {
    auto cli = client();
    const std::string at_limit(1024, 'a');
    auto res = cli.Post("/raw", at_limit, "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["size"], 1024);

    res = cli.Post("/raw", at_limit + "b", "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(Json::parse(res->body)["detail"], "Request body is larger than VESK_MAX_BODY_BYTES allows (1024 bytes); send a smaller body, or raise "
              "VESK_MAX_BODY_BYTES.");

    // Chunked transfer declares no length; the limit applies to what arrives.
    std::size_t sent = 0;
    // The provider offers 4096 bytes a call, so the first chunk alone is four times the limit. The
    // client must still receive the 413 although its upload was cut short.
    res = cli.Post(
        "/raw",
        [&](std::size_t, httplib::DataSink& sink) {
            // Ends the upload after 64 KiB, so the test also finishes against a server that reads
            // everything.
            if (sent >= 64 * 1024) {
                sink.done();
                return true;
            }
            const std::string chunk(4096, 'c');
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
        },
        "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);

    // So does a multipart upload.
    httplib::MultipartFormDataItems items = {{"file", std::string(2048, 'f'), "big.bin", "application/octet-stream"}};
    // The file alone is 2048 bytes, twice the limit, before the delimiters and part heads are
    // counted.
    res = cli.Post("/raw", items);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
}

// The status tells the kinds of refusal apart: 400 for nesting too deep or text that is not UTF-8,
// 422 for bad JSON syntax, and 415 for a declared type that is not JSON. An empty body is no error
// and still yields a "parsed" entry.
TEST_F(RequestBodyTest, JsonBodiesAreRefusedClearly) {
    // Sixteen opening and sixteen closing brackets reach the depth limit exactly.
    std::string deep_ok(kDepth, '[');
    deep_ok += std::string(kDepth, ']');
    // One pair more makes 17 levels in 34 characters, so the cut to 1000 characters in the table
    // leaves this text whole.
    std::string too_deep = "[" + deep_ok + "]";
    // Brackets inside strings are text, not nesting.
    const std::string brackets_in_string = "{\"s\": \"" + std::string(900, '[') + "\"}";
    struct Case {
        std::string name, body, content_type;
        int status;
    };
    // The bracket text is 909 bytes long, under the 1024-byte limit, so that row turns on how
    // depth is counted and not on size. In the UTF-8 rows, C3 opens a two-byte character but 28
    // cannot continue it, C0 AF spells '/' in two bytes where one is enough, and ED A0 80 would be
    // the surrogate U+D800.
    const std::vector<Case> cases = {
        {"object", R"({"a": [1, 2, {"b": null}]})", "application/json", 200},
        {"charset-param", R"({"a": 1})", "application/json; charset=utf-8", 200},
        {"vendor-json", R"({"a": 1})", "application/vnd.api+json", 200},
        {"empty-body", "", "application/json", 200},
        {"depth-at-limit", deep_ok, "application/json", 200},
        {"brackets-in-string", brackets_in_string, "application/json", 200},
        {"too-deep", too_deep.substr(0, 1000), "application/json", 400},  // refused before parsing
        {"malformed", R"({"a": )", "application/json", 422},
        {"trailing-garbage", R"({"a": 1} x)", "application/json", 422},
        {"bad-utf8", "{\"a\": \"\xC3\x28\"}", "application/json", 400},
        {"overlong-utf8", "{\"a\": \"\xC0\xAF\"}", "application/json", 400},
        {"surrogate-utf8", "{\"a\": \"\xED\xA0\x80\"}", "application/json", 400},
        {"form-content-type", "a=1", "application/x-www-form-urlencoded", 415},
        {"text-content-type", R"({"a": 1})", "text/plain", 415},
    };
    auto cli = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = cli.Post("/json", c.body, c.content_type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        const auto body = Json::parse(res->body);
        // Each refusal must carry a "detail" entry and each success a "parsed" one, so the status
        // and the shape of the body are checked together.
        if (c.status == 200) EXPECT_TRUE(body.contains("parsed"));
        else EXPECT_TRUE(body.contains("detail"));
    }
}

TEST_F(RequestBodyTest, NumbersOutOfRangeAre400WithoutTheirText) {
    // The parser refuses a number beyond a double's range with a message quoting it whole;
    // that was a 500 with the number in the log.
    const std::string digits = "9" + std::string(900, '7');
    // A double ends near 1.8e308. The exponent form passes that with few characters, the 901
    // digits pass it by length alone, and the negative number covers the other end of the range.
    for (const std::string& number : {std::string("1e999999999"), digits, "-" + digits}) {
        // Shortened, since the trace would otherwise print some 900 digits.
        SCOPED_TRACE(number.substr(0, 20));
        auto res = client().Post("/json", R"({"n": )" + number + "}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // The whole body is compared, so an answer that also quoted the number would fail.
        EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"detail": "JSON body holds a number out of range."})"));
    }
    // Long numbers in range stay numbers.
    auto res = client().Post("/json", R"({"n": 0.)" + std::string(900, '0') + "1}", "application/json");
    // The value is 1e-901, too small for a double to tell from zero. Only numbers that are too
    // large are out of range, so this one is accepted.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Written as raw bytes so that the head has no Content-Type line at all. A missing type is
// accepted, while a wrong one such as text/plain gets 415. The length of 8 is the exact size of
// {"a": 1}.
TEST_F(RequestBodyTest, JsonWithoutContentTypeIsParsed) {
    const auto reply = raw_exchange(
        "POST /json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 8\r\n\r\n{\"a\": 1}");
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
    // The reply is searched as text, so this must match the compact form the server writes,
    // without blanks.
    EXPECT_NE(reply.find(R"({"parsed":{"a":1}})"), std::string::npos) << reply;
}

TEST_F(RequestBodyTest, MalformedJsonNamesThePlace) {
    auto res = client().Post("/json", R"({"a": tru})", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 422);
    // For a syntax error "detail" is a list of objects, unlike the plain string in the 413 and
    // out-of-range answers.
    const auto detail = Json::parse(res->body)["detail"];
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0]["type"], "json_invalid");
    EXPECT_EQ(detail[0]["loc"][0], "body");
    // Counted from zero, the bad word starts at offset 6. A later position passes too, since the
    // fault may only be noticed further into the word.
    EXPECT_GE(detail[0]["loc"][1].get<int>(), 6);
    EXPECT_EQ(detail[0]["msg"], "JSON decode error");
}

// With neither Content-Length nor Transfer-Encoding, HTTP gives a request no body. A server that
// waited for one would leave the client without this reply.
TEST_F(RequestBodyTest, PostWithoutLengthIsAnEmptyBodyNotAWait) {
    const auto reply = raw_exchange("POST /raw HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2000);
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
    EXPECT_NE(reply.find("{\"size\":0}"), std::string::npos) << reply;
}

TEST_F(RequestBodyTest, MultipartFieldsAndFilesArriveSeparately) {
    // The length of 8 must be given because the first byte is NUL: built from the pointer alone,
    // the string would be empty. The CRLF and two dashes look like the start of a delimiter, so a
    // parser that does not compare the boundary name would cut the file short.
    const std::string binary("\x00\x01\xFF\r\n--x", 8);
    // The binary text is captured by value, because the handler stays registered after the locals
    // of this test are gone.
    app().add_endpoint("POST", "/upload", [binary](Request& request) {
        // The form is null when the request carries none, so it is tested before its members are
        // used.
        const auto* form = request.form();
        if (!form) return Response::json({{"form", false}});
        Json files = Json::array();
        for (const auto* file : form->files_named("attachments")) {
            files.push_back({{"filename", file->filename}, {"type", file->content_type}, {"bytes", file->content}});
        }
        // The bytes are compared here and only the verdict is sent back: 0xFF is not valid UTF-8
        // and could not stand in a JSON string as it is.
        const auto* single = form->file("document");
        return Response::json({{"form", true},
                               {"title", form->field("title") ? form->field("title")->value : "?"},
                               {"document_intact", single && single->content == binary},
                               {"attachments", files},
                               {"field_count", form->fields.size()},
                               {"body_empty", request.body().empty()}});
    });
    // An item with an empty file name is sent as a plain field, so "title" alone adds to the field
    // count. Two items share the name "attachments" to show that a repeated name keeps both files.
    httplib::MultipartFormDataItems items = {
        {"title", "Quarterly report", "", ""},
        {"document", binary, "report.bin", "application/octet-stream"},
        {"attachments", "first", "a.txt", "text/plain"},
        {"attachments", "second", "b.txt", "text/plain"},
    };
    auto res = client().Post("/upload", items);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto body = Json::parse(res->body);
    EXPECT_EQ(body["form"], true);
    EXPECT_EQ(body["title"], "Quarterly report");
    EXPECT_EQ(body["field_count"], 1);
    // A form is handed over through form() only; the plain body stays empty for such a request.
    EXPECT_EQ(body["body_empty"], true);
    // Files of one name must come back in the order sent. The outer parentheses keep the macro
    // from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(body["attachments"],
              (Json::array({{{"filename", "a.txt"}, {"type", "text/plain"}, {"bytes", "first"}},
                            {{"filename", "b.txt"}, {"type", "text/plain"}, {"bytes", "second"}}})));
    EXPECT_EQ(body["document_intact"], true);
}

// The closing --b-- is absent while Content-Length covers exactly the bytes sent, so the request
// is whole by its framing and broken only as a form. The /raw handler never asks for the form, so
// the refusal does not depend on a handler looking at it.
TEST_F(RequestBodyTest, BrokenMultipartIs400) {
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue-without-end";
    const auto reply = raw_exchange("POST /raw HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                    "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
    // The blanks on both sides tie the match to a status code and not to digits inside a longer
    // number.
    EXPECT_NE(reply.find(" 400 "), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"detail\""), std::string::npos) << reply;
}

// A part head line must end in CRLF alone: a bare LF or CR would let a name or a type
// take in the next header line, and the form written again would read otherwise.
TEST_F(RequestBodyTest, APartHeadLineWithABareCrOrLfIs400NamingIt) {
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        {"LF ending a header line", "Content-Disposition: form-data; name=a\nContent-Type: text/plain"},
        {"LF inside a quoted name", "Content-Disposition: form-data; name=\"a\nb\""},
        {"CR ending a header line", "Content-Disposition: form-data; name=a\rContent-Type: text/plain"},
        {"CR before the empty line", "Content-Disposition: form-data; name=a\r"},
        {"LF after the delimiter's CRLF", "\nContent-Disposition: form-data; name=a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The delimiter line and the empty line after the head are well formed, so the stray CR or
        // LF in the head is what decides. In the row with a CR before the empty line, the bytes
        // become CR CR LF CR LF.
        const std::string body = "--b\r\n" + c.head + "\r\n\r\nvalue\r\n--b--\r\n";
        const auto reply = raw_exchange("POST /raw HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                        "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_NE(reply.find(" 400 "), std::string::npos) << reply;
        // The expected text goes through the JSON writer too, so any quoting in the message
        // matches the reply.
        EXPECT_NE(reply.find(Json{{"detail", vesk_core::http::kBareLineBreakInPartHead}}.dump()), std::string::npos)
            << reply;
    }
    // Line breaks stay where they belong: in a part's content.
    const std::string body = "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nline\nand\rline\r\n--b--\r\n";
    app().add_endpoint("POST", "/field", [](Request& request) {
        // Both a missing form and a missing field end in "?", which cannot be mistaken for the
        // expected value.
        const auto* field = request.form() ? request.form()->field("a") : nullptr;
        return Response::json({{"a", field ? field->value : "?"}});
    });
    const auto reply = raw_exchange("POST /field HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                    "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
    // In this raw literal, \n and \r are a backslash and a letter, which is how JSON writes the
    // two line breaks.
    EXPECT_NE(reply.find(R"({"a":"line\nand\rline"})"), std::string::npos) << reply;
}

TEST(Utf8, ValidationTable) {
    // The rows sit at the edges of the encoding. F4 8F BF BF is the highest code point and F4 90
    // 80 80 the next one up. C1 BF would spell 7F in two bytes, E0 80 AF would spell '/' in three,
    // and ED BF BF would be the surrogate U+DFFF. A sequence cut off at the end of the text is
    // invalid as well.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9t\xC3\xA9", true},             // été
        {"\xE2\x82\xAC", true},                  // €
        {"\xF0\x9F\x98\x80", true},              // emoji
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xC3", false},                         // truncated
        {"\xE2\x82", false},
        {"\x80", false},                         // lone continuation
        {"\xC1\xBF", false},                     // overlong
        {"\xE0\x80\xAF", false},                 // overlong
        {"\xED\xBF\xBF", false},                 // surrogate
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        // PrintToString shows bytes that are not printable as escapes, so a failing row can be
        // recognised.
        EXPECT_EQ(vesk_core::http::is_valid_utf8(text), valid) << testing::PrintToString(text);
    }
}

}  // namespace
