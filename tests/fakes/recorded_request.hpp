#pragma once
// A request as a fake service saw it, for tests to inspect.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
}

namespace vesk_test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;               // names lower-cased
    std::string body;
    std::string raw_query;  // the query text as it came, undecoded
    int remote_port = -1;   // tells the client's connections apart

    std::optional<std::string> query_param(const std::string& name) const;
    bool has_query_param(const std::string& name) const { return query_param(name).has_value(); }
    std::optional<std::string> header(const std::string& name) const;
    // The decoded fields of a form body.
    std::map<std::string, std::string> form() const;
};

// The record of a request once its body has been read.
RecordedRequest record_request(const httplib::Request& request);

// "a=1&b=x+y" decoded as a form: "+" is a blank, %XX a byte; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> decode_form_pairs(const std::string& text);

}  // namespace vesk_test
