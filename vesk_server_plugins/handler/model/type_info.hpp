#pragma once
// The run-time description of declared types, fields and models.
//
// Every model, whether declared in C++ (declare.hpp) or made at run time (dynamic.hpp),
// is described by one ModelInfo: its name, its documentation and its fields in order,
// inherited fields first. Each field names its TypeInfo, its default or that it is
// required, its description and its bounds. The parser of a C++ model, the run-time
// validator, the JSON Schema writer, the schema extractor of the route catalogue and the
// MCP bridge all read these same objects. They are built once per type and shared.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::model {

enum class TypeKind {
    Any,       // any JSON value
    Null,      // only null
    String,
    Integer,
    Number,    // floating point
    Boolean,
    DateTime,  // ISO 8601 date-time text
    File,      // an uploaded file
    Object,    // free-form object: text keys, any values
    Dict,      // object whose values are of args[0]
    List,      // args[0]: item type
    Tuple,     // args: element types
    Optional,  // args[0] or null
    Union,     // args: alternatives, tried in order
    Enum,      // enumeration
    Model,     // a model (validated record or plain data record)
};

struct TypeInfo;
struct ModelInfo;
struct EnumInfo;
using TypeRef = std::shared_ptr<const TypeInfo>;
using ModelRef = std::shared_ptr<const ModelInfo>;
using EnumRef = std::shared_ptr<const EnumInfo>;

// A regular expression a text field must match (searched, not anchored), compiled once.
class CompiledPattern {
public:
    explicit CompiledPattern(std::string pattern);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    const std::string& pattern() const noexcept { return pattern_; }
    bool search(std::string_view text) const;

private:
    std::string pattern_;
    void* code_ = nullptr;  // pcre2_code_8*
};

// Bounds of a field. Numbers are kept as JSON so that an integer bound stays an integer
// in messages and schemas; null means "not set".
struct Constraints {
    Json gt;
    Json ge;
    Json lt;
    Json le;
    std::optional<std::size_t> min_length;  // characters of a text, items of a list
    std::optional<std::size_t> max_length;
    std::shared_ptr<const CompiledPattern> pattern;

    bool empty() const noexcept {
        return gt.is_null() && ge.is_null() && lt.is_null() && le.is_null() && !min_length && !max_length && !pattern;
    }
};

struct EnumInfo {
    std::string name;
    std::string qualified_name;  // dotted namespace path and name
    std::optional<std::string> description;
    std::vector<Json> values;    // texts or integers, in declaration order
};

struct TypeInfo {
    TypeKind kind = TypeKind::Any;
    std::vector<TypeRef> args;
    ModelRef model;      // Model
    EnumRef enumeration; // Enum
    // Named types (models, enumerations, the file type): the type's own name and its
    // dotted namespace path, as the MCP bridge's type texts need them.
    std::string name;
    std::string qualified_name;
};

struct FieldInfo {
    std::string name;
    // The input and schema key when it differs from the name ("+1" for plus_one).
    std::string alias;
    TypeRef type;
    bool required = true;
    // The JSON form of the default of a field that is not required (null when the
    // default is "no value"); not written to schemas when has_default_factory.
    Json default_value;
    bool has_default_factory = false;
    std::optional<std::string> description;
    Constraints constraints;

    const std::string& key() const noexcept { return alias.empty() ? name : alias; }
};

// Validates a JSON value as a model and returns the model's full plain form: every
// field, in order, absent optional fields with their defaults. Errors go to the context
// (the result is then unspecified).
using ModelValidator = std::function<Json(const Json& input, ValidationContext& context)>;

struct ModelInfo {
    std::string name;
    std::string qualified_name;
    std::optional<std::string> description;
    std::vector<FieldInfo> fields;
    // A plain data record (no validation of its own), as opposed to a validated record;
    // the route catalogue describes the two differently.
    bool plain_record = false;
    ModelValidator validate;

    const FieldInfo* field(std::string_view field_name) const noexcept;
    // The index of the field whose input key is `key`, or -1.
    int index_of_key(std::string_view key) const noexcept;
};

// Builders of shared type descriptions. The scalar ones return one shared object each.
TypeRef any_type();
TypeRef null_type();
TypeRef string_type();
TypeRef integer_type();
TypeRef number_type();
TypeRef boolean_type();
TypeRef datetime_type();
TypeRef object_type();
TypeRef dict_of(TypeRef value);
TypeRef list_of(TypeRef item);
TypeRef tuple_of(std::vector<TypeRef> elements);
TypeRef optional_of(TypeRef inner);
TypeRef union_of(std::vector<TypeRef> alternatives);
TypeRef model_type(ModelRef model);
TypeRef enum_type(EnumRef enumeration);
TypeRef file_type(std::string name, std::string qualified_name);

// Whether a value of the type may be null (Any, Null, Optional, or a union holding one).
bool admits_null(const TypeInfo& type) noexcept;

// The type written as one text: built-in types by plain name ("str", "int", "float",
// "bool", "NoneType", "Any", "datetime"), named types by their dotted path, except an
// enumeration that is the whole type, which is written by its name alone; composed types
// as their kind and their arguments in brackets ("Optional[str]", "List[int]",
// "Union[str, int]", "Dict[str, Any]", "Tuple[int, str]").
std::string type_text(const TypeInfo& type);

// Python's str.title(): each run of letters starts upper-case and goes on lower-case.
std::string title_case(std::string_view text);
// The default title of a field in JSON Schema: title-cased, '_' written as ' '.
std::string field_title(std::string_view field_name);

}  // namespace vesk_server_plugins::handler::model
