/*
 * Turns a cast hit into a material index, reading polygon hits directly and taking other hits
 * through the entity's model to the element at the hit node.
 */
#include "space/hit_material.h"

#include "model/model.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"

int Cast_Hit_Material(const CastResult& hit) {
    if (hit.kind == CAST_KIND_POLYGON)
        return hit.polygon ? int(hit.polygon->unnamed) : HIT_NO_MATERIAL_INDEX;
    if (!hit.entity)
        return HIT_NO_MATERIAL_INDEX;
    Model_Entity_Fields* fields = hit.entity->Model_Fields();
    const CGeomObject* element =
        fields && fields->model ? fields->model->Geometry(hit.node) : nullptr;
    return element ? int(element->common_material) : HIT_NO_MATERIAL_INDEX;
}
