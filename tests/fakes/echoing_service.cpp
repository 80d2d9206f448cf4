/*
 * Answers every GET, POST, PUT, PATCH and DELETE with the fixed status and a JSON body that quotes
 * the request three times over. The quotation runs through the writer of the form last given to
 * write_as(), or stays plain when none was. The form pointer and the request counter are atomics
 * because handlers run on the server's threads while a test reads and steers from its own.
 */
#include "fakes/echoing_service.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "fakes/loopback_server.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {
namespace {

std::string escape_each(const std::string& text, const std::function<bool(unsigned char)>& escaped,
                        const char* format) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!escaped(c)) {
            out.push_back(ch);
            continue;
        }
        char piece[16];
        std::snprintf(piece, sizeof piece, format, c);
        out += piece;
    }
    return out;
}

bool punctuation(unsigned char c) { return c < 0x80 && std::ispunct(c) != 0; }
bool every(unsigned char) { return true; }

// As PHP's urlencode and Java's URLEncoder write a form value.
std::string form_encoded(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '*') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            // Exactly '%', two hex digits and the terminating NUL: '~' gives %7E.
            char piece[4];
            std::snprintf(piece, sizeof piece, "%%%02X", c);
            out += piece;
        }
    }
    return out;
}

}  // namespace

const std::vector<EchoForm>& echo_forms() {
    // Static, so the entries keep their addresses for write_as() to store. Encoding twice turns
    // 'a' into %61 and then %25%36%31. The base64 form puts 8 bytes before the text, no multiple
    // of 3, so the text's own base64 does not simply appear inside it. A text shorter than 12
    // characters comes back whole in the last form.
    static const std::vector<EchoForm> forms{
        {"as sent", [](const std::string& text) { return text; }},
        {"punctuation as \\u00XX", [](const std::string& text) { return escape_each(text, punctuation, "\\u%04X"); }},
        {"punctuation as \\u00xx", [](const std::string& text) { return escape_each(text, punctuation, "\\u%04x"); }},
        {"every byte percent-encoded", [](const std::string& text) { return escape_each(text, every, "%%%02X"); }},
        {"percent-encoded twice",
         [](const std::string& text) { return escape_each(escape_each(text, every, "%%%02X"), every, "%%%02X"); }},
        {"HTML decimal entities", [](const std::string& text) { return escape_each(text, every, "&#%d;"); }},
        {"form-encoded, * kept and ~ as %7E", form_encoded},
        {"base64 of a longer text",
         [](const std::string& text) { return vesk_core::crypto::base64_encode("echoed: " + text + " (end)"); }},
        {"its last 12 characters",
         [](const std::string& text) { return text.substr(text.size() - std::min<std::size_t>(12, text.size())); }},
    };
    return forms;
}

// The method and the header names stay as sent; only the target, the header values and the body go
// through `write`.
std::string EchoingService::quotation_of(const httplib::Request& request,
                                         const std::function<std::string(const std::string&)>& write) {
    const auto as = [&](const std::string& text) { return write ? write(text) : text; };
    std::string text = "received " + request.method + " " + as(request.target) + ";";
    for (const auto& [name, value] : request.headers) text += " " + name + ": " + as(value) + ";";
    return text + " body: " + as(request.body);
}

EchoingService::EchoingService(int status) : status_(status) {
    const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        ++requests_;
        // Loaded once per request, so one quotation never mixes two forms.
        const EchoForm* form = form_.load();
        const std::string quoted = quotation_of(request, form ? form->write : nullptr);
        response.status = status_;
        response.set_content(
            vesk_core::Json{{"message", quoted}, {"error", quoted}, {"error_description", quoted}}.dump(),
            "application/json");
    };
    const char* any = ".*";
    server_.Get(any, echo);
    server_.Post(any, echo);
    server_.Put(any, echo);
    server_.Patch(any, echo);
    server_.Delete(any, echo);
    // Comes after the routes, so that no request meets a server without handlers.
    port_ = serve_on_loopback(server_, thread_, "the echoing service");
}

// The handlers capture `this`, so serving has to end before the members go.
EchoingService::~EchoingService() { stop_loopback(server_, thread_); }

// Keeps only the address: `form` must outlive its use here, as the entries of echo_forms() do.
void EchoingService::write_as(const EchoForm& form) { form_.store(&form); }

}  // namespace vesk_test
