#include "vesk_server_plugins/ketari/auth/auth.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::ketari::auth {
namespace {

constexpr const char* kStoredWhat = "The stored ketari credential";

[[noreturn]] void stored_form_fault(const std::string& fault) {
    throw vesk_core::VeskException(std::string(kStoredWhat) + " " + fault, 500);
}

}  // namespace

KetariCredentials::KetariCredentials(std::string access_token, std::string refresh_token, std::string tenant,
                                     std::optional<vesk_core::store::ThirdPartyIntegrationAuth> integration)
    : access_token_(std::move(access_token)),
      refresh_token_(std::move(refresh_token)),
      tenant_(std::move(tenant)),
      integration_(std::move(integration)) {}

HeaderList KetariCredentials::get_headers() const {
    return {{"Authorization", "Bearer " + access_token_}, {"Tenant", tenant_}, {"Content-Type", "application/json"}};
}

Json KetariCredentials::get_auth_data() const {
    return Json{{"access_token", access_token_}, {"refresh_token", refresh_token_}, {"tenant", tenant_}};
}

Json stored_form(Json token_answer, const std::string& tenant) {
    if (!token_answer.is_object()) throw std::invalid_argument("The ketari token answer is not a JSON object");
    token_answer["tenant"] = tenant;  // an existing member keeps its place
    return token_answer;
}

std::vector<std::string> stored_scopes(const Json& token_answer) {
    std::string scope;
    if (const auto found = token_answer.find("scope"); found != token_answer.end() && found->is_string()) {
        scope = found->get<std::string>();
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto comma = scope.find(',', start);
        pieces.push_back(scope.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

Json parse_stored_form(const std::string& auth_string) {
    Json form;
    try {
        form = vesk_server_plugins::utils::loads(auth_string);
    } catch (const std::exception&) {
        stored_form_fault("is not JSON");  // the parser's message would quote the text
    }
    if (!form.is_object()) stored_form_fault("is not a JSON object");
    return form;
}

std::string required_member(const Json& form, const char* name) {
    const auto found = form.find(name);
    if (found == form.end()) stored_form_fault(std::string("has no member '") + name + "'");
    if (!found->is_string()) stored_form_fault(std::string("member '") + name + "' is not text");
    return found->get<std::string>();
}

KetariCredentials credentials_from_record(const vesk_core::store::ThirdPartyIntegrationAuth& record) {
    const Json form = parse_stored_form(record.auth_string);
    return KetariCredentials(required_member(form, "access_token"), required_member(form, "refresh_token"),
                             required_member(form, "tenant"), record);
}

bool is_header_safe(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

}  // namespace vesk_server_plugins::ketari::auth
