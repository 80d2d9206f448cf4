#pragma once
// How long work that is running when the server is told to stop may go on. Past it, the
// outside calls of handlers and background tasks still running are refused (and those in
// progress cut), streams and slow writes are cut, so a stop ends within a few seconds of
// it however the outside services behave.
#include <chrono>

namespace vesk_core::http {

inline constexpr std::chrono::seconds kStopGrace{5};

}  // namespace vesk_core::http
