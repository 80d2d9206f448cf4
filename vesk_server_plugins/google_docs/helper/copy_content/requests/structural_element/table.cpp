#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/table.hpp"

#include <stdexcept>
#include <string>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_table.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

using vesk_core::Json;

Table::Table(int rows_in, int columns_in, const std::vector<Json>& properties, std::vector<TableRow> contents_in)
    : rows(rows_in), columns(columns_in), contents(std::move(contents_in)) {
    column_properties.reserve(properties.size());
    for (std::size_t k = 0; k < properties.size(); ++k) column_properties.emplace_back(static_cast<int>(k), properties[k]);
}

// The index arithmetic holds only for a table whose contents have its shape; anything
// else would read cells that are not there or misplace every later request.
void Table::check_shape() const {
    bool fits = rows >= 0 && columns >= 0 && contents.size() == static_cast<std::size_t>(rows);
    for (std::size_t r = 0; fits && r < contents.size(); ++r) fits = contents[r].size() == static_cast<std::size_t>(columns);
    if (!fits) {
        throw std::invalid_argument("A table of " + std::to_string(rows) + " rows and " + std::to_string(columns) +
                                    " columns does not hold " + std::to_string(rows) + " x " + std::to_string(columns) +
                                    " cells");
    }
}

int Table::length() const {
    check_shape();
    int total = TABLE_START_OFFSET_FROM_TRUE_LOCATION;
    for (const auto& row : contents) {
        total += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
        for (const auto& cell : row) {
            total += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
            for (const auto& element : cell) total += element->length();
            total += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
        }
    }
    return total + DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
}

void Table::paste_into(std::vector<Json>& out, int index, const SegmentId& segment_id) const {
    check_shape();
    out.push_back(InsertTable(rows, columns).paste(index, segment_id));
    for (const auto& property : column_properties) {
        out.push_back(property.paste(index + DEFAULT_STRUCTURAL_ELEMENT_LENGTH, segment_id));
    }
    int table_content_index = index + TABLE_START_OFFSET_FROM_TRUE_LOCATION;
    for (const auto& row : contents) {
        table_content_index += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
        for (const auto& cell : row) {
            table_content_index += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
            for (const auto& element : cell) {
                element->paste_into(out, table_content_index, segment_id);
                table_content_index += element->length();
            }
            table_content_index += DEFAULT_STRUCTURAL_ELEMENT_LENGTH;
        }
    }
}

void Table::collect_footnotes(FootnoteBodies& out) const {
    for (const auto& row : contents) {
        for (const auto& cell : row) {
            for (const auto& element : cell) element->collect_footnotes(out);
        }
    }
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
