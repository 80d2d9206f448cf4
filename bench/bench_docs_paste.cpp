// The paste writer's request building beside parsing the source document it comes from.
// A source of N paragraphs (three styled runs each; 1 in 10 holding a footnote, 200
// of them a list) and one 20 x 5 table: parsing its JSON text, then building the
// elements the copy reader would (every style copied), their requests and the batch
// body's text. Targets: building and writing at most 2x the parse at 2,000 paragraphs,
// and the per-paragraph cost at 2,000 at most 1.5x that at 200.
//
// The copy reader on the same document with Docs' indexes: parsing the JSON text and
// reading the whole body into elements (BM_ParseAndReadSource) against the parse alone
// (BM_ParseIndexedSource). Target: the two together at most 3x the parse at 2,000.
#include <benchmark/benchmark.h>

#include <string>

#include "vesk_server_plugins/google_docs/helper/copy_content/copy_reader.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/paste_writer.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/table.hpp"

namespace {

using vesk_core::Json;
namespace cc = vesk_server_plugins::google_docs::helper::copy_content;
namespace rq = cc::requests;
namespace se = rq::structural_element;

// Varies the style with the index so that neighbouring runs never look alike: bold turns over at
// each step, italic every third, and the size runs from 11 to 15. For i = 7 the run is neither
// bold nor italic and 13 pt.
Json bench_text_style(int i) {
    return Json{{"bold", i % 2 == 0},
                {"italic", i % 3 == 0},
                {"fontSize", {{"magnitude", 11 + i % 5}, {"unit", "PT"}}},
                {"foregroundColor", {{"color", {{"rgbColor", {{"red", 0.2}, {"green", 0.4}, {"blue", 0.6}}}}}}},
                {"weightedFontFamily", {{"fontFamily", "Arial"}, {"weight", 400}}},
                {"baselineOffset", "NONE"}};
}

// Gives the runs the styles of i, i + 1 and i + 2. Only the third run ends in a newline, which
// closes the paragraph, and a footnote reference stands between the second and third runs.
Json bench_paragraph_json(int i, bool footnote, bool bullet) {
    Json elements = Json::array();
    const std::string words = "Paragraph " + std::to_string(i) + " holds some words of copied text, ";
    for (int r = 0; r < 3; ++r) {
        elements.push_back(Json{{"textRun", {{"content", r == 2 ? words + "\n" : words}, {"textStyle", bench_text_style(i + r)}}}});
        if (r == 1 && footnote) {
            // The id is built from the paragraph's number and must match the key bench_source
            // writes into "footnotes", because bench_paragraph looks the body up by it.
            elements.push_back(Json{{"footnoteReference", {{"footnoteId", "kix.fn" + std::to_string(i)}}},
                                    {"textStyle", bench_text_style(i)}});
        }
    }
    Json paragraph{{"elements", elements},
                   {"paragraphStyle", {{"namedStyleType", "NORMAL_TEXT"}, {"direction", "LEFT_TO_RIGHT"},
                                       {"headingId", "h.x"}, {"lineSpacing", 115}}}};
    if (bullet) paragraph["bullet"] = Json{{"listId", "kix.list"}, {"nestingLevel", i % 3}};
    return Json{{"paragraph", paragraph}};
}

std::string bench_source(int paragraphs) {
    Json content = Json::array();
    Json footnotes = Json::object();
    for (int i = 0; i < paragraphs; ++i) {
        // The step is paragraphs / 100: every 20th paragraph at 2,000 and every second at 200, so
        // 100 footnotes either way. The count must be at least 100, or the step is 0 and the
        // remainder undefined.
        const bool footnote = i % (paragraphs / 100) == 0;
        // The list is one unbroken stretch starting at paragraph 10: 10 to 209 at 2,000
        // paragraphs, 10 to 29 at 200. Being unbroken, it becomes a single group in
        // bench_elements.
        content.push_back(bench_paragraph_json(i, footnote, i >= 10 && i < 10 + paragraphs / 10));
        if (footnote) {
            // A footnote's own paragraph is made without a footnote, which ends the recursion
            // between bench_elements and bench_paragraph.
            footnotes["kix.fn" + std::to_string(i)] = Json{{"content", Json::array({bench_paragraph_json(i, false, false)})}};
        }
        if (i == paragraphs / 2) {
            Json rows = Json::array();
            for (int r = 0; r < 20; ++r) {
                Json cells = Json::array();
                for (int c = 0; c < 5; ++c) cells.push_back(Json{{"content", Json::array({bench_paragraph_json(r * 5 + c, false, false)})}});
                rows.push_back(Json{{"tableCells", cells}});
            }
            content.push_back(Json{{"table", {{"rows", 20}, {"columns", 5}, {"tableRows", rows}}}});
        }
    }
    return Json{{"body", {{"content", content}}}, {"footnotes", footnotes}}.dump();
}

// What the copy reader makes of one paragraph's JSON.
std::shared_ptr<se::Paragraph> bench_paragraph(const Json& paragraph, const Json& footnotes);

// Walks content in document order and calls itself for each table cell, and through
// bench_paragraph for each footnote body. Consecutive bulleted paragraphs are held back in `group`
// and come out as one element. `footnotes` is handed down unchanged so that references resolve at
// any depth.
rq::StructuralElementList bench_elements(const Json& content, const Json& footnotes) {
    rq::StructuralElementList out;
    std::vector<se::NestedParagraph> group;
    // Does nothing for an empty group, so it can be called before any element. The clear after the
    // move puts the vector back into a known empty state for the next list.
    auto close_group = [&] {
        if (!group.empty()) out.push_back(std::make_shared<se::BulletGroupParagraph>(std::move(group)));
        group.clear();
    };
    for (const auto& element : content) {
        if (const auto table = element.find("table"); table != element.end()) {
            // The waiting list has to go out before the table; otherwise it would land after it
            // and the order of the document would change.
            close_group();
            std::vector<se::TableRow> rows;
            for (const auto& row : (*table)["tableRows"]) {
                se::TableRow cells;
                for (const auto& cell : row["tableCells"]) cells.push_back(bench_elements(cell["content"], footnotes));
                rows.push_back(std::move(cells));
            }
            out.push_back(std::make_shared<se::Table>((*table)["rows"].get<int>(), (*table)["columns"].get<int>(),
                                                      std::vector<Json>{}, std::move(rows)));
            continue;
        }
        const Json& paragraph = element["paragraph"];
        auto built = bench_paragraph(paragraph, footnotes);
        if (const auto bullet = paragraph.find("bullet"); bullet != paragraph.end()) {
            // The bullet stays pending with its nesting level, since the next element may continue
            // the same list.
            group.emplace_back(std::move(built), (*bullet)["nestingLevel"].get<int>());
        } else {
            close_group();
            out.push_back(std::move(built));
        }
    }
    // A list that ends the content has no following element to close it and would be lost without
    // this call.
    close_group();
    return out;
}

// Pairs each piece of the paragraph with a request that inserts it and a style update over that
// request's length. An element without "textRun" is taken to be a footnote reference, so other
// kinds must not appear in the source.
std::shared_ptr<se::Paragraph> bench_paragraph(const Json& paragraph, const Json& footnotes) {
    std::vector<rq::paragraph_element::ParagraphElement> pieces;
    for (const auto& element : paragraph["elements"]) {
        std::shared_ptr<const rq::BatchUpdateRequest> request;
        Json style;
        if (const auto run = element.find("textRun"); run != element.end()) {
            request = std::make_shared<rq::InsertText>((*run)["content"].get<std::string>());
            style = (*run)["textStyle"];
        } else {
            // The style of a reference is read from beside "footnoteReference", while a run
            // carries its style inside "textRun".
            const auto& body = footnotes[element["footnoteReference"]["footnoteId"].get<std::string>()]["content"];
            request = std::make_shared<rq::CreateFootnote>(
                std::make_shared<rq::StructuralElementList>(bench_elements(body, footnotes)));
            style = element["textStyle"];
        }
        // The length is read before the request is moved: the order in which arguments are
        // evaluated is not fixed, and a moved-from pointer could no longer be asked.
        const int length = request->length();
        pieces.emplace_back(std::move(request), rq::UpdateTextStyle(std::move(style), length));
    }
    return std::make_shared<se::Paragraph>(std::move(pieces), paragraph["paragraphStyle"]);
}

void BM_ParseSource(benchmark::State& state) {
    const std::string text = bench_source(static_cast<int>(state.range(0)));
    // The parsed tree is destroyed within the turn, so freeing it counts in the time as well.
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_BuildAndWriteBatch(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    // Parsed once outside the loop, so the measured time holds only building the elements, their
    // requests and the text.
    const Json source = Json::parse(bench_source(paragraphs));
    std::size_t request_count = 0;
    for (auto _ : state) {
        auto elements = bench_elements(source["body"]["content"], source["footnotes"]);
        auto segment = cc::DocumentPasteWriter::build_segment_requests(elements, 1, cc::PasteLocationCategory::NEW_PARAGRAPH);
        // Taken before the requests are moved out below.
        request_count = segment.requests.size();
        Json list = Json::array();
        // Moves the whole vector into the JSON array instead of copying request by request. The
        // value must already be an array for get_ref to give access to it, hence Json::array()
        // above.
        list.get_ref<Json::array_t&>() = std::move(segment.requests);
        Json body{{"requests", std::move(list)}};
        benchmark::DoNotOptimize(body.dump());
    }
    state.counters["requests"] = static_cast<double>(request_count);
    // The rate of paragraphs per second turned over, so the value is in seconds per paragraph:
    // 2,000 paragraphs in 10 ms give 0.000005.
    state.counters["us_per_paragraph"] = benchmark::Counter(static_cast<double>(paragraphs),
                                                            benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

// The source with "startIndex" and "endIndex" on every element as Docs gives them (a
// footnote's content counted in its own segment), its named styles and its list.
void bench_index_content(Json& content, int& index) {
    // `index` is shared by reference through the recursion, so the count runs on across cells. A
    // table takes one index for itself, one per row, one per cell and one at its end: 1 + 20 + 100
    // + 1 = 122 for the 20 x 5 table, besides its cells' text.
    for (auto& element : content) {
        element["startIndex"] = index;
        if (element.contains("table")) {
            ++index;
            for (auto& row : element["table"]["tableRows"]) {
                ++index;
                for (auto& cell : row["tableCells"]) {
                    ++index;
                    bench_index_content(cell["content"], index);
                    cell["endIndex"] = index;
                }
            }
            ++index;
        } else {
            for (auto& piece : element["paragraph"]["elements"]) {
                piece["startIndex"] = index;
                if (piece.contains("textRun")) {
                    // Measured with InsertText's own length, the same one bench_paragraph lays
                    // styles over.
                    index += cc::requests::InsertText(piece["textRun"]["content"].get<std::string>()).length();
                } else {
                    // A reference takes one index however long its footnote is; the body is
                    // counted separately in bench_indexed_source.
                    ++index;
                    piece["footnoteReference"]["textStyle"] = piece["textStyle"];
                }
                piece["endIndex"] = index;
            }
        }
        // The end is exclusive: it equals the start of the element that follows.
        element["endIndex"] = index;
    }
}

std::string bench_indexed_source(int paragraphs) {
    Json document = Json::parse(bench_source(paragraphs));
    int index = 1;
    bench_index_content(document["body"]["content"], index);
    for (auto& [id, footnote] : document["footnotes"].items()) {
        // Each footnote starts its own count, independent of the body and of the other footnotes.
        int footnote_index = 1;
        bench_index_content(footnote["content"], footnote_index);
    }
    document["namedStyles"] = Json{{"styles", Json::array({Json{{"namedStyleType", "NORMAL_TEXT"},
                                                                 {"textStyle", {{"fontSize", {{"magnitude", 11}}}}},
                                                                 {"paragraphStyle", {{"alignment", "START"}}}}})}};
    // The key has to be the "listId" that bench_paragraph_json gives its bullets.
    document["lists"] = Json{{"kix.list", {{"listProperties", {{"nestingLevels", Json::array({Json{{"glyphSymbol", "\u25CF"}},
                                                                                            Json{{"glyphSymbol", "\u25CB"}}})}}}}}};
    return document.dump();
}

// The indexed text is longer than the one BM_ParseSource reads, so the copy reader needs this
// parse as its own baseline.
void BM_ParseIndexedSource(benchmark::State& state) {
    const std::string text = bench_indexed_source(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseAndReadSource(benchmark::State& state) {
    const std::string text = bench_indexed_source(static_cast<int>(state.range(0)));
    std::size_t elements = 0;
    for (auto _ : state) {
        const Json document = Json::parse(text);
        // A new reader and a new index on every turn, so no turn starts from objects an earlier
        // one has used.
        auto read = cc::DocumentCopyReader().read(document, cc::CopyIndex());
        elements = read.first.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["elements"] = static_cast<double>(elements);
}

}  // namespace

BENCHMARK(BM_ParseIndexedSource)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadSource)->Arg(2000)->Unit(benchmark::kMillisecond);
// Two sizes, ten times apart, so that the cost per paragraph can be compared between them.
BENCHMARK(BM_ParseSource)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndWriteBatch)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
