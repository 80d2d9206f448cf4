#pragma once
// The warning an account link writes when its consent callback fails: the browser only
// carries a code such as `integration_error` back to the caller's application, so the
// operator's one trace of why is this line. It names the plug-in, the code and the cause,
// and never a secret the callback carried (the authorization code, the state, a token):
// those are taken out of the cause's text before it is written.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_server_plugins::common {

// The cause's text: the error's message, then each nested cause's (", because ..."); a
// JSON library error by its number alone, since its text quotes what it read.
std::string link_failure_cause(std::exception_ptr error);

// One warning: "Linking an account on <plug-in> failed (<code>): <cause>", with every
// value of `hidden` (4 characters or more) in the cause replaced by "[hidden]".
void warn_link_failed(std::string_view plugin_name, std::string_view code, std::string cause,
                      const std::vector<std::string>& hidden);

}  // namespace vesk_server_plugins::common
