/*
 * Edits an opened DOCX package in place, through the element helpers of DocxPackage. The three
 * passes share nothing but the document tree, and none of them saves, so the caller has to do that
 * afterwards. The two that work on the body return quietly when there is none.
 */
#include "vesk_server_plugins/google_docs/helper/markdown/docx_cleanup.hpp"

#include <array>
#include <set>
#include <string>

namespace vesk_server_plugins::google_docs::helper::markdown {

namespace {

// The members of w:sectPr that come before w:pgMar in the schema.
constexpr std::array<const char*, 6> kBeforePageMargins{"headerReference", "footerReference", "footnotePr",
                                                         "endnotePr", "type", "pgSz"};

// Gives the index just past the last child that must precede the margins, or 0 when there is none.
// With children headerReference, pgSz, cols the answer is 2, so the new element lands between pgSz
// and cols.
std::size_t page_margin_position(const XmlNode* section) {
    std::size_t position = 0;
    const auto children = DocxPackage::element_children(section);
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (const char* name : kBeforePageMargins) {
            if (DocxPackage::is_w(children[i], name)) position = i + 1;
        }
    }
    return position;
}

}  // namespace

void adjust_document_margins(DocxPackage& docx) {
    XmlNode* body = docx.body();
    if (body == nullptr) return;
    std::vector<XmlNode*> sections;
    // WordprocessingML keeps the properties of every section but the last inside that section's
    // final paragraph, and those of the last directly under the body, hence the two places
    // searched.
    for (XmlNode* child : DocxPackage::element_children(body)) {
        if (DocxPackage::is_w(child, "p")) {
            if (XmlNode* properties = DocxPackage::first_w_child(child, "pPr")) {
                if (XmlNode* section = DocxPackage::first_w_child(properties, "sectPr")) sections.push_back(section);
            }
        } else if (DocxPackage::is_w(child, "sectPr")) {
            sections.push_back(child);
        }
    }
    const std::string inch = std::to_string(ONE_INCH_TWIPS);
    for (XmlNode* section : sections) {
        XmlNode* margins = DocxPackage::first_w_child(section, "pgMar");
        if (margins == nullptr) {
            margins = docx.new_w_element("pgMar");
            DocxPackage::insert_child(section, margins, page_margin_position(section));
        }
        for (const char* side : {"top", "bottom", "left", "right"}) docx.set_w_attribute(margins, side, inch);
    }
}

void fix_table_borders(DocxPackage& docx) {
    XmlNode* body = docx.body();
    if (body == nullptr) return;
    for (XmlNode* table : DocxPackage::element_children(body)) {
        if (!DocxPackage::is_w(table, "tbl")) continue;
        XmlNode* properties = DocxPackage::first_w_child(table, "tblPr");
        if (properties == nullptr) {
            properties = docx.new_w_element("tblPr");
            DocxPackage::insert_child(table, properties, 0);
        }
        // The new border set is built whole before the old one goes, so nothing of the old set,
        // such as a different colour, carries over.
        XmlNode* borders = docx.new_w_element("tblBorders");
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            XmlNode* border = docx.new_w_element(side);
            docx.set_w_attribute(border, "val", "single");
            docx.set_w_attribute(border, "sz", "4");
            docx.set_w_attribute(border, "space", "0");
            docx.set_w_attribute(border, "color", "auto");
            DocxPackage::append_child(borders, border);
        }
        if (XmlNode* old = DocxPackage::first_w_child(properties, "tblBorders")) DocxPackage::remove(old);
        DocxPackage::append_child(properties, borders);
    }
}

// One search for the starts and one for the ends: the ends removed are exactly those
// whose id some start had.
void remove_all_bookmarks(DocxPackage& docx) {
    XmlNode* root = docx.document_root();
    std::set<std::string> ids;
    // The search returns a finished list, so removing nodes inside the loop does not disturb the
    // walk. The id has to be read before the removal, which frees the element.
    for (XmlNode* start : DocxPackage::w_descendants(root, "bookmarkStart")) {
        if (auto id = DocxPackage::w_attribute(start, "id")) ids.insert(std::move(*id));
        DocxPackage::remove(start);
    }
    for (XmlNode* end : DocxPackage::w_descendants(root, "bookmarkEnd")) {
        const auto id = DocxPackage::w_attribute(end, "id");
        // An end without an id, or with an id that no start had, stays in the document.
        if (id && ids.count(*id)) DocxPackage::remove(end);
    }
}

}  // namespace vesk_server_plugins::google_docs::helper::markdown
