// The car body's health (car_body_health.h).
#include "vehicles/car_body_health.h"

#include "model/body_desc.h"
#include "model/model.h"
#include "vehicles/car_entity.h"

// Reads the hull of the model's root node. On false the outputs are untouched; on true maximum is
// above zero, so a caller may divide by it.
bool Car_Body_Health(const CarEntity& car, float& current, float& maximum, float& minimum) {
    const CModel* model = car.Model();
    const CModelNode* root = model && model->Node_Count() > 0 ? model->Node(0) : nullptr;
    if (!root || !root->hull || root->hull->hit_points <= 0)
        return false;
    current = float(root->hull->current_hit_points);
    maximum = float(root->hull->hit_points);
    minimum = 0.0f;
    return true;
}
