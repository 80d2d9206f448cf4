#include "support/whole_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fakes/echoing_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_test {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string lower_hex(std::string encoded) {
    for (std::size_t at = encoded.find('%'); at != std::string::npos && at + 2 < encoded.size();
         at = encoded.find('%', at + 1)) {
        for (std::size_t i = at + 1; i <= at + 2; ++i) {
            encoded[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(encoded[i])));
        }
    }
    return encoded;
}

// As a log line holds it: control characters as blanks.
std::string blanked(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

}  // namespace

WholeLog::WholeLog() {
    char name[] = "/tmp/vesk-whole-log-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    path_ = name;
    vesk_core::log::root();  // the shared sink exists before standard error moves
    saved_level_ = spdlog::default_logger_raw()->level();
    std::fflush(stderr);
    saved_stderr_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
    spdlog::set_level(spdlog::level::trace);
}

WholeLog::~WholeLog() {
    spdlog::set_level(saved_level_);
    std::fflush(stderr);
    ::dup2(saved_stderr_, 2);
    ::close(saved_stderr_);
    ::unlink(path_.c_str());
}

std::string WholeLog::text() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

std::vector<std::string> quoted_forms(const std::string& secret) {
    const std::string url = vesk_core::http_client::url_encode(secret);
    const std::string base64 = vesk_core::crypto::base64_encode(secret);
    std::string json = vesk_core::Json(secret).dump();
    json = json.substr(1, json.size() - 2);
    return {secret,
            url,
            lower_hex(url),
            replaced(url, "%20", "+"),
            base64,
            base64.substr(0, base64.find('=')),
            vesk_core::crypto::base64url_encode(secret),
            json,
            replaced(json, "/", "\\/"),
            secret.substr(0, 12),
            blanked(secret)};
}

std::string quoting_every_form(const std::vector<std::pair<std::string, std::string>>& secrets) {
    std::string text = "could not use";
    for (const auto& [name, value] : secrets) {
        text += " " + name + ":";
        for (const auto& form : quoted_forms(value)) text += " " + form;
    }
    return text;
}

void expect_no_secret_in(const std::string& log, const std::vector<std::pair<std::string, std::string>>& secrets) {
    for (const auto& [name, value] : secrets) {
        for (const auto& form : quoted_forms(value)) {
            EXPECT_EQ(log.find(form), std::string::npos) << name << " as \"" << form << "\" is in the log:\n" << log;
        }
    }
}

void expect_no_part_of_secret_in(const std::string& text, const NamedSecrets& secrets) {
    for (const auto& [name, value] : secrets) {
        for (const auto& form : echo_forms()) {
            const std::string written = form.write(value);
            EXPECT_EQ(text.find(written), std::string::npos) << name << " " << form.name << " (\"" << written << "\") in:\n"
                                                             << text;
        }
        const std::size_t run = std::min<std::size_t>(12, value.size());
        for (std::size_t at = 0; at + run <= value.size(); ++at) {
            EXPECT_EQ(text.find(value.substr(at, run)), std::string::npos)
                << name << ": \"" << value.substr(at, run) << "\" in:\n" << text;
        }
    }
}

std::string searchable(const vesk_core::Json& answer) {
    std::string text = answer.dump();
    std::vector<const vesk_core::Json*> pending{&answer};
    while (!pending.empty()) {
        const vesk_core::Json* at = pending.back();
        pending.pop_back();
        if (at->is_string()) {
            text += '\n';
            text += at->get_ref<const std::string&>();
        } else if (at->is_structured()) {
            for (const auto& child : *at) pending.push_back(&child);
        }
    }
    return text;
}

void expect_no_echoed_secret(EchoingService& echo, const std::function<std::string()>& roads,
                             const std::function<NamedSecrets()>& planted) {
    for (const auto& form : echo_forms()) {
        SCOPED_TRACE(form.name);
        echo.write_as(form);
        std::string answers;
        std::string log;
        {
            WholeLog whole;
            answers = roads();
            log = whole.text();
        }
        EXPECT_NE(answers.find("received "), std::string::npos) << answers;
        const NamedSecrets secrets = planted();
        expect_no_part_of_secret_in(answers, secrets);
        expect_no_part_of_secret_in(log, secrets);
    }
}

}  // namespace vesk_test
