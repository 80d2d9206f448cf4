#include "vesk_server_plugins/github/gql/record_tape.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "vesk_server_plugins/github/gql/fragments/selection.hpp"

namespace vesk_server_plugins::github::gql::record_tape::detail {

namespace tape = vesk_core::helpers::tape;

RecordTape layout(const char* fragment_text, const std::vector<fragments::FieldSource>& sources) {
    const fragments::Selection selection = fragments::read_selection(fragment_text);
    const auto asked_at = [&](std::string_view key) {
        std::size_t at = 0;
        while (at < selection.members.size() && selection.members[at].key != key) ++at;
        return at;
    };
    // A node record reads the members of its node that the fragment selects.
    const auto keys_of = [&](const fragments::FieldSource& source) {
        if (source.kind != fragments::SourceKind::node_record) {
            return std::vector<std::string_view>{fragments::first_member(source.path)};
        }
        std::vector<std::string_view> keys;
        for (const std::string_view member : source.node_members) {
            if (selection.member(member) != nullptr) keys.push_back(member);
        }
        return keys;
    };
    RecordTape out;
    for (const auto& source : sources) {
        for (const std::string_view key : keys_of(source)) {
            if (std::find(out.keys.begin(), out.keys.end(), key) == out.keys.end()) out.keys.push_back(key);
        }
    }
    std::stable_sort(out.keys.begin(), out.keys.end(),
                     [&](std::string_view left, std::string_view right) { return asked_at(left) < asked_at(right); });
    for (std::size_t i = 0; i < sources.size(); ++i) {
        FieldTape field;
        const auto place_of = [&](std::string_view key) {
            const auto at = std::find(out.keys.begin(), out.keys.end(), key);
            return at == out.keys.end() ? kUnread : static_cast<std::uint8_t>(at - out.keys.begin());
        };
        if (sources[i].kind == fragments::SourceKind::node_record) {
            const auto& members = sources[i].node_members;
            if (members.size() > field.keys.size()) throw std::logic_error("a node record of more than 4 members");
            for (std::size_t k = 0; k < members.size(); ++k) {
                field.keys[k] = selection.member(members[k]) != nullptr ? place_of(members[k]) : kUnread;
            }
        } else {
            field.keys[0] = place_of(fragments::first_member(sources[i].path));
        }
        out.fields.push_back(field);
    }
    return out;
}

void find_members(dom::element node, const std::vector<std::string_view>& keys, Member* out) {
    const std::size_t count = keys.size();
    std::size_t next = 0;
    for (const dom::key_value_pair member : tape::object_of(node)) {
        for (std::size_t tried = 0, i = next; tried < count; ++tried, i = i + 1 == count ? 0 : i + 1) {
            if (member.key == keys[i]) {
                out[i] = member.value;
                next = i + 1 == count ? 0 : i + 1;
                break;
            }
        }
    }
}

Member member_below(Member node, std::string_view path) {
    while (!path.empty() && node) {
        const std::size_t dot = path.find('.');
        node = tape::member_of(node, path.substr(0, dot));
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return node;
}

std::optional<dom::array> list_of(const Member& member) {
    if (!tape::is_type(member, dom::element_type::ARRAY)) return std::nullopt;
    const dom::array list = tape::array_of(*member);
    if (list.size() == 0) return std::nullopt;
    return list;
}

}  // namespace vesk_server_plugins::github::gql::record_tape::detail
