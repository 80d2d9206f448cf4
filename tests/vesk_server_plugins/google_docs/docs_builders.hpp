/*
 * Builds the copied-content objects by hand, so a test can state a paragraph, list or table in one
 * line without reading a source document. Pieces come first: run, page_break, image and footnote
 * wrap a request with its text style, and paragraph, list and table assemble them into structural
 * elements. kinds_and_indices works on the other end, reducing request JSON to pairs that are easy
 * to compare.
 */
#pragma once
// Builders of copied content for the Docs tests: what the copy reader makes of a
// source document's runs, paragraphs, lists and tables.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_inline_image.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_page_break.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/table.hpp"

namespace docs_builders {

namespace rq = vesk_server_plugins::google_docs::helper::copy_content::requests;
namespace se = rq::structural_element;
using vesk_core::Json;
using rq::paragraph_element::ParagraphElement;

inline Json bold() { return Json{{"bold", true}}; }

// A piece with a text style covering exactly it.
inline ParagraphElement piece(std::shared_ptr<const rq::BatchUpdateRequest> request, Json text_style = bold()) {
    // Read before the request is moved: function arguments have no fixed evaluation order, so
    // calling length() inside the return line could hit a pointer already moved from.
    const int length = request->length();
    return ParagraphElement(std::move(request), rq::UpdateTextStyle(std::move(text_style), length));
}
inline ParagraphElement run(const std::string& text, Json text_style = bold()) {
    return piece(std::make_shared<rq::InsertText>(text), std::move(text_style));
}
inline ParagraphElement page_break() { return piece(std::make_shared<rq::InsertPageBreak>()); }
inline ParagraphElement image() {
    return piece(std::make_shared<rq::InsertInlineImage>("https://images.example/cat.png",
                                                          Json{{"width", {{"magnitude", 10}, {"unit", "PT"}}}}));
}
// The body is moved into a list of its own behind a shared pointer, so the caller's argument is
// free to be a temporary.
inline ParagraphElement footnote(rq::StructuralElementList body) {
    return piece(std::make_shared<rq::CreateFootnote>(std::make_shared<rq::StructuralElementList>(std::move(body))));
}

inline Json heading() { return Json{{"namedStyleType", "HEADING_1"}, {"direction", "LEFT_TO_RIGHT"}}; }

inline std::shared_ptr<se::Paragraph> paragraph(std::vector<ParagraphElement> pieces, const Json& style = heading()) {
    return std::make_shared<se::Paragraph>(std::move(pieces), style);
}
inline std::shared_ptr<se::Paragraph> text_paragraph(const std::string& text, const Json& style = heading()) {
    return paragraph({run(text)}, style);
}

// Each item is a text and its nesting level, in list order. Every member paragraph gets the
// default heading style, and the preset stays empty unless given.
inline std::shared_ptr<se::BulletGroupParagraph> list(std::vector<std::pair<std::string, int>> items,
                                                      std::string preset = {}) {
    std::vector<se::NestedParagraph> pairs;
    for (auto& [text, level] : items) pairs.emplace_back(text_paragraph(text), level);
    return std::make_shared<se::BulletGroupParagraph>(std::move(pairs), std::move(preset));
}

// An R x C table whose cell (r, c) holds `cell(r, c)`.
template <typename CellFn>
std::shared_ptr<se::Table> table(int rows, int columns, CellFn cell, std::vector<Json> properties = {}) {
    // Cells are asked for row by row, left to right, so a callback that counts its calls sees
    // (0,0), (0,1), then (1,0). With zero rows the callback is never called.
    std::vector<se::TableRow> contents;
    for (int r = 0; r < rows; ++r) {
        se::TableRow row;
        for (int c = 0; c < columns; ++c) row.push_back(cell(r, c));
        contents.push_back(std::move(row));
    }
    return std::make_shared<se::Table>(rows, columns, properties, std::move(contents));
}

// The request kinds and their index (or start index), in order.
inline std::vector<std::pair<std::string, int>> kinds_and_indices(const std::vector<Json>& requests) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& request : requests) {
        // Takes the value of the first member, so each request must be an object with at least one
        // key. For example, {"insertText": {"location": {"index": 5}}} becomes ("insertText", 5).
        const auto& body = *request.begin();
        // Stays -1 for a request with none of the three positions. The checks are not exclusive:
        // if several were present, the last one tested would win.
        int index = -1;
        if (body.contains("location")) index = body["location"]["index"].get<int>();
        if (body.contains("range")) index = body["range"]["startIndex"].get<int>();
        if (body.contains("tableStartLocation")) index = body["tableStartLocation"]["index"].get<int>();
        out.emplace_back(request.begin().key(), index);
    }
    return out;
}

}  // namespace docs_builders
