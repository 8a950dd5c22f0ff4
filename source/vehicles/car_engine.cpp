// The car's engine, gearbox and drive: the gear table and torque curve, the engine's health
// from its "engine" part, and the gear letter of the speedometer.
#include "vehicles/car_entity.h"

#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>

namespace {

constexpr float KMH = 0.2777778f; // m/s per km/h

} // namespace

void CarEntity::Build_Gear_Table() {
    // The descriptor's values: gear top speeds (km/h), gear count, engine response R (rev
    // rate 100 / R) and the time to 100 km/h.
    const auto& desc = static_cast<const CCarBodyDesc&>(*Model()->Body_Desc());
    forward_gear_count = uint8_t(std::clamp<int32_t>(desc.value_i5, 1, CAR_FORWARD_GEARS));
    const float response = desc.values_a[3] > 0 ? desc.values_a[3] : 2.0f;
    const float time_to_100 = desc.value_5 > 0 ? desc.value_5 : 5.0f;
    for (int g = 0; g < CAR_GEAR_ROWS; ++g) {
        Car_Gear& row = gears[g];
        row = Car_Gear{};
        row.rev_rate = 100.0f / response;
        const int speed_index = (g >= 1 && g <= CAR_FORWARD_GEARS) ? g - 1 : 0;
        const float top = std::max(desc.speeds[speed_index] * KMH, 0.01f);
        row.ratio = 100.0f * wheel_turn_distance / top;
    }
    gears[CAR_GEAR_NEUTRAL].ratio = 0;
    gears[CAR_GEAR_REVERSE].ratio = -(gears[1].ratio + gears[2].ratio) * 0.5f;
    const Car_Gear& first = gears[1];
    const float denominator = wheel_turn_distance * first.torque_at_second_knee * first.ratio;
    force_constant = denominator > 0 ? Chassis().mass * 27.77777f / time_to_100 *
                                           float(driven_wheel_count) / denominator
                                     : 0;
    top_speed = std::max(desc.speeds[forward_gear_count - 1] * KMH, 0.01f);
}

void CarEntity::Gear_Letter(char* text) const {
    if (gear == CAR_GEAR_NEUTRAL)
        text[0] = 'N';
    else if (gear >= 1 && gear <= CAR_FORWARD_GEARS)
        text[0] = char('0' + gear);
    else if (gear == CAR_GEAR_REVERSE)
        text[0] = 'R';
    else
        text[0] = 'X';
    text[1] = 0;
}

float CarEntity::Engine_Health() const {
    if (engine_node == CAR_NO_ENGINE)
        return 0;
    const CModelNode* node = Model()->Node(engine_node);
    if (!node || node->index != engine_node || !node->hull)
        return 0;
    return float(node->hull->current_hit_points) / engine_max_hit_points;
}

bool CarEntity::Engine_Alive() const {
    return Engine_Health() > 0;
}

Vector3D CarEntity::Engine_Position() const {
    if (engine_node == CAR_NO_ENGINE || !Model()->Node(engine_node))
        return fields.position;
    Vector3D p = Model()->Transform(engine_node).position;
    p.Rotate(fields.orientation);
    return p + fields.position;
}
