#pragma once
// The seven integration hooks the integration routes call, declared in one place for
// both integration bases (common/plugin.hpp, common/remote/plugin.hpp) and for every
// plug-in that implements them, so a hook's signature is written once:
//
//   VESK_INTEGRATION_HOOKS(std::string, = 0)       in a base: pure virtual hooks
//   VESK_INTEGRATION_HOOKS(std::string, override)  in a plug-in: its implementations
//
// AUTHORIZATION_ANSWER is what initialize_authorization answers: the authorization
// address (std::string) for the plug-ins with their own operations, the whole answer
// (vesk_core::Json) for the remote-tool plug-ins. What each plug-in's hooks do is said
// beside the macro in its own header.
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/common/integration_routes.hpp"
#include "vesk_server_plugins/handler/header.hpp"

#define VESK_INTEGRATION_HOOKS(AUTHORIZATION_ANSWER, SPECIFIER)                                              \
    virtual AUTHORIZATION_ANSWER initialize_authorization(                                                   \
        const std::string& callback_url, const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers) \
        SPECIFIER;                                                                                           \
    virtual ::vesk_core::Json initialize_custom_configuration(                                               \
        const ::vesk_core::Json& configuration, const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers) \
        SPECIFIER;                                                                                           \
    virtual void success_authorize_callback(const ::vesk_server_plugins::common::AuthorizeCallback& callback) \
        SPECIFIER;                                                                                           \
    virtual void remove_integration(const std::string& user_identifier,                                      \
                                    const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers)    \
        SPECIFIER;                                                                                           \
    virtual bool user_has_integration(const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers) \
        SPECIFIER;                                                                                           \
    virtual void select_integration(const std::string& user_identifier,                                      \
                                    const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers)    \
        SPECIFIER;                                                                                           \
    virtual ::vesk_core::Json get_integration(const std::string& user_identifier,                            \
                                              const ::vesk_server_plugins::handler::ExposedDefaultHeaders& headers) \
        SPECIFIER
