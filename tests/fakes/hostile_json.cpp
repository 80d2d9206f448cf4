#include "fakes/hostile_json.hpp"

#include <httplib.h>

#include <optional>
#include <stdexcept>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

constexpr std::size_t kHostileDeepLevels = 100'000;
// Put where the hostile value goes, then replaced by its text in the written answer.
constexpr const char* kHostilePlaceholder = "@@hostile-member@@";

}  // namespace

std::string hostile_json_text(HostileJson kind) {
    switch (kind) {
        case HostileJson::kDeep: return std::string(kHostileDeepLevels, '[') + std::string(kHostileDeepLevels, ']');
        case HostileJson::kHugeNumber: return "1e400";
        case HostileJson::kHugeNegative: return "-1e400";
        case HostileJson::kBeyond64Bits: return "123456789012345678901234567890";
        case HostileJson::kInvalidUtf8: return "\"caf\xff\"";
        case HostileJson::kWrongType: return R"({"wrong":"type"})";
        case HostileJson::kTinyItems: {
            std::string items = "[{}";
            while (items.size() + 4 <= kTinyItemsBytes) items += ",{}";
            return items + "]";
        }
        case HostileJson::kLongText: return "\"" + std::string(kLongTextBytes, 'a') + "\"";
        case HostileJson::kText: return R"("12")";
        case HostileJson::kList: return "[]";
    }
    throw std::logic_error("unknown hostile value");
}

std::string with_hostile_member(const std::string& answer, const std::string& pointer, HostileJson kind) {
    Json value = Json::parse(answer);
    value[Json::json_pointer(pointer)] = kHostilePlaceholder;
    std::string text = value.dump();
    const std::string written = Json(kHostilePlaceholder).dump();
    text.replace(text.find(written), written.size(), hostile_json_text(kind));
    return text;
}

void HostileJsonAnswers::arm(const std::string& path, std::string pointer, HostileJson kind, int times) {
    std::lock_guard lock(mutex_);
    armed_[path].push_back(Armed{std::move(pointer), kind, times});
}

void HostileJsonAnswers::clear() {
    std::lock_guard lock(mutex_);
    armed_.clear();
}

void HostileJsonAnswers::prepare(const httplib::Request& request) const {
    {
        std::lock_guard lock(mutex_);
        const auto it = armed_.find(request.path);
        if (it == armed_.end() || it->second.empty()) return;
    }
    // httplib hands the request to this step as const; the object itself is the
    // server's own, not const, and nothing has read its encoding yet.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
}

void HostileJsonAnswers::apply(const httplib::Request& request, httplib::Response& response) {
    if (!Json::accept(response.body) || response.has_header("Content-Encoding")) return;
    std::optional<Armed> armed;
    {
        std::lock_guard lock(mutex_);
        const auto it = armed_.find(request.path);
        if (it == armed_.end() || it->second.empty()) return;
        armed = it->second.front();
        if (--it->second.front().times <= 0) it->second.erase(it->second.begin());
    }
    response.body = with_hostile_member(response.body, armed->pointer, armed->kind);
    // After routing, httplib has already counted the old body.
    if (response.has_header("Content-Length")) {
        response.headers.erase("Content-Length");
        response.set_header("Content-Length", std::to_string(response.body.size()));
    }
}

}  // namespace vesk_test
