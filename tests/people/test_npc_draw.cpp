// The NPC's drawing: a recording render device and recording overlay hooks show the order of
// the draws (body, AI panel, route, weapon, texts, marker), the held weapon drawn with its
// passive flag cleared, the action and state texts at their screen positions, the marker's
// values, and the AI panel's lines, sizes and colours for a test brain's behaviour states.
#include "people_fixture.h"

#include "model/body_desc.h"
#include "people/npc.h"
#include "render/render_device.h"
#include "render/scene_view.h"

#include <cstdio>

using namespace peoplefix;

namespace {

// One log shared by the device, the weapon and the plain hook functions, which have no object of
// their own to write to. Its order is the order of the calls, so the tests clear it just before
// the draw they look at.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Takes up to four numbers; those the format doesn't use are ignored, so short formats can leave
// them at zero. With %g a whole number prints without decimals (1000, not 1000.000000), which is
// the form the expected strings use. Text beyond 255 characters is cut.
std::string Format(const char* f, double a, double b = 0, double c = 0, double d = 0) {
    char text[256];
    std::snprintf(text, sizeof text, f, a, b, c, d);
    return text;
}

class Recording_Device : public RenderDevice {
  public:
    // The flag and the colour are dropped, so the tests pin down only the position and the wording
    // of a text.
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        Log().push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + text);
    }
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* c) override {
        Log().push_back(Format("line %g %g %g", from.x, from.y, from.z) +
                        Format(" -> %g %g %g", to.x, to.y, to.z) +
                        Format(" rgba %g %g %g %g", c[0], c[1], c[2], c[3]));
    }
    void Set_Z_Mode(int mode) override {
        Log().push_back("depth " + std::to_string(mode));
        // The base class still gets the mode, so recording it does not replace the device's own
        // handling.
        RenderDevice::Set_Z_Mode(mode);
    }
};

// A held weapon that records its own drawing and whether it was passive then.
class Drawn_Weapon : public Test_Weapon {
  public:
    using Test_Weapon::Test_Weapon;
    // The flag is read at the moment of the draw. That tells a flag cleared before the call from
    // one cleared only afterwards, which a check after the draw could not do.
    bool Draw(const Entity_Placement*) override {
        Log().push_back((fields.flags & ENTITY_PASSIVE) ? "weapon passive" : "weapon");
        return true;
    }
};

// A brain that only shows a behaviour state and a route.
class Showing_Brain : public HumanController {
  public:
    const Npc_Behaviour_State* Behaviour_State() const override {
        // A null state stands for a brain with nothing to show; the tests use it for the case
        // without a panel.
        return has_state ? &st : nullptr;
    }
    const std::vector<Vector3D>* Route() const override { return &route; }
    Npc_Behaviour_State st;
    bool has_state = true;
    std::vector<Vector3D> route;
};

void Record_Clear(HumanEntity&) {
    Log().push_back("clear");
}
void Record_Color(HumanEntity&, float r, float g, float b) {
    Log().push_back(Format("color %g %g %g", r, g, b));
}
void Record_Line(HumanEntity&, const char* text, float size, float r, float g, float b) {
    Log().push_back("label [" + std::string(text) + "]" + Format(" %g %g %g %g", size, r, g, b));
}
// The angle gets seven decimals because %g would keep only six significant digits: 0.3490659 would
// be logged as 0.349066.
void Record_Sphere(const Vector3D& at, const Vector3D& d, float angle, const float* c) {
    Log().push_back(Format("sphere %g %g %g", at.x, at.y, at.z) +
                    Format(" dir %g %g %g", d.x, d.y, d.z) + Format(" %.7f", angle) +
                    Format(" rgba %g %g %g %g", c[0], c[1], c[2], c[3]));
}
// The colour is not logged, so a change of the cube's colour goes unnoticed here.
void Record_Cube(const Vector3D& at, float size, float height, const float*) {
    Log().push_back(Format("cube %g %g %g", at.x, at.y, at.z) + Format(" %g %g", size, height));
}
// Installed as the detail multiplier, not as a draw hook: "body" marks the point where the NPC's
// draw asks for the multiplier. This works even though the body itself is culled. The factor 1 is
// neutral.
float Record_Body() {
    Log().push_back("body");
    return 1.0f;
}

class Npc_Draw_Test : public People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        // The hooks, the device and the camera are globals, so their old values are kept before
        // being replaced and TearDown can put them back.
        saved_draw = Npc_Draw_Services();
        saved_device = Render_Device;
        saved_camera = Render_Camera_Position;
        Render_Device = &device;
        Render_Camera_Position = Vector3D(0, 0, 0);
        Npc_Draw_Hooks& h = Npc_Draw_Services();
        h.clear_label = Record_Clear;
        h.label_color = Record_Color;
        h.label_line = Record_Line;
        h.draw_sphere = Record_Sphere;
        h.draw_cube = Record_Cube;
        Human_Services().detail_multiplier = Record_Body;
        Log().clear();
    }
    void TearDown() override {
        // The recording device is a member of this fixture, so the global pointer must stop
        // pointing at it before the fixture is destroyed.
        Render_Device = saved_device;
        Render_Camera_Position = saved_camera;
        Npc_Draw_Services() = saved_draw;
        Settings_On(false, false, false, false, false);
        People_Test::TearDown();
    }
    // An NPC far from the camera (its body is culled at once) with a test brain.
    HumanEntity* Npc(Vector3D at, Showing_Brain* brain) {
        return new HumanEntity("human.tkm", "Rita", world.get(), 0, &at, nullptr, 0, false, true,
                               brain);
    }
    // Writes all five settings on each call, so nothing stays on from an earlier case.
    static void Settings_On(bool ai, bool paths, bool info, bool marker, bool labels) {
        GameSettings& s = Settings();
        s.DrawHumanAI = ai;
        s.DrawHumanPaths = paths;
        s.DebugInfo = info;
        s.DrawReinforcementCarIndicators = marker;
        s.DrawModelLabels = labels;
    }
    // The log lines that begin with one of the kinds, in order.
    static std::vector<std::string> Kinds(const std::vector<std::string>& kinds) {
        // Collects the matching kind, not the whole line, so the result can be compared with a
        // plain list of names. Lines of kinds that were not asked for are skipped.
        std::vector<std::string> out;
        for (const std::string& line : Log())
            for (const std::string& k : kinds)
                if (line.rfind(k, 0) == 0) {
                    out.push_back(k);
                    // A line counts once, for the first kind that fits.
                    break;
                }
        // Only neighbouring repeats are merged: text, text, sphere becomes text, sphere, but line,
        // text, line stays as three entries. A kind that is drawn again later therefore still
        // shows up as an order error.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Unlike Kinds, returns whole lines and keeps repeats, so both the values and the number of
    // draws can be compared.
    static std::vector<std::string> Lines_Of(const char* kind) {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.rfind(kind, 0) == 0)
                out.push_back(line);
        return out;
    }

    Recording_Device device;
    Npc_Draw_Hooks saved_draw;
    RenderDevice* saved_device = nullptr;
    Vector3D saved_camera;
};

TEST_F(Npc_Draw_Test, Draws_Body_Panel_Route_Weapon_Texts_And_Marker_In_Order) {
    auto* brain = new Showing_Brain;
    brain->st.type = 0;
    brain->st.number = 6;
    brain->route = {Vector3D(1000, 10, 0), Vector3D(1010, 10, 0)};
    HumanEntity* npc = Npc(Vector3D(1000, 0, 0), brain);
    Drawn_Weapon* weapon = new Drawn_Weapon(world.get());
    Carry(*npc, *weapon);
    npc->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    // Stops here if the weapon did not reach the hand, since the weapon checks below would then
    // mean nothing.
    ASSERT_EQ(npc->weapon, weapon);
    // Set only after the weapon is in hand, so that it is the draw that has to clear it.
    weapon->fields.flags |= ENTITY_PASSIVE;
    // The route is drawn only with the first flag and the marker only with the second, so both are
    // needed to see every stage.
    npc->state |= HUMAN_PROGRAM | HUMAN_MARKED;
    Settings_On(true, true, true, true, true);
    // Drops what the preparation may have logged; from here on the log holds a single draw.
    Log().clear();

    npc->Draw(nullptr);

    EXPECT_EQ(Kinds({"body", "clear", "line", "weapon", "text", "sphere"}),
              (std::vector<std::string>{"body", "clear", "line", "weapon", "text", "sphere"}));
    // Exactly one weapon draw, and not "weapon passive": the flag was already clear when the
    // weapon was drawn. The next check shows that it stays clear afterwards.
    EXPECT_EQ(Lines_Of("weapon"), std::vector<std::string>{"weapon"});
    EXPECT_EQ(weapon->fields.flags & ENTITY_PASSIVE, 0u);

    const std::string running = npc->Actions()->GetRunningActionNames();
    const std::string states = npc->Actions()->GetStateNames();
    // Without a running action the expected text would have empty brackets and prove little about
    // the names.
    EXPECT_FALSE(running.empty());
    EXPECT_EQ(Lines_Of("text"),
              (std::vector<std::string>{"text 1 35 Human Actions = [" + running + "].",
                                        "text 1 48 Human States = [" + states + "]"}));
    // The NPC stands at (1000, 0, 0), so the marker sits 1 above its position. The angle is 20
    // degrees in radians: 20 * pi / 180 = 0.3490659.
    EXPECT_EQ(Lines_Of("sphere"), std::vector<std::string>{
                                      "sphere 1000 0 1 dir 1.1 0 0 0.3490659 rgba 252 246 93 255"});

    // The route: from the NPC raised by its model height + 0.5 to each point at that height,
    // each point marked by a cube; drawn in the flat debug state.
    CModel* m = npc->Model();
    // The NPC and both route points lie at height 0, so one z serves them all. With bounds from 0
    // to 1.8, for example, it would be 1.8 - 0 + 0.5 = 2.3.
    const float z = m->bounds.max.z - m->bounds.min.z + 0.5f;
    EXPECT_EQ(
        Lines_Of("line"),
        (std::vector<std::string>{Format("line 1000 0 %g -> 1000 10 %g rgba 0 255 0 255", z, z),
                                  Format("line 1000 10 %g -> 1010 10 %g rgba 0 255 0 255", z, z)}));
    EXPECT_EQ(Lines_Of("cube"), (std::vector<std::string>{Format("cube 1000 10 %g 0.6 1.5", z),
                                                          Format("cube 1010 10 %g 0.6 1.5", z)}));
    // Checks only that mode 2 was set at some time during the draw, not where it falls among the
    // lines.
    EXPECT_FALSE(Lines_Of("depth 2").empty());
}

TEST_F(Npc_Draw_Test, Each_Setting_Adds_Only_Its_Own_Draws) {
    struct Case {
        bool ai, paths, info, marker, labels;
        bool program, marked, has_state;
        std::vector<std::string> kinds;
    };
    // Kinds missing from this list, such as cube, color and depth, are logged but play no part in
    // the comparison.
    const std::vector<std::string> all = {"body", "clear", "label", "line", "text", "sphere"};
    // The first row has the program, the mark and the state all present but every setting off,
    // which shows that the settings alone hold the extra draws back. Later rows turn on one kind
    // of draw, or take away the one condition it depends on.
    const Case cases[] = {
        {false, false, false, false, false, true, true, true, {"body"}},
        {true, false, false, false, true, true, true, true, {"body", "clear", "label"}},
        // The panel lines go only to a shown label overlay.
        {true, false, false, false, false, true, true, true, {"body"}},
        // No behaviour state: no panel.
        {true, false, false, false, true, true, true, false, {"body"}},
        {false, true, false, false, false, true, true, true, {"body", "line"}},
        // The route only while a movement program runs.
        {false, true, false, false, false, false, true, true, {"body"}},
        {false, false, true, false, false, true, true, true, {"body", "text"}},
        {false, false, false, true, false, true, true, true, {"body", "sphere"}},
        // The marker only for a marked NPC.
        {false, false, false, true, false, true, false, true, {"body"}},
    };
    auto* brain = new Showing_Brain;
    brain->st.type = 1;
    // One point is enough for a line, because the route starts at the NPC itself.
    brain->route = {Vector3D(1000, 5, 0)};
    HumanEntity* npc = Npc(Vector3D(1000, 0, 0), brain);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.kinds));
        Settings_On(c.ai, c.paths, c.info, c.marker, c.labels);
        brain->has_state = c.has_state;
        // The same NPC serves all rows, so both bits are cleared before the row's own are set. Its
        // other state bits are left as they were.
        npc->state = (npc->state & ~(HUMAN_PROGRAM | HUMAN_MARKED)) |
                     (c.program ? HUMAN_PROGRAM : 0) | (c.marked ? HUMAN_MARKED : 0);
        Log().clear();
        npc->Draw(nullptr);
        EXPECT_EQ(Kinds(all), c.kinds);
    }
}

TEST_F(Npc_Draw_Test, The_Panel_Lines_Follow_The_Behaviour_State) {
    auto* brain = new Showing_Brain;
    // Gives a round distance for the panel: the NPC is 3 and 4 away along the two axes, and sqrt(9
    // + 16) = 5, shown as "Dist: 5".
    Render_Camera_Position = Vector3D(1000, 1000, 0);
    HumanEntity* npc = Npc(Vector3D(1003, 1004, 0), brain);
    Rename_Execute(npc, "Rita");
    CBodyDesc* body = npc->Model()->GetBodyDesc();
    ASSERT_NE(body, nullptr);
    body->hit_points = 100;
    body->current_hit_points = 37;
    Model_Entity_class* foe =
        new Model_Entity_class("box.tkm", "Foe", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    Model_Entity_class* crate = new Model_Entity_class("box.tkm", "Crate", world.get(), 0, nullptr,
                                                       nullptr, nullptr, 10, 0);
    Settings_On(true, false, false, false, true);

    // The lines every row ends with, whatever the state: an empty spacer, the hit points with the
    // fear, and the distance. The bars separate lines the same way as the joined log below.
    const std::string tail = "label [] 1.5 255 255 255|label [HP: 37/100  Fear: 0.5] 3 253 244 "
                             "127|label [Dist: 5] 3 253 244 127";
    // Each input drives its own part of the panel: type the colour of the name line, flags the
    // Guard line, number the state line and activity the line below it. A value without a name or
    // colour leaves its line out, so the rows differ in length.
    struct Case {
        int32_t type;
        uint32_t flags;
        int32_t number;
        int32_t activity;
        bool attacked;
        bool object;
        std::string lines;
    };
    const Case cases[] = {
        {0, 0x40, 6, 0, false, false,
         "label [Rita] 3 0 255 0|label [Guard] 1.5 0 255 0|label [wandering] 3 13 177 81|"
         "label [just entered state] 3 255 255 130|label [(why)] 3 255 255 255|"
         "label [Object: <none>] 3 255 255 255|" +
             tail},
        {1, 0x80, 0, 6, false, true,
         "label [Rita] 3 172 86 152|label [Guard] 1.5 255 0 0|label [panicking] 3 223 233 97|"
         "label [  randomly] 3 255 255 130|label [(why)] 3 255 255 255|"
         "label [Object: Crate] 3 255 255 255|" +
             tail},
        // Flag 0x40 wins over 0x80; type 4, state 7 and activity 45 draw no line.
        {4, 0xC0, 7, 45, false, false,
         "label [Guard] 1.5 0 255 0|label [(why)] 3 255 255 255|"
         "label [Object: <none>] 3 255 255 255|" +
             tail},
        // Attacking without an attacked entity: no state line, no weapon lines.
        {2, 0, 2, 44, false, false,
         "label [Rita] 3 255 0 0|label [bartering] 3 255 255 130|label [(why)] 3 255 255 255|"
         "label [Object: <none>] 3 255 255 255|" +
             tail},
        {3, 0, 2, 27, true, false,
         "label [Rita] 3 0 0 255|label [attacking Foe] 3 228 63 51|"
         "label [delivering reinforcement] 3 255 255 130|label [(why)] 3 255 255 255|"
         "label [Object: <none>] 3 255 255 255|" +
             tail +
             "|label [My weapons: pistol, <none>] 3 253 244 127|"
             "label [Opponent's: <none>, <none>] 3 253 244 127|"
             "label [Intensity: 0.25] 3 253 244 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Starts each row from a fresh state, so no field of the row before carries over.
        brain->st = Npc_Behaviour_State();
        brain->st.type = c.type;
        brain->st.flags = c.flags;
        brain->st.number = c.number;
        brain->st.activity = c.activity;
        brain->st.reason = "why";
        brain->st.attacked = c.attacked ? foe : nullptr;
        brain->st.object = c.object ? crate : nullptr;
        brain->st.fear = 0.5f;
        brain->st.intensity = 0.25f;
        brain->st.my_weapons[0] = "pistol";
        Log().clear();
        npc->Draw(nullptr);
        std::string got;
        // Joins the label lines with bars, none in front of the first, so that one comparison
        // covers their order, number, text, size and colour.
        for (const std::string& line : Lines_Of("label"))
            got += (got.empty() ? "" : "|") + line;
        EXPECT_EQ(got, c.lines);
    }
}

TEST_F(Npc_Draw_Test, The_Label_Colour_Shows_Sleep_And_Detail_Level) {
    struct Case {
        bool asleep;
        uint8_t level;
        std::string color;
    };
    // The last row has the same level as the first and differs only in being asleep, so black can
    // come only from the sleep flag, which wins over the level's colour.
    const Case cases[] = {
        {false, NPC_DETAIL_NEAR, "color 0 180 0"},
        {false, NPC_DETAIL_MIDDLE, "color 180 180 0"},
        {false, NPC_DETAIL_FAR, "color 180 0 0"},
        {true, NPC_DETAIL_NEAR, "color 0 0 0"},
    };
    auto* brain = new Showing_Brain;
    HumanEntity* npc = Npc(Vector3D(1000, 0, 0), brain);
    Settings_On(true, false, false, false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        npc->detail_level = c.level;
        // The NPC is shared by the rows, so the flag is set or cleared explicitly each time.
        if (c.asleep)
            npc->Set_Flags(EXEC_SLEEPING);
        else
            npc->Clear_Flags(EXEC_SLEEPING);
        Log().clear();
        npc->Draw(nullptr);
        EXPECT_EQ(Kinds({"clear", "color", "label"}),
                  (std::vector<std::string>{"clear", "color", "label"}));
        // The whole list is compared, so a second colour call in the same draw would fail too.
        EXPECT_EQ(Lines_Of("color"), std::vector<std::string>{c.color});
    }
    // The last row leaves the NPC asleep; it is woken again before the fixture is taken down.
    npc->Clear_Flags(EXEC_SLEEPING);
}

TEST(Npc_Draw_Names, Activities_And_States_By_Number) {
    // A sample with the edges: numbers that share a name (26 and 27, 36 and 41, 37 and 42), and 45
    // and -1, which have none. The leading spaces in some names are part of the text.
    const std::pair<int32_t, const char*> activities[] = {
        {0, "just entered state"},
        {6, "  randomly"},
        {18, "not AI controlled"},
        {26, "delivering reinforcement"},
        {27, "delivering reinforcement"},
        {28, "  to guard point"},
        {36, "braking"},
        {37, "exiting car"},
        {41, "braking"},
        {42, "exiting car"},
        {43, "running away"},
        {44, "bartering"},
        {45, nullptr},
        {-1, nullptr},
    };
    for (const auto& [n, name] : activities) {
        SCOPED_TRACE(n);
        // A number without a name must give a null pointer, not an empty string.
        if (name)
            EXPECT_STREQ(Npc_Activity_Name(n), name);
        else
            EXPECT_EQ(Npc_Activity_Name(n), nullptr);
    }
    // The two names run against their numbers: 4 is "annoyed 2" and 5 is "annoyed 1".
    EXPECT_STREQ(Npc_State_Name(4), "annoyed 2");
    EXPECT_STREQ(Npc_State_Name(5), "annoyed 1");
    // State 7 has no name, which is why the panel row with that number shows no state line.
    EXPECT_EQ(Npc_State_Name(7), nullptr);
    EXPECT_EQ(Npc_State_Name(-1), nullptr);
}

} // namespace
