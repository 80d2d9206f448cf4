#pragma once
// The host's error family. An error is raised where it is known, with the status and
// text the caller must see; the HTTP edge (vesk_core/http) turns it into the answer.
#include <optional>
#include <stdexcept>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core {

class VeskException : public std::runtime_error {
public:
    explicit VeskException(std::string message, int status_code = 500)
        : std::runtime_error(message), message_(std::move(message)), status_code_(status_code) {}
    // With extra information (a JSON object) that the edge writes beside "detail".
    VeskException(std::string message, int status_code, Json extra_info)
        : std::runtime_error(message),
          message_(std::move(message)),
          status_code_(status_code),
          extra_info_(std::move(extra_info)) {}

    int status_code() const noexcept { return status_code_; }
    const std::string& message() const noexcept { return message_; }
    // Null when there is none; otherwise an object whose members join the answer.
    const Json& extra_info() const noexcept { return extra_info_; }

    // An error that sends the browser back to the caller (OAuth2 callbacks) names the
    // address and the error code; the edge answers it with a redirect.
    virtual std::optional<std::string> callback_url() const { return std::nullopt; }
    virtual std::optional<std::string> error_code() const { return std::nullopt; }

private:
    std::string message_;
    int status_code_;
    Json extra_info_;
};

// A failure of this server whose text names its cause (a driver's message, a record id,
// a decryption failure): the caller only ever sees 500 "Internal Server Error", on every
// road (the HTTP edge, a route's failure answer, an MCP tool result), because that is
// the message; the cause goes to the log.
class InternalError : public VeskException {
public:
    explicit InternalError(std::string cause) : VeskException("Internal Server Error", 500), cause_(std::move(cause)) {}
    const std::string& cause() const noexcept { return cause_; }

private:
    std::string cause_;
};

// A service this server depends on (its store, its cache, its task queue) cannot do its
// part right now (down, unwritable, full): 503 with the service's own text alone, such as
// "Store unavailable", on every road. The cause (a driver's message, a file, a host and
// port) is logged where it is met and kept here for the command line.
class ServiceUnavailable : public VeskException {
public:
    ServiceUnavailable(std::string message, std::string cause)
        : VeskException(std::move(message), 503), cause_(std::move(cause)) {}
    const std::string& cause() const noexcept { return cause_; }

private:
    std::string cause_;
};

// The process has no room for this call right now: it holds as much for its calls as
// VESK_MAX_SERVER_BYTES allows and no call gave bytes back in time, or every connection
// the SQL plug-in may open to the caller's database stayed busy. The call is stopped with
// 503, and the caller is told when to try again (Retry-After), as a busy server tells it.
class ServerBusy : public VeskException {
public:
    ServerBusy(std::string message, unsigned retry_after_seconds)
        : VeskException(std::move(message), 503), retry_after_seconds_(retry_after_seconds) {}
    unsigned retry_after_seconds() const noexcept { return retry_after_seconds_; }

private:
    unsigned retry_after_seconds_;
};

// An outside service's answer this server cannot use: unreadable, deeper than the reader
// allows, a number out of range, a listing that never ends. 502, because the fault lies
// beyond this server; the text names the service (and the record and member where known).
class OutsideAnswerError : public VeskException {
public:
    explicit OutsideAnswerError(std::string message) : VeskException(std::move(message), 502) {}
};

// An outside service's answers went past one of this server's bounds on a listing or a
// walk (a page cap, a folder bound): the same work would meet the bound again, so a
// background count keeps this failure for a while instead of starting over on every poll.
class LimitReached : public OutsideAnswerError {
public:
    using OutsideAnswerError::OutsideAnswerError;
};

class NotFoundException : public VeskException {
public:
    explicit NotFoundException(std::string message = "Not found.") : VeskException(std::move(message), 404) {}
};

class UserAlreadyExistsException : public VeskException {
public:
    explicit UserAlreadyExistsException(std::string message = "User already exists.")
        : VeskException(std::move(message), 409) {}
};

class UnauthorizedException : public VeskException {
public:
    explicit UnauthorizedException(std::string message = "Unauthorized.") : VeskException(std::move(message), 401) {}
};

class InvalidClientException : public VeskException {
public:
    explicit InvalidClientException(std::string message = "Invalid client.") : VeskException(std::move(message), 403) {}
};

// Bad input from a caller: answered 400 with its text. Named as the Python web frameworks
// our callers know name it.
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// An operation a connector does not support: answered 501 with its text.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A request body or argument set that fails model validation: answered 422 with
// {"detail": [{"loc": [...], "msg": ..., "type": ...}, ...]}.
class RequestValidationError : public std::runtime_error {
public:
    explicit RequestValidationError(Json errors)
        : std::runtime_error("Request validation failed."), errors_(std::move(errors)) {}
    const Json& errors() const noexcept { return errors_; }

private:
    Json errors_;
};

}  // namespace vesk_core
