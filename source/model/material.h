// Materials: what a surface is made of (light and reflection filters, glare, friction,
// elasticity, density, damage, smoke and the sounds made on it). The table is read once at
// start-up from "Data\materials.std" by the model library, which owns it; the rest of the game
// names a material by its index in the table and reads the fields of its record.
//
// File: a key/value text table (core/keyvalue_file.h) whose first line is "MATERIALS". Each
// "Name" line starts a material (all other fields at their defaults); the lines after it set
// that material's fields by key (MATERIAL_KEYS in material.cpp); lines before the first
// "Name" line and unknown keys are ignored; a key given twice keeps the later value.
//
// Sounds: after loading, every material takes its sound handles from the sound creator
// (model/model_services.h; with none installed there is no sound device and no handles are
// taken). Step and hit sounds are variants: every "Data\Sounds\<prefix>*.wav".
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "model/model_services.h"

#include <cstdint>

class CMaterial : public Engine_Allocated {
  public:
    // A material named "Unnamed" with every default.
    CMaterial();
    virtual ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Every field but the name back to its default; the variant arrays emptied, the slip and
    // bullet handles 0.
    void Reset();
    // Fills the sound handles from the sound creator; nothing without one.
    void CollectSounds();
    // Derives the four glare terms (angles in degrees). from_angle: the glare angle is
    // "K_Refl_Glare" (below 0.001 it becomes 0 and nothing more happens); otherwise the angle
    // is recovered from the outer glare cosine and the previous maximum factor (nothing when
    // "K_Refl_Glare" is 0).
    void ComputeGlareTerms(float spot_factor, float maximum_factor, bool from_angle,
                           float previous_maximum_factor);

    String_class name;
    float diffuse_filter[3];        // "dbff_color_filtr_R/G/B"
    float mirror_filter[3];         // "mirr_color_filtr_R/G/B"
    float diffuse_coefficient;      // "K_Diff"
    float second_light_coefficient; // "K_Pogl"
    float mirror_light_coefficient; // "K_mirror_light"
    float mirror_power_up;          // "mirror_power_UP"
    float opacity;                  // "Opacity"
    float viscosity;                // "Viscosity"
    float humidity;                 // "Humidity"
    float roughness;                // "Roughness"
    float rigidity;                 // "Rigidity"
    float rolling_friction;         // "K_Friction_of_rolling"
    float sliding_friction;         // "K_Friction_of_sliding"
    float elasticity;               // "Elasticity"
    float reflection_coefficient;   // "K_Refl_Reflection"
    float glare_angle;              // "K_Refl_Glare", degrees
    float inner_glare_term = 0.0f;
    float outer_glare_term = 0.0f;
    float glare_falloff = 0.0f;
    float outer_glare_cosine = 0.0f;
    int32_t mirror_power_exponent; // "mirror_power_N"
    int32_t damage_type;           // "DamageType"
    float ignition_temperature;    // "IgnitionTemperature"
    int32_t smoke_type;            // "SmokeType"
    float smoke_opacity;           // "SmokeOpacity"
    float density;                 // "Density"
    String_class precise_texture;  // "PreciseTexture"
    int32_t hole_closing_texture;  // "HoleClosingTexture"
    uint32_t spare = 0;
    String_class step_sound;   // "StepSound": prefix of the step variants
    String_class hit_sound;    // "HitSound": prefix of the hit variants
    String_class slip_sound;   // "SlipSound"
    String_class bullet_sound; // "BulletSound"
    // Sound handles; each cell is a Memory_New block holding one handle, owned by the array.
    DArray<uint32_t*> step_variants{DARRAY_DEFAULT_FLAGS};
    DArray<uint32_t*> hit_variants{DARRAY_DEFAULT_FLAGS};
    uint32_t slip_handle = 0;
    uint32_t bullet_handle = 0;
};

class CMaterialTable : public Engine_Allocated {
  public:
    CMaterialTable() = default;
    ~CMaterialTable() = default;
    CMaterialTable(const CMaterialTable&) = delete;
    CMaterialTable& operator=(const CMaterialTable&) = delete;

    // Empties the table and reads the file. A missing file gives one default material; a file
    // that is not a "MATERIALS" table gives an empty table. Never throws.
    void Load(const char* file_name);
    // Writes the table in the same format; nothing when the file cannot be created. False
    // when the file could not be opened or a line could not be written.
    bool Save(const char* file_name) const;

    int Count() const { return materials.Count(); }
    // Null for an index outside the table (an empty table has no materials at all).
    CMaterial* Get(int index) const {
        return index >= 0 && index < materials.Count() ? materials[index] : nullptr;
    }
    // The index of the first material of that name (case ignored), or -1.
    int Find(const char* name) const;
    // Derives the glare terms of every material (see CMaterial::ComputeGlareTerms).
    void ComputeGlareTerms(float spot_factor, float maximum_factor, bool from_angle,
                           float previous_maximum_factor);

  private:
    DArray<CMaterial*> materials{DARRAY_OWNER | 10u};
};
