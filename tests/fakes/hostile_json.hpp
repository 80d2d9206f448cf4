#pragma once
// Answers that no JSON reader of ours may trust, for the fakes' hostile modes: a fake's
// own answer to a path, with one member replaced on the wire by a value a broken or
// hostile service could send.
//
//   kDeep            100,000 nested lists (far past the reader's depth bound)
//   kHugeNumber      1e400, beyond a double's range
//   kHugeNegative    -1e400
//   kBeyond64Bits    123456789012345678901234567890: JSON, but no 64-bit integer holds it
//   kInvalidUtf8     a text holding the byte 0xFF
//   kWrongType       {"wrong": "type"}: readable, but an object where a text or a list belongs
//   kTinyItems       [{},{},...] of kTinyItemsBytes: a listing of items that cost dozens of
//                    times their text once read
//   kLongText        one text of kLongTextBytes: an answer that costs about its size
//   kText            "12": a text where a number, an object or a list belongs
//   kList            []: an empty list where a text, a number or an object belongs
//
// A fake arms a path (`arm`) and, once its route has made the answer, has the armed
// answer rewritten (`apply`): from its own dispatch, or from httplib's post-routing step,
// which sees the body after httplib compressed it, so a fake that rewrites there calls
// `prepare` in its pre-routing step too.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

enum class HostileJson { kDeep, kHugeNumber, kHugeNegative, kBeyond64Bits, kInvalidUtf8, kWrongType, kTinyItems, kLongText,
                         kText, kList };

// A few megabytes, so a test that sets the answer budget below the one and above the other
// stays short (a real 30-60 MB answer costs only time to send).
inline constexpr std::size_t kTinyItemsBytes = std::size_t{3} << 20;
inline constexpr std::size_t kLongTextBytes = std::size_t{4} << 20;

// The text of the hostile value.
std::string hostile_json_text(HostileJson kind);

// `answer` (a JSON text) with the member at `pointer` (RFC 6901; created when missing)
// replaced by the hostile value's text ("" replaces the whole answer).
std::string with_hostile_member(const std::string& answer, const std::string& pointer, HostileJson kind);

class HostileJsonAnswers {
public:
    // The next `times` answers to `path` carry `kind` at `pointer`.
    void arm(const std::string& path, std::string pointer, HostileJson kind, int times = 1);
    void clear();

    // Before routing: a request whose answer is armed asks for it uncompressed, so that
    // the post-routing step finds its text.
    void prepare(const httplib::Request& request) const;
    // Rewrites the JSON answer to `request` when one is armed for its path (an answer that
    // is no JSON, such as an error page, is left as it is and the mode stays armed).
    void apply(const httplib::Request& request, httplib::Response& response);

private:
    struct Armed {
        std::string pointer;
        HostileJson kind;
        int times;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Armed>> armed_;  // path -> queue
};

}  // namespace vesk_test
