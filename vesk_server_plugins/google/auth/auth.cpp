#include "vesk_server_plugins/google/auth/auth.hpp"

#include <stdexcept>

#include "vesk_server_plugins/google/auth/service_account.hpp"
#include "vesk_server_plugins/google/oauth/google_addresses.hpp"
#include "vesk_server_plugins/google/utils/json_members.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::google::auth {
namespace {

using vesk_core::Json;

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

constexpr std::string_view kWhat = "The Google credential JSON";

std::optional<std::string> text_member(const Json& object, const char* name) {
    return utils::required_nullable_text(object, name, kWhat);
}

}  // namespace

std::int64_t parse_expiry(std::string_view text) {
    const auto value = handler::model::DateTime::parse_iso8601(text);
    if (!value) throw std::invalid_argument("Invalid isoformat string: '" + std::string(text) + "'");
    return value->unix_micros();
}

GoogleCredentials::GoogleCredentials(std::optional<std::string> token, std::optional<std::string> refresh_token,
                                     std::optional<std::string> expiry,
                                     std::shared_ptr<const vesk_core::ConfigService> config)
    : token_(std::move(token)), refresh_token_(std::move(refresh_token)), config_(std::move(config)) {
    if (expiry) expiry_us_ = parse_expiry(*expiry);
}

std::optional<std::string> GoogleCredentials::expiry_text() const {
    if (!expiry_us_) return std::nullopt;
    return handler::model::DateTime::from_unix_micros(*expiry_us_, kTimezoneOffsetMinutes, "+07:00").to_string();
}

std::shared_ptr<oauth::Credentials> GoogleCredentials::get_credentials() const {
    oauth::UserCredentials::Fields fields;
    fields.token = token_;
    fields.refresh_token = refresh_token_;
    oauth::GoogleAddresses addresses;
    if (config_) {
        addresses = oauth::GoogleAddresses::from_config(*config_);
        fields.client_id = config_->get_string(kClientIdKey);
        fields.client_secret = config_->get_string(kClientSecretKey);
    }
    fields.token_uri = addresses.token_uri();
    fields.expiry_us = expiry_us_;
    return std::make_shared<oauth::UserCredentials>(std::move(fields), std::move(addresses), renewal_);
}

std::string GoogleCredentials::to_json() const {
    Json config_data = Json::object();
    config_data[oauth::kTokenUriKey] = config_ ? optional_json(config_->get_string(oauth::kTokenUriKey)) : Json();
    config_data[kClientIdKey] = config_ ? optional_json(config_->get_string(kClientIdKey)) : Json();
    Json object = Json::object();
    object["type"] = kTypeName;
    object["token"] = optional_json(token_);
    object["refresh_token"] = optional_json(refresh_token_);
    object["expiry"] = optional_json(expiry_text());
    object["config_data"] = std::move(config_data);
    return vesk_server_plugins::utils::dumps(object);
}

std::string GoogleCredentials::get_token() const { return token_.value_or(std::string()); }

vesk_server_plugins::auth::Headers GoogleCredentials::to_headers() const {
    if (!token_) return {};
    return {{"Authorization", "Bearer " + *token_}};
}

std::shared_ptr<const GoogleCredentials> GoogleCredentials::from_json(
    std::string_view json_str, std::shared_ptr<const vesk_core::ConfigService> config) {
    const Json object = utils::parse_json_object(json_str, kWhat);
    const auto type = object.find("type");
    if (type != object.end() && type->is_string() &&
        type->get_ref<const std::string&>() == ServiceAccountGoogleCredentials::kTypeName) {
        return ServiceAccountGoogleCredentials::from_json(json_str, std::move(config));
    }
    return std::make_shared<const GoogleCredentials>(text_member(object, "token"), text_member(object, "refresh_token"),
                                                     text_member(object, "expiry"), std::move(config));
}

}  // namespace vesk_server_plugins::google::auth
