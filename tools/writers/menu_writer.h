// The menu layer's data of the demo folder, all made here: the language file with its fonts
// (writers/language_writer.h), the UI's textures (arrows, boxes, slider, frames, cursor, the four
// background quarters, the button faces and their pressed faces, the icons and frame tiles), the
// main menu's models (the background with its eight button parts "ChamferBox03" to
// "ChamferBox10", the two panes with their ACTIONS scripts of the "closed" state and the
// "open_or_close" action) and the statistics board (its part "Box03", the "open" / "closed"
// states and the "open" / "close" actions), the menu's sounds, the player models' parts files
// (".uit") with their variant textures, the multiplayer ranks ("Data\MultiplayerLevels.dat"),
// the credits and help pictures, and one mission file for the instant-action list.
//
// Every model is authored for the main menu's view (ui/lit_widget.h): a model's local x runs
// to the screen's right, its local z up, and its faces look along local -y, towards the
// widget's camera.
#pragma once

#include "writers/human_writer.h"
#include "writers/model_writer.h"

#include <string>
#include <vector>

namespace writers {

// The models.
Tkm_Model Menu_Background_Model();
Tkm_Model Menu_Pane_Model(bool right);
std::string Menu_Pane_Actions(bool right);
Tkm_Model Statistics_Board_Model();
std::string Statistics_Board_Actions();

// A parts file of three sections from its rows ({texture, variants...} each).
std::string Parts_File_Text(const std::vector<std::vector<std::string>>& head,
                            const std::vector<std::vector<std::string>>& body,
                            const std::vector<std::vector<std::string>>& pants);
// The multiplayer ranks file.
std::string Multiplayer_Levels_Text(const std::vector<std::string>& ranks, float max_level,
                                    float kill, float killed, float suicide);
// A mission file with a name in its description section.
std::string Mission_File_Text(const std::string& name);

// Every file, paths '/'-separated under the data folder. False (with error) when a font face
// cannot be opened.
bool Demo_Menu_Files(std::vector<Human_File>& files, std::string& error);

} // namespace writers
