#pragma once
// The host's services by name only, for the headers that take or hand them by reference
// and so need no definition; each is defined in its own module.
namespace vesk_core {
class ConfigService;
namespace authentication {
class ClientAwareService;
class VerifyTokenService;
}  // namespace authentication
namespace cache {
class CacheService;
}
namespace http_client {
struct HttpResponse;
}
namespace store {
class ThirdPartyIntegrationService;
}
namespace tasks {
class Task;
}
}  // namespace vesk_core
