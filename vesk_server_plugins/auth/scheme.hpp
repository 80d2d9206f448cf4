#pragma once
// An outgoing credential: what a plug-in presents to an outside service on a user's or
// the server's behalf. It yields its token, the request headers that carry it, and a
// JSON text from which it can be rebuilt, so it can travel to task-queue workers through
// the cache. Credentials are immutable: one object may serve concurrent requests.
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vesk_server_plugins::auth {

using Headers = std::map<std::string, std::string>;

class AuthenticationScheme {
public:
    virtual ~AuthenticationScheme() = default;

    virtual std::string get_token() const = 0;
    // The headers to add to an outgoing request.
    virtual Headers to_headers() const = 0;
    // {"type": <class name>, ...} in the standard JSON text form.
    virtual std::string to_json() const = 0;

    // Rebuilds a credential of the kind its "type" member names. Throws
    // vesk_core::ValueError "Unknown authentication scheme type: <type>" ("None" when
    // the member is absent or null) and std::invalid_argument when the text is not a
    // JSON object.
    static std::shared_ptr<const AuthenticationScheme> from_json(std::string_view json_text);
};

}  // namespace vesk_server_plugins::auth
