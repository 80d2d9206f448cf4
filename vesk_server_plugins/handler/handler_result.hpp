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
#include <memory>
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

// A typed result's data kept as the handler's value until its JSON is asked for, so that
// an envelope without a field selection can be written straight from the value.
class TypedData {
public:
    virtual ~TypedData() = default;
    // The plain form, the value given up.
    virtual vesk_core::Json take_json() = 0;
    // The plain form, the value kept (for data that copies of a result share).
    virtual vesk_core::Json json() const = 0;
    // The compact text of that plain form.
    virtual void write_json(std::string& out) const = 0;
    // That text given up whole, where the data is held as that text already; none where it
    // has to be written.
    virtual std::optional<std::string> take_text() { return std::nullopt; }
};

template <class T>
class TypedDataOf final : public TypedData {
public:
    explicit TypedDataOf(T value) : value_(std::move(value)) {}
    vesk_core::Json take_json() override { return model::to_json_taken(std::move(value_)); }
    vesk_core::Json json() const override { return model::to_json(value_); }
    void write_json(std::string& out) const override { model::write_json_value(out, value_); }

private:
    T value_;
};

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

    // The same kinds with typed data (to_handler_result gives them for values whose keys
    // stay snake case).
    static HandlerResult typed(Kind kind, std::shared_ptr<TypedData> data, vesk_core::Json meta) {
        HandlerResult out(kind, nullptr, std::move(meta));
        out.typed_ = std::move(data);
        return out;
    }

    Kind kind() const noexcept { return kind_; }
    bool has_decoded_body() const noexcept { return decoded_body_; }
    // Whether the data is still the handler's typed value (write_data writes it).
    bool has_typed_data() const noexcept { return typed_ != nullptr; }
    void write_data(std::string& out) const { typed_->write_json(out); }
    // The data's text given up, where the typed data holds it whole and no copy of this
    // result shares it: a large answer then moves into the envelope instead of being held twice.
    std::optional<std::string> take_data_text() {
        if (!typed_ || typed_.use_count() != 1) return std::nullopt;
        std::optional<std::string> text = typed_->take_text();
        if (text) typed_.reset();
        return text;
    }
    // The data's JSON; typed data becomes JSON here, once.
    vesk_core::Json& data() {
        materialize();
        return data_;
    }
    vesk_core::Json& meta() noexcept { return meta_; }
    const vesk_core::Json& data() const {
        materialize();
        return data_;
    }
    const vesk_core::Json& meta() const noexcept { return meta_; }
    vesk_core::http::Response& http_response() noexcept { return *response_; }
    const vesk_core::http::Response& http_response() const noexcept { return *response_; }

private:
    HandlerResult(Kind kind, vesk_core::Json data, vesk_core::Json meta)
        : kind_(kind), data_(std::move(data)), meta_(std::move(meta)) {}

    void materialize() const {
        if (!typed_) return;
        data_ = typed_.use_count() == 1 ? typed_->take_json() : typed_->json();
        typed_.reset();
    }

    Kind kind_ = Kind::Value;
    bool decoded_body_ = false;
    mutable vesk_core::Json data_;
    mutable std::shared_ptr<TypedData> typed_;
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

// Whether data of type D stays the handler's value until its JSON is needed: its keys stay
// snake case, so the envelope's key conversion would leave it as it is.
template <class D>
bool stays_typed() {
    using V = std::decay_t<D>;
    if constexpr (std::is_same_v<V, vesk_core::Json>) {
        return false;
    } else {
        return model::writes_snake_keys<V>();
    }
}

template <class R, class M>
std::shared_ptr<TypedData> typed_data(M& member) {
    using V = std::decay_t<M>;
    return std::make_shared<TypedDataOf<V>>(V(pass_on<R>(member)));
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
        if (detail::stays_typed<decltype(result.data)>()) {
            return HandlerResult::typed(HandlerResult::Kind::Envelope, detail::typed_data<R>(result.data),
                                        detail::plain(detail::pass_on<R>(result.meta)));
        }
        return HandlerResult::envelope(detail::plain(detail::pass_on<R>(result.data)),
                                       detail::plain(detail::pass_on<R>(result.meta)));
    } else if constexpr (detail::is_two_tuple<T>::value) {
        auto& first = std::get<0>(result);
        auto& second = std::get<1>(result);
        if constexpr (std::is_same_v<std::decay_t<decltype(first)>, vesk_core::http::Response>) {
            return HandlerResult::response_pair(std::move(first), detail::plain(detail::pass_on<R>(second)));
        } else {
            if (detail::stays_typed<decltype(first)>()) {
                return HandlerResult::typed(HandlerResult::Kind::Pair, detail::typed_data<R>(first),
                                            detail::plain(detail::pass_on<R>(second)));
            }
            return HandlerResult::pair(detail::plain(detail::pass_on<R>(first)),
                                       detail::plain(detail::pass_on<R>(second)));
        }
    } else {
        if (detail::stays_typed<T>()) {
            return HandlerResult::typed(HandlerResult::Kind::Value, detail::typed_data<R>(result), nullptr);
        }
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
