#pragma once
// A process at its open-file limit (EMFILE, or ENFILE for the system's) can open no
// socket and no file until some close: the call that needed one is refused 503 with a
// Retry-After and the limit named, as a busy server is, not reported as the outside
// service's fault or as ours. Every road that opens a descriptor (outbound connections,
// databases, Redis, the store, child processes and their pipes, files) refuses through
// here, so the text is one. The warning is logged at most once a second, however many
// calls meet the limit.
#include <string_view>

#include "vesk_core/exception.hpp"

namespace vesk_core::threading {

// EMFILE or ENFILE.
bool is_descriptor_limit(int error_number) noexcept;

// Whether the process can open no descriptor now: for a library that reports a failure
// in its own words (SQLite, libmagic), asked right after it failed. Opens and closes one.
bool at_descriptor_limit() noexcept;

// Logs, at most once a second, that `what` could not be opened for want of a descriptor.
void say_descriptor_limit(std::string_view what);

// say_descriptor_limit(what), and the ServerBusy that names the limit, the wait and what
// the operator may raise.
ServerBusy descriptor_limit_refusal(std::string_view what);

// Throws descriptor_limit_refusal(what).
[[noreturn]] void refuse_at_descriptor_limit(std::string_view what);

// Throws descriptor_limit_refusal(what) when `error_number` is EMFILE or ENFILE.
void refuse_if_descriptor_limit(int error_number, std::string_view what);

}  // namespace vesk_core::threading
