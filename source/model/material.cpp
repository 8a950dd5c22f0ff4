/*
 * Reads, writes and resets a list of surface materials through one table that ties each text key
 * to a field, its kind and its default. Load replaces the whole list: a "Name" line begins a
 * material, the lines after it fill its fields, and sound handles are created once the file is
 * read. Save goes through the same table in an order of its own. The glare terms are not part of
 * this path; they are computed on request, and a later request can build on the cosine that an
 * earlier one stored.
 */
#include "model/material.h"

#include "core/keyvalue_file.h"
#include "sys/data_path.h"

#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

// Tells the code that holds a void* field what it points to: float, int32_t or String_class.
enum Field_Kind : uint8_t { FIELD_FLOAT, FIELD_INT, FIELD_TEXT };

// One file key. The kind must match the member's real type, since Reset, Load and Save cast by it
// and the compiler cannot check that. A new key also needs an entry in MATERIAL_SAVE_ORDER, or it
// would be read but not saved.
struct Material_Key {
    const char* key;
    Field_Kind kind;
    // Gives the field's address within the material passed in, so one static table serves all
    // materials.
    void* (*field)(CMaterial&);
    double default_value; // floats and integers; texts default to empty
};

// The lambda captures nothing, so it converts to the plain function pointer in the table. The
// argument may be an array element as well as a member, as in diffuse_filter[0].
#define MATERIAL_FIELD(member) [](CMaterial& m) -> void* { return &m.member; }

// Every key of the file, in record order, with its default. "Name" is handled by the reader
// and the writer themselves.
const Material_Key MATERIAL_KEYS[] = {
    {"dbff_color_filtr_R", FIELD_FLOAT, MATERIAL_FIELD(diffuse_filter[0]), 0.0},
    {"dbff_color_filtr_G", FIELD_FLOAT, MATERIAL_FIELD(diffuse_filter[1]), 0.0},
    {"dbff_color_filtr_B", FIELD_FLOAT, MATERIAL_FIELD(diffuse_filter[2]), 0.0},
    {"mirr_color_filtr_R", FIELD_FLOAT, MATERIAL_FIELD(mirror_filter[0]), 0.0},
    {"mirr_color_filtr_G", FIELD_FLOAT, MATERIAL_FIELD(mirror_filter[1]), 0.0},
    {"mirr_color_filtr_B", FIELD_FLOAT, MATERIAL_FIELD(mirror_filter[2]), 0.0},
    {"K_Diff", FIELD_FLOAT, MATERIAL_FIELD(diffuse_coefficient), 0.0},
    {"K_Pogl", FIELD_FLOAT, MATERIAL_FIELD(second_light_coefficient), 0.0},
    {"K_mirror_light", FIELD_FLOAT, MATERIAL_FIELD(mirror_light_coefficient), 0.0},
    {"mirror_power_UP", FIELD_FLOAT, MATERIAL_FIELD(mirror_power_up), 0.0},
    {"Opacity", FIELD_FLOAT, MATERIAL_FIELD(opacity), 1.0},
    {"Viscosity", FIELD_FLOAT, MATERIAL_FIELD(viscosity), 0.0},
    {"Humidity", FIELD_FLOAT, MATERIAL_FIELD(humidity), 0.0},
    {"Roughness", FIELD_FLOAT, MATERIAL_FIELD(roughness), 0.0},
    {"Rigidity", FIELD_FLOAT, MATERIAL_FIELD(rigidity), 0.0},
    {"K_Friction_of_rolling", FIELD_FLOAT, MATERIAL_FIELD(rolling_friction), 0.0},
    {"K_Friction_of_sliding", FIELD_FLOAT, MATERIAL_FIELD(sliding_friction), 0.0},
    {"Elasticity", FIELD_FLOAT, MATERIAL_FIELD(elasticity), 0.15},
    {"K_Refl_Reflection", FIELD_FLOAT, MATERIAL_FIELD(reflection_coefficient), 0.0},
    {"K_Refl_Glare", FIELD_FLOAT, MATERIAL_FIELD(glare_angle), 0.0},
    {"mirror_power_N", FIELD_INT, MATERIAL_FIELD(mirror_power_exponent), 0},
    {"DamageType", FIELD_INT, MATERIAL_FIELD(damage_type), 8},
    {"IgnitionTemperature", FIELD_FLOAT, MATERIAL_FIELD(ignition_temperature), 200.0},
    {"SmokeType", FIELD_INT, MATERIAL_FIELD(smoke_type), 1},
    {"SmokeOpacity", FIELD_FLOAT, MATERIAL_FIELD(smoke_opacity), 0.4},
    {"Density", FIELD_FLOAT, MATERIAL_FIELD(density), 1.0},
    {"PreciseTexture", FIELD_TEXT, MATERIAL_FIELD(precise_texture), 0},
    {"HoleClosingTexture", FIELD_INT, MATERIAL_FIELD(hole_closing_texture), 0},
    {"StepSound", FIELD_TEXT, MATERIAL_FIELD(step_sound), 0},
    {"HitSound", FIELD_TEXT, MATERIAL_FIELD(hit_sound), 0},
    {"SlipSound", FIELD_TEXT, MATERIAL_FIELD(slip_sound), 0},
    {"BulletSound", FIELD_TEXT, MATERIAL_FIELD(bullet_sound), 0},
};

#undef MATERIAL_FIELD

// The order in which Save writes the keys after "Name".
const char* const MATERIAL_SAVE_ORDER[] = {
    "dbff_color_filtr_R",
    "dbff_color_filtr_G",
    "dbff_color_filtr_B",
    "mirr_color_filtr_R",
    "mirr_color_filtr_G",
    "mirr_color_filtr_B",
    "K_Diff",
    "K_Pogl",
    "K_mirror_light",
    "mirror_power_UP",
    "mirror_power_N",
    "K_Refl_Reflection",
    "K_Refl_Glare",
    "Opacity",
    "Viscosity",
    "Humidity",
    "Roughness",
    "Rigidity",
    "K_Friction_of_rolling",
    "K_Friction_of_sliding",
    "Elasticity",
    "DamageType",
    "Density",
    "IgnitionTemperature",
    "SmokeType",
    "SmokeOpacity",
    "PreciseTexture",
    "HoleClosingTexture",
    "StepSound",
    "HitSound",
    "SlipSound",
    "BulletSound",
};

// Linear search using the key file's own comparison, so keys match here as they do in Is_Key.
// Returns null for a key outside the table, which includes "Name".
const Material_Key* Find_Key(const char* key) {
    for (const Material_Key& k : MATERIAL_KEYS)
        if (KeyValueFile::Same_Key(k.key, key))
            return &k;
    return nullptr;
}

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

void Collect_Variants(Model_Sound_Creator sound_creator, const String_class& prefix,
                      DArray<uint32_t*>& variants) {
    // Without this, an empty prefix would leave the bare sound folder as the pattern.
    if (prefix.Length() == 0)
        return;
    variants.Clear();
    // A prefix of "step" gives the pattern Data\Sounds\step, searched with the extension wav.
    std::string pattern = std::string("Data\\Sounds\\") + prefix.Text();
    for (const std::string& file : sys::List_Files(pattern.c_str(), "wav")) {
        // The list stores pointers, so each handle needs a cell that outlives this loop.
        uint32_t* cell = static_cast<uint32_t*>(Memory_New(sizeof(uint32_t)));
        *cell = sound_creator(file.c_str());
        variants.Append(cell);
    }
}

// True for a regular file alone; a directory of that name does not count. stat runs only after the
// path has been resolved, as host is not filled before.
bool File_Exists(const char* file_name) {
    std::string host;
    struct stat st;
    return sys::Resolve_Data_Path(file_name, host) && stat(host.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

} // namespace

// The name is set here and not in Reset, so resetting a material later keeps its name.
CMaterial::CMaterial() : name("Unnamed") {
    Reset();
}

CMaterial::~CMaterial() = default;

// Puts the fields in the table back to their defaults. Load depends on this through the
// constructor: a key absent from the file keeps its default.
void CMaterial::Reset() {
    for (const Material_Key& k : MATERIAL_KEYS) {
        void* field = k.field(*this);
        switch (k.kind) {
        case FIELD_FLOAT:
            *static_cast<float*>(field) = float(k.default_value);
            break;
        case FIELD_INT:
            *static_cast<int32_t*>(field) = int32_t(k.default_value);
            break;
        case FIELD_TEXT:
            static_cast<String_class*>(field)->Assign_Text("");
            break;
        }
    }
    spare = 0;
    // The sound names have just been emptied, so the variants and handles made from them go too.
    step_variants.Clear();
    hit_variants.Clear();
    slip_handle = 0;
    bullet_handle = 0;
}

void CMaterial::CollectSounds() {
    Model_Sound_Creator sound_creator = Get_Model_Sound_Creator();
    // Without a creator the handles stay as they are; a material just loaded then has none.
    if (!sound_creator)
        return;
    // Step and hit sounds are prefixes that can yield several variants, while slip and bullet
    // sounds name one sound each, with handle 0 for an empty name.
    Collect_Variants(sound_creator, step_sound, step_variants);
    Collect_Variants(sound_creator, hit_sound, hit_variants);
    slip_handle = slip_sound.Length() ? sound_creator(slip_sound.Text()) : 0;
    bullet_handle = bullet_sound.Length() ? sound_creator(bullet_sound.Text()) : 0;
}

// Computes the glare cone from glare_angle in degrees, or, with from_angle false, from the angle
// recovered out of the previous result. The second way needs an earlier call that stored
// outer_glare_cosine.
void CMaterial::ComputeGlareTerms(float spot_factor, float maximum_factor, bool from_angle,
                                  float previous_maximum_factor) {
    float angle;
    if (from_angle) {
        angle = glare_angle;
        // Tiny and negative angles become exactly 0, the value that the other branch tests to skip
        // a material without glare.
        if (angle < 0.001f) {
            glare_angle = 0.0f;
            return;
        }
    } else {
        if (glare_angle == 0.0f)
            return;
        // Undoes the last scaling, so previous_maximum_factor must be the maximum_factor of that
        // call and not 0. Example: 20 degrees with factor 1.5 stored cos 30 = 0.866; its arc
        // cosine 0.5236 divided by 1.5 x 0.01745 gives 20 again.
        angle = std::acos(outer_glare_cosine) / (previous_maximum_factor * DEGREES_TO_RADIANS);
    }
    // The two factors must differ, or the falloff below divides by zero. For 20 degrees with
    // factors 1 and 1.5, c_in is 0.940 and c_out 0.866, so the squared terms are 0.883 and 0.750
    // and the falloff is about 3.26.
    const float c_in = std::cos(angle * spot_factor * DEGREES_TO_RADIANS);
    const float c_out = std::cos(angle * maximum_factor * DEGREES_TO_RADIANS);
    inner_glare_term = c_in * c_in;
    outer_glare_term = c_out * c_out;
    glare_falloff = 0.240234375f / (c_in - c_out);
    // Stored unsquared, because the next rescale takes its arc cosine.
    outer_glare_cosine = c_out;
}

void CMaterialTable::Load(const char* file_name) {
    // The table owns its materials. Removing from the end keeps the remaining indices valid while
    // the loop runs.
    for (int i = materials.Count() - 1; i >= 0; --i)
        delete materials.Remove_At(i);
    // A missing file yields one default material, so index 0 exists; a file that is there but
    // fails to open leaves the table empty.
    if (!File_Exists(file_name)) {
        materials.Append(new CMaterial());
        return;
    }
    KeyValueFile file;
    if (!file.Open(file_name, "MATERIALS"))
        return;
    CMaterial* current = nullptr;
    while (file.Next_Line()) {
        if (file.Is_Key("Name")) {
            current = new CMaterial();
            materials.Append(current);
            file.Get_String("Name", current->name);
        }
        // Lines before the first "Name" have no material to go to and are skipped.
        if (!current)
            continue;
        // The "Name" line also gets here, finds no entry and moves on to the next line; unknown
        // keys are passed over in the same way.
        const Material_Key* k = Find_Key(file.Key());
        if (!k)
            continue;
        void* field = k->field(*current);
        switch (k->kind) {
        case FIELD_FLOAT:
            file.Get_Float(k->key, *static_cast<float*>(field));
            break;
        case FIELD_INT:
            file.Get_Int(k->key, *static_cast<int32_t*>(field));
            break;
        case FIELD_TEXT:
            file.Get_String(k->key, *static_cast<String_class*>(field));
            break;
        }
    }
    // Done after the whole file is read, so sound keys may stand anywhere within a material.
    for (CMaterial* m : materials)
        m->CollectSounds();
}

bool CMaterialTable::Save(const char* file_name) const {
    KeyValueFile file;
    if (!file.Open(file_name, "MATERIALS", true))
        return false;
    // Writing goes on after a failure; a single failed write is enough to make the result false.
    bool ok = true;
    for (CMaterial* m : materials) {
        ok &= file.Write_Text_Ptr("Name", m->name.Text());
        for (const char* key : MATERIAL_SAVE_ORDER) {
            // Used without a null test, so each name in MATERIAL_SAVE_ORDER must also exist in
            // MATERIAL_KEYS.
            const Material_Key* k = Find_Key(key);
            void* field = k->field(*m);
            switch (k->kind) {
            case FIELD_FLOAT:
                ok &= file.Write_Float(k->key, *static_cast<float*>(field));
                break;
            case FIELD_INT:
                ok &= file.Write_Int(k->key, *static_cast<int32_t*>(field));
                break;
            case FIELD_TEXT:
                ok &= file.Write_Text_Ptr(k->key, static_cast<String_class*>(field)->Text());
                break;
            }
        }
        ok &= file.Write_Empty_Line();
    }
    file.Close();
    return ok;
}

// Returns the first of several materials with the same name, or -1. A null name is compared as an
// empty one. The index holds until the next Load.
int CMaterialTable::Find(const char* name) const {
    for (int i = 0; i < materials.Count(); ++i)
        if (KeyValueFile::Same_Key(materials[i]->name.Text(), name ? name : ""))
            return i;
    return -1;
}

// Applies the same factors to the whole table, so one remembered maximum factor serves for all.
// After a call with maximum 1.5, a rescale to 2 passes 2, false and 1.5.
void CMaterialTable::ComputeGlareTerms(float spot_factor, float maximum_factor, bool from_angle,
                                       float previous_maximum_factor) {
    for (CMaterial* m : materials)
        m->ComputeGlareTerms(spot_factor, maximum_factor, from_angle, previous_maximum_factor);
}
