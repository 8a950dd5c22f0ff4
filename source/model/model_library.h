// The model library: the one cache of loaded models (prototypes), keyed by the lower-cased
// file name without directory. A model, once loaded, lives until the library is destroyed;
// pointers handed out stay valid for that whole time. The library also owns the materials
// table and a few values derived from it.
//
// Main thread only.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"
#include "model/material.h"

#include <cstdint>
#include <memory>
#include <vector>

class CModel;

// The fallback model of a file that cannot be opened or read.
inline constexpr const char* MODEL_ZERO_MODEL_FILE = "data\\models\\zero_model.tkm";
inline constexpr const char* MODEL_MATERIALS_FILE = "Data\\materials.std";

class CModelLibrary : public Engine_Allocated {
  public:
    // Reads the materials table and sets up the empty cache.
    CModelLibrary();
    virtual ~CModelLibrary();
    CModelLibrary(const CModelLibrary&) = delete;
    CModelLibrary& operator=(const CModelLibrary&) = delete;

    // The prototype of a model file name (any directory and letter case; only the lower-cased
    // file-name part decides); loaded on first use. Never null. Throws the open error text of
    // the zero model when even that cannot be opened (nothing is cached then).
    CModel* GetModel(const char* file_name);
    // Loads a model file into a new model the caller owns. A file that cannot be opened, or
    // that opens but cannot be read, is logged and replaced by the zero model (whose name is
    // still the requested key).
    CModel* LoadModel(const char* file_name);

    int Cached_Count() const { return int(models.size()); }
    // A cached prototype in order of loading; null outside 0..Cached_Count()-1.
    CModel* Cached(int index) const {
        return index >= 0 && index < int(models.size()) ? models[size_t(index)] : nullptr;
    }

    // The key of a name: the text after the last '\' or '/', A-Z lowered.
    static String_class Key_Of(const char* file_name);

    CMaterialTable materials;
    uint8_t asphalt_material = 0;
    uint8_t body_material = 0;
    float maximum_density = 0;
    float maximum_weapon_value = 0;
    float value_3 = 3.0f;

  private:
    CModel* Find(const String_class& key) const;

    std::vector<CModel*> models;               // owned, in order of loading
    std::vector<std::vector<CModel*>> buckets; // 256 chains by key hash
};

class CGameModelLibrary : public CModelLibrary {
  public:
    ~CGameModelLibrary() override = default;
};

// The one library of the game (null before the game object made it).
CGameModelLibrary*& Game_Model_Library();
// Installs the game object's create_model_library service (kernel/game_application.h): the one
// library, made after the sound device and before the render device, with its materials' glare
// terms from the settings; it lives until the game object's kernel shuts down.
void Install_Model_Library();

// The per-material contact-sound levels (two floats per material) and the flag beside it;
// made by the library when there are materials and a sound device.
float* Contact_Sound_Table();
bool& Contact_Sound_Flag();
