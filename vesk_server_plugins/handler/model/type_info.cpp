/*
 * Builds and queries the shared descriptions of types and models, and turns them into text.
 * Builders wrap a kind and its argument types in a shared TypeInfo, so a composed type is a tree
 * whose inner nodes may be shared by many trees. The null test and the type text walk that tree
 * recursively, switching on the kind at each node. Regular expressions are compiled once when a
 * pattern object is made and are then matched any number of times.
 */
#include "vesk_server_plugins/handler/model/type_info.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <stdexcept>

namespace vesk_server_plugins::handler::model {

// The parameter has been moved from by the time the body runs, so everything below reads pattern_.
// Compilation takes an explicit length, so the text needs no terminator. PCRE2_UTF makes PCRE2
// treat both the pattern and every searched text as UTF-8, so "." consumes a whole character and
// not one byte.
CompiledPattern::CompiledPattern(std::string pattern) : pattern_(std::move(pattern)) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), PCRE2_UTF, &error_code,
                          &error_offset, nullptr);
    // Throwing here means the destructor does not run, which loses nothing because there is no
    // compiled code to free.
    if (code_ == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error_code, buffer, sizeof(buffer));
        throw std::invalid_argument("Invalid pattern '" + pattern_ + "': " + reinterpret_cast<const char*>(buffer));
    }
}

CompiledPattern::~CompiledPattern() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

// The match data is created for each call, so simultaneous searches share only the compiled code,
// which matching does not alter. It is freed before the result is examined, as only the return
// code matters and no captured text is read.
bool CompiledPattern::search(std::string_view text) const {
    auto* code = static_cast<pcre2_code*>(code_);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (data == nullptr) throw std::bad_alloc();
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
    pcre2_match_data_free(data);
    // PCRE2 reports no match and matching errors, such as text that is not valid UTF-8, as
    // negative codes, so all of them give false.
    return rc >= 0;
}

// Compares the declared name and ignores the alias. The pointer refers into the fields vector, so
// it is valid only while the model lives and that vector is unchanged.
const FieldInfo* ModelInfo::field(std::string_view field_name) const noexcept {
    for (const auto& f : fields) {
        if (f.name == field_name) return &f;
    }
    return nullptr;
}

// Compares the alias where there is one: a field plus_one with alias "+1" is found under "+1",
// while "plus_one" gives -1. If two fields share a key, the first wins.
int ModelInfo::index_of_key(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key() == key) return static_cast<int>(i);
    }
    return -1;
}

namespace {

TypeRef make(TypeKind kind, std::vector<TypeRef> args = {}) {
    auto type = std::make_shared<TypeInfo>();
    type->kind = kind;
    type->args = std::move(args);
    return type;
}

// The type of a declared model or enumeration: named as its declaration, which it holds
// in `slot`.
template <class Declaration>
TypeRef declared_type(TypeKind kind, std::shared_ptr<const Declaration> declaration,
                      std::shared_ptr<const Declaration> TypeInfo::*slot) {
    auto type = std::make_shared<TypeInfo>();
    type->kind = kind;
    // The names are copied before the declaration is moved into its slot; moving first would leave
    // a null pointer to read from. The caller must pass a non-null declaration for the same
    // reason.
    type->name = declaration->name;
    type->qualified_name = declaration->qualified_name;
    (*type).*slot = std::move(declaration);
    return type;
}

}  // namespace

// The function-local static is built on the first call, and the language guarantees that this
// happens once even when threads race.
TypeRef any_type() { static const TypeRef t = make(TypeKind::Any); return t; }
TypeRef null_type() { static const TypeRef t = make(TypeKind::Null); return t; }
TypeRef string_type() { static const TypeRef t = make(TypeKind::String); return t; }
TypeRef integer_type() { static const TypeRef t = make(TypeKind::Integer); return t; }
TypeRef number_type() { static const TypeRef t = make(TypeKind::Number); return t; }
TypeRef boolean_type() { static const TypeRef t = make(TypeKind::Boolean); return t; }
TypeRef datetime_type() { static const TypeRef t = make(TypeKind::DateTime); return t; }
TypeRef object_type() { static const TypeRef t = make(TypeKind::Object); return t; }
// The composed builders allocate a new node on each call, so two lists of strings are different
// objects and comparing their pointers does not tell whether the types are equal.
TypeRef dict_of(TypeRef value) { return make(TypeKind::Dict, {std::move(value)}); }
TypeRef list_of(TypeRef item) { return make(TypeKind::List, {std::move(item)}); }
TypeRef tuple_of(std::vector<TypeRef> elements) { return make(TypeKind::Tuple, std::move(elements)); }
TypeRef optional_of(TypeRef inner) { return make(TypeKind::Optional, {std::move(inner)}); }
TypeRef union_of(std::vector<TypeRef> alternatives) { return make(TypeKind::Union, std::move(alternatives)); }

TypeRef model_type(ModelRef model) { return declared_type(TypeKind::Model, std::move(model), &TypeInfo::model); }

TypeRef enum_type(EnumRef enumeration) {
    return declared_type(TypeKind::Enum, std::move(enumeration), &TypeInfo::enumeration);
}

TypeRef file_type(std::string name, std::string qualified_name) {
    auto type = std::make_shared<TypeInfo>();
    type->kind = TypeKind::File;
    type->name = std::move(name);
    type->qualified_name = std::move(qualified_name);
    return type;
}

bool admits_null(const TypeInfo& type) noexcept {
    switch (type.kind) {
        case TypeKind::Any:
        case TypeKind::Null:
        case TypeKind::Optional:
            return true;
        case TypeKind::Union:
            // Alternatives are checked recursively, so Union[str, Optional[int]] admits null
            // through its second member. A union without alternatives does not. Arguments of
            // lists, dicts and tuples are not looked at, because a null item does not make the
            // container itself null.
            for (const auto& alternative : type.args) {
                if (admits_null(*alternative)) return true;
            }
            return false;
        default:
            return false;
    }
}

namespace {

// Declared ahead because join_args and inner_text call each other, one level of nesting at a time.
std::string inner_text(const TypeInfo& type);

std::string join_args(const TypeInfo& type) {
    std::string out;
    for (std::size_t i = 0; i < type.args.size(); ++i) {
        if (i > 0) out += ", ";
        out += inner_text(*type.args[i]);
    }
    return out;
}

std::string named(const TypeInfo& type) { return type.qualified_name.empty() ? type.name : type.qualified_name; }

std::string inner_text(const TypeInfo& type) {
    switch (type.kind) {
        case TypeKind::Any: return "Any";
        case TypeKind::Null: return "NoneType";
        case TypeKind::String: return "str";
        case TypeKind::Integer: return "int";
        case TypeKind::Number: return "float";
        case TypeKind::Boolean: return "bool";
        case TypeKind::DateTime: return "datetime";
        case TypeKind::File: return named(type);
        case TypeKind::Object: return "Dict[str, Any]";
        case TypeKind::Dict: return "Dict[str, " + join_args(type) + "]";
        case TypeKind::List: return "List[" + join_args(type) + "]";
        case TypeKind::Tuple: return "Tuple[" + join_args(type) + "]";
        case TypeKind::Optional: return "Optional[" + join_args(type) + "]";
        case TypeKind::Union: return "Union[" + join_args(type) + "]";
        case TypeKind::Model: return named(type);
        case TypeKind::Enum: return named(type);
    }
    // Reached only by a kind value outside the enumeration, since the switch returns for each
    // enumerator. A new kind needs its own case, or it would be written as "Any".
    return "Any";
}

}  // namespace

std::string type_text(const TypeInfo& type) {
    // Only the outermost type is treated this way: an enumeration Color in namespace a gives
    // "Color" alone, but "List[a.Color]" inside a list, where inner_text takes over.
    if (type.kind == TypeKind::Enum) return type.name;
    return inner_text(type);
}

// Only ASCII letters count as letters. Any other byte, including those of multi-byte UTF-8
// characters, is copied unchanged and ends the word, so "max_2fa" becomes "Max_2Fa": the digit
// makes the following "f" a new start.
std::string title_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_word = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (letter) {
            out += static_cast<char>(in_word ? std::tolower(u) : std::toupper(u));
            in_word = true;
        } else {
            out += c;
            in_word = false;
        }
    }
    return out;
}

std::string field_title(std::string_view field_name) {
    std::string out = title_case(field_name);
    for (auto& c : out) {
        if (c == '_') c = ' ';
    }
    return out;
}

}  // namespace vesk_server_plugins::handler::model
