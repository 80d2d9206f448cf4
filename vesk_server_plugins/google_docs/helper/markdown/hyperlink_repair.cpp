/*
 * Rebuilds body paragraphs whose text matches links known from the Markdown, giving them real
 * hyperlink elements. For each paragraph, process_paragraphs reads the text, looks up its original
 * URL, tries the rebuild meant for paragraphs without direct runs, then the one for paragraphs
 * with them, and otherwise only styles what is there. The counters that hand out URLs live for the
 * whole pass, so paragraphs must be visited in document order. Both rebuilds empty the paragraph
 * and write it again from text read beforehand.
 */
#include "vesk_server_plugins/google_docs/helper/markdown/hyperlink_repair.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace vesk_server_plugins::google_docs::helper::markdown {

namespace {

using Docx = DocxPackage;

// Descends only into the containers named here. Paragraph properties are therefore not entered,
// and the tab stops defined in them do not turn up as tab characters; text inside tracked
// deletions is left out as well.
void collect_text(const XmlNode* node, std::string& out) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Docx::is_w(child, "t")) {
            xmlChar* content = xmlNodeGetContent(child);
            if (content != nullptr) {
                out += reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        } else if (Docx::is_w(child, "tab")) {
            out += '\t';
        } else if (Docx::is_w(child, "br") || Docx::is_w(child, "cr")) {
            out += '\n';
        } else if (Docx::is_w(child, "r") || Docx::is_w(child, "hyperlink") || Docx::is_w(child, "ins") ||
                   Docx::is_w(child, "smartTag") || Docx::is_w(child, "fldSimple")) {
            collect_text(child, out);
        }
    }
}

// Runs inside a hyperlink element are not counted, so a paragraph made up solely of links gives an
// empty list. The two rebuild functions use this to tell their cases apart.
std::vector<XmlNode*> direct_runs(const XmlNode* paragraph) {
    std::vector<XmlNode*> runs;
    for (XmlNode* child : Docx::element_children(paragraph)) {
        if (Docx::is_w(child, "r")) runs.push_back(child);
    }
    return runs;
}

// Removes every child but the paragraph properties.
void clear_paragraph(XmlNode* paragraph) {
    xmlNode* child = paragraph->children;
    while (child != nullptr) {
        // The next sibling is taken first because removal frees the current node.
        xmlNode* next = child->next;
        if (!Docx::is_w(child, "pPr")) Docx::remove(child);
        child = next;
    }
}

// A run without properties whose text reads back as `text`.
void add_plain_run(Docx& docx, XmlNode* paragraph, const std::string& text) {
    XmlNode* run = docx.new_w_element("r");
    std::string pending;
    // Writes the text gathered so far as one text element, and nothing when there is none, so two
    // tabs in a row leave no empty element between them.
    const auto flush = [&] {
        if (pending.empty()) return;
        XmlNode* t = docx.new_w_element("t");
        // Pieces cut from around a link often begin or end with a blank, which a reader of the
        // file may drop without this mark.
        Docx::preserve_space(t);
        Docx::set_text(t, pending);
        Docx::append_child(run, t);
        pending.clear();
    };
    // Tabs and line breaks have elements of their own. A text of "a", tab, "b" becomes a text
    // element, a tab element and another text element in the same run, which collect_text reads
    // back as the same characters.
    for (const char c : text) {
        if (c == '\t' || c == '\n') {
            flush();
            Docx::append_child(run, docx.new_w_element(c == '\t' ? "tab" : "br"));
        } else {
            pending += c;
        }
    }
    flush();
    Docx::append_child(paragraph, run);
}

// The address is kept in the relationships part and the element carries just its id. Paragraphs
// linking to the same URL share one relationship, since relate_external reuses it.
void add_hyperlink(Docx& docx, XmlNode* paragraph, const std::string& display_text, const std::string& url) {
    const std::string id = docx.relate_external(HYPERLINK_RELATIONSHIP_TYPE, url);
    XmlNode* hyperlink = docx.new_w_element("hyperlink");
    docx.set_r_attribute(hyperlink, "id", id);
    XmlNode* run = docx.new_w_element("r");
    XmlNode* properties = docx.new_w_element("rPr");
    XmlNode* color = docx.new_w_element("color");
    docx.set_w_attribute(color, "val", "0000FF");
    XmlNode* underline = docx.new_w_element("u");
    docx.set_w_attribute(underline, "val", "single");
    // The schema wants color before u, so the order of these two appends matters.
    Docx::append_child(properties, color);
    Docx::append_child(properties, underline);
    XmlNode* text = docx.new_w_element("t");
    Docx::set_text(text, display_text);
    Docx::append_child(run, properties);
    Docx::append_child(run, text);
    Docx::append_child(hyperlink, run);
    Docx::append_child(paragraph, hyperlink);
}

// Where URLs that share a display text are handed out: each display text its own
// position.
class DisplayTextPositions {
public:
    // None means that no link has the paragraph's text. Exhausted means that several have it but
    // earlier paragraphs used them all up; the caller then leaves the paragraph's content as it
    // is.
    enum class Outcome { None, Url, Exhausted };

    // The paragraph's original URL: the first address in its text, else the URL of the
    // one link with exactly its text, else the next unused of several.
    std::pair<Outcome, std::string> original_url(const std::string& paragraph_text,
                                                 const std::vector<LinkPattern>& link_patterns) {
        if (std::string url = extract_url_from_text(paragraph_text); !url.empty()) return {Outcome::Url, url};
        std::vector<const std::string*> urls;
        for (const auto& pattern : link_patterns) {
            if (pattern.display_text == paragraph_text) urls.push_back(&pattern.url);
        }
        if (urls.empty()) return {Outcome::None, {}};
        // A single match is handed out every time and moves no counter, so any number of
        // paragraphs may share it.
        if (urls.size() == 1) return {Outcome::Url, *urls.front()};
        // The first access creates the counter at 0. If two links read "here", with URLs A and B,
        // the first such paragraph gets A, the second B and the third Exhausted.
        std::size_t& position = positions_[paragraph_text];
        if (position >= urls.size()) return {Outcome::Exhausted, {}};
        return {Outcome::Url, *urls[position++]};
    }

private:
    std::map<std::string, std::size_t> positions_;
};

bool process_standalone_links(Docx& docx, XmlNode* paragraph, const std::string& paragraph_text,
                              const std::vector<LinkPattern>& link_patterns, const std::optional<std::string>& original) {
    // Direct runs mean there is ordinary text beside the links, which replacing the whole
    // paragraph by one link is not meant for.
    if (!direct_runs(paragraph).empty()) return false;
    for (const auto& pattern : link_patterns) {
        if (pattern.display_text != paragraph_text) continue;
        // Several links may share the display text, so the URL chosen for this paragraph decides
        // between them. An address found in the text that belongs to no such link leaves the
        // paragraph unchanged here.
        if (original && pattern.url != *original) continue;
        clear_paragraph(paragraph);
        add_hyperlink(docx, paragraph, pattern.display_text, pattern.url);
        return true;
    }
    return false;
}

// The views point into the given string, which must outlive them. A text ending in a newline
// yields an empty last line, and an empty text yields one empty line.
std::vector<std::string_view> markdown_lines(const std::string& markdown_content) {
    std::vector<std::string_view> lines;
    const std::string_view text(markdown_content);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Rebuilt from its text: plain runs, and hyperlinks at the first occurrence of each
// display text whose URL is the chosen one. An entry that overlaps the text already
// written is passed over, so no character is written twice.
void rebuild_with_embedded_links(Docx& docx, XmlNode* paragraph, const std::string& original_text,
                                 const std::vector<LinkPattern>& link_patterns, const std::string& chosen_url) {
    clear_paragraph(paragraph);
    std::vector<std::tuple<std::size_t, std::string, std::string>> entries;
    for (const auto& pattern : link_patterns) {
        // Looks for the first occurrence only, so a display text that appears twice in the
        // paragraph becomes a link once and stays plain the second time.
        const std::size_t position = original_text.find(pattern.display_text);
        if (position != std::string::npos) entries.emplace_back(position, pattern.display_text, pattern.url);
    }
    // Sorts by position, then by display text. When "doc" and "docs" start at the same place with
    // the same URL, "doc" comes first and "docs" is then skipped as overlapping.
    std::sort(entries.begin(), entries.end());
    if (entries.empty()) {
        add_plain_run(docx, paragraph, original_text);
        return;
    }
    std::size_t last_end = 0;
    for (const auto& [position, display_text, url] : entries) {
        if (url != chosen_url || position < last_end) continue;
        // In "see docs now" with a link on "docs" at 4, this writes "see " as plain text, the link
        // moves last_end to 8, and the rest, " now", follows after the loop.
        if (position > last_end) add_plain_run(docx, paragraph, original_text.substr(last_end, position - last_end));
        add_hyperlink(docx, paragraph, display_text, url);
        last_end = position + display_text.size();
    }
    if (last_end < original_text.size()) add_plain_run(docx, paragraph, original_text.substr(last_end));
}

bool process_embedded_links(Docx& docx, XmlNode* paragraph, const std::string& paragraph_text,
                            const std::vector<LinkPattern>& link_patterns, const std::vector<std::string_view>& lines) {
    const auto runs = direct_runs(paragraph);
    if (runs.empty()) return false;
    std::vector<std::string> run_texts;
    // Read before any rebuild, because clearing the paragraph frees these runs.
    for (XmlNode* run : runs) run_texts.push_back(element_text(run));

    std::vector<std::string_view> matching;
    // A line counts when it holds the whole paragraph text or the text of at least one run. The
    // run texts help where Markdown syntax splits up the paragraph, so that its full text is in no
    // line.
    for (const auto line : lines) {
        bool taken = line.find(paragraph_text) != std::string_view::npos;
        for (std::size_t k = 0; !taken && k < run_texts.size(); ++k) {
            taken = line.find(run_texts[k]) != std::string_view::npos;
        }
        if (taken) matching.push_back(line);
    }
    if (matching.empty()) return false;

    // The earliest matching line decides, and within it the first link in list order whose key is
    // in the line and whose display text is in the paragraph. One URL is chosen for the whole
    // paragraph, so links to other URLs come out as plain text in the rebuild.
    std::optional<std::string> chosen;
    for (const auto line : matching) {
        for (const auto& pattern : link_patterns) {
            if (line.find(pattern.key) != std::string_view::npos &&
                paragraph_text.find(pattern.display_text) != std::string::npos) {
                chosen = pattern.url;
                break;
            }
        }
        if (chosen) break;
    }
    if (!chosen) return false;
    rebuild_with_embedded_links(docx, paragraph, paragraph_text, link_patterns, *chosen);
    return true;
}

// A run property placed before the first of `following` that the properties hold.
void set_run_property(Docx& docx, XmlNode* properties, const char* name, const std::string& value,
                      std::initializer_list<const char*> following) {
    // The old value goes first, so the property occurs once and the positions counted below
    // already leave it out.
    if (XmlNode* old = Docx::first_w_child(properties, name)) Docx::remove(old);
    XmlNode* element = docx.new_w_element(name);
    docx.set_w_attribute(element, "val", value);
    // Finds the first child that must come later and inserts before it. With rFonts and sz
    // present, color goes to index 1, between them; with no later member present, it goes to the
    // end.
    const auto children = Docx::element_children(properties);
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (const char* later : following) {
            if (Docx::is_w(children[i], later)) {
                Docx::insert_child(properties, element, i);
                return;
            }
        }
    }
    Docx::append_child(properties, element);
}

// Direct runs that hold a hyperlink below them get the link look. WordprocessingML puts
// hyperlinks beside runs, not in them, so pandoc's links are never touched here.
void style_existing_hyperlinks(Docx& docx, XmlNode* paragraph) {
    for (XmlNode* run : direct_runs(paragraph)) {
        if (Docx::w_descendants(run, "hyperlink").empty()) continue;
        XmlNode* properties = Docx::first_w_child(run, "rPr");
        if (properties == nullptr) {
            properties = docx.new_w_element("rPr");
            // Run properties must be the first child of a run, hence position 0.
            Docx::insert_child(run, properties, 0);
        }
        set_run_property(docx, properties, "color", "0000FF",
                         {"spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd",
                          "fitText", "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath"});
        set_run_property(docx, properties, "u", "single",
                         {"effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout",
                          "specVanish", "oMath"});
    }
}

}  // namespace

std::string element_text(const XmlNode* element) {
    std::string out;
    // collect_text looks only at the children of its argument, so a text element passed in
    // directly would come out empty without this case.
    if (Docx::is_w(element, "t")) {
        xmlChar* content = xmlNodeGetContent(element);
        if (content != nullptr) {
            out = reinterpret_cast<const char*>(content);
            xmlFree(content);
        }
        return out;
    }
    collect_text(element, out);
    return out;
}

void process_paragraphs(DocxPackage& docx, const std::vector<LinkPattern>& link_patterns,
                        const std::string& markdown_content) {
    XmlNode* body = docx.body();
    if (body == nullptr) return;
    const auto lines = markdown_lines(markdown_content);
    // Kept outside the loop so that the nth paragraph with a shared display text gets the nth URL.
    DisplayTextPositions positions;
    // Takes only paragraphs directly under the body, so those inside tables are left alone.
    std::vector<XmlNode*> paragraphs;
    for (XmlNode* child : Docx::element_children(body)) {
        if (Docx::is_w(child, "p")) paragraphs.push_back(child);
    }
    for (XmlNode* paragraph : paragraphs) {
        const std::string text = element_text(paragraph);
        // Must be called once per paragraph, since a call may use up one of the shared URLs.
        const auto [outcome, url] = positions.original_url(text, link_patterns);
        if (outcome != DisplayTextPositions::Outcome::Exhausted) {
            const std::optional<std::string> original =
                outcome == DisplayTextPositions::Outcome::Url ? std::optional<std::string>(url) : std::nullopt;
            // At most one rebuild can apply, as the first needs a paragraph without direct runs
            // and the second needs at least one. Either success ends the work on this paragraph,
            // and the styling step is reached only when its content was not replaced.
            if (process_standalone_links(docx, paragraph, text, link_patterns, original)) continue;
            if (process_embedded_links(docx, paragraph, text, link_patterns, lines)) continue;
        }
        style_existing_hyperlinks(docx, paragraph);
    }
}

}  // namespace vesk_server_plugins::google_docs::helper::markdown
