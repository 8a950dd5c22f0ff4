// The layout and text rules of the game's small windows: the elevator window's floor buttons
// and the message box's text made from an item description and one value.
#pragma once

#include <string>

// The elevator window's button side (640 x 480 units) for a screen height and a floor count:
// int(height / 640 x 30), made 5 smaller while the column of buttons (floor count x (side +
// 10) + 80) does not fit the height.
int Elevator_Button_Size(int screen_height, int floors);
// The rectangle of floor i's button (0 the lowest; the top button at y = 30).
struct Elevator_Button_Rect {
    int x0, y0, x1, y1;
};
Elevator_Button_Rect Elevator_Button(int floor, int floors, int size);
// The textures of floor i's button: "elevator-%i.mt", "elevator-%ih.mt" and "elevator-%is.mt"
// with the floor's own number (floor + 1), so that each button shows its floor.
std::string Elevator_Texture(int floor, char look);

// The message box's text: the description with the value put in place of its conversions by
// string replacement ("%d" / "%i" / "%u" the value's whole part, "%f" / "%g" / "%e" with an
// optional precision the value, "%s" the value as a whole number; "%%" is a percent sign).
// The description is never used as a format.
std::string Message_Box_Text(const std::string& description, float value);
