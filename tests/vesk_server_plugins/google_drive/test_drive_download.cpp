// POST /download_file over HTTP against the fake Drive: the attachment as Drive sends
// it, streamed under Drive's length, the three kinds of download, Drive's errors, and
// file names that must not break the answer's head.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "drive_host.hpp"
#include "vesk_server_plugins/google_drive/helper/download_file.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"

namespace drive_download_test {

using vesk_core::Json;
using Store = vesk_test::FakeDriveStore;

// 1,048,576 bytes. The limit is inclusive: an export of exactly this size is answered, one byte
// more is refused.
constexpr std::uint64_t kHeldLimit = 1u << 20;  // this host's GOOGLE_DRIVE_MAX_EXPORT_BYTES

// Downloads answer bytes, not the envelope the shared host reads: the raw answer here.
class DriveDownloadHost : public drive_test::DriveHost {
public:
    // The limit is handed over as a setting when the host is built, so it holds from the first
    // request; the account is linked here, so tests can download at once.
    DriveDownloadHost() : DriveHost({{"GOOGLE_DRIVE_MAX_EXPORT_BYTES", std::to_string(kHeldLimit)}}) { link(); }

    // The result is empty when the transfer itself fails, so callers assert it before they use ->.
    // The long read timeout leaves room for the 80 MiB test.
    httplib::Result download(const Json& body) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        return client.Post(std::string(drive_test::kDriveBase) + "/download_file", user(), body.dump(),
                           "application/json");
    }
    // The Drive calls after the metadata read.
    std::vector<vesk_test::RecordedRequest> content_calls() const {
        std::vector<vesk_test::RecordedRequest> out;
        for (auto& request : drive_requests()) {
            // The metadata read is known only by its exact "fields" value. If the plug-in asks for
            // other fields, that read will be taken for a content call and the tests that expect
            // one call will fail.
            if (request.query_param("fields") != "id,name,mimeType,size") out.push_back(request);
        }
        return out;
    }
};

class DriveDownload : public ::testing::Test {
protected:
    DriveDownloadHost host;
    // Must be declared after host, since members are initialised in the order of declaration.
    Store& drive = host.drive();
};

}  // namespace drive_download_test

using drive_download_test::DriveDownload;
using drive_download_test::Store;
using vesk_core::Json;

TEST_F(DriveDownload, AFileIsAnsweredAsTheAttachmentDriveSent) {
    const auto id = drive.add_file(Json{{"name", "notes.txt"}, {"mimeType", "text/plain"}}, "hello");
    const auto res = host.download(Json{{"id", id}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"notes.txt\"");
    // The five bytes of "hello": the length is known before the body is sent, so no chunked
    // encoding is used.
    EXPECT_EQ(res->get_header_value("Content-Length"), "5");
    EXPECT_FALSE(res->has_header("Transfer-Encoding"));
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(res->body, "hello");  // the bytes, no envelope

    // An empty file is a valid download, unlike an answer without content. It is sent chunked and
    // without a Content-Length, and as the file was stored without a mimeType, the type falls back
    // to application/octet-stream.
    const auto empty = drive.add_file(Json{{"name", "empty.bin"}}, "");
    const auto none = host.download(Json{{"id", empty}});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 200);
    EXPECT_FALSE(none->has_header("Content-Length"));
    EXPECT_EQ(none->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(none->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(none->body.empty());
}

TEST_F(DriveDownload, AFileLargerThanAnyHeldAnswerStreamsWhole) {
    // 83,886,093 bytes; the odd 13 keep the size from being a whole number of round blocks, so a
    // lost or repeated tail would show.
    constexpr std::uint64_t size = (80u << 20) + 13;  // past the held limit and the plain call's 64 MiB
    const auto id = drive.add_generated_file(Json{{"name", "big.iso"}, {"mimeType", "application/x-iso9660-image"}},
                                             size);
    const auto res = host.download(Json{{"id", id}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(size));
    // Stops the test on a wrong size, because the loop below reads res->body up to size.
    ASSERT_EQ(res->body.size(), size);
    std::uint64_t wrong = 0;
    // Counts the wrong bytes and checks once at the end, rather than making more than 83 million
    // assertions.
    for (std::uint64_t i = 0; i < size; ++i) wrong += res->body[i] != Store::generated_byte(i);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(DriveDownload, ACallerThatLeavesEndsTheTransferFromDrive) {
    // 1 TiB, far more than could be sent during the test, so the transfer can end only because the
    // caller left.
    const auto id = drive.add_generated_file(Json{{"name", "endless.bin"}}, std::uint64_t{1} << 40);
    {
        httplib::Client client("127.0.0.1", host.port);
        std::size_t got = 0;
        httplib::Request request;
        request.method = "POST";
        request.path = std::string(drive_test::kDriveBase) + "/download_file";
        request.headers = host.user();
        request.set_header("Content-Type", "application/json");
        request.body = Json{{"id", id}}.dump();
        request.content_receiver = [&got](const char*, std::size_t length, std::uint64_t, std::uint64_t) {
            // Returning false makes the client give up the transfer, here once 8 MiB or more have
            // arrived.
            return (got += length) < (8u << 20);
        };
        const auto res = client.send(request);
        EXPECT_FALSE(res);  // the caller hung up
    }
    // Drive stops being read: what it sent settles, far below the file's size.
    std::uint64_t before = 0;
    std::uint64_t after = drive.generated_bytes_sent();
    // Compares readings 200 ms apart until two are equal, for at most 50 rounds or about 10
    // seconds. If Drive is still being read by then, the check after the loop fails.
    for (int i = 0; i < 50 && after != before; ++i) {
        before = after;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = drive.generated_bytes_sent();
    }
    EXPECT_EQ(after, before);
    // 512 MiB is a generous bound: the bytes sent beyond the 8 MiB received depend on buffers and
    // timing, but must stay far from the full 1 TiB.
    EXPECT_LT(after, std::uint64_t{512} << 20);
}

TEST_F(DriveDownload, EachKindOfDownloadAsksDriveForItsOwnContentAndNamesItSo) {
    // The dot in "Plan.v2" shows which downloads rename: an export replaces ".v2" and gives
    // "Plan.docx", while a revision keeps the name as it is.
    const auto doc = drive.add_file(Json{{"name", "Plan.v2"}, {"mimeType", "application/vnd.google-apps.document"}});
    const auto sheet = drive.add_file(Json{{"name", "Budget"}, {"mimeType", "application/vnd.google-apps.spreadsheet"}});
    const auto form = drive.add_file(Json{{"name", "Survey"}, {"mimeType", "application/vnd.google-apps.form"}});
    const auto blob = drive.add_file(Json{{"name", "photo.png"}, {"mimeType", "image/png"}}, "png-bytes");
    const std::string docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    drive.set_export(doc, docx, "docx-bytes");
    drive.set_export(doc, "application/pdf", "pdf-bytes");
    drive.set_export(sheet, "text/csv", "a,b\n");
    drive.set_export(form, "application/pdf", "form-pdf");
    drive.add_revision(doc, "r1", "old-doc");
    drive.add_revision(blob, "r7", "old-png");

    struct Case {
        Json body;
        std::string filename, mimetype, bytes, drive_path;
    };
    // The rules behind the table: a revision_id wins over an export, even for a Google document,
    // and its bytes are typed application/octet-stream; a Google file is exported, in a default
    // format if none is given; any other file is sent as stored, and export_format is ignored. An
    // empty string for either option works like leaving it out.
    const std::vector<Case> cases = {
        {{{"id", doc}}, "Plan.docx", docx, "docx-bytes", "/drive/v3/files/" + doc + "/export"},
        {{{"id", doc}, {"export_format", ""}}, "Plan.docx", docx, "docx-bytes", "/drive/v3/files/" + doc + "/export"},
        // An extension the table lacks (or in another case) asks for PDF but keeps its name.
        {{{"id", doc}, {"export_format", "PDF"}}, "Plan.PDF", "application/pdf", "pdf-bytes",
         "/drive/v3/files/" + doc + "/export"},
        {{{"id", sheet}, {"export_format", "csv"}}, "Budget.csv", "text/csv", "a,b\n",
         "/drive/v3/files/" + sheet + "/export"},
        {{{"id", form}}, "Survey.pdf", "application/pdf", "form-pdf", "/drive/v3/files/" + form + "/export"},
        {{{"id", doc}, {"revision_id", "r1"}}, "Plan.v2", "application/octet-stream", "old-doc",
         "/drive/v3/files/" + doc + "/revisions/r1"},
        {{{"id", blob}, {"revision_id", "r7"}, {"supports_all_drives", true}}, "photo.png", "application/octet-stream",
         "old-png", "/drive/v3/files/" + blob + "/revisions/r7"},
        {{{"id", blob}, {"export_format", "pdf"}, {"revision_id", ""}}, "photo.png", "image/png", "png-bytes",
         "/drive/v3/files/" + blob},
    };
    for (const auto& c : cases) {
        // Clears the calls of earlier cases, so the one content call found below belongs to this
        // case.
        host.google.clear_requests();
        const auto res = host.download(c.body);
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, 200) << c.body << res->body;
        EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"" + c.filename + "\"")
            << c.body;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.mimetype) << c.body;
        EXPECT_EQ(res->body, c.bytes) << c.body;
        const auto calls = host.content_calls();
        ASSERT_EQ(calls.size(), 1u) << c.body;
        EXPECT_EQ(calls[0].path, c.drive_path) << c.body;
        // The revision call never carries supportsAllDrives; the others only when asked.
        EXPECT_EQ(calls[0].has_query_param("supportsAllDrives"), c.body.contains("supports_all_drives") &&
                                                                     c.drive_path.find("/revisions/") == std::string::npos)
            << c.body;
    }
}

// An export is held before it is answered, so one that is too large can still become a 502 instead
// of a broken attachment. 1,048,577 bytes are refused and 1,048,576 pass. Stored files are
// streamed and not bound by this setting, as the 80 MiB test shows.
TEST_F(DriveDownload, ExportsAreHeldOnlyUpToTheSetting) {
    const auto doc = drive.add_file(Json{{"name", "Huge"}, {"mimeType", "application/vnd.google-apps.document"}});
    drive.set_generated_export(doc, "application/pdf", drive_download_test::kHeldLimit + 1);
    const auto res = host.download(Json{{"id", doc}, {"export_format", "pdf"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502);
    EXPECT_NE(Json::parse(res->body)["detail"].get<std::string>().find("larger than"), std::string::npos);

    drive.set_generated_export(doc, "application/pdf", drive_download_test::kHeldLimit);
    const auto fits = host.download(Json{{"id", doc}, {"export_format", "pdf"}});
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    EXPECT_EQ(fits->body.size(), drive_download_test::kHeldLimit);
}

TEST_F(DriveDownload, DriveRefusalsKeepTheirStatusAndAnExpiredTokenIsRenewedFirst) {
    const auto missing = host.download(Json{{"id", "no-such-file"}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(Json::parse(missing->body)["detail"].get<std::string>().find("File not found"), std::string::npos);

    const auto id = drive.add_file(Json{{"name", "a.txt"}}, "abc");
    // The metadata read passes, then Drive refuses the export it has not got.
    const auto doc = drive.add_file(Json{{"name", "Doc"}, {"mimeType", "application/vnd.google-apps.document"}});
    const auto refused = host.download(Json{{"id", doc}, {"export_format", "pdf"}});  // no such export
    ASSERT_TRUE(refused);
    // Any 4xx will do: what matters is that Drive's refusal is passed on as a client error and, by
    // the next check, as JSON and not as an attachment.
    EXPECT_GE(refused->status, 400);
    EXPECT_LT(refused->status, 500);
    EXPECT_NE(refused->get_header_value("Content-Type").find("application/json"), std::string::npos);

    // Makes Drive refuse the access token the plug-in holds, so the next download has to renew it
    // by itself; the record is then cleared to count only that download's calls.
    host.google.expire_access_tokens();
    host.google.clear_requests();
    const auto renewed = host.download(Json{{"id", id}});
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->status, 200);
    EXPECT_EQ(renewed->body, "abc");
    // The metadata read and the content call renew alike: each wrapper holds its own
    // credentials object. The content call was still sent again only once renewed.
    EXPECT_FALSE(host.google.requests_to("/token").empty());
    // For a stored file the metadata read and the content call use the same path and differ only
    // in the query, so both are counted here: two calls, each refused once and sent once more.
    EXPECT_EQ(host.google.requests_to("/drive/v3/files/" + id).size(), 4u);  // 401 and 200, twice

    const auto invalid = host.download(Json{{"export_format", "pdf"}});
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status, 422);
}

// Drive's file name goes into a response header, where a line break would start a new header and a
// quote would end the filename. The expected value shows the quote escaped with a backslash and
// the line breaks removed, so the rest stays plain text inside the name.
TEST_F(DriveDownload, ANameFromDriveCannotAddHeaderLines) {
    const auto hostile = drive.add_file(Json{{"name", "a\"\r\nSet-Cookie: session=evil\r\n.txt"}}, "x");
    const auto res = host.download(Json{{"id", hostile}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Set-Cookie"));
    EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"a\\\"Set-Cookie: session=evil.txt\"");

    // Each accented letter takes two bytes in UTF-8 but becomes a single "_" in the plain
    // filename, so the replacement goes by character. The true name travels in filename*.
    const auto accented = drive.add_file(Json{{"name", "r\xC3\xA9sum\xC3\xA9.pdf"}}, "pdf");
    const auto named = host.download(Json{{"id", accented}});
    ASSERT_TRUE(named);
    // cpp-httplib's client decodes the percent-encoding of filename* as it reads the head.
    EXPECT_EQ(named->get_header_value("Content-Disposition"),
              "attachment; filename=\"r_sum_.pdf\"; filename*=UTF-8''r\xC3\xA9sum\xC3\xA9.pdf");
}

// A tool answers JSON, while this route answers raw bytes, so it must be in the list of HTTP
// routes and absent from tools/list.
TEST_F(DriveDownload, TheRouteIsInTheCatalogueButOffersNoTool) {
    const Json routes = host.http->get_plugin_routes(host.plugin("google_drive"));
    bool listed = false;
    for (const auto& route : routes) listed = listed || route["path"].get<std::string>().ends_with("/download_file");
    EXPECT_TRUE(listed) << routes.dump();

    httplib::Client client("127.0.0.1", host.port);
    const Json list{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}};
    const auto res = client.Post("/google_drive/mcp", {{"X-Api-Key", host.key}, {"Accept", "application/json, text/event-stream"}},
                                 list.dump(), "application/json");
    ASSERT_TRUE(res);
    const Json tools = Json::parse(res->body)["result"]["tools"];
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(tools.empty());
    for (const auto& tool : tools) EXPECT_EQ(tool["name"].get<std::string>().find("download"), std::string::npos);
}

// Everything after the last dot is replaced: "a.b.c.txt" with "md" gives "a.b.c.md". Without a dot
// the extension is added, and when nothing stands before the dot, as in ".env", only the new
// extension is left: ".txt". The case of the extension is kept.
TEST(DriveDownloadNames, TheExtensionIsReplacedAfterTheLastDotOnly) {
    using vesk_server_plugins::google_drive::helper::change_filename_extension;
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"report", "pdf", "report.pdf"},         {"report.docx", "pdf", "report.pdf"},
        {"a.b.c.txt", "md", "a.b.c.md"},         {"trailing.", "csv", "trailing.csv"},
        {".env", "txt", ".txt"},                 {"Plan", "PDF", "Plan.PDF"},
        {"", "docx", ".docx"},
    };
    for (const auto& [name, extension, expected] : cases) {
        EXPECT_EQ(change_filename_extension(name, extension), expected) << name;
    }
}
