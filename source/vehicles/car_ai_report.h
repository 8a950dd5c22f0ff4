// The developer reports of an AI car: the mode report (the car, the car AI's mode and phase,
// the lane driver, the steering controller) and the threat report (obstacle, direction, road,
// light, lane, threats), as lines of text for the car's label. They only read the car AI.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class CCarAI;

// The eight lines of the mode report; name and plate are the car's (empty when it has none).
std::vector<std::string> Car_AI_Mode_Report(const CCarAI& ai, const std::string& name,
                                            const std::string& plate);
// The lines of the threat report: eight, then one per threat held and the light line.
std::vector<std::string> Car_AI_Threat_Report(const CCarAI& ai);
// The mode text (with the parking kind in Parking) and the phase text of line 3.
std::string Car_AI_Mode_Text(int mode, int phase, int parking_kind);
