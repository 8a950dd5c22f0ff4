// A triangle of a model part's mesh as the effects read it (splinters, part marks, fires): its
// three corners in model space (through the part's transform, CModel::GetNodePoint), their
// texture coordinates (times the mesh's texture scale), its stored face normal (bytes / 127, in
// the part's own frame), its smoothing byte and the renderer's texture of its texture word.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CModel;
class CGeomObject;
class Texture_class;

struct Effect_Face {
    Vector3D points[3];
    float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    Vector3D normal;
    uint8_t smoothing = 0;
    uint16_t point_index[3] = {0, 0, 0};
    Texture_class* texture = nullptr;
};

// False (out untouched) for a part without a mesh, a triangle outside it, or corners whose
// vertex or point indices lie outside the mesh.
bool Read_Model_Face(const CModel& model, uint16_t part, int triangle, Effect_Face& out);
// The renderer's texture of a mesh triangle's texture word (its low 12 bits index the model's
// texture list); null when there is none.
Texture_class* Model_Triangle_Texture(const CModel& model, uint16_t texture_word);
