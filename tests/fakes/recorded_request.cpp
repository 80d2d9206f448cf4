#include "fakes/recorded_request.hpp"

#include <httplib.h>

#include <cctype>

namespace vesk_test {
namespace recorded_detail {

int hex_of(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_of(text[i + 1]) >= 0 && hex_of(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_of(text[i + 1]) * 16 + hex_of(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string lowered(const std::string& name) {
    std::string out;
    for (const char c : name) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

}  // namespace recorded_detail

std::vector<std::pair<std::string, std::string>> decode_form_pairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const auto equals = piece.find('=');
            pairs.emplace_back(recorded_detail::form_decode(piece.substr(0, equals)),
                               equals == std::string::npos ? std::string()
                                                           : recorded_detail::form_decode(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::optional<std::string> RecordedRequest::query_param(const std::string& name) const {
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(recorded_detail::lowered(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> RecordedRequest::form() const {
    std::map<std::string, std::string> fields;
    for (auto& [key, value] : decode_form_pairs(body)) fields[key] = value;
    return fields;
}

RecordedRequest record_request(const httplib::Request& req) {
    RecordedRequest record;
    record.method = req.method;
    const auto question = req.target.find('?');
    record.path = req.target.substr(0, question);
    if (question != std::string::npos) {
        record.raw_query = req.target.substr(question + 1);
        record.query = decode_form_pairs(record.raw_query);
    }
    for (const auto& [name, value] : req.headers) record.headers[recorded_detail::lowered(name)] = value;
    record.body = req.body;
    record.remote_port = req.remote_port;
    return record;
}

}  // namespace vesk_test
