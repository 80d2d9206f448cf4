#include "vesk_server_plugins/google_docs/helper/copy_content/copy_reader.hpp"

#include <algorithm>
#include <limits>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/dict.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/answer_index.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_inline_image.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_page_break.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

using vesk_core::Json;
using requests::CreateFootnote;
using requests::InsertInlineImage;
using requests::InsertPageBreak;
using requests::InsertText;
using requests::UpdateTextStyle;
using requests::structural_element::BulletGroupParagraph;
using requests::structural_element::NestedParagraph;
using requests::structural_element::Paragraph;
using requests::structural_element::Table;
using requests::structural_element::TableRow;

namespace {

const Json& reader_empty_object() {
    static const Json empty = Json::object();
    return empty;
}

// The member under `name`, or an empty object when it is absent or null.
const Json& reader_object_or_empty(const Json& parent, const char* name) {
    if (!parent.is_object()) return reader_empty_object();
    const auto it = parent.find(name);
    return it != parent.end() && it->is_object() ? *it : reader_empty_object();
}

const Json* reader_member(const Json& parent, const char* name) {
    if (!parent.is_object()) return nullptr;
    const auto it = parent.find(name);
    return it != parent.end() && !it->is_null() ? &*it : nullptr;
}

// A member the reader cannot do without: DocsAnswerError naming it and where.
const Json& reader_required(const Json& parent, const char* name, const char* where) {
    const Json* value = reader_member(parent, name);
    if (value == nullptr) throw DocsAnswerError::missing(where, name);
    return *value;
}

const Json& reader_required_array(const Json& parent, const char* name, const char* where) {
    const Json& value = reader_required(parent, name, where);
    if (!value.is_array()) throw DocsAnswerError::missing(where, name);
    return value;
}

const std::string& reader_required_text(const Json& parent, const char* name, const char* where) {
    const Json& value = reader_required(parent, name, where);
    if (!value.is_string()) throw DocsAnswerError::missing(where, name);
    return value.get_ref<const std::string&>();
}

const Json& reader_required_style(const Json& parent, const char* where) {
    const Json& value = reader_required(parent, "textStyle", where);
    if (!value.is_object()) throw DocsAnswerError::missing(where, "textStyle");
    return value;
}

// The style of a chip's text: the link, single underline and pure blue.
Json link_style(const std::string& url) {
    Json link = Json::object();
    link["url"] = url;
    Json rgb = Json::object();
    rgb["red"] = 0;
    rgb["green"] = 0;
    rgb["blue"] = 1;
    Json color = Json::object();
    color["rgbColor"] = std::move(rgb);
    Json foreground = Json::object();
    foreground["color"] = std::move(color);
    Json style = Json::object();
    style["link"] = std::move(link);
    style["underline"] = true;
    style["foregroundColor"] = std::move(foreground);
    return style;
}

ParagraphElement paired(std::shared_ptr<const requests::BatchUpdateRequest> element, Json style) {
    const int length = element->length();
    return ParagraphElement(std::move(element), UpdateTextStyle(std::move(style), length));
}

// The length in bytes of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string utf16_substring(const std::string& text, int offset, int length) {
    std::string out;
    if (length <= 0) return out;
    const long long begin = offset;
    const long long end = static_cast<long long>(offset) + length;
    long long unit = 0;
    std::size_t i = 0;
    while (i < text.size() && unit < end) {
        const std::size_t size = std::min(utf8_sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
        const int units = size == 4 ? 2 : 1;
        if (unit >= begin && unit + units <= end) out.append(text, i, size);
        unit += units;
        i += size;
    }
    return out;
}

CopyIndex::CopyIndex(std::optional<int> start, std::optional<int> end)
    : start_index(start.value_or(1)), end_index(end) {
    if (end_index && start_index >= *end_index) throw vesk_core::ValueError("start_index must be less than end_index");
}

std::pair<StructuralElementList, DocumentResources> DocumentCopyReader::read(const Json& document_data,
                                                                            const CopyIndex& copy_index) const {
    DocumentResources resources = document_resource::get_document_resources(document_data);
    StructuralElementList elements = process_body(reader_object_or_empty(document_data, "body"), copy_index, resources);
    return {std::move(elements), std::move(resources)};
}

std::pair<int, int> DocumentCopyReader::get_start_and_end_index(const Json& item) {
    return {answer_index(item, "startIndex"), answer_index(item, "endIndex")};
}

StructuralElementList DocumentCopyReader::process_body(const Json& body, const CopyIndex& copy_index,
                                                       const DocumentResources& document_resources) const {
    StructuralElementList result;
    const Json* content = reader_member(body, "content");
    if (content == nullptr) return result;
    if (!content->is_array()) throw DocsAnswerError::missing("a body", "content");

    std::vector<NestedParagraph> pending;
    std::optional<std::string> current_list_id;
    const auto close_group = [&] {
        if (pending.empty()) return;
        std::string preset;
        if (current_list_id) {
            const auto it = document_resources.list_bullet_formats.find(*current_list_id);
            if (it != document_resources.list_bullet_formats.end()) preset = it->second;
        }
        result.push_back(std::make_shared<BulletGroupParagraph>(pending, std::move(preset)));
        pending.clear();
    };

    for (const auto& element : *content) {
        const auto [start, end] = get_start_and_end_index(element);
        if (end <= copy_index.start_index) continue;
        if (copy_index.has_walk_end() && start >= *copy_index.end_index) break;
        auto [structural, membership] = process_content(element, copy_index, document_resources);
        if (!structural) continue;
        if (membership.list_id != current_list_id) close_group();
        if (!membership.list_id) {
            result.push_back(std::move(structural));
        } else {
            pending.emplace_back(std::static_pointer_cast<Paragraph>(structural), membership.nesting_level);
        }
        current_list_id = std::move(membership.list_id);
    }
    close_group();
    return result;
}

std::pair<StructuralElementPtr, ListMembership> DocumentCopyReader::process_content(
    const Json& content, const CopyIndex& copy_request, const DocumentResources& document_resources) const {
    if (const Json* paragraph = reader_member(content, "paragraph")) {
        auto [read, membership] = process_paragraph(*paragraph, copy_request, document_resources);
        return {std::move(read), std::move(membership)};
    }
    if (const Json* table = reader_member(content, "table")) {
        const auto [start, end] = get_start_and_end_index(content);
        if (copy_request.start_index > start || (copy_request.has_walk_end() && *copy_request.end_index < end)) {
            return {nullptr, {}};
        }
        return {process_table(*table, copy_request, document_resources), {}};
    }
    return {nullptr, {}};
}

std::pair<std::shared_ptr<Paragraph>, ListMembership> DocumentCopyReader::process_paragraph(
    const Json& paragraph, const CopyIndex& copy_request, const DocumentResources& document_resources) const {
    const Json& own_style = reader_object_or_empty(paragraph, "paragraphStyle");
    const Json* named = reader_member(own_style, "namedStyleType");
    const Json* named_template = nullptr;
    if (named != nullptr && named->is_string()) {
        const auto it = document_resources.styles.find(named->get<std::string>());
        if (it != document_resources.styles.end()) named_template = &it->second;
    }
    const Json& text_template =
        named_template != nullptr ? reader_object_or_empty(*named_template, "text_style") : reader_empty_object();
    const Json& paragraph_template =
        named_template != nullptr ? reader_object_or_empty(*named_template, "paragraph_style") : reader_empty_object();

    auto elements = process_paragraph_elements(reader_required_array(paragraph, "elements", "a paragraph"),
                                               text_template, copy_request, document_resources);
    if (elements.empty()) return {nullptr, {}};

    const Json combined = vesk_server_plugins::common::combine_dict_recursive(own_style, paragraph_template);
    ListMembership membership;
    if (const Json* bullet = reader_member(paragraph, "bullet")) {
        membership.list_id = reader_required_text(*bullet, "listId", "a paragraph's bullet");
        membership.nesting_level = answer_index(*bullet, "nestingLevel");
    }
    return {std::make_shared<Paragraph>(std::move(elements), combined), std::move(membership)};
}

std::shared_ptr<Table> DocumentCopyReader::process_table(const Json& table, const CopyIndex& copy_request,
                                                         const DocumentResources& document_resources) const {
    const Json& table_style = reader_object_or_empty(table, "tableStyle");
    std::vector<Json> column_properties;
    if (const Json* properties = reader_member(table_style, "tableColumnProperties"); properties && properties->is_array()) {
        column_properties.assign(properties->begin(), properties->end());
    }
    const int rows = answer_index(table, "rows");
    const int columns = answer_index(table, "columns");

    std::vector<TableRow> contents;
    for (const auto& row : reader_required_array(table, "tableRows", "a table")) {
        TableRow cells;
        for (const auto& cell : reader_required_array(row, "tableCells", "a table row")) {
            const CopyIndex cell_range(copy_request.start_index, answer_index(cell, "endIndex") - 1);
            StructuralElementList cell_content = process_body(cell, cell_range, document_resources);
            cells.push_back(std::move(remove_page_break_befores_from_update_paragraph_style(cell_content)));
        }
        contents.push_back(std::move(cells));
    }
    return std::make_shared<Table>(rows, columns, column_properties, std::move(contents));
}

StructuralElementList& DocumentCopyReader::remove_page_break_befores_from_update_paragraph_style(
    StructuralElementList& structural_elements) {
    const auto strip = [](Paragraph& paragraph) {
        if (paragraph.style) paragraph.style->style.erase("pageBreakBefore");
    };
    for (auto& element : structural_elements) {
        if (auto* paragraph = dynamic_cast<Paragraph*>(element.get())) {
            strip(*paragraph);
        } else if (auto* group = dynamic_cast<BulletGroupParagraph*>(element.get())) {
            for (auto& [member, level] : group->elements) {
                if (member) strip(*member);
            }
        } else if (auto* nested = dynamic_cast<Table*>(element.get())) {
            for (auto& row : nested->contents) {
                for (auto& cell : row) remove_page_break_befores_from_update_paragraph_style(cell);
            }
        }
    }
    return structural_elements;
}

std::vector<ParagraphElement> DocumentCopyReader::process_paragraph_elements(
    const Json& elements, const Json& template_text_style, const CopyIndex& copy_request,
    const DocumentResources& document_resources) const {
    std::vector<ParagraphElement> result;
    for (const auto& element : elements) {
        const auto [start, end] = get_start_and_end_index(element);
        if (end <= copy_request.start_index) continue;
        if (copy_request.has_walk_end() && start >= *copy_request.end_index) break;
        const auto [offset, length] =
            calculate_offset_start_index_and_length(start, end, copy_request.start_index, copy_request.end_index);
        if (auto piece = process_element(element, template_text_style, offset, length, document_resources)) {
            result.push_back(std::move(*piece));
        }
    }
    return result;
}

std::pair<int, int> DocumentCopyReader::calculate_offset_start_index_and_length(int s, int e,
                                                                                std::optional<int> start,
                                                                                std::optional<int> end) {
    // In 64 bits: a caller's index may be any int. An offset or length past the int range
    // reads as much of a text as the bound it is cut to, since no text is that long.
    const long long first = s;
    const long long last = e;
    const long long offset = start ? std::max(*start - first, 0LL) : 0;
    const long long full = end ? (last - first) - std::max(last - *end, 0LL) : last - first;
    const auto as_int = [](long long value) {
        constexpr long long kLeast = std::numeric_limits<int>::min();
        constexpr long long kMost = std::numeric_limits<int>::max();
        return static_cast<int>(std::clamp(value, kLeast, kMost));
    };
    return {as_int(offset), as_int(full - offset)};
}

std::optional<ParagraphElement> DocumentCopyReader::process_element(const Json& element,
                                                                    const Json& template_text_style,
                                                                    int offset_start_index, int content_length,
                                                                    const DocumentResources& document_resources) const {
    // Kinds are tested in this order and a later one replaces an earlier one.
    std::optional<ParagraphElement> result;
    const auto replace = [&result](std::optional<ParagraphElement> piece) {
        result.reset();
        if (piece) result.emplace(std::move(*piece));
    };
    if (const Json* run = reader_member(element, "textRun")) {
        replace(create_text_run_requests(*run, offset_start_index, content_length, template_text_style));
    }
    if (const Json* rich_link = reader_member(element, "richLink")) {
        replace(create_rich_link_requests(*rich_link, template_text_style));
    }
    if (const Json* person = reader_member(element, "person")) {
        replace(create_person_requests(*person, template_text_style));
    }
    if (const Json* page_break = reader_member(element, "pageBreak")) {
        replace(create_page_break_requests(*page_break, template_text_style));
    }
    if (const Json* inline_object = reader_member(element, "inlineObjectElement")) {
        replace(create_inline_object_requests(*inline_object, document_resources.inline_images, template_text_style));
    }
    if (const Json* footnote = reader_member(element, "footnoteReference")) {
        replace(create_footnote_requests(*footnote, document_resources, template_text_style));
    }
    return result;
}

std::optional<ParagraphElement> DocumentCopyReader::create_text_run_requests(const Json& text_run,
                                                                             int offset_start_index,
                                                                             int content_length,
                                                                             const Json& template_text_style) {
    const std::string& content = reader_required_text(text_run, "content", "a text run");
    const Json& own_style = reader_required_style(text_run, "a text run");
    std::string kept = utf16_substring(content, offset_start_index, content_length);
    if (kept.empty()) return std::nullopt;
    return paired(std::make_shared<InsertText>(std::move(kept)),
                  vesk_server_plugins::common::combine_dict_recursive(own_style, template_text_style));
}

ParagraphElement DocumentCopyReader::create_rich_link_requests(const Json& rich_link, const Json& template_text_style) {
    const Json& properties = reader_required(rich_link, "richLinkProperties", "a rich link");
    return create_linked_text_requests(reader_required_text(properties, "title", "a rich link's properties"),
                                       reader_required_text(properties, "uri", "a rich link's properties"),
                                       template_text_style);
}

ParagraphElement DocumentCopyReader::create_person_requests(const Json& person, const Json& template_text_style) {
    const Json& properties = reader_required(person, "personProperties", "a person chip");
    return create_linked_text_requests(reader_required_text(properties, "name", "a person chip's properties"),
                                       "mailto:" + reader_required_text(properties, "email", "a person chip's properties"),
                                       template_text_style);
}

ParagraphElement DocumentCopyReader::create_page_break_requests(const Json& page_break,
                                                                const Json& template_text_style) {
    return paired(std::make_shared<InsertPageBreak>(),
                  vesk_server_plugins::common::combine_dict_recursive(reader_required_style(page_break, "a page break"),
                                                                      template_text_style));
}

std::optional<ParagraphElement> DocumentCopyReader::create_inline_object_requests(
    const Json& inline_object_element, const std::unordered_map<std::string, Json>& inline_objects,
    const Json& template_text_style) {
    const std::string& id = reader_required_text(inline_object_element, "inlineObjectId", "an inline object element");
    const Json& own_style = reader_required_style(inline_object_element, "an inline object element");
    const auto it = inline_objects.find(id);
    // Not an image (a drawing, a chart): nothing the paste can insert.
    if (it == inline_objects.end()) return std::nullopt;
    const Json* uri = reader_member(it->second, "uri");
    if (uri == nullptr || !uri->is_string()) return std::nullopt;
    const Json* size = reader_member(it->second, "size");
    return paired(std::make_shared<InsertInlineImage>(uri->get<std::string>(), size ? *size : Json()),
                  vesk_server_plugins::common::combine_dict_recursive(own_style, template_text_style));
}

ParagraphElement DocumentCopyReader::create_footnote_requests(const Json& footnote_reference,
                                                              const DocumentResources& document_resources,
                                                              const Json& template_text_style) const {
    const std::string& id = reader_required_text(footnote_reference, "footnoteId", "a footnote reference");
    const Json& own_style = reader_required_style(footnote_reference, "a footnote reference");
    const Json& footnote = document_resources.footnote(id);
    Json style = vesk_server_plugins::common::combine_dict_recursive(own_style, template_text_style);
    auto contents = std::make_shared<StructuralElementList>(get_footnote_contents(footnote, document_resources));
    return paired(std::make_shared<CreateFootnote>(std::move(contents)), std::move(style));
}

StructuralElementList DocumentCopyReader::get_footnote_contents(const Json& footnote_body,
                                                                const DocumentResources& document_resources) const {
    StructuralElementList contents = process_body(footnote_body, CopyIndex(), document_resources);
    remove_page_break_befores_from_update_paragraph_style(contents);
    return contents;
}

ParagraphElement DocumentCopyReader::create_linked_text_requests(const std::string& title, const std::string& url,
                                                                 const Json& template_text_style) {
    return paired(std::make_shared<InsertText>(title),
                  vesk_server_plugins::common::combine_dict_recursive(link_style(url), template_text_style));
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
