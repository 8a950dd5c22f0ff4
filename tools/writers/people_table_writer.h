// Writer of the people table "Data\humans.inf" and of the people's models that the console's
// spawners ask for ("civilian.tkm" a man, "docent.tkm" the bandits' and neutrals' look,
// "cop.tkm" a policeman) and of the woman the city places ("woman.tkm"): the jointed human
// dressed in those looks, each with its script.
#pragma once

#include "writers/human_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace writers {

// One key = value line of the table.
using People_Row = std::pair<std::string, std::string>;
// The table's text: the header "HUMANSINFO" and the rows.
std::string People_Table_Text(const std::vector<People_Row>& rows);
// The demo's table: one district "Defaults" (number 0) with the templates "Civilian",
// "Neutral", "Bandit" (starting with a pistol and its clip) and "Cop" (a pistol).
std::vector<People_Row> Demo_People_Rows();
// "data/humans.inf" with the demo's table and the four person models with their scripts.
std::vector<Human_File> People_Files();

} // namespace writers
