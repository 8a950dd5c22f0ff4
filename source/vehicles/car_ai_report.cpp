// The developer reports of an AI car (car_ai_report.h).
#include "vehicles/car_ai_report.h"

#include "ai/ai_queries.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_entity.h"

#include <cmath>
#include <cstdio>

namespace {

// The text is cut to 199 characters. The format must take doubles, at most two; a format with one
// conversion ignores b.
std::string Format(const char* format, double a, double b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format_Int(const char* format, int a) {
    char text[200];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// A null AI or one without a car gives an empty name, so the threat lines then show just the
// quotes.
std::string Name_Of(const CCarAI* ai) {
    return ai && ai->Car() ? ai->Car()->Name().Text() : "";
}

} // namespace

// The mode picks the opening words, the parking kind extends them in Parking only, and the phase
// adds the bracketed end. Parking with kind 1 while Maneuvering reads "Parking on a perpendicular
// parking (maneuvering)". The words in modes are looked up by the mode's number, so their order
// must follow the numbering of the modes.
std::string Car_AI_Mode_Text(int mode, int phase, int parking_kind) {
    // The Braking mode shows only its phase.
    static const char* const modes[] = {"Going to target ",  "Wandering ", "Idle ",
                                        "Parked ",           "Unparking ", "Parking ",
                                        "Flying ",           "",           "Frenzy chasing ",
                                        "Priority driving ", "Chasing "};
    static const char* const kinds[] = {"by the side of the road ", "on a perpendicular parking ",
                                        "on a inclined parking ", "ERRONEUSLY "};
    // Bounds match the eleven entries of modes; a mode outside them leaves the text empty, but the
    // phase may still be added.
    std::string text = mode >= 0 && mode <= 10 ? modes[mode] : "";
    if (mode == Parking && parking_kind >= 0 && parking_kind <= 3)
        text += kinds[parking_kind];
    switch (phase) {
    case Finished:
        text += "(stopped)";
        break;
    case OnRoute:
    case ToRoad:
    case ToDestination:
        text += "(normal driving)";
        break;
    // Waiting outside Parking and Unparking adds nothing.
    case Waiting:
        if (mode == Parking)
            text += "(looking for spare place)";
        else if (mode == Unparking)
            text += "(waiting for road to free)";
        break;
    case Maneuvering:
        if (mode == Parking || mode == Unparking)
            text += "(maneuvering)";
        break;
    default:
        break;
    }
    return text;
}

std::vector<std::string> Car_AI_Mode_Report(const CCarAI& ai, const std::string& name,
                                            const std::string& plate) {
    std::vector<std::string> lines;
    char head[300];
    // The speed is turned from m/s into km/h: 10 shows as V = 36.00. A long name is cut at the end
    // of the buffer, which takes the plate, speed and level with it.
    std::snprintf(head, sizeof head, "\"%s\" %s V = %.2f level %d", name.c_str(), plate.c_str(),
                  double(ai.lamer.speed * 3.6f), int(ai.pilot.level));
    lines.push_back(head);
    lines.push_back("*Car*");
    lines.push_back(Car_AI_Mode_Text(ai.mode, ai.phase, ai.driver.parking_kind));
    lines.push_back("*Driver*");
    lines.push_back("Just driving");
    lines.push_back("*Lamer*");
    // Standing is tested first, so a stopped car reports it whatever its route. A moving car
    // follows a lane only if its first waypoint has a lane group; with no waypoints it counts as
    // going straight to a point.
    lines.push_back(ai.lamer.Standing() ? "Standing"
                    : !ai.driver.waypoints.empty() && ai.driver.waypoints.front().group
                        ? "Following lane"
                        : "Straight to point");
    // The kinematic model does not slide.
    lines.push_back(Format("Error %.5f, %.5f", 0.0, 0.0));
    return lines;
}

// Reads the state the driver already holds and decides nothing anew, apart from the section
// lookup. The obstacle is the one reason for braking; the threats listed further down may be held
// without causing it.
std::vector<std::string> Car_AI_Threat_Report(const CCarAI& ai) {
    const CCarDriver& d = ai.driver;
    std::vector<std::string> lines;
    lines.push_back("------------------------------------");
    switch (d.obstacle) {
    case OBSTACLE_LIGHT:
        lines.push_back("Braking at traffic light");
        break;
    case OBSTACLE_AHEAD:
        lines.push_back("Road ahead is occupied");
        break;
    case OBSTACLE_LOOSE:
        lines.push_back("Something blocks the way");
        break;
    case OBSTACLE_LANE_CHANGE:
        lines.push_back("Cannot change lane - braking");
        break;
    case OBSTACLE_YIELD:
        lines.push_back("Giving way to a car at the junction");
        break;
    default:
        lines.push_back("Nothing in the way");
        break;
    }
    // Forward is the default without a route or a lane group. Otherwise the group must be the
    // forward_group of its own section; a group without a section counts as backwards.
    bool forward = true;
    if (!d.waypoints.empty() && d.waypoints.front().group) {
        const DLaneGroup* g = d.waypoints.front().group;
        forward = g->section && g->section->forward_group.get() == g;
    }
    lines.push_back(forward ? "Going forward" : "Going backwards");
    if (ai.mode == Chasing)
        lines.push_back("Chasing");
    // The world is tested first because FindSectionAt takes it by reference.
    const bool on_road = ai.World() && FindSectionAt(ai.lamer.position.x, ai.lamer.position.y,
                                                     ai.pilot.level, 1, *ai.World());
    lines.push_back(on_road ? "On road" : "Off road");
    lines.push_back(d.light_distance >= 0 ? "Looking for GREEN light" : "Looking for ");
    lines.push_back(Format_Int("Current lane %d ", d.Lane()));
    lines.push_back(Format_Int("Change lane limit %d ", d.change_limit));
    // A held cross threat is listed even when the car does not yield to it; BRAKING appears only
    // while the obstacle is OBSTACLE_YIELD.
    if (d.cross_threat)
        lines.push_back("CROSS_THREAT '" + Name_Of(d.cross_threat) +
                        (d.obstacle == OBSTACLE_YIELD ? "' - BRAKING!" : "' - OK"));
    if (d.ahead_threat) {
        // The distance runs between the two lamer positions in the plane, not between bumpers: an
        // offset of (3, 4) shows as 5.00.
        const float gap = std::sqrt(Length_Sq(d.ahead_threat->lamer.position - ai.lamer.position));
        lines.push_back("FWD_THREAT '" + Name_Of(d.ahead_threat) + "'" +
                        Format(" dist '%.2f'", double(gap)) +
                        (d.obstacle == OBSTACLE_AHEAD ? " - BRAKING!" : " - OK"));
    }
    if (d.obstacle == OBSTACLE_LIGHT)
        lines.push_back(Format("Stopping at traffic light dist %.2f", double(d.light_distance)));
    return lines;
}
