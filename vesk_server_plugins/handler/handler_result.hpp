#pragma once
// What a route handler gives back, in the forms the response wrapping tells apart:
//   value          any data; the envelope's data, meta null
//   pair           (data, meta)
//   envelope       an ApiResponse the handler built itself
//   response       a response of the HTTP application: redirects and streams pass
//                  through unchanged, any other kind's body becomes the data and its
//                  status the answer's status (response_with_data: a decoded value
//                  as the body, kept as it is)
//   response pair  (response, meta): the response's body as data, status 200
// Typed handlers return their own types; to_handler_result converts them.
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"
#include "vesk_server_plugins/handler/response/response.hpp"

namespace vesk_server_plugins::handler {

class HandlerResult {
public:
    enum class Kind { Value, Pair, Envelope, Response, ResponsePair };

    HandlerResult() = default;

    static HandlerResult value(vesk_core::Json data) { return HandlerResult(Kind::Value, std::move(data), nullptr); }
    static HandlerResult pair(vesk_core::Json data, vesk_core::Json meta) {
        return HandlerResult(Kind::Pair, std::move(data), std::move(meta));
    }
    static HandlerResult envelope(vesk_core::Json data, vesk_core::Json meta) {
        return HandlerResult(Kind::Envelope, std::move(data), std::move(meta));
    }
    static HandlerResult response(vesk_core::http::Response response) {
        HandlerResult out(Kind::Response, nullptr, nullptr);
        out.response_ = std::move(response);
        return out;
    }
    // A response whose body is already a decoded value (GitHub's data with GitHub's
    // status): that value becomes the data as it is, not the text of its bytes.
    static HandlerResult response_with_data(vesk_core::Json data, int status) {
        HandlerResult out(Kind::Response, std::move(data), nullptr);
        out.response_ = vesk_core::http::Response::plain("", status);
        out.decoded_body_ = true;
        return out;
    }
    static HandlerResult response_pair(vesk_core::http::Response response, vesk_core::Json meta) {
        HandlerResult out(Kind::ResponsePair, nullptr, std::move(meta));
        out.response_ = std::move(response);
        return out;
    }

    Kind kind() const noexcept { return kind_; }
    bool has_decoded_body() const noexcept { return decoded_body_; }
    vesk_core::Json& data() noexcept { return data_; }
    vesk_core::Json& meta() noexcept { return meta_; }
    const vesk_core::Json& data() const noexcept { return data_; }
    const vesk_core::Json& meta() const noexcept { return meta_; }
    vesk_core::http::Response& http_response() noexcept { return *response_; }
    const vesk_core::http::Response& http_response() const noexcept { return *response_; }

private:
    HandlerResult(Kind kind, vesk_core::Json data, vesk_core::Json meta)
        : kind_(kind), data_(std::move(data)), meta_(std::move(meta)) {}

    Kind kind_ = Kind::Value;
    bool decoded_body_ = false;
    vesk_core::Json data_;
    vesk_core::Json meta_;
    std::optional<vesk_core::http::Response> response_;
};

namespace detail {

template <class T>
struct is_api_response : std::false_type {};
template <class D, class M>
struct is_api_response<ApiResponse<D, M>> : std::true_type {};

template <class T>
struct is_two_tuple : std::false_type {};
template <class A, class B>
struct is_two_tuple<std::pair<A, B>> : std::true_type {};
template <class A, class B>
struct is_two_tuple<std::tuple<A, B>> : std::true_type {};

// A value the handler gave up (an rvalue) moves its texts and lists into the JSON.
template <class T>
vesk_core::Json plain(T&& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, vesk_core::Json>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_lvalue_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>) {
        return model::to_json(static_cast<const V&>(value));
    } else {
        return model::to_json_taken(std::move(value));
    }
}

// The member of a result that is the handler's to give up when the result is.
template <class R, class M>
decltype(auto) pass_on(M& member) {
    if constexpr (std::is_lvalue_reference_v<R>) {
        return static_cast<M&>(member);
    } else {
        return std::move(member);
    }
}

}  // namespace detail

template <class R>
HandlerResult to_handler_result(R&& result) {
    using T = std::decay_t<R>;
    if constexpr (std::is_same_v<T, HandlerResult>) {
        return std::forward<R>(result);
    } else if constexpr (std::is_same_v<T, vesk_core::http::Response>) {
        return HandlerResult::response(std::forward<R>(result));
    } else if constexpr (detail::is_api_response<T>::value) {
        return HandlerResult::envelope(detail::plain(detail::pass_on<R>(result.data)),
                                       detail::plain(detail::pass_on<R>(result.meta)));
    } else if constexpr (detail::is_two_tuple<T>::value) {
        auto& first = std::get<0>(result);
        auto& second = std::get<1>(result);
        if constexpr (std::is_same_v<std::decay_t<decltype(first)>, vesk_core::http::Response>) {
            return HandlerResult::response_pair(std::move(first), detail::plain(detail::pass_on<R>(second)));
        } else {
            return HandlerResult::pair(detail::plain(detail::pass_on<R>(first)),
                                       detail::plain(detail::pass_on<R>(second)));
        }
    } else {
        return HandlerResult::value(detail::plain(std::forward<R>(result)));
    }
}

// The declared result type of a handler returning R, as the route catalogue and the
// documented response read it: null when the handler declares none (void, a
// HandlerResult chosen at run time, a bare response).
template <class R>
model::TypeRef declared_result_type() {
    using T = std::decay_t<R>;
    if constexpr (std::is_void_v<T> || std::is_same_v<T, HandlerResult> ||
                  std::is_same_v<T, vesk_core::http::Response>) {
        return nullptr;
    } else if constexpr (detail::is_two_tuple<T>::value) {
        using A = std::decay_t<std::tuple_element_t<0, T>>;
        using B = std::decay_t<std::tuple_element_t<1, T>>;
        model::TypeRef first;
        if constexpr (std::is_same_v<A, vesk_core::http::Response>) {
            first = model::any_type();
        } else {
            first = model::ValueTraits<A>::type();
        }
        return model::tuple_of({first, model::ValueTraits<B>::type()});
    } else {
        return model::ValueTraits<T>::type();
    }
}

}  // namespace vesk_server_plugins::handler
