#pragma once
// Declaring a model in C++. A model is a struct with one static `fields` table that
// names each member with its input key, its description and its rules:
//
//     struct ListGroupsRequest : BaseRequestModel {
//         std::string email;
//         std::optional<std::string> cursor;
//         int limit = 0;
//
//         static constexpr const char* model_description = "List groups request.";
//         static constexpr auto fields = model::fields<BaseRequestModel>(
//             model::field(&ListGroupsRequest::email, "email").description("The user's e-mail."),
//             model::field(&ListGroupsRequest::cursor, "cursor").description("Page token."),
//             model::field(&ListGroupsRequest::limit, "limit").default_value(10).ge(1).le(100));
//     };
//
// The template argument of `fields` names the model whose fields come first (the base
// struct); a model without base writes `model::fields(...)`.
//
// Rules of a field:
//   required           a field is required unless it has a default; a std::optional
//                      member defaults to "no value" (null) unless .required() is said
//   .default_value(v)  default, also for std::optional members (null then still allowed)
//   .default_factory(f) default made by f() (lists, nested models)
//   .not_nullable()    a std::optional member that may be left out but refuses an
//                      explicit null
//   .alias("+1")       the input and schema key, when it differs from the name
//   .gt/.ge/.lt/.le    numeric bounds; .min_length/.max_length for texts and lists
//   .pattern("re")     a text must contain a match of the regular expression
//   .validator(f)      f(value) runs after the value parsed, may change it (when it
//                      takes a reference) and refuses it by throwing ValueError
// Optional static members of the model:
//   model_name         its name in schemas (default: the C++ type's name); a text or a
//                      function giving one
//   model_description  its documentation
//   plain_record       true for a plain data record (no validation of its own)
//   validate_input(const Json&) runs on the raw input object before any field is
//                      parsed; ValueError refuses the model with that one message and
//                      no field is looked at (rules across fields that field errors
//                      would only obscure)
//   validate_model(T&) runs after every field passed; ValueError refuses the model
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_server_plugins/handler/model/traits.hpp"
#include "vesk_server_plugins/handler/model/type_name.hpp"

namespace vesk_server_plugins::handler::model {

// Base of validated records that want to know which fields their input held. Only the
// first 64 fields are tracked.
struct BaseModel {
    std::uint64_t model_fields_set = 0;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A number bound kept exactly (an integer bound stays an integer).
struct NumberBound {
    bool set = false;
    bool is_integer = true;
    long long integer = 0;
    double number = 0;

    template <class N>
    static constexpr NumberBound of(N value) {
        NumberBound bound;
        bound.set = true;
        if constexpr (std::is_integral_v<N>) {
            bound.integer = static_cast<long long>(value);
        } else {
            bound.is_integer = false;
            bound.number = static_cast<double>(value);
        }
        return bound;
    }
};

struct NoDefault {};
template <class V>
struct ValueDefault {
    V value;
};
template <class F>
struct FactoryDefault {
    F make;
};
struct NoValidator {};

template <class Owner, class M>
struct FieldCore {
    M Owner::*member;
    const char* name;
    const char* alias = nullptr;
    const char* description = nullptr;
    bool force_required = false;
    bool not_nullable = false;
    NumberBound gt{}, ge{}, lt{}, le{};
    bool has_min_length = false;
    bool has_max_length = false;
    std::size_t min_length = 0;
    std::size_t max_length = 0;
    const char* pattern = nullptr;
};

template <class Owner, class M, class Default = NoDefault, class Validator = NoValidator>
struct FieldSpec {
    using owner_type = Owner;
    using member_type = M;
    using default_type = Default;
    using validator_type = Validator;

    FieldCore<Owner, M> core;
    Default default_;
    Validator validator_;

    constexpr FieldSpec description(const char* text) const { return with([&](auto& c) { c.description = text; }); }
    constexpr FieldSpec alias(const char* key) const { return with([&](auto& c) { c.alias = key; }); }
    constexpr FieldSpec required() const { return with([](auto& c) { c.force_required = true; }); }
    constexpr FieldSpec not_nullable() const {
        static_assert(is_optional<M>::value, "not_nullable() is for std::optional members");
        return with([](auto& c) { c.not_nullable = true; });
    }
    template <class N>
    constexpr FieldSpec gt(N v) const { return with([&](auto& c) { c.gt = NumberBound::of(v); }); }
    template <class N>
    constexpr FieldSpec ge(N v) const { return with([&](auto& c) { c.ge = NumberBound::of(v); }); }
    template <class N>
    constexpr FieldSpec lt(N v) const { return with([&](auto& c) { c.lt = NumberBound::of(v); }); }
    template <class N>
    constexpr FieldSpec le(N v) const { return with([&](auto& c) { c.le = NumberBound::of(v); }); }
    constexpr FieldSpec min_length(std::size_t n) const {
        return with([&](auto& c) { c.has_min_length = true; c.min_length = n; });
    }
    constexpr FieldSpec max_length(std::size_t n) const {
        return with([&](auto& c) { c.has_max_length = true; c.max_length = n; });
    }
    constexpr FieldSpec pattern(const char* regex) const { return with([&](auto& c) { c.pattern = regex; }); }

    template <class V>
    constexpr auto default_value(V value) const {
        return FieldSpec<Owner, M, ValueDefault<V>, Validator>{core, ValueDefault<V>{value}, validator_};
    }
    template <class F>
    constexpr auto default_factory(F make) const {
        return FieldSpec<Owner, M, FactoryDefault<F>, Validator>{core, FactoryDefault<F>{make}, validator_};
    }
    template <class F>
    constexpr auto validator(F check) const {
        return FieldSpec<Owner, M, Default, F>{core, default_, check};
    }

    static constexpr bool has_default = !std::is_same_v<Default, NoDefault>;

    constexpr bool is_required() const {
        if (core.force_required) return true;
        if constexpr (has_default) return false;
        return !is_optional<M>::value;
    }

private:
    template <class F>
    constexpr FieldSpec with(F&& change) const {
        FieldSpec copy = *this;
        change(copy.core);
        return copy;
    }
};

template <class Owner, class M>
constexpr auto field(M Owner::*member, const char* name) {
    return FieldSpec<Owner, M>{FieldCore<Owner, M>{member, name}, NoDefault{}, NoValidator{}};
}

template <class Base, class... Specs>
struct FieldList {
    using base = Base;
    std::tuple<Specs...> items;
    static constexpr std::size_t size = sizeof...(Specs);
};

template <class... Specs>
constexpr auto fields(Specs... specs) {
    return FieldList<void, Specs...>{std::tuple<Specs...>{specs...}};
}

template <class Base, class... Specs>
    requires(!std::is_void_v<Base>)
constexpr auto fields(Specs... specs) {
    return FieldList<Base, Specs...>{std::tuple<Specs...>{specs...}};
}

template <class T>
concept Model = std::is_class_v<T> && requires { T::fields; };

// What the parser of a C++ model knows of one field, type-erased per field.
struct FieldOps {
    bool (*parse)(void* object, const Json& input, ValidationContext& context, const FieldInfo& field);
    // The same for an input the caller gives up (parse_taken).
    bool (*take)(void* object, Json& input, ValidationContext& context, const FieldInfo& field);
    void (*apply_default)(void* object);
    Json (*to_json)(const void* object);
    // The member's JSON, moved out of a record the caller gives up.
    Json (*into_json)(void* object);
    // Appends the compact text of the member's JSON (write_json_value).
    void (*write_json)(const void* object, std::string& out);
    // Whether every key of the member's JSON is snake case, whatever its value
    // (writes_snake_keys).
    bool (*keys_stay_snake)();
};

// The run-time description of a model together with its per-field operations.
struct ModelTable {
    ModelRef info;
    std::vector<FieldOps> ops;
};

template <Model T>
const ModelTable& model_table();

template <Model T>
bool parse_model(const Json& input, T& out, ValidationContext& context);
// The same for an input the caller gives up: texts and lists are moved out of it.
template <Model T>
bool parse_model_taken(Json& input, T& out, ValidationContext& context);

template <Model T>
Json model_to_json(const T& value);
// The same for a record the caller gives up.
template <Model T>
Json model_into_json(T&& value);

// Appends to `out` the compact text of ValueTraits<T>::to_json(value), byte for byte what
// helpers::append_json_text writes for it, without building the JSON where the form is
// known: texts, flags, numbers, date-times, optionals, lists, unions and models through
// their tables. Any other type is written from its JSON.
template <class T>
void write_json_value(std::string& out, const T& value);

// Whether every key of any JSON of type T is snake case already (model field names in
// snake case, no free-form object or dictionary anywhere below), so that converting its
// keys to snake case leaves it as it is.
template <class T>
bool writes_snake_keys();

template <Model T>
struct ValueTraits<T> {
    // Marks the models whose JSON is their table's (write_json_value relies on it).
    static constexpr bool table_json = true;
    static TypeRef type() {
        static const TypeRef t = model_type(model_table<T>().info);
        return t;
    }
    static bool parse(const Json& input, T& out, ValidationContext& context, const Constraints*) {
        return parse_model(input, out, context);
    }
    static bool take(Json& input, T& out, ValidationContext& context, const Constraints*) {
        return parse_model_taken(input, out, context);
    }
    static Json to_json(const T& value) { return model_to_json(value); }
    static Json into_json(T&& value) { return model_into_json(std::move(value)); }
};

namespace detail {

template <class M>
struct strip_optional {
    using type = M;
};
template <class M>
struct strip_optional<std::optional<M>> {
    using type = M;
};

template <class T>
std::string model_name() {
    if constexpr (requires { T::model_name(); }) {
        return std::string(T::model_name());
    } else if constexpr (requires { T::model_name; }) {
        return std::string(T::model_name);
    } else {
        return short_type_name<T>();
    }
}

inline Json bound_json(const NumberBound& bound) {
    if (!bound.set) return nullptr;
    return bound.is_integer ? Json(bound.integer) : Json(bound.number);
}

template <class Spec>
void apply_default_to(const Spec& spec, typename Spec::member_type& member) {
    using M = typename Spec::member_type;
    using D = typename Spec::default_type;
    if constexpr (requires { spec.default_.make(); }) {
        member = static_cast<M>(spec.default_.make());
    } else if constexpr (!std::is_same_v<D, NoDefault>) {
        member = M(spec.default_.value);
    } else {
        member = M{};
    }
}

template <class Spec, class M>
bool run_validator(const Spec& spec, M& member, ValidationContext& context) {
    using V = typename Spec::validator_type;
    if constexpr (std::is_same_v<V, NoValidator>) {
        return true;
    } else {
        try {
            if constexpr (std::is_invocable_v<const V&, M&>) {
                spec.validator_(member);
            } else {
                static_assert(std::is_invocable_v<const V&, const M&>, "a validator takes the member's value");
                spec.validator_(static_cast<const M&>(member));
            }
            return true;
        } catch (const std::invalid_argument& error) {
            add_value_error(context, error.what());
            return false;
        }
    }
}

template <class T, class Holder, std::size_t I>
constexpr const auto& spec_of() {
    return std::get<I>(Holder::fields.items);
}

// J is `const Json` for an input that stays the caller's, `Json` for one it gives up.
template <class T, class Holder, std::size_t I, class J>
bool parse_field_from(void* object, J& input, ValidationContext& context, const FieldInfo& info) {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    using Spec = std::decay_t<decltype(spec)>;
    using M = typename Spec::member_type;
    auto& member = static_cast<T*>(object)->*(spec.core.member);
    const Constraints* constraints = info.constraints.empty() ? nullptr : &info.constraints;
    const auto read = [&](auto& target) {
        using V = std::decay_t<decltype(target)>;
        if constexpr (std::is_const_v<J>) {
            return ValueTraits<V>::parse(input, target, context, constraints);
        } else {
            return parse_taken(input, target, context, constraints);
        }
    };
    bool ok;
    if constexpr (is_optional<M>::value) {
        if (spec.core.not_nullable && input.is_null()) {
            // Reports the inner type's own refusal of null.
            typename M::value_type scratch{};
            ok = read(scratch);
        } else {
            ok = read(member);
        }
    } else {
        ok = read(member);
    }
    return ok && run_validator(spec, member, context);
}

template <class T, class Holder, std::size_t I>
bool parse_field(void* object, const Json& input, ValidationContext& context, const FieldInfo& info) {
    return parse_field_from<T, Holder, I, const Json>(object, input, context, info);
}

template <class T, class Holder, std::size_t I>
bool take_field(void* object, Json& input, ValidationContext& context, const FieldInfo& info) {
    return parse_field_from<T, Holder, I, Json>(object, input, context, info);
}

template <class T, class Holder, std::size_t I>
void apply_field_default(void* object) {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    apply_default_to(spec, static_cast<T*>(object)->*(spec.core.member));
}

template <class T, class Holder, std::size_t I>
Json field_to_json(const void* object) {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    using M = typename std::decay_t<decltype(spec)>::member_type;
    return ValueTraits<M>::to_json(static_cast<const T*>(object)->*(spec.core.member));
}

template <class T, class Holder, std::size_t I>
Json field_into_json(void* object) {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    return to_json_taken(std::move(static_cast<T*>(object)->*(spec.core.member)));
}

template <class T, class Holder, std::size_t I>
void field_write_json(const void* object, std::string& out) {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    write_json_value(out, static_cast<const T*>(object)->*(spec.core.member));
}

template <class T, class Holder, std::size_t I>
bool field_keys_stay_snake() {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    using M = typename std::decay_t<decltype(spec)>::member_type;
    return writes_snake_keys<M>();
}

template <class T, class Holder, std::size_t I>
FieldInfo field_info() {
    constexpr const auto& spec = spec_of<T, Holder, I>();
    using Spec = std::decay_t<decltype(spec)>;
    using M = typename Spec::member_type;
    FieldInfo info;
    info.name = spec.core.name;
    if (spec.core.alias != nullptr) info.alias = spec.core.alias;
    if (spec.core.not_nullable) {
        info.type = ValueTraits<typename strip_optional<M>::type>::type();
    } else {
        info.type = ValueTraits<M>::type();
    }
    info.required = spec.is_required();
    if (!info.required) {
        M scratch{};
        apply_default_to(spec, scratch);
        info.default_value = ValueTraits<M>::to_json(scratch);
        info.has_default_factory = requires { spec.default_.make(); };
    }
    if (spec.core.description != nullptr) info.description = spec.core.description;
    info.constraints.gt = bound_json(spec.core.gt);
    info.constraints.ge = bound_json(spec.core.ge);
    info.constraints.lt = bound_json(spec.core.lt);
    info.constraints.le = bound_json(spec.core.le);
    if (spec.core.has_min_length) info.constraints.min_length = spec.core.min_length;
    if (spec.core.has_max_length) info.constraints.max_length = spec.core.max_length;
    if (spec.core.pattern != nullptr) info.constraints.pattern = std::make_shared<CompiledPattern>(spec.core.pattern);
    return info;
}

template <class T, class Holder>
void collect_fields(ModelInfo& info, std::vector<FieldOps>& ops) {
    using List = std::decay_t<decltype(Holder::fields)>;
    if constexpr (!std::is_void_v<typename List::base>) {
        static_assert(std::is_base_of_v<typename List::base, Holder>, "fields<Base>: Base must be a base of the model");
        collect_fields<T, typename List::base>(info, ops);
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((info.fields.push_back(field_info<T, Holder, I>()),
          ops.push_back(FieldOps{&parse_field<T, Holder, I>, &take_field<T, Holder, I>,
                                 &apply_field_default<T, Holder, I>, &field_to_json<T, Holder, I>,
                                 &field_into_json<T, Holder, I>, &field_write_json<T, Holder, I>,
                                 &field_keys_stay_snake<T, Holder, I>})),
         ...);
    }(std::make_index_sequence<List::size>{});
}

}  // namespace detail

template <Model T>
const ModelTable& model_table() {
    static const ModelTable table = [] {
        auto info = std::make_shared<ModelInfo>();
        info->name = detail::model_name<T>();
        info->qualified_name = dotted_type_name<T>();
        if constexpr (requires { T::model_description; }) {
            if (T::model_description != nullptr) info->description = T::model_description;
        }
        if constexpr (requires { T::plain_record; }) info->plain_record = T::plain_record;
        std::vector<FieldOps> ops;
        detail::collect_fields<T, T>(*info, ops);
        info->validate = [](const Json& input, ValidationContext& context) {
            T value{};
            parse_model(input, value, context);
            return model_to_json(value);
        };
        return ModelTable{ModelRef(std::move(info)), std::move(ops)};
    }();
    return table;
}

template <Model T>
const ModelInfo& model_info() {
    return *model_table<T>().info;
}

namespace detail {

// Where each field's member sits in an input, one slot per field of the model's table:
// inline for the usual model, on the heap past 32 fields. Slots start empty.
template <class Slot>
class FieldSlots {
public:
    explicit FieldSlots(std::size_t count) {
        if (count > kInline) {
            heap_.resize(count);
            data_ = heap_.data();
        }
    }
    FieldSlots(const FieldSlots&) = delete;
    FieldSlots& operator=(const FieldSlots&) = delete;

    Slot& operator[](std::size_t index) { return data_[index]; }

private:
    static constexpr std::size_t kInline = 32;
    std::array<Slot, kInline> inline_{};
    std::vector<Slot> heap_;
    Slot* data_ = inline_.data();
};

template <Model T, class J>
bool parse_model_from(J& input, T& out, ValidationContext& context) {
    if (!input.is_object()) {
        add_not_an_object(context);
        return false;
    }
    if constexpr (requires(const Json& raw) { T::validate_input(raw); }) {
        try {
            T::validate_input(input);
        } catch (const std::invalid_argument& error) {
            add_value_error(context, error.what());
            return false;
        }
    }
    const ModelTable& table = model_table<T>();
    const ModelInfo& info = *table.info;
    const std::size_t count = info.fields.size();
    const std::size_t before = context.error_count();

    // Found in one pass over the input.
    FieldSlots<J*> slots(count);
    for (auto it = input.begin(); it != input.end(); ++it) {
        const int index = info.index_of_key(it.key());
        if (index >= 0) slots[index] = &it.value();
    }

    std::uint64_t set_mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const FieldInfo& field = info.fields[i];
        if (slots[i] != nullptr) {
            LocScope loc(context, field.key());
            if constexpr (std::is_const_v<J>) {
                table.ops[i].parse(&out, *slots[i], context, field);
            } else {
                table.ops[i].take(&out, *slots[i], context, field);
            }
            if (i < 64) set_mask |= std::uint64_t{1} << i;
        } else if (field.required) {
            LocScope loc(context, field.key());
            add_missing(context);
        } else {
            table.ops[i].apply_default(&out);
        }
    }
    if constexpr (std::is_base_of_v<BaseModel, T>) out.model_fields_set = set_mask;
    if (context.error_count() != before) return false;
    if constexpr (requires(T& value) { T::validate_model(value); }) {
        try {
            T::validate_model(out);
        } catch (const std::invalid_argument& error) {
            add_value_error(context, error.what());
            return false;
        }
    }
    return true;
}

}  // namespace detail

template <Model T>
bool parse_model(const Json& input, T& out, ValidationContext& context) {
    return detail::parse_model_from<T, const Json>(input, out, context);
}

template <Model T>
bool parse_model_taken(Json& input, T& out, ValidationContext& context) {
    return detail::parse_model_from<T, Json>(input, out, context);
}

namespace detail {
// The model's JSON object, one member per field in table order; member(i) writes field i.
template <class Member>
Json model_object(const ModelTable& table, Member member) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(table.ops.size());
    for (std::size_t i = 0; i < table.ops.size(); ++i) {
        // Keys are unique by construction, so the members are appended directly.
        members.append_new(table.info->fields[i].name, member(i));
    }
    return out;
}
}  // namespace detail

template <Model T>
Json model_to_json(const T& value) {
    const ModelTable& table = model_table<T>();
    return detail::model_object(table, [&](std::size_t i) { return table.ops[i].to_json(&value); });
}

template <Model T>
Json model_into_json(T&& value) {
    const ModelTable& table = model_table<std::decay_t<T>>();
    return detail::model_object(table, [&](std::size_t i) { return table.ops[i].into_json(&value); });
}

namespace detail {

template <class T>
struct is_vector_type : std::false_type {};
template <class T>
struct is_vector_type<std::vector<T>> : std::true_type {};
template <class T>
struct is_variant_type : std::false_type {};
template <class... Ts>
struct is_variant_type<std::variant<Ts...>> : std::true_type {};

bool is_snake_key(std::string_view key) noexcept;
// Each field's key as it leads its member in the model's JSON text: "\"name\":".
std::vector<std::string> written_keys(const ModelInfo& info);
void append_json_string(std::string& out, std::string_view text);
void append_json_of(std::string& out, const Json& value);

template <Model T>
bool model_keys_stay_snake() {
    static const bool stays = [] {
        const ModelTable& table = model_table<T>();
        for (std::size_t i = 0; i < table.ops.size(); ++i) {
            if (!is_snake_key(table.info->fields[i].name) || !table.ops[i].keys_stay_snake()) return false;
        }
        return true;
    }();
    return stays;
}

}  // namespace detail

template <class T>
bool writes_snake_keys() {
    if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                  std::is_same_v<T, DateTime>) {
        return true;
    } else if constexpr (is_optional<T>::value || detail::is_vector_type<T>::value) {
        return writes_snake_keys<typename T::value_type>();
    } else if constexpr (detail::is_variant_type<T>::value) {
        return []<class... Ts>(std::variant<Ts...>*) { return (writes_snake_keys<Ts>() && ...); }(
            static_cast<T*>(nullptr));
    } else if constexpr (requires { ValueTraits<T>::table_json; }) {
        return detail::model_keys_stay_snake<T>();
    } else {
        return false;
    }
}

template <class T>
void write_json_value(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        detail::append_json_string(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, DateTime>) {
        detail::append_json_string(out, value.to_string());
    } else if constexpr (is_optional<T>::value) {
        if (value) {
            write_json_value(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (detail::is_vector_type<T>::value && !std::is_same_v<T, std::vector<bool>>) {
        out.push_back('[');
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out.push_back(',');
            write_json_value(out, value[i]);
        }
        out.push_back(']');
    } else if constexpr (detail::is_variant_type<T>::value) {
        std::visit([&out](const auto& item) { write_json_value(out, item); }, value);
    } else if constexpr (requires { ValueTraits<T>::table_json; }) {
        const ModelTable& table = model_table<T>();
        static const std::vector<std::string> keys = detail::written_keys(*table.info);
        out.push_back('{');
        for (std::size_t i = 0; i < table.ops.size(); ++i) {
            if (i > 0) out.push_back(',');
            out += keys[i];
            table.ops[i].write_json(&value, out);
        }
        out.push_back('}');
    } else {
        detail::append_json_of(out, ValueTraits<T>::to_json(value));
    }
}

// Whether the input of a parsed model held the field (absent and explicit null are
// told apart); false for models that do not derive from BaseModel.
template <Model T>
bool is_set(const T& value, std::string_view field_name) {
    if constexpr (std::is_base_of_v<BaseModel, T>) {
        const auto& fields = model_info<T>().fields;
        for (std::size_t i = 0; i < fields.size() && i < 64; ++i) {
            if (fields[i].name == field_name) return (value.model_fields_set >> i) & 1U;
        }
    }
    return false;
}

}  // namespace vesk_server_plugins::handler::model
