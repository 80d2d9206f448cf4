#include "vesk_server_plugins/twitter/exception/exception.hpp"

namespace vesk_server_plugins::twitter::exception {

TwitterException::TwitterException(const std::string& validation_message)
    : vesk_core::VeskException("Invalid Twitter API response: " + validation_message, 400) {}

}  // namespace vesk_server_plugins::twitter::exception
