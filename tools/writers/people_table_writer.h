// Writer of the people table "Data\humans.inf" (the demo's table: demo_tables.h) and of the
// people's models that the console's spawners ask for ("civilian.tkm" a man, "docent.tkm" the
// bandits' and neutrals' look, "cop.tkm" a policeman) and of the woman the city places
// ("woman.tkm"): the jointed human dressed in those looks, each with its script.
#pragma once

#include "writers/demo_tables.h"
#include "writers/game_tables_writer.h"
#include "writers/human_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace writers {

// One key = value line of the table.
using People_Row = Table_Row;
// The table's text: the header "HUMANSINFO" and the rows.
std::string People_Table_Text(const std::vector<People_Row>& rows);
// The four person models with their scripts.
std::vector<Human_File> People_Files();

} // namespace writers
