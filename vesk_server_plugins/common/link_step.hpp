#pragma once
// One outside call on the road of an account link (the token exchange, the user lookup),
// and the failure met there. A link that fails logs one warning (link_failure_log.hpp);
// the cause alone ("Couldn't connect to server") does not say which call failed or where
// it went, so each plug-in runs its calls through `in_link_step`, and whatever they throw
// reaches the warning nested in a LinkStepFailed naming the step, the address called (as a
// log may show it: no user information, no query) and the setting that address comes from.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vesk_server_plugins::common {

struct LinkStep {
    // What the call is for: "token exchange", "user lookup".
    std::string_view name;
    // The address called, whole: it is cut for the log where the text is made.
    std::string address;
    // The setting the address comes from ("GITHUB_WEB_URL"); empty when none does.
    std::string_view setting;
};

// "the <step> at <address> (from <SETTING>) failed"; the error met is nested in it.
class LinkStepFailed : public std::runtime_error {
public:
    explicit LinkStepFailed(const LinkStep& step);
};

// What `call` answers; whatever it throws leaves nested in a LinkStepFailed naming `step`.
template <class Call>
decltype(auto) in_link_step(const LinkStep& step, Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        std::throw_with_nested(LinkStepFailed(step));
    }
}

}  // namespace vesk_server_plugins::common
