#pragma once
// The selection a paged connection ends with, written once for every document that reads
// one at a repository's or organisation's depth (members indented six spaces): the count
// and the page info that cursor_meta_of (connection.hpp) reads for a list page, the
// short page info a forward sweep needs, and the nodes as one fragment. String literals,
// so a document made of them stays a constant.

#define VESK_GITHUB_TOTAL_COUNT_SELECTION "      totalCount\n"

#define VESK_GITHUB_PAGE_INFO_SELECTION \
    "      pageInfo {\n"                \
    "        hasNextPage\n"             \
    "        hasPreviousPage\n"         \
    "        startCursor\n"             \
    "        endCursor\n"               \
    "      }\n"

#define VESK_GITHUB_SWEEP_PAGE_INFO_SELECTION \
    "      pageInfo {\n"                      \
    "        hasNextPage\n"                   \
    "        endCursor\n"                     \
    "      }\n"

#define VESK_GITHUB_NODES_SELECTION(FRAGMENT) \
    "      nodes {\n"                         \
    "        ..." FRAGMENT "\n"               \
    "      }\n"

// A list page: its count, its nodes, its page info both ways.
#define VESK_GITHUB_LIST_PAGE_SELECTION(FRAGMENT) \
    VESK_GITHUB_TOTAL_COUNT_SELECTION VESK_GITHUB_NODES_SELECTION(FRAGMENT) VESK_GITHUB_PAGE_INFO_SELECTION

// A sweep page: its nodes and where the next page starts.
#define VESK_GITHUB_SWEEP_PAGE_SELECTION(FRAGMENT) \
    VESK_GITHUB_NODES_SELECTION(FRAGMENT) VESK_GITHUB_SWEEP_PAGE_INFO_SELECTION
