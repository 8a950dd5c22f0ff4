// The HUD's damage diagrams (see damage_diagram.h).
#include "hud/damage_diagram.h"

#include "hud/hud_utility.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_element.h"

#include <cstring>

namespace {

// Builds the car and body damage diagrams and decides which pictures a zone shows. The builders
// walk a table of parts, bind each zone to a model node with SetPart and then add its pictures
// with AddState. That order is required, because AddState turns percentages into hit points using
// the maximum SetPart found. For drawing, Look classifies the zone and reads its current hit
// points, which States_At turns into picture indices. Without a texture manager a picture just
// records its name, source and offset, with a fixed size of 64 x 64.
void Set_Picture(Picture& picture, TextureManager* textures, const char* texture,
                 const Picture_Source& source, int x, int y) {
    if (textures) {
        picture.Set_With_Offset(textures, texture, source, x, y);
        return;
    }
    std::strncpy(picture.name, texture, PICTURE_NAME_SIZE - 1);
    picture.source = source;
    picture.offset_x = x, picture.offset_y = y;
    picture.width = picture.height = 64;
}

// Takes both x values first, then both y values: Rect(30, 85, 25, 94) is left 30, right 85, top
// 25, bottom 94. The number columns of the car's table use the same order.
Picture_Source Rect(int x0, int x1, int y0, int y1) {
    Picture_Source s;
    s.left = x0, s.right = x1, s.top = y0, s.bottom = y1;
    return s;
}

// Hit points of a node: its hull's current and maximum, false without an element.
bool Node_Hit_Points(const CModelNode* node, int32_t& hp, int32_t& max) {
    if (!node || !node->element)
        return false;
    // An element without a hull counts as 100 of 100, so it stays above every damage range and
    // shows as healthy.
    hp = node->hull ? node->hull->current_hit_points : 100;
    max = node->hull ? node->hull->hit_points : 100;
    return true;
}

// The three states of a part: light, heavy, destroyed.
void Three_States(CDamageZone& zone, TextureManager* textures, const char* light, const char* heavy,
                  const char* destroyed, const Picture_Source& source, int x, int y) {
    // The destroyed state has to come last, because a lost node shows the last state. Neighbouring
    // ranges share a bound and the upper one is exclusive, so they neither overlap nor leave a
    // gap: with a maximum of 200, light is 100 to 149, heavy 2 to 99 and destroyed anything below
    // 2.
    zone.AddState(50, 75, textures, light, source, x, y);
    zone.AddState(1, 50, textures, heavy, source, x, y);
    zone.AddState(0, 1, textures, destroyed, source, x, y);
}

} // namespace

void CDamageZone::SetPart(const char* name, const CModel* model) {
    node_name = name ? name : "";
    // These defaults describe an unbound zone. Without a model they stay, so Look answers
    // ZONE_NOTHING while states can still be added against 100 hit points.
    node = 0xFFFF;
    missing = true;
    node_max = 100;
    if (!model)
        return;
    if (const CModelNode* found = model->FindNode(name, false)) {
        // The index is kept, not the node's address, so Look fetches the node afresh from the
        // model it is given.
        node = found->index;
        missing = false;
        int32_t hp = 0, max = 0;
        if (Node_Hit_Points(found, hp, max))
            node_max = max;
        return;
    }
    // A node that only the prototype has leaves missing false and the index at 0xFFFF. Look then
    // finds no such node and reports it as lost, so a part already torn off when the diagram is
    // built still shows as destroyed.
    missing = !(model->prototype && model->prototype->FindNode(name, false));
}

void CDamageZone::AddState(float lower_percent, float upper_percent, TextureManager* textures,
                           const char* texture, const Picture_Source& source, int x, int y) {
    if (int(states.size()) >= DAMAGE_ZONE_MAX_STATES)
        return;
    State state;
    Set_Picture(state.picture, textures, texture, source, x, y);
    // A lower percentage of 0 drops the bound altogether, so hit points below zero still match.
    // Other bounds are cut to whole points: 75 % of 250 is 187.5 and becomes 187.
    state.lower = lower_percent == 0 ? DAMAGE_NO_LOWER_BOUND
                                     : int32_t(lower_percent * float(node_max) * 0.01f);
    state.upper = int32_t(float(node_max) * upper_percent * 0.01f);
    states.push_back(std::move(state));
}

// The hit points are meaningful only with ZONE_HIT_POINTS; for a lost node they are not written at
// all.
Damage_Zone_Look CDamageZone::Look(const CModel* model, int32_t& hit_points) const {
    if (missing || !model)
        return ZONE_NOTHING;
    // The range test comes before the access, since the model may now have fewer nodes than when
    // the zone was bound. A slot holding a node with another index counts as lost as well.
    const CModelNode* n = node < model->Node_Count() ? model->Node(node) : nullptr;
    if (n && n->index == node) {
        int32_t max = 0;
        if (!Node_Hit_Points(n, hit_points, max))
            return ZONE_NOTHING;
        // The flag is read from geometry objects; an element of another type skips this test and
        // is judged by its hit points.
        const auto* geometry = dynamic_cast<const CGeomObject*>(n->element);
        if (geometry && (geometry->element_flags & DAMAGE_NODE_NO_DAMAGE))
            return ZONE_NOTHING;
        return ZONE_HIT_POINTS;
    }
    return ZONE_LOST;
}

// An empty result is normal and means that nothing is drawn, as for a healthy part. Every matching
// state is returned, so overlapping ranges would be drawn together.
std::vector<int> CDamageZone::States_At(int32_t hit_points) const {
    std::vector<int> drawn;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].lower <= hit_points && hit_points < states[i].upper)
            drawn.push_back(int(i));
    return drawn;
}

std::unique_ptr<CDamageDiagram> Build_Car_Diagram(TextureManager* textures, const CModel* model) {
    auto diagram = std::make_unique<CDamageDiagram>();
    Set_Picture(diagram->base, textures, "car-inf.mt", Rect(0, 32, 0, 64), 588, 12);
    // Position and source can each be given as numbers or as text. Where the text is not null it
    // replaces the numbers, which are then just filler zeros.
    struct Part {
        const char* node;
        const char* place; // "(x;y)..." or null for x, y
        int x, y;
        const char* source; // "(x0;y0) - (x1;y1)" or null for the rectangle
        int x0, x1, y0, y1;
        bool glass;
    };
    static const Part PARTS[] = {
        {"wheel_l_f", nullptr, 1, 13, nullptr, 1, 1, 12, 19, false},
        {"wheel_r_f", nullptr, 31, 13, nullptr, 1, 1, 12, 19, false},
        {"wheel_l_b", nullptr, 1, 46, nullptr, 1, 1, 12, 19, false},
        {"wheel_r_b", nullptr, 31, 46, nullptr, 1, 1, 12, 19, false},
        {"glass_f", "(7;26) - (24;32)", 0, 0, "(40;8) - (57;14)", 0, 0, 0, 0, true},
        {"glass_b", "(7;47) - (25;52)", 0, 0, "(39;20) - (58;26)", 0, 0, 0, 0, true},
        {"glass_l_f", "(7;30) - (7;44)", 0, 0, "(7;29) - (8;44)", 0, 0, 0, 0, true},
        {"glass_r_f", "(23;30) - (25;44)", 0, 0, "(10;28) - (14;44)", 0, 0, 0, 0, true},
        {"wing_l_f", nullptr, 3, 6, nullptr, 2, 7, 6, 25, false},
        {"wing_r_f", nullptr, 25, 7, nullptr, 9, 13, 6, 25, false},
        {"wing_l_b", nullptr, 3, 44, nullptr, 3, 5, 44, 59, false},
        {"wing_r_b", nullptr, 26, 45, nullptr, 7, 9, 45, 59, false},
        {"hood", nullptr, 7, 2, nullptr, 15, 32, 1, 24, false},
        {"trunk", nullptr, 8, 55, nullptr, 14, 31, 42, 49, false},
        {"roof", nullptr, 9, 34, nullptr, 15, 30, 28, 39, false},
        {"door_l_f", nullptr, 5, 28, nullptr, 4, 4, 27, 43, false},
        {"door_r_f", nullptr, 28, 28, nullptr, 4, 4, 27, 43, false},
    };
    for (const Part& p : PARTS) {
        auto zone = std::make_unique<CDamageZone>();
        zone->SetPart(p.node, model);
        int x = p.x, y = p.y;
        if (p.place)
            ParsePoint(x, y, p.place);
        Picture_Source source = Rect(p.x0, p.x1, p.y0, p.y1);
        if (p.source)
            ParseRect(source, p.source);
        // Glass has a single picture for everything below half. Being the only state it is also
        // the last, so lost glass shows the same picture.
        if (p.glass)
            zone->AddState(0, 50, textures, "damegcar.mt", source, x, y);
        else
            Three_States(*zone, textures, "damegcar1.mt", "damegcar.mt", "damegcar2.mt", source, x,
                         y);
        diagram->zones.push_back(std::move(zone));
    }
    // The engine: its three states are three rectangles of one texture.
    auto engine = std::make_unique<CDamageZone>();
    engine->SetPart("engine", model);
    int x = 0, y = 0;
    ParsePoint(x, y, "(12;5) - (20;22)");
    Picture_Source light, heavy, destroyed;
    ParseRect(light, "(37;24) - (45;41)");
    ParseRect(heavy, "(50;24) - (58;41)");
    ParseRect(destroyed, "(50;44) - (58;61)");
    // Three_States takes three textures and one source, while here one texture holds three
    // sources, so the states are added singly. Each source is 8 x 17, and the order light, heavy,
    // destroyed must be kept for a lost engine.
    engine->AddState(50, 75, textures, "damegcar.mt", light, x, y);
    engine->AddState(1, 50, textures, "damegcar.mt", heavy, x, y);
    engine->AddState(0, 1, textures, "damegcar.mt", destroyed, x, y);
    diagram->zones.push_back(std::move(engine));
    return diagram;
}

std::unique_ptr<CDamageDiagram> Build_Human_Diagram(TextureManager* textures, const CModel* model) {
    auto diagram = std::make_unique<CDamageDiagram>();
    // The figure is cut from its texture starting at (30, 25), which is the offset taken off each
    // zone's position below.
    Set_Picture(diagram->base, textures, "Men-inf.mt", Rect(30, 85, 25, 94), 131, 415);
    // Columns are node name, place on the figure's texture and source in the damage textures.
    // MAN(SUIT)25 is listed twice: two adjoining pieces, x 58 to 63 and 63 to 69, follow the same
    // node and so change together.
    static const char* const ZONES[][3] = {
        {"MAN(SUIT)159", "(56;37) - (57;45)", "(2;11) - (3;19)"},
        {"MAN(SUIT)136", "(55;47) - (56;51)", "(1;21) - (2;25)"},
        {"MAN(SUIT)174", "(54;53) - (55;56)", "(0;27) - (1;30)"},
        {"MAN(SUIT)203", "(71;36) - (74;44)", "(17;10) - (20;18)"},
        {"MAN(SUIT)169", "(72;46) - (74;51)", "(18;20) - (20;25)"},
        {"MAN(SUIT)210", "(71;53) - (73;56)", "(17;27) - (19;30)"},
        {"MAN(SUIT)133", "(57;53) - (62;63)", "(22;19) - (26;29)"},
        {"MAN(SUIT)88", "(59;65) - (60;70)", "(5;39) - (6;44)"},
        {"MAN(SUIT)188", "(55;72) - (59;74)", "(1;46) - (5;48)"},
        {"MAN(SUIT)122", "(64;53) - (69;64)", "(28;19) - (33;30)"},
        {"MAN(SUIT)105", "(69;65) - (72;72)", "(15;39) - (18;46)"},
        {"MAN(SUIT)222", "(71;74) - (74;75)", "(17;48) - (20;49)"},
        {"MAN(SUIT)25", "(63;34) - (69;44)", "(9;8) - (16;18)"},
        {"MAN(SUIT)25", "(58;34) - (63;44)", "(22;0) - (27;10)"},
        {"MAN(SUIT)65", "(60;45) - (66;49)", "(24;11) - (30;15)"},
        {"MAN(SUIT)95", "(60;51) - (66;54)", "(6;25) - (12;28)"},
        {"MAN(SUIT)10", "(62;26)  - (67;32)", "(8;0) - (13;6)"},
    };
    for (const auto& z : ZONES) {
        auto zone = std::make_unique<CDamageZone>();
        zone->SetPart(z[0], model);
        int x = 0, y = 0;
        ParsePoint(x, y, z[1]);
        Picture_Source source;
        ParseRect(source, z[2]);
        // Moves the place from texture coordinates to those of the cut-out figure: (56;37) in the
        // first row becomes (26, 12).
        Three_States(*zone, textures, "damegmen1.mt", "damegmen.mt", "damegmen2.mt", source, x - 30,
                     y - 25);
        diagram->zones.push_back(std::move(zone));
    }
    return diagram;
}
