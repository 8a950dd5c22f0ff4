// The running game's windows behind the missions' window slots (mission_windows.h): the
// mission briefing window for offers, rewards and the interrupt question, the message window
// for the employers' messages, the menu layer's message box for the mission list's questions,
// and the map window's mission marks from the mission list.
#include "mission/mission_windows_game.h"

#include "hud/briefing_window.h"
#include "hud/map_window.h"
#include "hud/message_window.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "mission/mission_info.h"
#include "mission/mission_windows.h"
#include "people/npc.h"
#include "ui/ui_message_box.h"

#include <string>
#include <vector>

namespace {

// Marks of things shown on the map: x, y of the outdoor world; people drawn as people.
constexpr int32_t MARK_PERSON = 0x10;

std::vector<MapItemMark> Marks_Of(const std::vector<Mission_Window_Place>& places) {
    std::vector<MapItemMark> marks;
    marks.reserve(places.size());
    for (const Mission_Window_Place& p : places) {
        MapItemMark m;
        m.x = p.x;
        m.y = p.y;
        marks.push_back(m);
    }
    return marks;
}

std::vector<Hud_Mission_Place> Places_Of(const std::vector<Mission_Window_Place>& places) {
    std::vector<Hud_Mission_Place> out;
    out.reserve(places.size());
    for (const Mission_Window_Place& p : places)
        out.push_back({Vector3D(p.x, p.y, 0), p.number});
    return out;
}

void* Open_Briefing(const char* main_text, const char* second_text,
                    const std::vector<Model_Entity_class*>& items,
                    const std::vector<Mission_Window_Place>& item_marks,
                    const std::vector<Mission_Window_Place>& places, bool single_button) {
    const std::vector<MapItemMark> marks = Marks_Of(item_marks);
    const std::vector<Hud_Mission_Place> numbered = Places_Of(places);
    return new CMissionBriefingWindow(main_text, second_text, items, &marks, &numbered,
                                      single_button);
}

bool Briefing_Closed(void* window) {
    return static_cast<CMissionBriefingWindow*>(window)->closed;
}

bool Briefing_Accepted(void* window) {
    return static_cast<CMissionBriefingWindow*>(window)->accepted;
}

// The briefing window is its opener's to delete (the kernel never deletes it).
void Destroy_Briefing(void* window) {
    delete static_cast<CMissionBriefingWindow*>(window);
}

void Show_Message(const char* text, int mode, float display_time, float scroll_speed) {
    new CMessageWindow(text, mode, display_time, scroll_speed);
}

bool Message_Open() {
    Base_server* kernel = Current_Kernel();
    ExecuteObject* window = kernel ? kernel->Find_Execute_By_Name(MESSAGE_WINDOW_NAME) : nullptr;
    return window && !window->Has_Flags(EXEC_DELETED);
}

void Message_Box(const char* text, float x, float y, const char* button, const char* second_button,
                 float close_after, void (*answer)(int button)) {
    std::vector<std::string> buttons;
    if (button)
        buttons.emplace_back(button);
    if (second_button)
        buttons.emplace_back(second_button);
    auto* box = new CUIMessageBox(text, x, y, answer, buttons);
    if (close_after > 0)
        box->time_limit = close_after;
}

// The map window's marks: the running mission's items and places, the employers reachable.
void Get_Map_Marks(Map_Window_Marks& out) {
    MissionInfo* info = The_Mission_Info();
    if (!info)
        return;
    std::vector<Model_Entity_class*> items, enabled;
    std::vector<Mission_Place_Mark> places;
    Model_Entity_class* employer = nullptr;
    info->GetMapMarks(items, places, employer, enabled);
    for (Model_Entity_class* item : items) {
        if (!item)
            continue;
        const Vector3D p = item->GetPosition();
        MapItemMark m;
        m.x = p.x;
        m.y = p.y;
        if (dynamic_cast<HumanEntity*>(item))
            m.flags = MARK_PERSON;
        out.items.push_back(m);
    }
    for (const Mission_Place_Mark& p : places)
        out.places.push_back({Vector3D(p.position[0], p.position[1], p.position[2]), p.number});
    if (employer)
        out.employers.push_back(employer->GetPosition());
    for (Model_Entity_class* e : enabled)
        if (e && e != employer)
            out.employers.push_back(e->GetPosition());
}

} // namespace

void Install_Mission_Windows() {
    Mission_Windows& w = Mission_Window_Services();
    w.open_briefing = Open_Briefing;
    w.closed = Briefing_Closed;
    w.accepted = Briefing_Accepted;
    w.destroy = Destroy_Briefing;
    w.show_message = Show_Message;
    w.message_open = Message_Open;
    w.message_box = Message_Box;
    Map_Window_Services().get_map_marks = Get_Map_Marks;
}
