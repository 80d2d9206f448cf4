#pragma once
// A DOCX file opened for change: every part of the ZIP package held in memory, the main
// document part (word/document.xml) and its relationships parsed as XML. Saving writes
// every part back in its original order, the two parsed ones as they are now.
//
// XML elements are libxml2 nodes; libxml2 stays out of this header.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlNs;

namespace vesk_server_plugins::google_docs::helper::markdown {

using XmlNode = _xmlNode;

inline constexpr const char* W_NAMESPACE = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* R_NAMESPACE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* HYPERLINK_RELATIONSHIP_TYPE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

class DocxPackage {
public:
    // std::runtime_error naming what is wrong for a file that is not a DOCX package.
    static DocxPackage open(const std::filesystem::path& path);
    DocxPackage(DocxPackage&&) noexcept;
    DocxPackage& operator=(DocxPackage&&) = delete;
    DocxPackage(const DocxPackage&) = delete;
    DocxPackage& operator=(const DocxPackage&) = delete;
    ~DocxPackage();

    void save(const std::filesystem::path& path) const;

    // The main part's w:document and its w:body (null when the document has none).
    XmlNode* document_root() const;
    XmlNode* body() const;

    // --- WordprocessingML elements ------------------------------------------------
    // Whether `node` is the element w:<name>.
    static bool is_w(const XmlNode* node, std::string_view name);
    // An element's name without its prefix.
    static std::string local_name(const XmlNode* node);
    // The element children of `parent`, in order.
    static std::vector<XmlNode*> element_children(const XmlNode* parent);
    // The first child w:<name>, or null.
    static XmlNode* first_w_child(const XmlNode* parent, std::string_view name);
    // Every descendant w:<name> of `node`, in document order.
    static std::vector<XmlNode*> w_descendants(XmlNode* node, std::string_view name);
    // A new, unattached w:<name>.
    XmlNode* new_w_element(std::string_view name) const;
    // Sets w:<name>="value" (r:<name> with set_r_attribute).
    void set_w_attribute(XmlNode* element, std::string_view name, const std::string& value) const;
    void set_r_attribute(XmlNode* element, std::string_view name, const std::string& value) const;
    // w:<name>, or nothing.
    static std::optional<std::string> w_attribute(const XmlNode* element, std::string_view name);
    static std::optional<std::string> r_attribute(const XmlNode* element, std::string_view name);
    // xml:space="preserve".
    static void preserve_space(XmlNode* element);
    static void set_text(XmlNode* element, const std::string& text);
    // Inserts `child` at `position` among the children (at the end past them).
    static void insert_child(XmlNode* parent, XmlNode* child, std::size_t position);
    static void append_child(XmlNode* parent, XmlNode* child);
    // Unlinks and frees.
    static void remove(XmlNode* node);

    // The id of the main part's external relationship of `type` to `target`: an existing
    // one is reused, otherwise a new "rIdN" (the smallest N not taken) is added.
    std::string relate_external(const std::string& type, const std::string& target);
    // The target and target mode of the main part's relationship `id`.
    std::optional<std::pair<std::string, std::string>> relationship(const std::string& id) const;
    // The names of the package's parts, in order.
    std::vector<std::string> part_names() const;

private:
    DocxPackage();

    struct Part {
        std::string name;
        std::string data;
    };
    std::vector<Part> parts_;
    _xmlDoc* document_ = nullptr;
    _xmlDoc* relationships_ = nullptr;
    _xmlNs* w_ns_ = nullptr;
};

}  // namespace vesk_server_plugins::google_docs::helper::markdown
