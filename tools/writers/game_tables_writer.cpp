/*
 * Builds the text of the data tables by joining a header line with one key = value line per row;
 * the actor list also puts marker lines round each record.
 */
#include "game_tables_writer.h"

namespace writers {

namespace {

std::string Line(const Table_Row& row) {
    // A value such as 1,2 comes out as key = "1,2".
    const bool quoted = row.second.find_first_of(",#") != std::string::npos;
    return row.first + " = " + (quoted ? "\"" + row.second + "\"" : row.second) + "\n";
}

} // namespace

std::string Table_Text(const std::string& header, const std::vector<Table_Row>& rows) {
    std::string s = header + "\n";
    for (const Table_Row& row : rows)
        s += Line(row);
    return s;
}

std::string Actor_Cast_Text(const std::vector<std::vector<Table_Row>>& records) {
    std::string s = "ACTORS\n";
    for (const std::vector<Table_Row>& record : records) {
        s += "Actor_start\n";
        for (const Table_Row& row : record)
            s += Line(row);
        s += "Actor_end\n";
    }
    return s;
}

} // namespace writers
