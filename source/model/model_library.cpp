/*
 * Keeps loaded models in 256 hash chains for lookup and in a second list, in loading order, that
 * owns them. A request is reduced to its key and one chain is searched; a miss loads the file, or
 * the zero model in its place, and enters the result in both containers. The game's single
 * instance and the contact-sound table are file-level state reached through accessors. The
 * instance is built when the installed hook is called, which also registers its deletion with the
 * current kernel.
 */
#include "model/model_library.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/path_list.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "model/model_services.h"

#include <algorithm>
#include <cfloat>

namespace {
CGameModelLibrary* game_library = nullptr;
std::vector<float> contact_table;
bool contact_flag = false;
} // namespace

// Returns a reference to the pointer itself, so creation and deletion write through the same
// accessor that readers use.
CGameModelLibrary*& Game_Model_Library() {
    return game_library;
}
// Fetch the pointer again after a library is built or destroyed: both clear the table, and
// building may allocate it anew.
float* Contact_Sound_Table() {
    return contact_table.empty() ? nullptr : contact_table.data();
}
bool& Contact_Sound_Flag() {
    return contact_flag;
}

// A null name is treated as an empty one. The extension stays in the key: "Data\Models\Tank.TKM"
// becomes "tank.tkm".
String_class CModelLibrary::Key_Of(const char* file_name) {
    String_class key = String_class(file_name ? file_name : "").File_Name();
    key.To_Lower();
    return key;
}

CModelLibrary::CModelLibrary() : buckets(256) {
    materials.Load(MODEL_MATERIALS_FILE);
    int asphalt = -1, body = -1;
    for (int i = 0; i < materials.Count() && (asphalt < 0 || body < 0); ++i) {
        const CMaterial* m = materials.Get(i);
        if (m->name.Equals_Text("asphalt"))
            asphalt = i;
        else if (m->name.Equals_Text("body"))
            body = i;
    }
    // A name that the table lacks falls back to material 0.
    asphalt_material = uint8_t(asphalt < 0 ? 0 : asphalt);
    body_material = uint8_t(body < 0 ? 0 : body);
    contact_table.clear();
    // The sound creator is tested only here, so it must be installed before the library is
    // constructed for the table to exist.
    if (materials.Count() > 0 && Get_Model_Sound_Creator()) {
        contact_table.assign(size_t(materials.Count()) * 2, 0.0f);
        contact_flag = false;
    }
    materials.ComputeGlareTerms(Settings().GlareSpotMaxAngle, Settings().GlareMaxAngle, true, 0.0f);
    // FLT_MIN is the smallest positive normal float, so the maximum stays above zero even with no
    // materials or only zero densities.
    maximum_density = FLT_MIN;
    for (int i = 0; i < materials.Count(); ++i)
        maximum_density = std::max(maximum_density, materials.Get(i)->density);
    maximum_weapon_value = FLT_MIN;
    value_3 = 3.0f;
    models.reserve(256);
}

// The chains hold the same pointers without owning them, so deleting through the list frees each
// model once.
CModelLibrary::~CModelLibrary() {
    for (CModel* m : models)
        delete m;
    models.clear();
    contact_table.clear();
}

CModel* CModelLibrary::Find(const String_class& key) const {
    // The mask must match the 256 chains made by the constructor: a hash of 0x1234 selects chain
    // 0x34, which is 52.
    for (CModel* m : buckets[size_t(key.Hash() & 255)])
        if (m->name.Equals(key))
            return m;
    return nullptr;
}

CModel* CModelLibrary::GetModel(const char* file_name) {
    const String_class key = Key_Of(file_name);
    if (CModel* m = Find(key))
        return m;
    CModel* loaded = LoadModel(file_name);
    // The search is repeated with the name the loaded model carries. If that name is cached by
    // now, the fresh copy is dropped, so pointers already handed out remain the only prototype.
    if (CModel* m = Find(loaded->name)) {
        delete loaded;
        return m;
    }
    if (models.size() == models.capacity())
        models.reserve(models.size() + 256);
    models.push_back(loaded);
    auto& chain = buckets[size_t(loaded->name.Hash() & 255)];
    // The newest model goes to the front of its chain and is met first by the next search.
    chain.insert(chain.begin(), loaded);
    return loaded;
}

namespace {
// Opens a model file and reads it whole into memory with one read (the reader then parses from
// memory, so a short record fails quietly and nothing read is lost); null and the error text of
// the open or the read when it cannot be opened or read.
std::unique_ptr<FileClass> Open_Model(const char* path, std::string& error) {
    auto file = std::make_unique<FileClass>(path, FILE_READ | FILE_BUFFERED, -1);
    if (!file->Is_Open() || file->Error_Number() != 0) {
        error = file->Error_Message().Text();
        return nullptr;
    }
    return file;
}
} // namespace

CModel* CModelLibrary::LoadModel(const char* file_name) {
    const String_class key = Key_Of(file_name);
    // The directory part of the request is dropped in both cases: the search list, or the fixed
    // directory when there is none, decides where the key is looked for.
    PathList* paths = Model_Search_Paths();
    const String_class path = paths ? paths->Find_File(key.Text())
                                    : String_class::Concat(String_class("data\\models\\"), key);
    std::string error;
    std::unique_ptr<FileClass> file = Open_Model(path.Text(), error);
    auto model = std::make_unique<CModel>();
    model->name = key;
    bool ok = false;
    if (file) {
        // Only Engine_Error is turned into a fallback; another exception leaves the function, and
        // the unique pointers free the file and the model.
        try {
            ok = model->Load(*file, true);
        } catch (const Engine_Error& e) {
            // A read error of the file (thrown by its reader).
            ok = false;
            Log_Printf("Can't read model '%s': %s\n", path.Text(), e.Text());
        }
        if (!ok && !model->Load_Error().Is_Empty())
            Log_Printf("Can't read model '%s': %s\n", path.Text(), model->Load_Error().Text());
    } else
        Log_Printf("%s\n", error.c_str());
    if (!ok) {
        // A file that cannot be opened or read gives the zero model under the requested key.
        file.reset();
        // A fresh object replaces the failed one, so nothing half read carries over into the zero
        // model.
        model = std::make_unique<CModel>();
        model->name = key;
        file = Open_Model(MODEL_ZERO_MODEL_FILE, error);
        if (!file)
            Throw_Text(error.c_str());
        // This load stands outside the try block, so a read error thrown here reaches the caller.
        if (!model->Load(*file, true))
            Throw_Format("Can't read model '%s': %s", MODEL_ZERO_MODEL_FILE,
                         model->Load_Error().Text());
    }
    file.reset();
    model->LoadTextures();
    // The item list of the model (items whose file name is the key) is collected by the items
    // code when it exists.
    return model.release();
}

namespace {

// Resetting the pointer lets a later create call build a new library instead of returning early
// with a dead one.
void Delete_Model_Library() {
    delete Game_Model_Library();
    Game_Model_Library() = nullptr;
}

void Create_Model_Library() {
    // A second call keeps the present library and does not register the shutdown hook again.
    if (Game_Model_Library())
        return;
    Game_Model_Library() = new CGameModelLibrary();
    const GameSettings& s = Settings();
    Game_Model_Library()->materials.ComputeGlareTerms(s.GlareSpotMaxAngle, s.GlareMaxAngle, true,
                                                      0.0f);
    if (Base_server* kernel = Current_Kernel())
        kernel->Add_Shutdown_Hook(Delete_Model_Library);
}

} // namespace

// Only stores the function; no file is read until the service is called.
void Install_Model_Library() {
    Game_Service_Hooks().create_model_library = Create_Model_Library;
}
