#pragma once
// Enumerations as model field types. An enum class becomes one by a describe_enum
// function beside it (found by argument-dependent lookup) that lists each member with
// its value, a text or an integer:
//
//     enum class IssueState { Open, Closed, All };
//     constexpr auto describe_enum(IssueState) {
//         return model::enumeration<IssueState>(
//             model::value(IssueState::Open, "open"),
//             model::value(IssueState::Closed, "closed"),
//             model::value(IssueState::All, "all")).description("Issue state.");
//     }
//
// Its name in schemas is the C++ type's name unless .name(...) gives another.
#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"
#include "vesk_server_plugins/handler/model/type_name.hpp"

namespace vesk_server_plugins::handler::model {

template <class E>
struct EnumEntry {
    E member;
    const char* text;
    long long number;
    bool is_number;
};

template <class E>
constexpr EnumEntry<E> value(E member, const char* text) {
    return EnumEntry<E>{member, text, 0, false};
}

template <class E, std::integral N>
constexpr EnumEntry<E> value(E member, N number) {
    return EnumEntry<E>{member, nullptr, static_cast<long long>(number), true};
}

template <class E, std::size_t N>
struct EnumTable {
    std::array<EnumEntry<E>, N> entries;
    const char* description_ = nullptr;
    const char* name_ = nullptr;

    constexpr EnumTable description(const char* text) const {
        EnumTable copy = *this;
        copy.description_ = text;
        return copy;
    }
    constexpr EnumTable name(const char* text) const {
        EnumTable copy = *this;
        copy.name_ = text;
        return copy;
    }
};

template <class E, class... Entries>
constexpr auto enumeration(Entries... entries) {
    return EnumTable<E, sizeof...(Entries)>{{entries...}};
}

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { describe_enum(E{}); };

namespace detail {

template <class E>
Json entry_json(const EnumEntry<E>& entry) {
    return entry.is_number ? Json(entry.number) : Json(entry.text);
}

template <DescribedEnum E>
const EnumRef& enum_info() {
    static const EnumRef info = [] {
        constexpr auto table = describe_enum(E{});
        auto out = std::make_shared<EnumInfo>();
        out->name = table.name_ != nullptr ? std::string(table.name_) : short_type_name<E>();
        out->qualified_name = dotted_type_name<E>();
        if (table.description_ != nullptr) out->description = table.description_;
        for (const auto& entry : table.entries) out->values.push_back(entry_json(entry));
        return EnumRef(std::move(out));
    }();
    return info;
}

}  // namespace detail

// The value of a member as JSON (its text or number).
template <DescribedEnum E>
Json enum_json(E member) {
    constexpr auto table = describe_enum(E{});
    for (const auto& entry : table.entries) {
        if (entry.member == member) return detail::entry_json(entry);
    }
    return nullptr;
}

// The text of a member of a text enumeration (empty for a number or an unknown member).
template <DescribedEnum E>
constexpr std::string_view enum_text(E member) {
    constexpr auto table = describe_enum(E{});
    for (const auto& entry : table.entries) {
        if (entry.member == member && !entry.is_number) return entry.text;
    }
    return {};
}

// The member whose value is `input`, if any.
template <DescribedEnum E>
std::optional<E> enum_from_json(const Json& input) {
    constexpr auto table = describe_enum(E{});
    for (const auto& entry : table.entries) {
        if (entry.is_number) {
            if (input.is_number_integer() && input.get<long long>() == entry.number) return entry.member;
        } else if (input.is_string() && input.get_ref<const std::string&>() == entry.text) {
            return entry.member;
        }
    }
    return std::nullopt;
}

template <DescribedEnum E>
std::optional<E> enum_from_text(std::string_view text) {
    constexpr auto table = describe_enum(E{});
    for (const auto& entry : table.entries) {
        if (!entry.is_number && text == entry.text) return entry.member;
    }
    return std::nullopt;
}

}  // namespace vesk_server_plugins::handler::model
