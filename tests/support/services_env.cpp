#include "support/services_env.hpp"

#include <cstdlib>

namespace vesk_test {

std::optional<std::string> service_url(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace vesk_test
