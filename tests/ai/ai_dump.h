// A text dump of a loaded AI world for golden comparisons: per level its crossroads, road
// sections with their lane graph (co-edges with their matrices, shortcuts), walkways, lawns and
// the cells' registrations; then the first location world's objects by table index, its
// traffic-light groups, portals and elevators. Numbers with three decimals.
#pragma once

#include "ai/ai_world.h"
#include "support/test_support.h"

#include <map>
#include <string>

namespace ai_test {

// Builds the dump in two passes over the levels: the first gives each crossroads, road and walkway
// a short name, the second prints the elements and writes references between them as those names.
// No address reaches the text, so two loads of the same world can be compared as strings. The
// order of the lines is the order of the world's own containers, and reordering one changes the
// dump.
inline std::string Dump_Ai_World(const AIWorldData& d) {
    using test::Format;
    std::string t = Format("world %.3f %.3f %.3f %.3f square %.3f version %u type %d\n",
                           double(d.min_x), double(d.min_y), double(d.max_x), double(d.max_y),
                           double(d.square_size), d.version, d.world_type);
    // Without an instance w is null: the levels are still printed, but door kinds are left out and
    // the dump ends after the levels.
    const AIWorldSmall* w = d.instances.empty() ? nullptr : d.instances[0].get();
    // Names of the elements: R<level>.<index>, W<level>.<index>, C<level>.<index>.
    std::map<const void*, std::string> names;
    // The names have to be complete before any printing, since a road line already refers to
    // crossroads and a vertex of the graph may lead on to later elements. The key is the bare
    // address, so a pointer of another static type finds its name only if it converts to the same
    // address.
    for (size_t l = 0; l < d.levels.size(); ++l) {
        const AIWorldLevel& level = d.levels[l];
        for (size_t i = 0; i < level.crossroads.size(); ++i)
            names[level.crossroads[i].get()] = Format("C%zu.%zu", l, i);
        for (size_t i = 0; i < level.roads.size(); ++i)
            names[level.roads[i].get()] = Format("R%zu.%zu", l, i);
        for (size_t i = 0; i < level.walkways.size(); ++i)
            names[level.walkways[i].get()] = Format("W%zu.%zu", l, i);
    }
    // A null pointer gives "-", while a pointer to something that got no name gives "?", which
    // keeps an absent link apart from one leading outside the levels' lists.
    const auto name = [&names](const void* p) {
        auto it = names.find(p);
        return p ? (it == names.end() ? std::string("?") : it->second) : std::string("-");
    };
    // Vertices are not in the name map; they are identified by the id they carry, so vertex 12
    // prints as "v12".
    const auto vertex = [](const DOutGraphVertex* v) {
        return v ? Format("v%u", v->file_id) : std::string("-");
    };
    // The letter before each index tells which kind of door it refers to, "e" for an elevator and
    // "o" otherwise: index 0 prints as "e0" or "o0". The part in brackets shows what the index
    // resolves to in the first instance, with "-" where the lookup gives null.
    const auto doors = [w](const DSection& s) {
        std::string t = Format(" doors back %s%d front %s%d", s.back_door_is_elevator ? "e" : "o",
                               s.back_door, s.front_door_is_elevator ? "e" : "o", s.front_door);
        if (w) {
            const DDoorNode* back = s.GetBackDoor(*w);
            const DDoorNode* front = s.GetFrontDoor(*w);
            t += Format(" (%c %c)", back ? back->door_kind : '-', front ? front->door_kind : '-');
        }
        return t;
    };
    const auto objects = [](const DSection& s) {
        std::string t = " objects";
        for (int32_t index : s.objects.indexes)
            t += Format(" %d", index);
        return t;
    };
    for (size_t l = 0; l < d.levels.size(); ++l) {
        const AIWorldLevel& level = d.levels[l];
        t += Format("level %zu cells %dx%d\n", l, level.cols, level.rows);
        for (const auto& c : level.crossroads) {
            t += Format(" %s group %d roads", name(c.get()).c_str(), c->traffic_group);
            // The loop is bounded by road_count, so only that many entries of roads are read.
            for (int i = 0; i < c->road_count; ++i)
                t += " " + name(c->roads[i]);
            t += "\n";
        }
        for (const auto& r : level.roads) {
            t += Format(" %s %c (%.3f,%.3f)-(%.3f,%.3f) z %.3f %.3f length %.3f lanes %d %d "
                        "width %.3f cross back %s forward %s",
                        name(r.get()).c_str(), r->kind, double(r->GetStart().x),
                        double(r->GetStart().y), double(r->GetEnd().x), double(r->GetEnd().y),
                        double(r->start_height), double(r->end_height), double(r->length),
                        r->forward_lanes, r->backward_lanes, double(r->lane_width),
                        name(r->back_cross).c_str(), name(r->forward_cross).c_str());
            t += doors(*r) + objects(*r) + "\n";
            // The kind letter alone justifies the static_cast: a section marked 'p' must really be
            // a ParkingSection, as nothing checks it at run time.
            if (r->kind == 'p') {
                const auto& p = static_cast<const ParkingSection&>(*r);
                t += Format("  boxes sides %d count %d length %.3f width %.3f\n", p.box_sides,
                            p.box_count, double(p.box_length), double(p.box_width));
            }
            // Either group may be null, as on a road with lanes in one direction only, and is then
            // passed over.
            for (const DLaneGroup* g : {r->forward_group.get(), r->backward_group.get()}) {
                if (!g)
                    continue;
                // The direction printed comes from the group's own flag, not from its place in the
                // loop, so a group stored on the wrong side shows up in the text.
                t += Format("  %s lanes %d out %s\n",
                            g->flags & PASSAGE_FORWARD ? "forward" : "backward", g->lane_count,
                            vertex(g->out_vertex).c_str());
                // The turns hang on the group's in vertex, which must exist here, whereas the out
                // vertex is allowed to be null.
                for (const auto& e : g->in_vertex->co_edges) {
                    t += Format("   to %s uturn %d matrix", vertex(e->out_vertex).c_str(),
                                e->u_turn);
                    // One matrix row is one byte printed as two hex digits: a row with its two
                    // lowest bits set gives "03".
                    for (uint8_t row : e->matrix)
                        t += Format(" %02x", row);
                    t += "\n";
                }
                if (g->out_vertex && g->out_vertex->shortcut) {
                    const DShortcut& s = *g->out_vertex->shortcut;
                    t += "   shortcut";
                    for (const DShortcutStep& step : s.steps)
                        t += Format(" %s@%.3f", vertex(step.vertex).c_str(), double(step.cost));
                    // The in vertex where the shortcut ends is shown through the out vertex of its
                    // group, or "-" if either link is missing. The temporary string behind c_str()
                    // lives until the whole statement ends, so Format may read it.
                    t += Format(" end %s in @%.3f\n",
                                s.in_vertex && s.in_vertex->group
                                    ? vertex(s.in_vertex->group->out_vertex).c_str()
                                    : "-",
                                double(s.total_cost));
                }
            }
        }
        for (const auto& way : level.walkways) {
            t += Format(" %s %c (%.3f,%.3f)-(%.3f,%.3f) z %.3f %.3f lanes %d %d nodes %d %d",
                        name(way.get()).c_str(), way->kind, double(way->GetStart().x),
                        double(way->GetStart().y), double(way->GetEnd().x), double(way->GetEnd().y),
                        double(way->start_height), double(way->end_height), way->forward_lanes,
                        way->backward_lanes, way->start_node->file_number,
                        way->end_node->file_number);
            // As with parking sections, the letter 'x' has to guarantee the type for this cast.
            if (way->kind == 'x')
                t +=
                    Format(" crossing object %d", static_cast<const WalkWayCrossing&>(*way).object);
            t += doors(*way) + objects(*way) + "\n";
        }
        for (const auto& lawn : level.lawns) {
            t += Format(" lawn flags %d knots", lawn->flags);
            for (const DPoint2& k : lawn->knots)
                t += Format(" (%.3f,%.3f)", double(k.x), double(k.y));
            t += "\n";
        }
        for (int i = 0; i < int(level.cells.size()); ++i) {
            const DGraphContainer& c = level.cells[size_t(i)];
            // Empty cells print nothing, so the cell numbers in the dump may have gaps.
            if (c.roads.empty() && c.walkways.empty() && c.lawns.empty())
                continue;
            t += Format(" cell %d:", i);
            for (const RoadSection* r : c.roads)
                t += " " + name(r);
            for (const WalkWay* way : c.walkways)
                t += " " + name(way);
            // Lawns have no names, so a cell shows only how many it holds.
            if (!c.lawns.empty())
                t += Format(" lawns %zu", c.lawns.size());
            t += "\n";
        }
    }
    // This return also skips the traffic-light programs at the end, although they belong to d and
    // not to the instance.
    if (!w)
        return t;
    for (size_t i = 0; i < w->section_objects.size(); ++i) {
        const DSectionObject& o = *w->section_objects[i];
        std::string line = Format("object %zu type %c h %.3f on %s", i, char(o.type), double(o.h),
                                  name(o.owner).c_str());
        // The table mixes object types, so the run-time type decides which details follow; an
        // object that is neither lamp nor door keeps just the common part.
        if (const auto* lamp = dynamic_cast<const DTrafficLamp*>(&o)) {
            line +=
                Format(" lamp l %d r %d fwd %d bwd %d group %d order %d code %d", lamp->left_turn,
                       lamp->right_turn, lamp->forward, lamp->backward,
                       lamp->group ? lamp->group->IndexInManager() : -1, lamp->order, lamp->code);
            for (const DLampModel& m : lamp->models)
                line += Format(" model (%.3f,%.3f,%.3f) %s", double(m.x), double(m.y), double(m.z),
                               m.prefix.c_str());
        }
        if (const auto* door = dynamic_cast<const DDoorObject*>(&o))
            line += Format(" door id %u state %d", door->door_id, door->state);
        t += line + "\n";
    }
    for (size_t g = 0; g < w->traffic.groups.size(); ++g) {
        const DMasterLight& group = *w->traffic.groups[g];
        t += Format("group %zu crossroad %s program %d state %d lamps", g,
                    name(group.crossroad).c_str(), group.program, group.state);
        // Each lamp is looked up by address in the object table, so the numbers match the "object"
        // lines above while keeping the group's own lamp order. A lamp that is not in the table
        // adds nothing to the line.
        for (const DTrafficLamp* lamp : group.lamps)
            for (size_t i = 0; i < w->section_objects.size(); ++i)
                if (w->section_objects[i].get() == lamp)
                    t += Format(" %zu", i);
        t += "\n";
    }
    for (size_t l = 0; l < w->levels.size(); ++l)
        for (const auto& p : w->levels[l].portals)
            t += Format("portal level %zu port %d section %s partner %s\n", l, p->port_id,
                        name(p->section).c_str(), p->partner ? "yes" : "no");
    for (const auto& e : w->elevators) {
        t += Format("elevator %u floors %d sections", e->id, e->floor_count);
        for (const DSection* s : e->sections)
            t += " " + name(s);
        t += " doors";
        // A missing door prints as "-" so that the later ones keep their position: an empty first
        // entry followed by door 501 gives "- 501".
        for (const DDoorObject* door : e->floor_doors)
            t += door ? Format(" %u", door->door_id) : std::string(" -");
        t += "\n";
    }
    t += Format("programs %zu\n", d.programs.size());
    for (size_t i = 0; i < d.programs.size(); ++i) {
        const TrafficLightProgram& p = d.programs[i];
        t += Format("program %zu lights %d states %d:", i, p.lights, p.states);
        for (int s = 0; s < p.states; ++s) {
            t += Format(" %.3f[", double(p.durations[size_t(s)]));
            // The codes lie in one flat array, state after state. With 3 lights, light 1 of state
            // 2 is at 2 * 3 + 1 = 7.
            for (int k = 0; k < p.lights; ++k)
                t += Format("%s%d", k ? " " : "", p.codes[size_t(s * p.lights + k)]);
            t += "]";
        }
        t += "\n";
    }
    return t;
}

} // namespace ai_test
