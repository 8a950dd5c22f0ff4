// Writers of the game data tables' text: the people table "Data\humans.inf", the actor list
// "Data\AI\actors.cast", the car table "Data\Cars.inf", the colour table "data\colors.inf", the
// sellers table "data\sellers.inf" and the services table "data\services.inf" (their forms in
// source/mission/). Each is a header line and key = value lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace writers {

// One key = value line. A value holding a ',' or a '#' is written in double quotes (the text
// tables would cut it there otherwise); every other value as it is.
using Table_Row = std::pair<std::string, std::string>;

// The header line, then the rows.
std::string Table_Text(const std::string& header, const std::vector<Table_Row>& rows);
// "ACTORS", then each record's rows between the marker lines "Actor_start" and "Actor_end".
std::string Actor_Cast_Text(const std::vector<std::vector<Table_Row>>& records);

// The tables' headers.
inline constexpr char PEOPLE_TABLE_HEADER[] = "HUMANSINFO";
inline constexpr char CARS_TABLE_HEADER[] = "CARSINFO";
inline constexpr char COLOURS_TABLE_HEADER[] = "COLORSINFO";
inline constexpr char SELLERS_TABLE_HEADER[] = "SELLERSINFO";
inline constexpr char SERVICES_TABLE_HEADER[] = "SERVICES";

} // namespace writers
