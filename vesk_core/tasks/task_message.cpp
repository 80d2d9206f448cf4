/*
 * Converts a task call between three forms: a Signature from the caller, a TaskMessage, and the
 * JSON text that travels. Outgoing calls get a fresh id in from_signature and leave through
 * to_json and dump; incoming text goes through parse and from_json, which check its shape before a
 * message is returned. Faults in a caller's arguments are thrown as TaskArgumentError, malformed
 * incoming messages as std::invalid_argument.
 */
#include "vesk_core/tasks/task_message.hpp"

#include <array>
#include <stdexcept>

#include "vesk_core/crypto/random.hpp"
#include "vesk_core/tasks/task_errors.hpp"

namespace vesk_core::tasks {

// The explicit copy is a temporary, so this picks the moving overload; passing the parameter
// itself would call this function again without end.
TaskMessage TaskMessage::from_signature(const Signature& signature) { return from_signature(Signature(signature)); }

TaskMessage TaskMessage::from_signature(Signature&& signature) {
    TaskMessage message;
    message.id = new_task_id();
    // The name is copied, not moved, because the error messages below still read it.
    message.task = signature.task;
    message.args = signature.args.is_null() ? Json::array() : std::move(signature.args);
    message.kwargs = signature.kwargs.is_null() ? Json::object() : std::move(signature.kwargs);
    if (!message.args.is_array()) throw TaskArgumentError("Positional arguments of task " + signature.task + " must be a list");
    if (!message.kwargs.is_object()) {
        throw TaskArgumentError("Keyword arguments of task " + signature.task + " must be a mapping");
    }
    return message;
}

Json TaskMessage::to_json() const {
    Json json = {{"id", id}, {"task", task}, {"args", args}, {"kwargs", kwargs}, {"retries", retries}};
    // Optional parts are written only when set; from_json reads an absent or null one as none.
    if (chord) json["chord"] = {{"id", chord->chord_id}, {"index", chord->index}};
    if (results_of) json["results_of"] = {{"id", results_of->chord_id}, {"size", results_of->size}};
    if (budget) json["budget"] = *budget;
    return json;
}

namespace {

// {"id": text, <count>: unsigned}, or std::invalid_argument naming `what`.
std::pair<std::string, std::size_t> chord_reference(const Json& link, const char* count, const char* what) {
    // The order matters: looking up a missing key in a const Json with [] is undefined, so
    // contains comes first. Parsed non-negative integers count as unsigned; -1 and 1.0 are
    // refused.
    if (!link.is_object() || !link.contains("id") || !link["id"].is_string() || !link.contains(count) ||
        !link[count].is_number_unsigned()) {
        throw std::invalid_argument(std::string("task message has a malformed ") + what);
    }
    return {link["id"].get<std::string>(), link[count].get<std::size_t>()};
}

// The member moved out of `json`, or `fallback` when it is absent.
Json take_member(Json& json, const char* key, Json fallback) {
    const auto it = json.find(key);
    return it == json.end() ? std::move(fallback) : std::move(*it);
}

}  // namespace

TaskMessage TaskMessage::from_json(Json json) {
    if (!json.is_object()) throw std::invalid_argument("task message is not a JSON object");
    const auto text = [&](const char* key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) throw std::invalid_argument(std::string("task message lacks ") + key);
        return it->get<std::string>();
    };
    TaskMessage message;
    message.id = text("id");
    message.task = text("task");
    // Moved, not copied: a chord callback's arguments can be megabytes.
    message.args = take_member(json, "args", Json::array());
    message.kwargs = take_member(json, "kwargs", Json::object());
    if (!message.args.is_array() || !message.kwargs.is_object()) {
        throw std::invalid_argument("task message arguments are malformed");
    }
    if (const auto it = json.find("retries"); it != json.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 0) throw std::invalid_argument("bad retry count");
        message.retries = it->get<int>();
    }
    if (const auto it = json.find("chord"); it != json.end() && !it->is_null()) {
        const auto [id, index] = chord_reference(*it, "index", "chord link");
        message.chord = ChordLink{id, index};
    }
    if (const auto it = json.find("results_of"); it != json.end() && !it->is_null()) {
        const auto [id, size] = chord_reference(*it, "size", "chord results link");
        message.results_of = ChordResultsLink{id, size};
    }
    if (const auto it = json.find("budget"); it != json.end() && !it->is_null()) {
        // An empty id is refused instead of being read as no budget.
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            throw std::invalid_argument("task message has a malformed budget");
        }
        message.budget = it->get<std::string>();
    }
    return message;
}

std::string dump_json(const Json& value) {
    try {
        // Serialising is itself the UTF-8 check: dump throws type_error on invalid bytes in a
        // string.
        return value.dump();
    } catch (const Json::type_error& error) {
        throw TaskArgumentError(std::string("Task arguments must be valid UTF-8 text: ") + error.what());
    }
}

std::string TaskMessage::dump() const { return dump_json(to_json()); }

TaskMessage TaskMessage::parse(const std::string& text) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw std::invalid_argument(std::string("task message is not JSON: ") + error.what());
    }
    return from_json(std::move(json));
}

std::string new_task_id() {
    std::array<unsigned char, 16> bytes{};
    // The array starts zeroed, so going on after a failure could give several tasks the same id.
    if (!crypto::fill_random(bytes.data(), bytes.size())) {
        throw std::runtime_error("no random bytes for a task id");
    }
    // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xa7 in byte
    // 6 becomes 0x47, 0xff in byte 8 becomes 0xbf.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, so 32 digits and 4 dashes fill the reserved 36
        // characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0f];
    }
    return id;
}

}  // namespace vesk_core::tasks
