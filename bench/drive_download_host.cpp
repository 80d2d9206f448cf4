// The two processes of bench/drive_download.sh, one role each so that each can be pinned
// to its own cores and the server's memory measured alone:
//
//   drive_download_host fake <bytes>     the fake Google server holding one generated file
//                                        of that size (never in memory); prints
//                                        "<port> <file id> <access token> <refresh token>"
//   drive_download_host serve <fake port> <access token> <refresh token>
//                                        the Drive plug-in on the real host services, the
//                                        master key "bench-key" mapped to that account;
//                                        prints "<port>"
//
// Both serve until their standard input closes.
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "fakes/google_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/plugin.hpp"

namespace {

using vesk_core::Json;

void wait_for_stdin_to_close() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int run_fake(std::uint64_t size) {
    vesk_test::FakeGoogleServer google;
    google.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
    const auto id = google.drive().add_generated_file(Json{{"name", "disk.img"}}, size);
    const auto tokens = google.issue_tokens("ada@example.com");
    std::cout << google.port() << ' ' << id << ' ' << tokens.access_token << ' ' << tokens.refresh_token << std::endl;
    wait_for_stdin_to_close();
    return 0;
}

int run_server(const std::string& fake_port, const std::string& access_token, const std::string& refresh_token) {
    vesk_test::PluginHostOptions options;
    options.plugins = {"google_drive"};
    options.whitelisted_keys = "bench-key";
    // FakeGoogleServer::settings() without a server of our own: every address at the fake.
    const std::string root = "http://127.0.0.1:" + fake_port + "/";
    for (const char* key : {"GOOGLE_OAUTH2_API_ROOT", "GOOGLE_ADMIN_API_ROOT", "GOOGLE_DRIVE_API_ROOT",
                            "GOOGLE_DOCS_API_ROOT", "GOOGLE_GMAIL_API_ROOT"}) {
        options.settings[key] = root;
    }
    options.settings["GOOGLE_TOKEN_URI"] = root + "token";
    options.settings["GOOGLE_CLIENT_ID"] = vesk_test::FakeGoogleServer::kClientId;
    options.settings["GOOGLE_CLIENT_SECRET"] = vesk_test::FakeGoogleServer::kClientSecret;
    vesk_test::PluginTestHost host(options);
    host.plugin_as<vesk_server_plugins::google::GoogleApiPlugin>("google_drive")
        .with_authentication_scheme(std::make_shared<vesk_server_plugins::google::auth::GoogleCredentials>(
            access_token, refresh_token, std::nullopt, host.config));
    std::cout << host.port << std::endl;
    wait_for_stdin_to_close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "fake" && argc == 3) return run_fake(std::stoull(argv[2]));
    if (role == "serve" && argc == 5) return run_server(argv[2], argv[3], argv[4]);
    std::cerr << "usage: drive_download_host fake <bytes> | serve <fake port> <access token> <refresh token>\n";
    return 2;
}
