#pragma once
// The name of a C++ type as models and enumerations are named in schemas and messages:
// the short name ("ListGroupsRequest") and the dotted path of its namespaces
// ("vesk_server_plugins.google_admin.ListGroupsRequest"), read from the compiler's
// function signature so that no declaration has to repeat its own name.
#include <string>
#include <string_view>

namespace vesk_server_plugins::handler::model {

namespace detail {

template <class T>
constexpr std::string_view signature() {
    return __PRETTY_FUNCTION__;
}

// The "T = ..." part of the signature.
std::string_view type_from_signature(std::string_view signature);
std::string short_name(std::string_view full);
std::string dotted_name(std::string_view full);

}  // namespace detail

template <class T>
std::string short_type_name() {
    return detail::short_name(detail::type_from_signature(detail::signature<T>()));
}

template <class T>
std::string dotted_type_name() {
    return detail::dotted_name(detail::type_from_signature(detail::signature<T>()));
}

}  // namespace vesk_server_plugins::handler::model
