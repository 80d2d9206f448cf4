#pragma once
// Running pandoc on caller text: a child process without a shell, the text on its
// standard input, its working folder and HOME the call's own folder, nothing inherited
// but PATH and the locale. Caller text must not reach the server's files or network, so
// the conversion is two runs. The first reads the Markdown under --sandbox (no file, no
// fetch) with a Lua filter that turns every image into its description (what pandoc
// itself writes for an image it cannot fetch) and writes pandoc's JSON; the second,
// which cannot be sandboxed, writes the DOCX from that JSON, which holds no image and so
// nothing to fetch or embed. Each run's heap is capped (+RTS -M) and both share one
// time-out, after which the running one is killed.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vesk_server_plugins::google_docs::helper::markdown {

struct PandocOptions {
    std::string program = "pandoc";
    std::chrono::milliseconds timeout{60'000};
    std::string heap_limit = "512m";
};

// The Lua filter that replaces images by their descriptions.
std::string_view image_description_filter();

// Writes `output_name` (a DOCX file) in `folder` from the Markdown `text`.
// vesk_core::ValueError "Markdown conversion failed: <pandoc's first line>" when pandoc
// refuses, fails, runs out of memory or out of time; vesk_core::InternalError (500,
// logged) when the program cannot be started.
void convert_markdown_to_docx_file(std::string_view text, const std::filesystem::path& folder,
                                   const std::string& output_name, const PandocOptions& options);

}  // namespace vesk_server_plugins::google_docs::helper::markdown
