#include "vesk_server_plugins/handler/response/response.hpp"

namespace vesk_server_plugins::handler::detail {

std::string type_argument_name(const model::TypeInfo& type) {
    using model::TypeKind;
    const auto join = [&](const char* kind) {
        std::string out = std::string(kind) + "[";
        for (std::size_t i = 0; i < type.args.size(); ++i) {
            if (i > 0) out += ", ";
            out += type_argument_name(*type.args[i]);
        }
        return out + "]";
    };
    switch (type.kind) {
        case TypeKind::Model:
        case TypeKind::Enum:
        case TypeKind::File:
            return type.name;
        case TypeKind::List: return join("List");
        case TypeKind::Dict: return "Dict[str, " + type_argument_name(*type.args[0]) + "]";
        case TypeKind::Tuple: return join("Tuple");
        case TypeKind::Optional: return join("Optional");
        case TypeKind::Union: return join("Union");
        default: return model::type_text(type);
    }
}

}  // namespace vesk_server_plugins::handler::detail
