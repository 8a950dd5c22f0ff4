// The tick meter's lines on the HUD (see takt_display.h).
#include "hud/takt_display.h"

#include "kernel/takt_meter.h"

#include <cstdio>

namespace {

// The head line and the counter lines are built here as plain text; placing and drawing them is
// left to the caller. Reading also changes the meter: a per-frame counter is cleared after its
// line is built, so a second call in the same frame would find it empty.
constexpr int MAX_LINES = 40;

// A value in at most six characters: plain below 100000, else thousands ("-3") or, from a
// million on, millions ("-6"); `dot` ends it with a full stop.
std::string Short_Value(uint32_t v, bool dot) {
    // The division drops the remainder: 250000 gives " 250-3" and 1999999 gives "   1-6". The
    // largest 32-bit value gives "4294-6", still six characters.
    char text[32];
    if (v < 100000)
        std::snprintf(text, sizeof text, "%6d", int(v));
    else if (v >= 1000000)
        std::snprintf(text, sizeof text, "%4d-6", int(v / 1000000));
    else
        std::snprintf(text, sizeof text, "%4d-3", int(v / 1000));
    return std::string(text) + (dot ? "." : "");
}

// Five characters up to 99999, so 12345 gives "12-3."; from 100000 on the text grows by one and
// shifts what follows.
std::string Short_Calls(uint32_t calls) {
    char text[32];
    if (calls < 10000)
        std::snprintf(text, sizeof text, "%4d.", int(calls));
    else
        std::snprintf(text, sizeof text, "%2d-3.", int(calls / 1000));
    return text;
}

} // namespace

std::string Takt_Head_Line(uint64_t execute_ticks, uint64_t draw_ticks) {
    char text[64];
    std::snprintf(text, sizeof text, "exe:%4de3 draw:%4de3", int(execute_ticks / 1000),
                  int(draw_ticks / 1000));
    return text;
}

std::vector<std::string> Takt_Counter_Lines(Takt_Meter_class& meter, const uint8_t* enabled,
                                            int flags) {
    std::vector<std::string> lines;
    // The limit counts lines written, so disabled counters don't use it up; `flags` keeps the
    // index inside `enabled`.
    for (int n = 0; n < meter.Counter_Count() && n < flags && int(lines.size()) < MAX_LINES; ++n) {
        if (!enabled[n])
            continue;
        char head[16];
        std::snprintf(head, sizeof head, "%2d. ", n);
        const uint32_t total = meter.Ticks(n), calls = meter.Calls(n);
        if (calls == 0 && total == 0) {
            std::snprintf(head, sizeof head, "%2d. 0", n);
            lines.push_back(head);
            continue;
        }
        // A sum without calls gets this far, hence the guard against dividing by zero.
        const uint32_t per_call = calls ? total / calls : 0;
        // With a sum of 1200 over 4 calls, a per-frame counter shows 1200 here and any other shows
        // 300.
        const uint32_t value = meter.Per_Frame(n) ? total : per_call;
        lines.push_back(std::string(head) + Short_Value(value, true) + Short_Calls(calls) +
                        Short_Value(per_call, false));
        if (meter.Per_Frame(n))
            meter.Clear_Counter(n);
    }
    if (lines.empty())
        lines.push_back("--. ----- ---");
    return lines;
}
