#pragma once
// AuthenticationScheme by name only, for the headers that take a caller's scheme by
// reference (auth/scheme.hpp defines it).
namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}
