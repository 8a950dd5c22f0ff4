// The small windows' layout and text rules (see game_windows.h).
#include "hud/game_windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Pure helpers that turn a screen height, a floor number or an item description into sizes,
// rectangles and text, with no state kept between calls. The button size found first has to be the
// one given to the rectangle function, since both count a step as size + 10.
int Elevator_Button_Size(int screen_height, int floors) {
    int size = int(float(screen_height) * (1.0f / 640.0f) * 30.0f);
    // Height 480 starts at 22; 14 floors need 14 x 32 + 80 = 528, so the size drops to 17, which
    // needs 458. The last cut starts from 6 or more, so it leaves at least 1, even if the column
    // still does not fit.
    while (size > 5 && screen_height < floors * (size + 10) + 80)
        size -= 5;
    return size;
}

Elevator_Button_Rect Elevator_Button(int floor, int floors, int size) {
    const int step = size + 10;
    const int y = (floors - 1 - floor) * step + 30;
    return {30, y, size + 30, y + size};
}

std::string Elevator_Texture(int floor, char look) {
    char name[32];
    if (look == 'h' || look == 's')
        std::snprintf(name, sizeof name, "elevator-%i%c.mt", floor + 1, look);
    else
        std::snprintf(name, sizeof name, "elevator-%i.mt", floor + 1);
    return name;
}

std::string Message_Box_Text(const std::string& description, float value) {
    std::string out;
    for (size_t i = 0; i < description.size(); ++i) {
        const char c = description[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < description.size() && description[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A conversion: flags and width are passed over, a precision of at most two digits is
        // kept, the letter decides the form.
        size_t j = i + 1;
        while (j < description.size() && std::strchr("-+ #0", description[j]))
            ++j;
        while (j < description.size() && std::isdigit(static_cast<unsigned char>(description[j])))
            ++j;
        int precision = -1;
        if (j < description.size() && description[j] == '.') {
            precision = 0;
            ++j;
            while (j < description.size() &&
                   std::isdigit(static_cast<unsigned char>(description[j]))) {
                // The cap after each digit stops overflow ("%.123f" goes 1, 12, 20) and keeps the
                // longest float, 39 whole digits with sign, point and 20 decimals, inside number.
                precision = std::min(precision * 10 + (description[j] - '0'), 20);
                ++j;
            }
        }
        const char letter = j < description.size() ? description[j] : '\0';
        char number[64];
        // strchr also finds the terminating zero, so a description that ends inside a conversion
        // needs the test of letter first.
        if (letter && std::strchr("diusxX", letter)) {
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
        } else if (letter && std::strchr("fFgGeE", letter)) {
            const int digits = precision < 0 ? 6 : precision;
            if (letter == 'f' || letter == 'F')
                std::snprintf(number, sizeof number, "%.*f", digits, double(value));
            else if (letter == 'g' || letter == 'G')
                std::snprintf(number, sizeof number, "%.*g", digits, double(value));
            else
                std::snprintf(number, sizeof number, "%.*e", digits, double(value));
        } else {
            // i has not moved, so flags and digits already looked at are copied as plain text by
            // the next rounds.
            out += c; // not a conversion: the text stands
            continue;
        }
        out += number;
        i = j;
    }
    return out;
}
