#pragma once
// The text a log line may hold for an error.
//
// An error's message is what the caller is told, and may quote an outside service (its
// message, part of its answer), which is the caller's own business. A log line is the
// operator's, and quotes no outside body: an error that carries such a message carries
// LoggedAs beside it, with the text to log instead.
#include <exception>
#include <string>

namespace vesk_core::log {

class LoggedAs {
public:
    explicit LoggedAs(std::string log_text) : log_text_(std::move(log_text)) {}
    const std::string& log_text() const noexcept { return log_text_; }

private:
    std::string log_text_;
};

// The LoggedAs text of `error` where it has one (not empty); else its message (whole, where what()
// would stop at a NUL); a JSON library error by its number alone, since its text quotes
// what it read.
std::string log_text_of(const std::exception& error);

}  // namespace vesk_core::log
