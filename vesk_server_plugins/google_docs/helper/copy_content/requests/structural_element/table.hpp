#pragma once
// A whole table of copied content: an empty table of the same shape, its column
// properties, then every cell's contents at the place that cell takes in the new table.
//
// Layout after inserting an empty R x C table at i: i a paragraph mark Docs puts ahead
// of the table, i + 1 the table's start, i + 2 row 0's start, i + 3 cell (0, 0)'s start,
// i + 4 that cell's paragraph mark; each further cell adds its start and its mark, each
// further row its start; the table ends at i + 2 + R + 2RC. Cell contents go in front of
// the mark each new cell already holds.
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/base.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_table_column_properties.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

// From the paste index to row 0's start: the leading paragraph mark and the table start.
inline constexpr int TABLE_START_OFFSET_FROM_TRUE_LOCATION = 2;

using TableCell = StructuralElementList;
using TableRow = std::vector<TableCell>;

class Table : public StructuralElement {
public:
    // Column property k becomes the request for column k.
    Table(int rows, int columns, const std::vector<vesk_core::Json>& column_properties,
          std::vector<TableRow> contents);

    // Both throw std::invalid_argument when `contents` does not hold rows x columns cells.
    int length() const override;
    void paste_into(std::vector<vesk_core::Json>& out, int index, const SegmentId& segment_id) const override;
    void collect_footnotes(FootnoteBodies& out) const override;

    const int rows;
    const int columns;
    std::vector<UpdateTableColumnProperties> column_properties;
    std::vector<TableRow> contents;

private:
    void check_shape() const;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
