/*
 * Loads the entries of a DOCX ZIP into memory, offers small tree edits on its main part and writes
 * the result as a new ZIP. Opening checks the package and parses two parts into libxml2 trees; the
 * edits change those trees, and saving serialises them in place of the bytes first read, so an
 * edit reaches the disk only through a save. The namespace pointer found on opening is shared by
 * the new elements and attributes. Node pointers handed out belong to the trees and must not be
 * used after the package is gone.
 */
#include "vesk_server_plugins/google_docs/helper/markdown/docx_package.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cstring>
#include <set>
#include <stdexcept>

#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_server_plugins::google_docs::helper::markdown {

namespace {

constexpr const char* kDocumentPart = "word/document.xml";
constexpr const char* kRelationshipsPart = "word/_rels/document.xml.rels";
constexpr const char* kPackageRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
// Parts larger than this are not read: pandoc's output from a capped text is far smaller.
constexpr zip_uint64_t kMaxPartBytes = 256ull * 1024 * 1024;

// libxml2 takes its strings as unsigned char, so plain text needs this cast; nothing is copied,
// and the text must outlive the call it is passed to.
const xmlChar* xml_text(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A string_view need not end in a null byte, which libxml2 relies on. The copy is a temporary that
// lives until the end of the calling expression, long enough for the call it is used in.
std::string xml_name(std::string_view name) { return std::string(name); }

// Compares the namespace URI and not the prefix, so a document that binds another prefix than w to
// the same URI is still recognised.
bool in_namespace(const xmlNode* node, const char* href) {
    return node->ns != nullptr && node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), href) == 0;
}

xmlDoc* parse_part(const std::string& data, const char* name) {
    // The cast to int cannot overflow for parts read from a package, as their size is capped at
    // 256 MiB. XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDoc* doc = xmlReadMemory(data.data(), static_cast<int>(data.size()), name, "UTF-8", XML_PARSE_NONET);
    if (doc == nullptr) throw std::runtime_error(std::string("The DOCX part ") + name + " is not well-formed XML.");
    return doc;
}

// An attribute without namespace (the relationship parts use none), "" when absent.
std::string plain_attribute(const xmlNode* element, const char* name) {
    xmlChar* value = xmlGetProp(element, xml_text(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    if (value) xmlFree(value);
    return out;
}

// libxml2 allocates the buffer, so it is copied into a string and given back with xmlFree. A null
// buffer is the one sign of failure looked at.
std::string serialise(xmlDoc* doc) {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
    if (buffer == nullptr) throw std::runtime_error("A DOCX part could not be written.");
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
}

// Owns the archive handle, so each exception thrown while parts are being read still closes it.
// Copying is deleted because two owners would discard the same handle twice.
struct ZipReader {
    zip_t* archive = nullptr;
    explicit ZipReader(const std::filesystem::path& path) {
        int error = 0;
        archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            // Running out of file descriptors also makes zip_open fail, so that is looked at
            // before the failure is blamed on the file's format.
            if (vesk_core::threading::at_descriptor_limit()) vesk_core::threading::refuse_at_descriptor_limit("a file");
            throw std::runtime_error("The DOCX file is not a ZIP package.");
        }
    }
    ~ZipReader() {
        if (archive != nullptr) zip_discard(archive);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
};

}  // namespace

DocxPackage::DocxPackage() = default;
// The source is left with null pointers, so its destructor frees nothing. The namespace pointer
// points into the document tree and therefore has to move along with it.
DocxPackage::DocxPackage(DocxPackage&& other) noexcept
    : parts_(std::move(other.parts_)),
      document_(std::exchange(other.document_, nullptr)),
      relationships_(std::exchange(other.relationships_, nullptr)),
      w_ns_(std::exchange(other.w_ns_, nullptr)) {}
// The namespace pointer is not freed here, because it belongs to the document tree and goes with
// it.
DocxPackage::~DocxPackage() {
    if (document_ != nullptr) xmlFreeDoc(document_);
    if (relationships_ != nullptr) xmlFreeDoc(relationships_);
}

DocxPackage DocxPackage::open(const std::filesystem::path& path) {
    DocxPackage package;
    {
        ZipReader reader(path);
        const zip_int64_t count = zip_get_num_entries(reader.archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            // libzip marks which fields it filled in; without the size and name bits the values
            // used below would be meaningless.
            if (zip_stat_index(reader.archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
                (stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
                throw std::runtime_error("A DOCX part could not be read.");
            }
            // Checked before the buffer is allocated, so an entry that declares a huge size costs
            // no memory.
            if (stat.size > kMaxPartBytes) throw std::runtime_error("A DOCX part is too large.");
            Part part{stat.name, std::string(static_cast<std::size_t>(stat.size), '\0')};
            zip_file_t* file = zip_fopen_index(reader.archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr) throw std::runtime_error("A DOCX part could not be opened.");
            // An empty part is not read at all and counts as 0 bytes, which passes the check
            // below. A failed read gives -1 and a short one gives fewer bytes than declared, so
            // both are refused there.
            const zip_int64_t read = part.data.empty() ? 0 : zip_fread(file, part.data.data(), stat.size);
            zip_fclose(file);
            if (read != static_cast<zip_int64_t>(stat.size)) throw std::runtime_error("A DOCX part could not be read.");
            package.parts_.push_back(std::move(part));
        }
    }
    for (const auto& part : package.parts_) {
        if (part.name == kDocumentPart) package.document_ = parse_part(part.data, kDocumentPart);
        if (part.name == kRelationshipsPart) package.relationships_ = parse_part(part.data, kRelationshipsPart);
    }
    if (package.document_ == nullptr) throw std::runtime_error("The DOCX package has no word/document.xml.");
    // A package without relationships gets an empty set, so later code can rely on the tree being
    // there. The part is also listed, or saving would leave it out; its data stays empty because
    // saving writes the tree instead.
    if (package.relationships_ == nullptr) {
        package.relationships_ = parse_part(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                std::string(kPackageRelationshipsNamespace) + "\"/>",
            kRelationshipsPart);
        package.parts_.push_back({kRelationshipsPart, {}});
    }
    // Since the root itself must be in the W namespace, the lookup that follows finds a
    // declaration for it. If this throws, the package's destructor frees the trees already parsed.
    xmlNode* root = xmlDocGetRootElement(package.document_);
    if (root == nullptr || !in_namespace(root, W_NAMESPACE)) throw std::runtime_error("The DOCX main part is not a document.");
    package.w_ns_ = xmlSearchNsByHref(package.document_, root, xml_text(W_NAMESPACE));
    return package;
}

// Serialises everything before the target is opened, so a tree that cannot be written fails
// without touching an existing file.
void DocxPackage::save(const std::filesystem::path& path) const {
    std::vector<std::string> data;
    data.reserve(parts_.size());
    for (const auto& part : parts_) {
        if (part.name == kDocumentPart) {
            data.push_back(serialise(document_));
        } else if (part.name == kRelationshipsPart) {
            data.push_back(serialise(relationships_));
        } else {
            data.push_back(part.data);
        }
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        if (vesk_core::threading::at_descriptor_limit()) vesk_core::threading::refuse_at_descriptor_limit("a file");
        throw std::runtime_error("The cleaned DOCX file could not be created.");
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        // The final 0 tells libzip that it does not own the bytes, and it does not copy them
        // either. They are read only in zip_close, so the data vector must stay alive and
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, data[i].data(), data[i].size(), 0);
        if (source == nullptr || zip_file_add(archive, parts_[i].name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A successful add hands the source over to the archive; after a failed one it is
            // still ours to free.
            if (source != nullptr) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("The cleaned DOCX file could not be written.");
        }
    }
    if (zip_close(archive) != 0) {  // writes a temporary file beside `path`, then renames it
        // A failed zip_close leaves the archive open, so it has to be discarded explicitly or the
        // handle would leak.
        zip_discard(archive);
        if (vesk_core::threading::at_descriptor_limit()) vesk_core::threading::refuse_at_descriptor_limit("a file");
        throw std::runtime_error("The cleaned DOCX file could not be written.");
    }
}

XmlNode* DocxPackage::document_root() const { return xmlDocGetRootElement(document_); }

XmlNode* DocxPackage::body() const { return first_w_child(document_root(), "body"); }

// Accepts null and non-element nodes and answers false, so callers can pass sibling nodes without
// checking them first.
bool DocxPackage::is_w(const XmlNode* node, std::string_view name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && in_namespace(node, W_NAMESPACE) &&
           name == reinterpret_cast<const char*>(node->name);
}

std::string DocxPackage::local_name(const XmlNode* node) {
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

// Skips text, comments and other non-element nodes, so an index into this list is the same
// position that insert_child counts. The list is a snapshot: callers may add or remove children
// while looping over it.
std::vector<XmlNode*> DocxPackage::element_children(const XmlNode* parent) {
    std::vector<XmlNode*> out;
    if (parent == nullptr) return out;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) out.push_back(child);
    }
    return out;
}

XmlNode* DocxPackage::first_w_child(const XmlNode* parent, std::string_view name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (is_w(child, name)) return child;
    }
    return nullptr;
}

// The starting node itself is not part of the result. As matches are gathered before anything is
// returned, callers may remove them afterwards, as long as they do not use a node below one
// already removed.
std::vector<XmlNode*> DocxPackage::w_descendants(XmlNode* node, std::string_view name) {
    std::vector<XmlNode*> out;
    if (node == nullptr) return out;
    // Iterative pre-order walk: deep documents do not grow the stack.
    xmlNode* current = node->children;
    while (current != nullptr) {
        if (is_w(current, name)) out.push_back(current);
        // Only elements are entered: the child pointer of an entity reference leads to its
        // declaration, from where climbing would not lead back to the starting node.
        if (current->children != nullptr && current->type == XML_ELEMENT_NODE) {
            current = current->children;
            continue;
        }
        // Climbs until some ancestor has a next sibling. After the last child of a first
        // paragraph, this goes up to that paragraph and then on to the second. Reaching the
        // starting node ends the walk, so its own siblings are never visited.
        while (current != nullptr && current->next == nullptr) {
            current = current->parent;
            if (current == node) return out;
        }
        if (current != nullptr) current = current->next;
    }
    return out;
}

// The node knows its document but hangs nowhere yet; until it is attached, freeing the document
// does not free it.
XmlNode* DocxPackage::new_w_element(std::string_view name) const {
    return xmlNewDocNode(document_, w_ns_, xml_text(xml_name(name).c_str()), nullptr);
}

void DocxPackage::set_w_attribute(XmlNode* element, std::string_view name, const std::string& value) const {
    xmlSetNsProp(element, w_ns_, xml_text(xml_name(name).c_str()), xml_text(value.c_str()));
}

void DocxPackage::set_r_attribute(XmlNode* element, std::string_view name, const std::string& value) const {
    xmlNode* root = document_root();
    xmlNs* r_ns = xmlSearchNsByHref(document_, root, xml_text(R_NAMESPACE));
    // Declared on the root when missing, so that attributes anywhere below can refer to it and
    // later calls find the same declaration.
    if (r_ns == nullptr) r_ns = xmlNewNs(root, xml_text(R_NAMESPACE), xml_text("r"));
    xmlSetNsProp(element, r_ns, xml_text(xml_name(name).c_str()), xml_text(value.c_str()));
}

// A missing attribute gives nothing, while one that is present but empty gives an empty string;
// callers can tell the two apart.
std::optional<std::string> DocxPackage::w_attribute(const XmlNode* element, std::string_view name) {
    xmlChar* value = xmlGetNsProp(element, xml_text(xml_name(name).c_str()), xml_text(W_NAMESPACE));
    if (value == nullptr) return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::optional<std::string> DocxPackage::r_attribute(const XmlNode* element, std::string_view name) {
    xmlChar* value = xmlGetNsProp(element, xml_text(xml_name(name).c_str()), xml_text(R_NAMESPACE));
    if (value == nullptr) return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

void DocxPackage::preserve_space(XmlNode* element) {
    xmlNodeSetSpacePreserve(element, 1);
}

void DocxPackage::set_text(XmlNode* element, const std::string& text) {
    // xmlNodeSetContent reads entity references in its input, so a raw ampersand, as in R&D, would
    // be taken for the start of one. Escaping first makes the stored text equal to the given text.
    xmlChar* escaped = xmlEncodeSpecialChars(element->doc, xml_text(text.c_str()));
    xmlNodeSetContent(element, escaped);
    xmlFree(escaped);
}

// The position counts elements only, so whitespace between them does not shift it. With three
// element children, position 1 puts the new one before the second, and 3 or more puts it at the
// end.
void DocxPackage::insert_child(XmlNode* parent, XmlNode* child, std::size_t position) {
    const auto children = element_children(parent);
    if (position >= children.size()) {
        xmlAddChild(parent, child);
    } else {
        xmlAddPrevSibling(children[position], child);
    }
}

void DocxPackage::append_child(XmlNode* parent, XmlNode* child) { xmlAddChild(parent, child); }

// Frees the whole subtree, so pointers to the node or anything below it are dangling afterwards.
// Unlinking comes first, or the former neighbours would still point to freed memory.
void DocxPackage::remove(XmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

std::string DocxPackage::relate_external(const std::string& type, const std::string& target) {
    xmlNode* root = xmlDocGetRootElement(relationships_);
    std::set<std::string> taken;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const auto attribute = [child](const char* name) { return plain_attribute(child, name); };
        const std::string id = attribute("Id");
        taken.insert(id);
        // All three must agree for reuse. A relationship to the same target that is not marked
        // External is passed over, though its id still counts as taken.
        if (attribute("Type") == type && attribute("Target") == target && attribute("TargetMode") == "External") {
            return id;
        }
    }
    // Reached only after a full pass, so every id in use is known. With rId1, rId2 and rId4 taken,
    // the new one is rId3.
    std::string id;
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!taken.count(id)) break;
    }
    // Uses the root's own namespace, since a Relationship element outside it would not be
    // recognised as part of the relationships.
    xmlNode* relationship = xmlNewDocNode(relationships_, root->ns, xml_text("Relationship"), nullptr);
    xmlSetProp(relationship, xml_text("Id"), xml_text(id.c_str()));
    xmlSetProp(relationship, xml_text("Type"), xml_text(type.c_str()));
    xmlSetProp(relationship, xml_text("Target"), xml_text(target.c_str()));
    xmlSetProp(relationship, xml_text("TargetMode"), xml_text("External"));
    xmlAddChild(root, relationship);
    return id;
}

std::optional<std::pair<std::string, std::string>> DocxPackage::relationship(const std::string& id) const {
    xmlNode* root = xmlDocGetRootElement(relationships_);
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const auto attribute = [child](const char* name) { return plain_attribute(child, name); };
        // An absent TargetMode comes back as an empty string, so the caller has to compare with
        // External and not merely test for a result.
        if (attribute("Id") == id) return std::make_pair(attribute("Target"), attribute("TargetMode"));
    }
    return std::nullopt;
}

std::vector<std::string> DocxPackage::part_names() const {
    std::vector<std::string> names;
    for (const auto& part : parts_) names.push_back(part.name);
    return names;
}

}  // namespace vesk_server_plugins::google_docs::helper::markdown
