#include "vesk_server_plugins/github/gql/common.hpp"

#include <cstdio>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_strings.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/github/gql/exception.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

using vesk_core::Json;
using handler::model::DateTime;

std::string utc_text(const DateTime& value) {
    const auto utc = DateTime::from_unix_micros(value.unix_micros());
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, utc.second);
    return out;
}

// Whether a text reads as an ISO 8601 date-time; only the verdict is needed here.
std::optional<DateTime> read_iso(std::string_view text) { return DateTime::parse_iso8601(text); }

// Every text in `value` cut as a relayed text, at any depth of GitHub's answer.
Json cut_texts(Json value) {
    vesk_core::helpers::for_each_string(value, [](std::string& text) {
        if (text.size() > vesk_core::helpers::kRelayedTextChars) text = vesk_core::redaction::relayed_outside_text(text);
    });
    return value;
}

}  // namespace

std::string_view to_string(GQLDirection direction) noexcept { return direction == GQLDirection::ASC ? "ASC" : "DESC"; }

std::string_view to_string(GQLIssueOrderBy order) noexcept {
    switch (order) {
        case GQLIssueOrderBy::CREATED_AT: return "CREATED_AT";
        case GQLIssueOrderBy::UPDATED_AT: return "UPDATED_AT";
        case GQLIssueOrderBy::COMMENTS: return "COMMENTS";
    }
    return "UPDATED_AT";
}

void handle_graphql_error(const Json& response) {
    if (!response.is_object()) return;
    const auto errors = response.find("errors");
    if (errors == response.end() || !errors->is_array() || errors->empty()) return;
    Json details = Json::array();
    for (const auto& error : *errors) {
        Json message = nullptr;
        Json extensions = nullptr;
        if (error.is_object()) {
            if (const auto it = error.find("message"); it != error.end()) message = cut_texts(*it);
            if (const auto it = error.find("extensions"); it != error.end()) extensions = cut_texts(*it);
        }
        details.push_back(Json{{"message", std::move(message)}, {"extensions", std::move(extensions)}});
    }
    throw GraphQLError(kGraphqlErrorMessage, Json{{"details", std::move(details)}});
}

std::string to_datetime_string(const std::string& date_time) {
    if (date_time.size() == 10 && date_time[4] == '-' && date_time[7] == '-') {
        const auto value = DateTime::parse(date_time + "T00:00:00");
        if (!value) throw vesk_core::ValueError("Invalid isoformat string: '" + date_time + "'");
        return utc_text(*value);
    }
    if (const auto value = read_iso(date_time)) return utc_text(*value);
    if (!date_time.empty() && date_time.back() == 'Z') {
        const std::string shortened = date_time.substr(0, date_time.size() - 1);
        auto value = read_iso(shortened);
        if (!value) throw vesk_core::ValueError("Invalid isoformat string: '" + shortened + "'");
        value->zone = "Z";  // the clock reading stays; any offset is replaced, not converted
        return utc_text(*value);
    }
    throw vesk_core::ValueError("Unsupported datetime format: " + date_time);
}

std::string graphql_string_literal(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string construct_page_query(bool from_last, std::int64_t per_page, const std::optional<std::string>& cursor) {
    return inline_page_arguments(decide_page_arguments(from_last, per_page, cursor));
}

}  // namespace vesk_server_plugins::github::gql
