#include "vesk_server_plugins/google_mail/helper/labels.hpp"

#include <limits>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/threading/count_budget.hpp"
#include "vesk_server_plugins/common/kept_failure.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_mail/helper/common.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;
namespace model = handler::model;

namespace {

Json colour(const std::optional<std::string>& value) {
    if (!value || value->empty()) return nullptr;
    std::string lower = *value;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

Json colour_object(const std::optional<std::string>& bgcolor, const std::optional<std::string>& textcolor) {
    return Json{{"backgroundColor", colour(bgcolor)}, {"textColor", colour(textcolor)}};
}

// A count Gmail gave, 0 when it gave none; an integer past the 64-bit range (Gmail's
// counts are 32-bit) is no count either.
std::int64_t count_of(const Json& details, const char* name) {
    const auto it = details.find(name);
    if (it == details.end() || !it->is_number_integer()) return 0;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) return 0;
    return it->get<std::int64_t>();
}

// The read count, total less unread, or null when that difference has no 64-bit value.
Json read_count(const Json& details, const char* total, const char* part) {
    std::int64_t read = 0;
    if (__builtin_sub_overflow(count_of(details, total), count_of(details, part), &read)) return nullptr;
    return read;
}

std::string text_of(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json label_statistics(const Json& details) {
    const auto color = details.find("color");
    const bool has_color = color != details.end() && color->is_object();
    return Json{{"id", text_of(details, "id")},
                {"name", text_of(details, "name")},
                {"type", text_of(details, "type")},
                {"label_list_visibility", text_of(details, "labelListVisibility")},
                {"message_list_visibility", text_of(details, "messageListVisibility")},
                {"messages_total", count_of(details, "messagesTotal")},
                {"messages_unread", count_of(details, "messagesUnread")},
                {"messages_read", read_count(details, "messagesTotal", "messagesUnread")},
                {"threads_total", count_of(details, "threadsTotal")},
                {"threads_unread", count_of(details, "threadsUnread")},
                {"threads_read", read_count(details, "threadsTotal", "threadsUnread")},
                {"bg_color", has_color ? text_of(*color, "backgroundColor") : std::string()},
                {"text_color", has_color ? text_of(*color, "textColor") : std::string()}};
}

Json processing_answer() { return Json{{"message", LABEL_STATS_PROCESSING_MESSAGE}}; }

}  // namespace

Json list_labels(const GoogleMailLabelsService& service) {
    return guarded([&] { return service.list_labels(); });
}

Json create_labels(const requests::CreateLabelsRequest& request, const GoogleMailLabelsService& service) {
    Json body{{"name", json_or_null(request.name)},
              {"labelListVisibility", json_or_null(request.label_list_visibility)},
              {"messageListVisibility", json_or_null(request.message_list_visibility)},
              {"type", json_or_null(request.type)}};
    if (request.bgcolor || request.textcolor) body["color"] = colour_object(request.bgcolor, request.textcolor);
    return service.create_labels(body);
}

Json get_label_details(const requests::GetLabelDetailsRequest& request, const GoogleMailLabelsService& service) {
    return guarded([&] { return service.get_label_details(required_path_id(request.label_id, "label_id")); });
}

// A patch of the members the caller gave: the schema defaults of the visibilities and
// type stand for nothing, so a left-out setting keeps its stored value.
Json modify_labels(const requests::ModifyLabelsRequest& request, const GoogleMailLabelsService& service) {
    return guarded(
        [&] {
            const std::string& id = required_path_id(request.label_id, "label_id");
            Json body = Json::object();
            const auto given = [&](const char* field) { return model::is_set(request, field); };
            if (given("name")) body["name"] = json_or_null(request.name);
            if (given("label_list_visibility")) body["labelListVisibility"] = json_or_null(request.label_list_visibility);
            if (given("message_list_visibility")) {
                body["messageListVisibility"] = json_or_null(request.message_list_visibility);
            }
            if (given("type")) body["type"] = json_or_null(request.type);
            if ((given("bgcolor") && request.bgcolor) || (given("textcolor") && request.textcolor)) {
                body["color"] = colour_object(request.bgcolor, request.textcolor);
            }
            return service.modify_labels(id, body);
        },
        "");
}

Json delete_labels(const requests::DeleteLabelRequest& request, const GoogleMailLabelsService& service) {
    return guarded([&] { return service.delete_label(required_path_id(request.label_id, "label_id")); });
}

Json handle_label_stats_request(const LabelStatsConfig& config) {
    const std::string key = config.context.cache_key();
    const auto stored = config.cache_service->get(key);
    if (stored && !stored->empty()) {
        if (*stored == GMAIL_PR_COMMITS_PROCESSING_VALUE) return processing_answer();
        if (const auto failure = common::kept_failure_of(*stored)) common::answer_kept_failure(*failure);
        try {
            return Json::parse(*stored);
        } catch (const Json::exception&) {
            return Json(*stored);
        }
    }
    if (stored) config.cache_service->delete_key(key);  // an empty value counts as none
    if (config.cache_service->set_if_absent(key, GMAIL_PR_COMMITS_PROCESSING_VALUE, GMAIL_PR_COMMITS_CACHE_TTL)) {
        config.background_tasks.add_task([credentials = config.auth_scheme, context = config.context,
                                          cache = config.cache_service,
                                          budget = vesk_core::threading::count_budget(LABEL_STATS_MAX_REQUESTS)] {
            const vesk_core::threading::CallBudgetScope within_the_count(budget);
            process_label_stats_background(*credentials, context, *cache);
        });
    }
    return processing_answer();
}

void process_label_stats_background(const google::auth::GoogleCredentials& auth_scheme,
                                    const LabelStatsContext& context, const vesk_core::cache::CacheService& cache_service) {
    static const auto logger = vesk_core::log::get("google_mail.helper.labels");
    try {
        const GoogleMailLabelsService service(auth_scheme);
        const Json listed = service.labels_service().get(Json::object());
        const Json& labels = vesk_core::helpers::answered_list(listed, "labels", "Gmail", "the label list");
        if (labels.size() > LABEL_STATS_MAX_LABELS) {
            throw vesk_core::LimitReached("Gmail listed more than " + std::to_string(LABEL_STATS_MAX_LABELS) +
                                                " labels; their statistics were not read.");
        }
        Json result = Json::object();
        std::size_t position = 0;
        for (const auto& entry : labels) {
            const std::string id = vesk_core::helpers::answered_text(entry, "id", "Gmail", "a label");
            result[std::to_string(position++)] =
                label_statistics(service.get_label_details(google::oauth::answered_path_id("Gmail", "id", id)));
        }
        cache_service.set(context.cache_key(), result.dump(), GMAIL_PR_COMMITS_CACHE_TTL);
    } catch (const std::exception& error) {
        common::keep_or_forget_count(cache_service, context.cache_key(), std::current_exception(),
                                     auth_scheme.config().get());
        logger->error("[Label Stats] Background processing failed: {}", vesk_core::log::log_text_of(error));
    } catch (...) {
        cache_service.delete_key(context.cache_key());
        logger->error("[Label Stats] Background processing failed: an unknown error");
    }
}

}  // namespace vesk_server_plugins::google_mail::helper
