#pragma once
// The envelope every JSON answer of a plug-in route travels in: {"data": ..., "meta": ...}.
//
// ApiResponse<> (both arguments left out) holds any data and any meta unchecked; the
// typed form ApiResponse<D, M> validates data as D and meta as M or null, and is named
// "ApiResponse[D, M]" in schemas. meta defaults to null.
#include <optional>
#include <string>
#include <type_traits>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

namespace detail {

// The name of a type argument as the envelope's name shows it ("List[Group]", "Any").
std::string type_argument_name(const model::TypeInfo& type);

template <class T>
std::string argument_name() {
    return type_argument_name(*model::ValueTraits<T>::type());
}

}  // namespace detail

template <class D = vesk_core::Json, class M = vesk_core::Json>
struct ApiResponse {
    using data_type = D;
    using meta_type = std::conditional_t<std::is_same_v<M, vesk_core::Json>, vesk_core::Json, std::optional<M>>;

    D data{};
    meta_type meta{};

    static std::string model_name() {
        if constexpr (std::is_same_v<D, vesk_core::Json> && std::is_same_v<M, vesk_core::Json>) {
            return "ApiResponse";
        } else {
            return "ApiResponse[" + detail::argument_name<D>() + ", " + detail::argument_name<M>() + "]";
        }
    }
    static constexpr const char* model_description = "API Response Entity.";
    static constexpr auto fields = [] {
        auto data_field = model::field(&ApiResponse::data, "data").required();
        if constexpr (std::is_same_v<meta_type, vesk_core::Json>) {
            return model::fields(data_field, model::field(&ApiResponse::meta, "meta").default_value(nullptr));
        } else {
            return model::fields(data_field, model::field(&ApiResponse::meta, "meta"));
        }
    }();
};

}  // namespace vesk_server_plugins::handler
