// HumanEntity's drawing: the body, then the developer's views of the NPC's brain (the AI debug
// panel in its label, the route), the weapon in its hand, the names of its running actions and
// set states, and the marker of NPCs that the behaviour marked.
#include "people/npc.h"

#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/scene_view.h"

#include <cstdio>
#include <string>

namespace {

// Draws the NPC and, as the settings ask, debug views on top of it. HumanEntity::Draw runs the
// base drawing first, then the AI panel and rejected spots, the route, the weapon, the action
// texts and the marker, and returns the base result. The panel reads the controller's behaviour
// state and sends text through Draw_AI_Debug_Label. Labels, cubes and spheres go through the
// shared hooks of Npc_Draw_Services, each tested before use, so an unset hook just leaves its part
// out.
struct Line_Color {
    float r, g, b;
};

// Indexed by the activity number, so the order is the meaning: 2 is "ducking". Repeated texts such
// as "braking" belong to different numbers and must not be merged.
const char* const ACTIVITY_NAMES[] = {
    "just entered state",
    "running away",
    "ducking",
    "shooting around",
    "firing at offender",
    "standing frightened",
    "  randomly",
    "waiting before crossing",
    "waiting for road to clear",
    "crossing road",
    "  to car",
    "entering car",
    "  to copping point",
    "copping",
    "  to banditing point",
    "banditing",
    "  to buddy",
    "talking to buddy",
    "not AI controlled",
    "unparking",
    "driving",
    "driving home",
    "parking",
    "looking for parking",
    "braking",
    "quitting car",
    "delivering reinforcement",
    "delivering reinforcement",
    "  to guard point",
    "guarding",
    "off",
    "approaching gate",
    "opening gate",
    "entering gate",
    "approaching annoyer",
    "speaking",
    "braking",
    "exiting car",
    "moving",
    "standing",
    "pursuing",
    "braking",
    "exiting car",
    "running away",
    "bartering",
};
constexpr int32_t ACTIVITY_COUNT = int32_t(sizeof ACTIVITY_NAMES / sizeof ACTIVITY_NAMES[0]);
// Catches an added or lost entry, but not two that were swapped.
static_assert(ACTIVITY_COUNT == 45);

struct State_Line {
    const char* text;
    Line_Color color;
};
// Indexed by the state number. Entry 2 is a format that needs the attacked entity's name, and
// Npc_State_Name(2) returns it with the %s still in place.
const State_Line STATE_LINES[] = {
    {"panicking", {223, 233, 97}}, {"fearing", {182, 161, 200}}, {"attacking %s", {228, 63, 51}},
    {"escaping", {241, 158, 76}},  {"annoyed 2", {0, 107, 180}}, {"annoyed 1", {0, 176, 207}},
    {"wandering", {13, 177, 81}},
};
constexpr int32_t STATE_COUNT = int32_t(sizeof STATE_LINES / sizeof STATE_LINES[0]);

// Indexed by the behaviour's type, 0 to 3; the range test in Draw_AI_Panel must match the number
// of entries.
const Line_Color TYPE_COLORS[] = {{0, 255, 0}, {172, 86, 152}, {255, 0, 0}, {0, 0, 255}};
const Line_Color DETAIL_COLORS[] = {{0, 180, 0}, {180, 180, 0}, {180, 0, 0}};
constexpr Line_Color WHITE{255, 255, 255}, FIGURES{253, 244, 127}, ACTIVITY{255, 255, 130};
// A rejected attack spot's cross: its half size and how far above the ground it stands.
constexpr float MARKER_SIZE = 0.3f, MARKER_RAISE = 0.5f;

const char* Name_Or_None(const Model_Entity_class* e) {
    return e ? e->Name().Text() : "<none>";
}
// The pointer leads into the given string, so it must be used while that string lives and is
// unchanged.
const char* Or_None(const std::string& s) {
    return s.empty() ? "<none>" : s.c_str();
}

} // namespace

const char* Npc_Activity_Name(int32_t activity) {
    // Null for a number outside the table lets the panel leave the line out.
    return activity >= 0 && activity < ACTIVITY_COUNT ? ACTIVITY_NAMES[activity] : nullptr;
}

const char* Npc_State_Name(int32_t state) {
    return state >= 0 && state < STATE_COUNT ? STATE_LINES[state].text : nullptr;
}

Npc_Draw_Hooks& Npc_Draw_Services() {
    // One instance for the whole program, made at the first call and returned by reference, so
    // hooks set through it are seen by all the drawing here.
    static Npc_Draw_Hooks hooks;
    return hooks;
}

void HumanEntity::Draw_AI_Debug_Label(const char* text, float size, float r, float g, float b) {
    if (Settings().DrawModelLabels && Npc_Draw_Services().label_line)
        Npc_Draw_Services().label_line(*this, text, size, r, g, b);
}

namespace {

// The AI debug panel of one behaviour state, line by line into the NPC's label.
void Draw_AI_Panel(HumanEntity& npc, const Npc_Behaviour_State& st) {
    if (Render_Device)
        Render_Device->Set_Render_State(FLAT_DEBUG_RENDER_STATE);
    const Npc_Draw_Hooks& hooks = Npc_Draw_Services();
    const bool labels = Settings().DrawModelLabels != 0;
    // Cleared before the first line is written, so the panel does not add to the text of the
    // previous frame.
    if (labels && hooks.clear_label)
        hooks.clear_label(npc);
    auto line = [&](const char* text, float size, const Line_Color& c) {
        npc.Draw_AI_Debug_Label(text, size, c.r, c.g, c.b);
    };
    // One buffer serves all the formatted lines, and the next snprintf overwrites it, so a text is
    // good only during its own call. Longer text is cut at 511 characters.
    char text[512];

    if (st.type >= 0 && st.type <= 3)
        line(npc.Name().Text(), 3.0f, TYPE_COLORS[st.type]);

    if (labels && hooks.label_color) {
        // Black stays for a sleeping NPC or a detail level outside the near to far range.
        // Otherwise the level less one picks the colour: level 2 gives {180, 180, 0}.
        Line_Color c{0, 0, 0};
        if (!npc.Has_Flags(EXEC_SLEEPING) && npc.detail_level >= NPC_DETAIL_NEAR &&
            npc.detail_level <= NPC_DETAIL_FAR)
            c = DETAIL_COLORS[npc.detail_level - 1];
        hooks.label_color(npc, c.r, c.g, c.b);
    }

    // With both bits set, 0x40 wins and the word is green.
    if (st.flags & 0x40)
        line("Guard", 1.5f, {0, 255, 0});
    else if (st.flags & 0x80)
        line("Guard", 1.5f, {255, 0, 0});

    if (st.number >= 0 && st.number < STATE_COUNT) {
        const State_Line& s = STATE_LINES[st.number];
        // The attacking state is the one line that has to be formatted; without an attacked entity
        // it is left out, as there is no name to fill in.
        if (st.number == 2) {
            if (st.attacked) {
                std::snprintf(text, sizeof text, s.text, st.attacked->Name().Text());
                line(text, 3.0f, s.color);
            }
        } else {
            line(s.text, 3.0f, s.color);
        }
    }

    if (const char* activity = Npc_Activity_Name(st.activity))
        line(activity, 3.0f, ACTIVITY);

    // The joined string is a temporary that lives until this statement ends, long enough for the
    // call but no longer.
    line(("(" + st.reason + ")").c_str(), 3.0f, WHITE);
    std::snprintf(text, sizeof text, "Object: %s", Name_Or_None(st.object));
    line(text, 3.0f, WHITE);
    line("", 1.5f, WHITE);

    // Stays 0/0 when the NPC has no model or the model has no body descriptor.
    int hp = 0, hp_max = 0;
    if (CModel* m = npc.Model())
        if (const CBodyDesc* body = m->GetBodyDesc()) {
            hp = body->current_hit_points;
            hp_max = body->hit_points;
        }
    std::snprintf(text, sizeof text, "HP: %i/%i  Fear: %g", hp, hp_max, double(st.fear));
    line(text, 3.0f, FIGURES);
    const float distance = (npc.fields.position - Render_Camera_Position).Length();
    std::snprintf(text, sizeof text, "Dist: %g", double(distance));
    line(text, 3.0f, FIGURES);

    // The weapons and the intensity are shown just for an attack with a known opponent, the same
    // condition as for the "attacking" line.
    if (st.number == 2 && st.attacked) {
        std::snprintf(text, sizeof text, "My weapons: %s, %s", Or_None(st.my_weapons[0]),
                      Or_None(st.my_weapons[1]));
        line(text, 3.0f, FIGURES);
        std::snprintf(text, sizeof text, "Opponent's: %s, %s", Or_None(st.opponent_weapons[0]),
                      Or_None(st.opponent_weapons[1]));
        line(text, 3.0f, FIGURES);
        std::snprintf(text, sizeof text, "Intensity: %g", double(st.intensity));
        line(text, 3.0f, FIGURES);
    }
}

} // namespace

void HumanEntity::DrawPath() {
    const std::vector<Vector3D>* route = controller ? controller->Route() : nullptr;
    // The controller may be absent, which leaves the route null. The route is drawn only while
    // HUMAN_PROGRAM is set.
    if (!(state & HUMAN_PROGRAM) || !route || route->empty() || !Render_Device)
        return;
    Render_Device->Set_Render_State(FLAT_DEBUG_RENDER_STATE);
    float raise = 0.5f;
    // Lifts the route by the model's height plus 0.5, so a model 1.8 high gives 2.3. Bounds whose
    // maximum lies below their minimum are skipped, as they would pull the line down.
    if (CModel* m = Model())
        if (m->bounds.max.z >= m->bounds.min.z)
            raise += m->bounds.max.z - m->bounds.min.z;
    const float green[4] = {0, 255, 0, 255};
    Vector3D from = fields.position;
    from.z += raise;
    // Each leg starts where the last one ended, the first at the NPC itself. The points get the
    // same raise as the NPC, so the line keeps its distance above the route.
    for (const Vector3D& p : *route) {
        Vector3D to = p;
        to.z += raise;
        Render_Device->Draw_Line_3D(from, to, green);
        if (Npc_Draw_Services().draw_cube)
            Npc_Draw_Services().draw_cube(to, 0.6f, 1.5f, green);
        from = to;
    }
}

bool HumanEntity::Draw(const Entity_Placement* placement) {
    // The result is kept for the return, but the drawing below does not depend on it.
    const bool drawn = CHuman::Draw(placement);
    const GameSettings& s = Settings();

    if (s.DrawHumanAI && controller)
        if (const Npc_Behaviour_State* st = controller->Behaviour_State()) {
            Draw_AI_Panel(*this, *st);
            // The spots its attack position search rejected: a wire cross each.
            for (const Npc_Behaviour_State::Marker& m : st->markers)
                Draw_Wire_Cross(m.at + Vector3D(0, 0, MARKER_RAISE), MARKER_SIZE, m.rgba);
        }
    if (s.DrawHumanPaths)
        DrawPath();

    // An NPC shows its weapon itself.
    if (weapon) {
        // Cleared just before the draw and not set again here, so the weapon leaves this method
        // with the flag off.
        weapon->fields.flags &= ~ENTITY_PASSIVE;
        weapon->Draw(placement);
    }

    if (s.DebugInfo && Render_Device)
        if (CActions* actions = Actions()) {
            // Kept in a named string so that the pointer given to Draw_Text stays valid through
            // the call.
            const std::string running =
                "Human Actions = [" + actions->GetRunningActionNames() + "].";
            Render_Device->Draw_Text(1, 35, running.c_str(), false, nullptr);
            const std::string states = "Human States = [" + actions->GetStateNames() + "]";
            Render_Device->Draw_Text(1, 48, states.c_str(), false, nullptr);
        }

    if (s.DrawReinforcementCarIndicators && (state & HUMAN_MARKED)) {
        if (Render_Device)
            Render_Device->Set_Render_State(FLAT_DEBUG_RENDER_STATE);
        if (Npc_Draw_Services().draw_sphere) {
            const float color[4] = {252, 246, 93, 255};
            Vector3D at = fields.position;
            at.z += 1.0f;
            const Vector3D forward = fields.orientation.Column(0);
            Npc_Draw_Services().draw_sphere(at, forward * 1.1f, 0.3490659f, color);
        }
    }
    return drawn;
}
