#pragma once
// Times as the store writes them: ISO 8601 in UTC with microseconds, which sort as text.
#include <string>

namespace vesk_core::store {

std::string utc_now_iso();
long long unix_now();

}  // namespace vesk_core::store
