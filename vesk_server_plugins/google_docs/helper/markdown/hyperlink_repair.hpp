#pragma once
// The hyperlink repair of the Markdown import: the links of the Markdown text come out
// as blue, underlined hyperlinks of the DOCX body.
//
// Each body paragraph (tables are not visited) is compared with the link patterns and
// the Markdown lines. A paragraph that is exactly one link's display text and holds no
// direct run becomes that one hyperlink; a paragraph whose Markdown lines hold links is
// rebuilt from its text as plain runs and hyperlinks to the first URL found (its other
// formatting is not kept); any other paragraph stays as pandoc wrote it. Where several
// links share a display text, the paragraphs with that text take their URLs in order,
// each display text keeping its own position; a paragraph with that text once its URLs
// are used up keeps pandoc's own link.
#include <string>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/markdown/docx_package.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/markdown_text.hpp"

namespace vesk_server_plugins::google_docs::helper::markdown {

void process_paragraphs(DocxPackage& docx, const std::vector<LinkPattern>& link_patterns,
                        const std::string& markdown_content);

// The visible text of a paragraph or run: its w:t texts, a w:tab as a tab and a w:br
// or w:cr as a line feed, hyperlink runs included, in document order.
std::string element_text(const XmlNode* element);

}  // namespace vesk_server_plugins::google_docs::helper::markdown
