// The fake Google server (OAuth 2.0 and the Drive store) as a program, for the Node tests
// that drive `vesk serve` with the official MCP SDK client. It prints one line
// "VESK_FAKE_GOOGLE=<settings JSON>" once it serves, then answers commands on standard
// input, one per line, and stops when standard input closes:
//   code <email> <redirect_uri>   prints "CODE=<code>": the consent of that account
//   token <email>                 prints "TOKEN=<access token>": a grant made earlier
//   expire                        prints "OK=": every access token so far is refused
//   rotate                        prints "OK=": refresh tokens are single-use from now on
//   delay <ms>                    prints "OK=": each token answer waits that long
//   grants                        prints "GRANTS=<n>": refresh-token grants answered
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "fakes/google_server.hpp"

int main() {
    vesk_test::FakeGoogleServer google;
    google.add_account(vesk_core::Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
    vesk_core::Json settings = vesk_core::Json::object();
    for (const auto& [key, value] : google.settings()) settings[key] = value;
    std::cout << "VESK_FAKE_GOOGLE=" << settings.dump() << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "code") {
            std::string email, redirect_uri;
            words >> email >> redirect_uri;
            std::cout << "CODE=" << google.issue_code(email, redirect_uri) << std::endl;
        } else if (command == "token") {
            std::string email;
            words >> email;
            std::cout << "TOKEN=" << google.issue_tokens(email).access_token << std::endl;
        } else if (command == "expire") {
            google.expire_access_tokens();
            std::cout << "OK=" << std::endl;
        } else if (command == "rotate") {
            google.rotate_refresh_tokens(true);
            std::cout << "OK=" << std::endl;
        } else if (command == "delay") {
            int ms = 0;
            words >> ms;
            google.set_token_delay(std::chrono::milliseconds(ms));
            std::cout << "OK=" << std::endl;
        } else if (command == "grants") {
            std::cout << "GRANTS=" << google.refresh_grants() << std::endl;
        } else if (!command.empty()) {
            std::cout << "UNKNOWN=" << command << std::endl;
        }
    }
    return 0;
}
