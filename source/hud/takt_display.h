// The HUD's developer display of the tick meter (setting DisplayCounters): a head line of the
// last frame's execute and draw ticks and one line per enabled counter, drawn in the HUD's
// small digits from (SW - 155, 20), the counters from y = 31, 11 pixels a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Takt_Meter_class;

// "exe:%4de3 draw:%4de3" of the ticks divided by 1000.
std::string Takt_Head_Line(uint64_t execute_ticks, uint64_t draw_ticks);
// The lines of the counters whose flag is set (at most 40): "%2d. " and the counter's value
// (its sum when it is reset every frame, else the sum per call), its calls and the sum per
// call, each shortened to thousands ("-3") or millions ("-6") when it is large; "%2d. 0" for a
// counter without calls or sum; "--. ----- ---" when no line was written. A counter reset every
// frame is cleared once it has been read.
std::vector<std::string> Takt_Counter_Lines(Takt_Meter_class& meter, const uint8_t* enabled,
                                            int flags);
