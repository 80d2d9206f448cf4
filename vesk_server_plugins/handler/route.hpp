#pragma once
// Making a RouteHandler from a C++ function, a lambda or a member function: the
// parameter kinds come from the parameter types, the declared result type from the
// return type; the name and documentation are given here.
//
//     router.post("/query")(handler::route("query", "Run a SQL query.", &SqlRoutes::query, this));
//
// Parameter names default by kind: a request model "request", ExposedDefaultHeaders
// "headers", BackgroundTasks "background_tasks", the raw Request "request". Values
// (texts, numbers: path or query parameters) have no default name, so a handler that
// takes one lists every parameter's name:
//
//     handler::route("select_integration", doc, &Routes::select, this, {"user_identifier", "headers"});
#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/model.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler {

namespace detail {

template <class T>
struct signature_of : signature_of<decltype(&T::operator())> {};
template <class R, class... A>
struct signature_of<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class R, class... A>
struct signature_of<R (&)(A...)> : signature_of<R (*)(A...)> {};
template <class R, class... A>
struct signature_of<R(A...)> : signature_of<R (*)(A...)> {};
template <class C, class R, class... A>
struct signature_of<R (C::*)(A...)> : signature_of<R (*)(A...)> {};
template <class C, class R, class... A>
struct signature_of<R (C::*)(A...) const> : signature_of<R (*)(A...)> {};

template <class T>
struct is_model_union : std::false_type {};
template <class... Ts>
struct is_model_union<std::variant<Ts...>> : std::bool_constant<(model::Model<Ts> && ...)> {};

template <class T>
constexpr ParameterKind kind_of() {
    if constexpr (std::is_same_v<T, ExposedDefaultHeaders>) {
        return ParameterKind::Headers;
    } else if constexpr (std::is_same_v<T, vesk_core::http::BackgroundTasks>) {
        return ParameterKind::BackgroundTasks;
    } else if constexpr (std::is_same_v<T, vesk_core::http::Request>) {
        return ParameterKind::Request;
    } else if constexpr (model::Model<T> || is_model_union<T>::value) {
        return ParameterKind::Body;
    } else {
        return ParameterKind::Value;
    }
}

template <class T>
std::optional<std::vector<std::string>> response_fields_of(const std::any& slot) {
    const T* value = std::any_cast<T>(&slot);
    if (value == nullptr) return std::nullopt;
    return value->response_fields;
}

template <class T>
Parameter make_parameter(const std::string& name) {
    constexpr ParameterKind kind = kind_of<T>();
    Parameter parameter;
    parameter.name = name;
    parameter.kind = kind;
    if constexpr (kind == ParameterKind::BackgroundTasks) {
        parameter.type_name = "BackgroundTasks";
    } else if constexpr (kind == ParameterKind::Request) {
        parameter.type_name = "Request";
    } else {
        parameter.type = model::ValueTraits<T>::type();
        if constexpr (model::Model<T>) {
            parameter.type_name = model::model_info<T>().name;
        } else {
            parameter.type_name = model::type_text(*parameter.type);
        }
        if constexpr (kind == ParameterKind::Value && model::is_optional<T>::value) {
            parameter.has_default = true;
        }
        parameter.bind = [](std::any& slot, const vesk_core::Json& input, model::ValidationContext& context,
                            const model::Constraints* constraints) {
            T value{};
            model::ValueTraits<T>::parse(input, value, context, constraints);
            slot = std::move(value);
        };
        if constexpr (std::is_base_of_v<BaseRequestModel, T>) {
            parameter.response_fields = &response_fields_of<T>;
        }
    }
    return parameter;
}

template <class T>
const char* default_name() {
    switch (kind_of<T>()) {
        case ParameterKind::Body: return "request";
        case ParameterKind::Headers: return "headers";
        case ParameterKind::BackgroundTasks: return "background_tasks";
        case ParameterKind::Request: return "request";
        case ParameterKind::Value: return nullptr;
    }
    return nullptr;
}

// The argument a parameter of declared type A receives from its slot.
template <class A>
decltype(auto) argument(std::any& slot) {
    using T = std::decay_t<A>;
    if constexpr (kind_of<T>() == ParameterKind::BackgroundTasks || kind_of<T>() == ParameterKind::Request) {
        return static_cast<A>(*std::any_cast<T*>(slot));
    } else if constexpr (std::is_lvalue_reference_v<A>) {
        return static_cast<A>(std::any_cast<T&>(slot));
    } else {
        return T(std::move(std::any_cast<T&>(slot)));
    }
}

template <class Args, std::size_t... I>
std::vector<Parameter> make_parameters(const std::string& handler_name, const std::vector<std::string>& names,
                                       std::index_sequence<I...>) {
    if (!names.empty() && names.size() != sizeof...(I)) {
        throw std::invalid_argument("Handler " + handler_name + " takes " + std::to_string(sizeof...(I)) +
                                    " parameters but " + std::to_string(names.size()) + " names were given");
    }
    const auto name_of = [&](std::size_t index, const char* fallback) -> std::string {
        if (!names.empty()) return names[index];
        if (fallback == nullptr) {
            throw std::invalid_argument("Parameter " + std::to_string(index + 1) + " of handler " + handler_name +
                                        " needs a name");
        }
        return fallback;
    };
    (void)name_of;  // unused by handlers without parameters
    return {make_parameter<std::decay_t<std::tuple_element_t<I, Args>>>(
        name_of(I, default_name<std::decay_t<std::tuple_element_t<I, Args>>>()))...};
}

template <class R, class Args, class F, std::size_t... I>
HandlerResult invoke_with(F& function, CallArguments& arguments, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        std::invoke(function, argument<std::tuple_element_t<I, Args>>(arguments.values[I])...);
        return HandlerResult::value(nullptr);
    } else {
        return to_handler_result(std::invoke(function, argument<std::tuple_element_t<I, Args>>(arguments.values[I])...));
    }
}

template <class R, class Args, class F>
RouteHandlerPtr make_handler(std::string name, std::optional<std::string> doc, F function,
                             const std::vector<std::string>& names) {
    constexpr std::size_t count = std::tuple_size_v<Args>;
    auto parameters = make_parameters<Args>(name, names, std::make_index_sequence<count>{});
    RouteHandler::Invoke invoke = [function = std::move(function)](CallArguments& arguments) mutable {
        return invoke_with<R, Args>(function, arguments, std::make_index_sequence<count>{});
    };
    return std::make_shared<RouteHandler>(std::move(name), std::move(doc), std::move(parameters),
                                          declared_result_type<R>(), std::move(invoke));
}

}  // namespace detail

template <class F>
RouteHandlerPtr route(std::string name, std::optional<std::string> doc, F function,
                      std::vector<std::string> names = {}) {
    using Signature = detail::signature_of<std::decay_t<F>>;
    return detail::make_handler<typename Signature::result, typename Signature::args>(
        std::move(name), std::move(doc), std::move(function), names);
}

// The same handler with `Declared` as its declared result type: for a handler that
// answers a HandlerResult it chooses at run time but documents one result shape.
template <class Declared>
RouteHandlerPtr declare_result(const RouteHandlerPtr& plain) {
    auto declared = std::make_shared<RouteHandler>(plain->name(), plain->doc(), plain->parameters(),
                                                   declared_result_type<Declared>(),
                                                   [plain](CallArguments& arguments) { return (*plain)(arguments); });
    declared->keep_data_keys(plain->data_key_paths());
    return declared;
}

template <class C, class Object, class R, class... A>
RouteHandlerPtr route(std::string name, std::optional<std::string> doc, R (C::*method)(A...), Object* self,
                      std::vector<std::string> names = {}) {
    auto bound = [method, self](A... args) -> R { return (self->*method)(std::forward<A>(args)...); };
    return detail::make_handler<R, std::tuple<A...>>(std::move(name), std::move(doc), std::move(bound), names);
}

template <class C, class Object, class R, class... A>
RouteHandlerPtr route(std::string name, std::optional<std::string> doc, R (C::*method)(A...) const,
                      const Object* self, std::vector<std::string> names = {}) {
    auto bound = [method, self](A... args) -> R { return (self->*method)(std::forward<A>(args)...); };
    return detail::make_handler<R, std::tuple<A...>>(std::move(name), std::move(doc), std::move(bound), names);
}

}  // namespace vesk_server_plugins::handler
