// Part temperatures of the physical entity: the heated-part list, the per-frame temperature
// step with fire and heat damage, heating near a point and the "heat" events.
#include "physics/temperatures.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "physics/contacts.h"
#include "physics/dynamic_entity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

Heat_Services& Temperature_Services() {
    static Heat_Services services;
    return services;
}

namespace {

// Ignition temperature of a part without a material (degrees).
constexpr float DEFAULT_IGNITION = 200.0f;
// The highest temperature heating near a point gives (degrees).
constexpr float HEAT_NEAR_POINT_LIMIT = 500.0f;
// Steps longer than this (seconds) settle every part at once and do no heat damage.
constexpr float SETTLING_STEP = 90.0f;
// Steps of this length or longer (seconds) put every part at its target.
constexpr float SNAP_STEP = 10.0f;
// The body temperature below which a cold human body cools ten times slower.
constexpr float HUMAN_BODY_TEMPERATURE = 36.6f;
// Descriptor kind bit: wheels, whose parts take no heat damage.
constexpr uint32_t HULL_KIND_WHEEL = 0x2;

const CMaterial* Part_Material(const CModel& model, uint16_t part) {
    const CGeomObject* element = model.Geometry(part);
    const CGameModelLibrary* library = Game_Model_Library();
    return element && library ? library->materials.Get(element->common_material) : nullptr;
}

float Target_Temperature(const CBodyDesc& hull, bool warm) {
    return warm ? Hull_Own_Temperature(hull) : Temperature_Services().ambient_temperature;
}

// A decimal float of an event word (C locale); false when the word is not a finite number.
bool Parse_Number(std::string_view word, float& out) {
    if (word.size() > 1 && word[0] == '+' && word[1] != '-')
        word.remove_prefix(1);
    float value = 0;
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The next word of text from position at (blanks separate words); empty at the end.
std::string_view Next_Word(std::string_view text, size_t& at) {
    const char* blanks = " \t\r\n";
    const size_t start = text.find_first_not_of(blanks, at);
    if (start == std::string_view::npos) {
        at = text.size();
        return {};
    }
    const size_t end = std::min(text.find_first_of(blanks, start), text.size());
    at = end;
    return text.substr(start, end - start);
}

// The index of a node in the model's part table.
int Node_Index(const CModel& model, const CModelNode* node) {
    if (node && model.Node(node->index) == node)
        return node->index;
    for (int i = 0; i < model.Node_Count(); ++i)
        if (model.Node(uint16_t(i)) == node)
            return i;
    return -1;
}

} // namespace

float Hull_Own_Temperature(const CBodyDesc& hull) {
    return hull.stamp;
}

float Part_Ignition_Temperature(const CModel& model, uint16_t part) {
    const CMaterial* material = Part_Material(model, part);
    return material ? material->ignition_temperature : DEFAULT_IGNITION;
}

int32_t Part_Smoke_Type(const CModel& model, uint16_t part) {
    const CMaterial* material = Part_Material(model, part);
    return material ? material->smoke_type : 0;
}

void Dynamic_Entity_class::AddHeatedPart(uint16_t part) {
    if (!heated_parts)
        heated_parts = new DArray<uint16_t>(10u);
    for (uint16_t listed : *heated_parts)
        if (listed == part)
            return;
    heated_parts->Append(part);
}

void Dynamic_Entity_class::RebuildHeatedParts() {
    if (!heated_parts)
        heated_parts = new DArray<uint16_t>(10u);
    heated_parts->Clear();
    if (const CModel* model = fields.model) {
        const bool warm = IsWarm();
        for (int i = 0; i < model->Node_Count(); ++i) {
            const CModelNode* node = model->Node(uint16_t(i));
            if (node && node->hull && node->temperature != Target_Temperature(*node->hull, warm))
                heated_parts->Append(uint16_t(i));
        }
    }
    if (heated_parts->Count() > 0)
        model_flags |= ENTITY_MODEL_HEAT_GLOW;
    else
        model_flags &= ~ENTITY_MODEL_HEAT_GLOW;
}

void Dynamic_Entity_class::UpdateHeatGlow(float s) {
    const Heat_Services& heat = Temperature_Services();
    const Part_Fire_Services& fires = heat.fire;
    if (Rigid_Step().experiment)
        return;
    if (s > SETTLING_STEP) {
        RebuildHeatedParts();
        if (!(model_flags & ENTITY_MODEL_HEAT_GLOW))
            return;
    } else if (!heated_parts) {
        model_flags &= ~ENTITY_MODEL_HEAT_GLOW;
        return;
    }
    CModel* model = fields.model;
    if (!model) {
        // No model, no parts: every entry names a part that is gone.
        heated_parts->Clear();
        model_flags &= ~ENTITY_MODEL_HEAT_GLOW;
        return;
    }

    const float c = Settings().GetColdSpeed * s;
    const float cw = Settings().WaterGetColdSpeed * s;
    const bool warm = IsWarm();
    const float ambient = heat.ambient_temperature;
    const bool human_cold = (Type_Bits() & CLASS_HUMAN) && !warm;
    const bool player = Type_Bits() & CLASS_PLAYER;
    // Heat damage comes in fractions of a hit point per step: what the last steps left below a
    // whole point starts the total, so that the damage does not depend on the frame rate.
    float damage_total = heat_damage_carry;
    bool active = false;

    // Heat damage may add parts to the list: it is walked by index.
    for (int i = 0; i < heated_parts->Count();) {
        const uint16_t part = (*heated_parts)[i];
        const CModelNode* node = model->Node(part);
        if (!node || !node->hull) {
            heated_parts->Remove_At(i);
            continue;
        }
        ++i;
        const CBodyDesc& hull = *node->hull; // shared by the node's copies
        const float T = node->temperature;
        const float own = Hull_Own_Temperature(hull);
        const float target = warm ? own : ambient;
        const float ignition = Part_Ignition_Temperature(*model, part);

        float rate = c;
        if (immersion > 0)
            rate += float(node->immersion) * cw / 255.0f;
        if (human_cold && T < HUMAN_BODY_TEMPERATURE)
            rate *= 0.1f;
        float t = T;
        if (t > target)
            t = std::max(target, t - rate);
        else if (t < target)
            t = std::min(target, t + rate);
        if (s >= SNAP_STEP)
            t = target;
        void* fire = node->fire;
        const bool going_out = fire && fires.going_out && fires.going_out(fire);
        if (fire && !going_out)
            t = ignition;
        if (t != T) {
            model->SetNodeTemperature(part, t);
            active = true;
        }

        const float kindling = 0.7f * ignition + 0.3f * ambient;
        if (t >= kindling && !player) {
            if (!fire && Part_Smoke_Type(*model, part) > 0 && fires.start_fire) {
                fire = fires.start_fire(*this, part);
                if (fire) {
                    model->AttachFire(part, fire);
                    active = true;
                }
            } else if (fire && going_out && fires.relight) {
                fires.relight(fire);
            }
        }
        if (fire && t < 0.9f * kindling + 0.1f * ambient && fires.put_out)
            fires.put_out(fire);
        if (fire && fires.set_intensity) {
            // A fire burns between the ambient and the ignition temperature; never below 0.
            const float span = ignition - ambient;
            const float intensity = span > 0 ? (t - ambient) / span : 1.5f;
            fires.set_intensity(fire, std::clamp(intensity, 0.0f, 1.5f));
        }

        if (t >= 0.8f * ignition && s < SETTLING_STEP && t >= own + 5.0f &&
            !(hull.Get_Type() & HULL_KIND_WHEEL)) {
            const float k = t >= ignition ? 1.0f : (t / ignition - 0.8f) * 5.0000005f;
            damage_total += k * s * 10.0f;
            const auto part_owner = Replication_Services().part_owner;
            Model_Part_Owner* owner = part_owner ? part_owner(*this) : nullptr;
            Model_ApplyDamage(*model, part, int32_t(damage_total), 0, nullptr, owner, nullptr,
                              nullptr, nullptr, false, 0, nullptr, true, false);
            active = true;
        }
    }

    const int32_t whole = int32_t(damage_total);
    heat_damage_carry = damage_total - float(whole);
    if (whole != 0)
        Damage(whole, nullptr, nullptr, nullptr, nullptr, false, 0);
    if (!active)
        model_flags &= ~ENTITY_MODEL_HEAT_GLOW;
}

void Dynamic_Entity_class::HeatNearPoint(float amount, const Vector3D& point) {
    CModel* model = fields.model;
    if (amount == 0 || !model)
        return;
    bool heated = false;
    for (int i = 0; i < model->Node_Count(); ++i) {
        const uint16_t part = uint16_t(i);
        const CModelNode* node = model->Node(part);
        if (!node || !node->hull)
            continue;
        const float d2 = (point - model->Transform(part).position).Length2();
        const float w = Falloff(d2);
        // A degenerate mass counts as 1 kg, as the impulses take it.
        const float mass = node->hull->mass > 1e-6f ? node->hull->mass : 1.0f;
        const float rise = w * amount * 10.0f / mass;
        if (rise > 0) {
            model->SetNodeTemperature(part,
                                      std::min(node->temperature + rise, HEAT_NEAR_POINT_LIMIT));
            AddHeatedPart(part);
            heated = true;
        }
    }
    if (heated) {
        model_flags |= ENTITY_MODEL_HEAT_GLOW;
        Wake();
    }
}

void Dynamic_Entity_class::OnHeatEvent(const char* event) {
    CModel* model = fields.model;
    if (event && model && std::strncmp(event, "heat", 4) == 0) {
        const std::string_view text(event);
        size_t at = 0;
        Next_Word(text, at); // "heat"
        const std::string name(Next_Word(text, at));
        const CModelNode* node = model->FindNode(name.c_str(), true);
        const int index = Node_Index(*model, node);
        if (node && node->hull && index >= 0) {
            const uint16_t part = uint16_t(index);
            model_flags |= ENTITY_MODEL_HEAT_GLOW;
            AddHeatedPart(part);
            Wake();
            float t = node->temperature;
            float v = 0;
            const std::string_view value = Next_Word(text, at);
            if (!value.empty() && value[0] == '=') {
                if (Parse_Number(value.substr(1), v))
                    t = v;
            } else if (Parse_Number(value, v)) {
                t += v;
            }
            for (int bound = 0; bound < 2; ++bound) {
                const std::string_view word = Next_Word(text, at);
                if (word.size() < 2 || !Parse_Number(word.substr(1), v))
                    continue;
                if (word[0] == '<' && t > v)
                    t = v;
                else if (word[0] == '>' && t < v)
                    t = v;
            }
            model->SetNodeTemperature(part, t);
        }
    }
    Model_Entity_class::OnEvent(event);
}
