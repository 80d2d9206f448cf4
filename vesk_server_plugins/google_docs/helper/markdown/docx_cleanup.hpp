#pragma once
// The clean-up of pandoc's DOCX before it becomes a Google document: the page margins
// of a Google document (1 inch) on every section, thin single borders on every top-level
// table, and no bookmarks.
#include "vesk_server_plugins/google_docs/helper/markdown/docx_package.hpp"

namespace vesk_server_plugins::google_docs::helper::markdown {

// 1 inch in twentieths of a point.
inline constexpr int ONE_INCH_TWIPS = 1440;

// Every w:sectPr of the body (in its paragraphs and the body's last): top, bottom, left
// and right margins of 1 inch. A section without w:pgMar (pandoc writes an empty
// w:sectPr) gets one in its place in the schema order; other margin values stay.
void adjust_document_margins(DocxPackage& docx);

// Every table that is a direct child of the body ends with exactly the six borders top,
// left, bottom, right, insideH, insideV (single, size 4, space 0, colour auto) as the
// last member of its w:tblPr (made first when missing); its other properties stay.
void fix_table_borders(DocxPackage& docx);

// Every bookmark start of the main part, and every bookmark end with the id of one.
void remove_all_bookmarks(DocxPackage& docx);

}  // namespace vesk_server_plugins::google_docs::helper::markdown
