// The living city's installation into the running game (living_install.h).
#include "living/living_install.h"

#include "console/console_entries.h"
#include "core/console_entry.h"
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "living/activity_zone.h"
#include "living/actors.h"
#include "living/label_painter.h"
#include "living/life_zone_game.h"
#include "living/model_labels.h"
#include "living/population.h"
#include "living/registration_checks.h"
#include "living/reinforcements.h"
#include "living/replacements.h"
#include "people/npc.h"
#include "render/render_device.h"
#include "vehicles/car_ai_overlay.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <vector>

namespace {

// The AI world's own registrar, which this one extends.
void (*ai_registrar)(CConsoleBase* console, const char* name) = nullptr;

void Check_People_Command(ConsoleValue*, int32_t) {
    Check_People_Registration(Game_Console);
}
void Check_Cars_Command(ConsoleValue*, int32_t) {
    Check_Cars_Registration(Game_Console);
}

void Register_Living_Entry(CConsoleBase* console, const char* name) {
    Console_Handler handler = nullptr;
    if (std::strcmp(name, "CheckPeopleRegistration") == 0)
        handler = Check_People_Command;
    else if (std::strcmp(name, "CheckCarsRegistration") == 0)
        handler = Check_Cars_Command;
    if (handler)
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(), handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    else if (ai_registrar)
        ai_registrar(console, name);
}

// What stood in the "Model labels" step before (a test run's script): run after the layer.
Entity_Step_Builder labels_next = nullptr;

// "Model labels": the layer, right after the console.
void Build_Model_Labels_Step(GameApplication& game, bool restarting) {
    new ModelLabels;
    if (labels_next)
        labels_next(game, restarting);
}

void Show_Label(Model_Entity_class& entity) {
    if (Model_Labels)
        Model_Labels->ShowLabel(entity);
}
void Clear_Npc_Label(HumanEntity& npc) {
    if (Model_Labels)
        Model_Labels->ClearLabel(npc);
}
void Npc_Label_Color(HumanEntity& npc, float r, float g, float b) {
    if (Model_Labels)
        Model_Labels->SetLabelColor(npc, r, g, b);
}
void Npc_Label_Line(HumanEntity& npc, const char* text, float size, float r, float g, float b) {
    if (Model_Labels)
        Model_Labels->AddLine(npc, text, size, r, g, b);
}

// The NPCs' debug markers through the render device, as their route lines are drawn: the route
// point's wire cube, and the marker around an axis: the axis from the point, a ring of eight
// segments round its end with the radius the half-angle gives (clamped to 3 to 70 degrees),
// and four lines from the point to the ring.
void Draw_Marker_Lines(const std::vector<AI_Overlay_Line>& lines) {
    if (Render_Device)
        for (const AI_Overlay_Line& line : lines)
            Render_Device->Draw_Line_3D(line.from, line.to, line.color);
}
void Draw_Npc_Cube(const Vector3D& at, float size, float height, const float* rgba) {
    Draw_Marker_Lines(Marker_Cube_Lines(at, size, height, rgba));
}
void Draw_Npc_Marker(const Vector3D& at, const Vector3D& axis, float angle, const float* rgba) {
    const float length = axis.Length();
    if (!(length > 1e-6f))
        return;
    const Vector3D along = axis * (1.0f / length);
    Vector3D side = along.Cross(Vector3D(0, 0, 1));
    if (side.Length() < 1e-3f)
        side = along.Cross(Vector3D(1, 0, 0));
    side = side.Normalized();
    const Vector3D up = along.Cross(side);
    const float radius = length * std::tan(std::clamp(angle, 0.05f, 1.22f));
    const Vector3D end = at + axis;
    std::vector<AI_Overlay_Line> lines;
    const auto add = [&](const Vector3D& a, const Vector3D& b) {
        lines.push_back({a, b, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    };
    add(at, end);
    Vector3D ring[8];
    for (int k = 0; k < 8; ++k) {
        const float t = float(k) * 0.7853982f;
        ring[k] = end + side * (radius * std::cos(t)) + up * (radius * std::sin(t));
    }
    for (int k = 0; k < 8; ++k) {
        add(ring[k], ring[(k + 1) % 8]);
        if (k % 2 == 0)
            add(at, ring[k]);
    }
    Draw_Marker_Lines(lines);
}

} // namespace

void Install_Living_City() {
    const Entity_Step_Builder before =
        Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Model_Labels_Step);
    if (before != Build_Model_Labels_Step)
        labels_next = before;
    Install_Life_Zone();
    Install_Population();
    Install_Replacements();
    Install_Reinforcements();
    Install_Actors();
    Install_Label_Painter();
    Install_Activity_Zone();
    Model_Draw_Services().show_label = Show_Label;
    Npc_Draw_Hooks& npc = Npc_Draw_Services();
    npc.clear_label = Clear_Npc_Label;
    npc.label_color = Npc_Label_Color;
    npc.label_line = Npc_Label_Line;
    npc.draw_cube = Draw_Npc_Cube;
    npc.draw_sphere = Draw_Npc_Marker;
    if (Console_Register_AI_Entry != Register_Living_Entry) {
        ai_registrar = Console_Register_AI_Entry;
        Console_Register_AI_Entry = Register_Living_Entry;
    }
}
