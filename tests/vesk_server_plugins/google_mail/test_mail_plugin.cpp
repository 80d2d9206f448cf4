// The Gmail plug-in as the host builds it: identity, scopes, route table, tools and
// their descriptions, the credential choice with /userinfo on the Gmail account, the
// statistics kept per account, multipart sends, the attachment download's headers and
// the refusal of bodies that break a model.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "fakes/loopback_server.hpp"
#include "mail_host.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace mail_plugin_test {

const std::vector<std::string> kMailPaths{
    "/create_draft",      "/list_drafts",   "/send_draft",        "/get_draft",      "/modify_draft",
    "/list_labels",       "/total_email_perlabel", "/get_label_details", "/create_labels", "/modify_labels",
    "/delete_labels",     "/send_email",    "/list_emails",       "/get_email_details", "/modify_email",
    "/delete_email",      "/trash_email",   "/untrash_email",     "/list_threads",   "/thread_details",
    "/modify_thread",     "/get_auto_reply", "/set_auto_reply",   "/get_attachment"};

// A message from bob with a PDF attached under the generic byte-stream type.
std::string mail_with_pdf(const std::string& pdf) {
    return "Content-Type: multipart/mixed; boundary=\"b1\"\nMIME-Version: 1.0\nTo: ada@example.com\n"
           "From: bob@example.com\nSubject: report\n\n--b1\nContent-Type: text/plain\n\nsee file\n--b1\n"
           "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"report.bin\"\n"
           "Content-Transfer-Encoding: base64\n\n" + vesk_core::crypto::base64_encode(pdf) + "\n--b1--\n";
}

// The attachment id of the message's first part that has one.
std::string first_attachment_id(const Json& message) {
    for (const auto& part : message["payload"].value("parts", Json::array())) {
        if (part["body"].contains("attachmentId")) return part["body"]["attachmentId"].get<std::string>();
    }
    return {};
}

class MailPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.link(), 307); }

    // Polls the cache until the background run replaced the marker.
    std::optional<std::string> settled(const std::string& key) {
        for (int i = 0; i < 200; ++i) {
            const auto value = host.cache->get(key);
            if (!value || *value != "processing") return value;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return host.cache->get(key);
    }

    MailHost host;
};

TEST_F(MailPlugin, IdentityScopesRouteTableAndRecords) {
    auto& plugin = host.mail_plugin();
    EXPECT_EQ(plugin.name(), "google_mail");
    EXPECT_EQ(plugin.version(), "0.1.0");
    EXPECT_EQ(plugin.description(), "Google Mail API plugin");
    EXPECT_STREQ(vesk_server_plugins::google_mail::GoogleMailApiPlugin::CACHE_STATE_PREFIX, "google-mail-cache-state-");
    std::vector<std::string> paths;
    for (const auto& route : plugin.router()->get_routes()) paths.push_back(route.path);
    // The integration routes, the 24 Gmail routes in order, /userinfo last.
    ASSERT_GE(paths.size(), kMailPaths.size() + 2);
    EXPECT_EQ(paths.back(), "/userinfo");
    EXPECT_EQ(std::vector<std::string>(paths.end() - 25, paths.end() - 1), kMailPaths);
    EXPECT_EQ(paths.front(), "/integrations");

    const auto query = google_test::GoogleHost::query_of(host.consent_url());
    EXPECT_EQ(query.at("scope"),
              "openid https://mail.google.com/ https://www.googleapis.com/auth/userinfo.email "
              "https://www.googleapis.com/auth/userinfo.profile https://www.googleapis.com/auth/gmail.readonly "
              "https://www.googleapis.com/auth/gmail.modify https://www.googleapis.com/auth/gmail.send "
              "https://www.googleapis.com/auth/gmail.compose https://www.googleapis.com/auth/gmail.settings.basic");
    EXPECT_EQ(query.at("redirect_uri"), host.base_url() + "/connectors/google_mail/success-authorize-callback");
    const auto stored = host.store.third_party_integration_service->get_integration(host.client_id, host.user_id,
                                                                                    "google_mail", "ada@example.com");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->connector, "google_mail");
}

TEST_F(MailPlugin, ToolsAreTheRoutesButTheDownloadWithTheirDescriptions) {
    const Json tools = host.generator.mcps()->at("google_mail")->list_tools().at("tools");
    std::map<std::string, Json> by_name;
    for (const auto& tool : tools) by_name[tool["name"].get<std::string>()] = tool;
    std::set<std::string> names;
    for (const auto& [name, tool] : by_name) names.insert(name);
    std::set<std::string> expected{"google_mail_userinfo"};
    for (const auto& route : host.mail_plugin().router()->get_routes()) {
        if (route.path != "/get_attachment" && route.path.rfind("/integration", 0) != 0 &&
            route.path != "/success-authorize-callback" && route.path != "/userinfo") {
            expected.insert("google_mail_" + route.handler->name());
        }
    }
    EXPECT_EQ(expected.size(), 24u);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.count("google_mail_label_stats"), 1u);

    const std::string block = "            ";
    const std::string line = "                ";
    const std::string request_and_headers =
        block + "Args:\n" + line + "request: The request object.\n" + line + "http_headers: The HTTP headers.\n" + block;
    const std::vector<std::pair<std::string, std::string>> descriptions{
        {"create_draft", "Create a new draft.\n\n" + block +
                             "Note: To create a draft, you need to provide either the recipient's\n" + block +
                             "email address, subject, or the body of the email.\n\n" + request_and_headers},
        {"send_draft", "Send a draft.\n\n" + block +
                           "Note: To send a draft, the draft should be have a valid Recipient Email Address.\n\n" +
                           request_and_headers},
        {"send_email", "Create a new email.\n\n" + request_and_headers},
        {"thread_details", "Get details of a specific thread.\n\n" + request_and_headers},
        {"list_labels", "List all labels in the user's mailbox.\n\n" + block + "Args:\n" + line +
                            "http_headers: The HTTP headers.\n" + block},
        {"label_stats", "Get label statistics.\n\n" + block + "Args:\n" + line + "http_headers: The HTTP headers.\n" +
                            line + "background_tasks: The background tasks.\n" + block},
        {"get_auto_reply", "Get auto reply settings.\n\n" + block + "Args:\n" + line + "http_headers: The HTTP headers.\n" +
                               block},
        {"set_auto_reply", "Set auto reply settings.\n\n" + request_and_headers},
    };
    for (const auto& [name, description] : descriptions) {
        EXPECT_EQ(by_name["google_mail_" + name]["description"], description) << name;
    }
    for (const char* composing : {"google_mail_send_email", "google_mail_create_draft", "google_mail_modify_draft"}) {
        EXPECT_EQ(by_name[composing]["inputSchema"].dump().find("mail_attachments"), std::string::npos) << composing;
    }
    for (const auto& route : host.mail_plugin().router()->get_routes()) {
        if (route.path == "/get_attachment") {
            EXPECT_EQ(route.handler->doc(), std::optional<std::string>("Download attachment by ID."));
        }
    }
}

TEST_F(MailPlugin, MissingAccountsAreNotFoundAndUserinfoUsesTheGmailAccount) {
    const auto other = host.new_caller("other", false);
    host.google.clear_requests();
    for (const char* route : {"/list_emails", "/list_labels", "/total_email_perlabel", "/get_attachment", "/userinfo"}) {
        const auto answer = host.call("POST", std::string(kMailBase) + route, other.headers(),
                                      Json{{"message_id", "m"}, {"attachment_id", "a"}});
        EXPECT_EQ(answer.status, 404) << route;
        EXPECT_EQ(answer.body["detail"],
                  "Integration does not exist: No DEFAULT account found on google_mail. Please integrate first.");
    }
    const auto named = host.post("/list_emails", Json::object(), "grace@example.com");
    EXPECT_EQ(named.status, 404);
    EXPECT_EQ(named.body["detail"],
              "Integration does not exist: No grace@example.com account found on google_mail. Please integrate first.");
    EXPECT_TRUE(host.gmail_calls().empty());

    // Linked through Gmail only, the profile is that account's.
    const auto profile = host.post("/userinfo");
    ASSERT_EQ(profile.status, 200) << profile.body.dump();
    EXPECT_EQ(profile.body["data"]["email"], "ada@example.com");
    const auto tool = host.tool("userinfo");
    ASSERT_EQ(tool["isError"], false) << tool.dump();
}

TEST_F(MailPlugin, LabelStatisticsAreKeptPerAccount) {
    ASSERT_EQ(host.link("grace@example.com"), 307);
    host.google.gmail().add_label("ada@example.com", Json{{"name", "Ada's"}});
    const auto first = host.post("/total_email_perlabel", Json::object(), "ada@example.com");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["data"], (Json{{"message", "Label statistics are being processed in the background."}}));
    EXPECT_TRUE(first.body["meta"].is_null());
    const auto ada = settled("mail::label_stats_ada@example.com");
    ASSERT_TRUE(ada.has_value());
    EXPECT_NE(ada->find("Ada's"), std::string::npos);

    // Grace's account starts its own run and never sees Ada's entry.
    const auto grace = host.post("/total_email_perlabel", Json::object(), "grace@example.com");
    EXPECT_EQ(grace.body["data"]["message"], "Label statistics are being processed in the background.");
    const auto grace_entry = settled("mail::label_stats_grace@example.com");
    ASSERT_TRUE(grace_entry.has_value());
    EXPECT_EQ(grace_entry->find("Ada's"), std::string::npos);
    const auto ready = host.post("/total_email_perlabel", Json::object(), "ada@example.com");
    bool found = false;
    for (const auto& [position, label] : ready.body["data"].items()) found = found || label["name"] == "Ada's";
    EXPECT_TRUE(found) << ready.body.dump();

    // A master key's entry follows the default credential, under a digest of it.
    const auto issue_default = [&](const std::string& email) {
        const auto tokens = host.google.issue_tokens(email);
        host.mail_plugin().with_authentication_scheme(
            std::make_shared<const vesk_server_plugins::google::auth::GoogleCredentials>(
                tokens.access_token, tokens.refresh_token, std::nullopt, host.config));
        return tokens;
    };
    const httplib::Headers master{{"X-Api-Key", kMailMasterKey}};
    const auto tokens_before = issue_default("grace@example.com");
    EXPECT_EQ(host.call("POST", std::string(kMailBase) + "/total_email_perlabel", master).status, 200);
    const auto tokens_after = issue_default("ada@example.com");
    EXPECT_EQ(host.call("POST", std::string(kMailBase) + "/total_email_perlabel", master).status, 200);
    // Each default credential has its own entry, named by a digest and holding no token.
    for (const auto& tokens : {tokens_before, tokens_after}) {
        const std::string key = "mail::label_stats_default:" + vesk_core::crypto::sha256_hex(tokens.refresh_token);
        EXPECT_TRUE(settled(key).has_value()) << key;
        EXPECT_EQ(key.find(tokens.access_token), std::string::npos);
    }
}

TEST_F(MailPlugin, SendTakesAFormWithFilesInOrderAndToolsAJsonBody) {
    const httplib::MultipartFormDataItems items{
        {"mail_to", "bob@example.com", "", ""},
        {"mail_to", "carol@example.com", "", ""},
        {"mail_subject", "Files", "", ""},
        {"mail_body", "<p>two files</p>", "", ""},
        {"mail_attachments", "first file", "one.txt", "text/plain"},
        {"mail_attachments", "second file", "two.txt", "text/plain"},
    };
    const auto sent = host.send_form("/send_email", items);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const std::string id = sent.body["data"]["id"].get<std::string>();
    EXPECT_TRUE(sent.body["data"].contains("thread_id"));  // keys in snake case
    EXPECT_TRUE(sent.body["meta"].is_null());
    const auto raw = host.google.gmail().raw_message("ada@example.com", id);
    ASSERT_TRUE(raw.has_value());
    EXPECT_NE(raw->find("bob@example.com, carol@example.com"), std::string::npos);
    const auto one = raw->find("one.txt");
    const auto two = raw->find("two.txt");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);

    const auto tool = host.tool("send_email", Json{{"mail_to", {"bob@example.com"}}, {"mail_subject", "By tool"}});
    ASSERT_EQ(tool["isError"], false) << tool.dump();
    const auto tool_raw =
        host.google.gmail().raw_message("ada@example.com", tool["structuredContent"]["data"]["id"].get<std::string>());
    ASSERT_TRUE(tool_raw.has_value());
    EXPECT_NE(tool_raw->find("Subject: By tool"), std::string::npos);
}

TEST_F(MailPlugin, BodiesThatBreakAModelAreRefusedBeforeGmail) {
    host.google.clear_requests();
    const std::vector<std::pair<std::string, Json>> broken{
        {"/list_emails", Json{{"label_ids", {"INBOX"}}}},
        {"/get_email_details", Json{{"email_id", nullptr}}},
        {"/list_threads", Json{{"max_results", "many"}}},
    };
    for (const auto& [route, body] : broken) {
        EXPECT_EQ(host.post(route, body).status, 422) << route;
    }
    const auto tool = host.tool("get_email_details", Json{{"email_id", nullptr}});
    EXPECT_EQ(tool["isError"], true) << tool.dump();
    EXPECT_TRUE(host.gmail_calls().empty());

    // The operations' own refusals and Gmail's errors keep their statuses.
    const auto empty_draft = host.post("/create_draft", Json::object());
    EXPECT_NE(empty_draft.status, 200);
    const auto draft_form = host.send_form("/create_draft", {{"mail_cc", "bob@example.com", "", ""}});
    EXPECT_EQ(draft_form.status, 400);
    EXPECT_EQ(draft_form.body["detail"], "An error occurred: A field is required. Try to fill in the mail_to, "
                                         "mail_subject, or mail_body field.");
    EXPECT_EQ(host.post("/untrash_email", Json{{"email_id", "nope"}}).status, 400);
    EXPECT_EQ(host.post("/thread_details", Json{{"thread_id", "nope"}}).status, 404);
    const auto bad_date = host.post("/set_auto_reply", Json{{"start_time", "15-05-2023"}});
    EXPECT_EQ(bad_date.status, 400);
    EXPECT_EQ(bad_date.body["detail"], "Invalid date format. Please use 'YYYY-MM-DD' format.");
}

TEST_F(MailPlugin, AttachmentDownloadIsTheTypedFileWithItsHeaders) {
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    const std::string id = host.google.gmail().add_message("ada@example.com", mail_with_pdf(pdf), {"INBOX"});
    const auto message = host.google.gmail().message("ada@example.com", id);
    ASSERT_TRUE(message.has_value());
    const std::string attachment_id = first_attachment_id(*message);
    ASSERT_FALSE(attachment_id.empty()) << message->dump();

    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto answer = host.post_raw("/get_attachment",
                                      Json{{"message_id", id}, {"attachment_id", attachment_id},
                                           {"response_fields", {"data.id"}}},
                                      host.user());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->body, pdf);  // no envelope, response_fields ignored
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(pdf.size()));
    const std::string disposition = answer->get_header_value("Content-Disposition");
    const std::string prefix = "attachment; filename=\"" + id + "_";
    ASSERT_EQ(disposition.rfind(prefix, 0), 0u) << disposition;
    ASSERT_GE(disposition.size(), prefix.size() + 5);
    EXPECT_EQ(disposition.substr(disposition.size() - 5), ".pdf\"");
    const long long stamp = std::stoll(disposition.substr(prefix.size(), disposition.size() - 5 - prefix.size()));
    EXPECT_GE(stamp, before);
}

TEST_F(MailPlugin, AttachmentAnswersWithoutUsableDataFailBeforeAnyByte) {
    // A stand-in Gmail that answers attachments without data, or with data that is no
    // base64url text.
    struct StandIn {
        httplib::Server server;
        std::thread thread;
        ~StandIn() { vesk_test::stop_loopback(server, thread); }
    } stand_in;
    stand_in.server.Get(R"(/gmail/v1/users/me/messages/([^/]+)/attachments/([^/]+))",
              [](const httplib::Request& req, httplib::Response& res) {
                  const Json body = req.matches[1] == "none" ? Json{{"size", 0}}
                                    : req.matches[1] == "bad" ? Json{{"data", "abc"}, {"size", 3}}
                                                              : Json{{"data", ""}, {"size", 0}};
                  res.set_content(body.dump(), "application/json");
              });
    const int port = vesk_test::serve_on_loopback(stand_in.server, stand_in.thread, "stand-in Gmail");
    host.config->set_override("GOOGLE_GMAIL_API_ROOT", "http://127.0.0.1:" + std::to_string(port) + "/");
    for (const char* message : {"none", "bad"}) {
        const auto answer =
            host.post_raw("/get_attachment", Json{{"message_id", message}, {"attachment_id", "a"}}, host.user());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 502) << message;
        EXPECT_FALSE(answer->has_header("Content-Disposition")) << message;
    }
    // Empty content is a file too, without a length.
    const auto empty = host.post_raw("/get_attachment", Json{{"message_id", "empty"}, {"attachment_id", "a"}}, host.user());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");
    EXPECT_FALSE(empty->has_header("Content-Length"));
    EXPECT_EQ(empty->get_header_value("Content-Disposition").rfind("attachment; filename=\"empty_", 0), 0u);
}

}  // namespace mail_plugin_test
