#pragma once
// The warning an account link writes when its consent callback fails: the browser only
// carries a code such as `integration_error` back to the caller's application, so the
// operator's one trace of why is this line. It names the plug-in, the code and the cause,
// and never a secret the callback carried (the authorization code, the state, a token):
// those are taken out of the cause's text, in every form they may be quoted in, before
// it is written. An outside service's refusal is told by its log text
// (vesk_core/log/log_text.hpp), never by its body.
#include <exception>
#include <string>
#include <string_view>

#include "vesk_core/redaction/known_secrets.hpp"

namespace vesk_server_plugins::common {

// The cause's text: the error's log text, then each nested cause's (", because ...").
std::string link_failure_cause(std::exception_ptr error);

// One warning: "Linking an account on <plug-in> failed (<code>): <cause>", with every
// quotation of a `hidden` secret in the cause replaced by "[hidden]".
void warn_link_failed(std::string_view plugin_name, std::string_view code, std::string_view cause,
                      const vesk_core::redaction::KnownSecrets& hidden);

}  // namespace vesk_server_plugins::common
