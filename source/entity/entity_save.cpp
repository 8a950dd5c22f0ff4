// Saved-game entity records: the header, the model entity's state, save ids and their
// resolution, the entity list of a saved game, and the part inventories a record fills. The
// layouts are in entity_save.h.
#include "entity/entity_save.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "entity/entity_factory.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "space/geometry_storage.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// The placement keys read by the running load of a whole entity list, with their entities; they
// join Placed_Entity_Map once the saved game has replaced the running one
// (Register_Loaded_Entities).
std::vector<std::pair<uint32_t, Model_Entity_class*>>& Loaded_Placements() {
    static std::vector<std::pair<uint32_t, Model_Entity_class*>> loaded;
    return loaded;
}

// The entities read by the running load of a whole entity list that were saved in the kernel's
// name lookup: a loaded entity is made outside it, so that it does not meet the running entity
// of its name that it replaces, and joins once the saved game has replaced the running one
// (Register_Loaded_Entities). Only compared, never followed: one may be gone by then.
std::vector<const ExecuteObject*>& Loaded_Names() {
    static std::vector<const ExecuteObject*> loaded;
    return loaded;
}

} // namespace

namespace {

// The fewest bytes of a record's header (both strings empty): a count of records larger than
// the bytes left over this is damage.
constexpr int64_t ENTITY_HEADER_MIN_BYTES = 4 + 4 + 4 + 4 + 4 + 4 + 12 + 36 + 4 + 1;
// The location-space lookup's flags for a saved entity's location.
constexpr uint32_t ENTITY_LOCATION_FLAGS = 7;

// Kernel flags a saved value never sets or clears: those the kernel keeps itself (its lists,
// the listener array, the name hash, the id), whether someone watches the object, whether the
// kernel owns it, and the once-per-load mark.
constexpr uint16_t KERNEL_KEPT_FLAGS =
    EXEC_DELETED | EXEC_SLEEP_ALL | EXEC_SLEEPING | EXEC_NO_NAME_HASH | EXEC_NO_ID | EXEC_WATCHED |
    EXEC_LISTENER | EXEC_DESTROY_NOTIFIED | EXEC_NOT_OWNED | EXEC_UNLINKED | EXEC_GAME_LOADED;
// Entity flags a saved value never sets or clears: what the entity owns and what the kernel's
// disappear list holds belong to the object as it was made.
constexpr uint32_t ENTITY_KEPT_FLAGS =
    ENTITY_OWNS_MODEL | ENTITY_OWN_DESCRIPTION | ENTITY_IN_DISAPPEAR;

// One load: the save ids met, the references waiting for them and the entities made.
struct Load_Session {
    std::unordered_map<uint32_t, Model_Entity_class*> by_save_id;
    struct Pending {
        uint32_t save_id;
        std::function<void(Model_Entity_class*)> fill;
    };
    std::vector<Pending> pending;
    std::vector<Model_Entity_class*> made; // in the order made
    int depth = 0;
    int records = 0; // records begun
    bool whole_list = false;
};
Load_Session* current_load = nullptr;
int save_depth = 0;

// Reads fields of one record and throws a text that names the record on any fault.
class Record_Reader {
  public:
    Record_Reader(FileClass& f, const char* who_) : file(f), who(who_) {}

    [[noreturn]] void Fail(const char* what) const {
        Throw_Format("Saved game: %s is damaged: %s.", who, what);
    }
    uint8_t U8(const char* what) { return Field(&FileClass::Read_Byte, what); }
    bool Flag(const char* what) {
        const uint8_t v = U8(what);
        if (v > 1)
            Fail(what);
        return v == 1;
    }
    uint16_t U16(const char* what) { return Field(&FileClass::Read_UInt16, what); }
    uint32_t U32(const char* what) { return Field(&FileClass::Read_UInt32, what); }
    // Floats must be numbers: NaN or an infinity is damage like a short read.
    float F32(const char* what) {
        const float v = Field(&FileClass::Read_Float, what);
        if (!std::isfinite(v))
            Fail(what);
        return v;
    }
    Vector3D Vector(const char* what) {
        Vector3D v;
        if (!v.Read(file) || !Is_Finite(v))
            Fail(what);
        return v;
    }
    Matrix3D Matrix(const char* what) {
        Matrix3D m = Matrix3D::Identity();
        if (!m.Read(file, true) || !Is_Finite(m))
            Fail(what);
        return m;
    }
    String_class Text(const char* what) {
        String_class s;
        if (!s.Read(file))
            Fail(what);
        return s;
    }
    // A count of items of at least item_bytes each that must fit in the bytes left.
    uint32_t Count(const char* what, int64_t item_bytes) {
        const uint32_t n = U32(what);
        if (int64_t(n) * item_bytes > file.Bytes_Left())
            Fail(what);
        return n;
    }

  private:
    template <class T> T Field(bool (FileClass::*read)(T&), const char* what) {
        T v{};
        if (!(file.*read)(v))
            Fail(what);
        return v;
    }

    FileClass& file;
    const char* who;
};

// Writes fields and throws a text that names the entity when a write fails.
class Record_Writer {
  public:
    Record_Writer(FileClass& f, const char* who_) : file(f), who(who_) {}

    void Check(bool ok) const {
        if (!ok)
            Throw_Format("Saved game: the record of entity '%s' cannot be written: %s", who,
                         file.Error_Message().Text());
    }
    void U8(uint8_t v) { Check(file.Write_Byte(v)); }
    void U16(uint16_t v) { Check(file.Write_UInt16(v)); }
    void U32(uint32_t v) { Check(file.Write_UInt32(v)); }
    void F32(float v) { Check(file.Write_Float(v)); }
    void Vector(const Vector3D& v) { Check(v.Write(file)); }
    void Matrix(const Matrix3D& m) { Check(m.Write(file, true)); }
    void Text(const String_class& s) { Check(s.Write(file)); }

  private:
    FileClass& file;
    const char* who;
};

Space_class* Location_Space(uint32_t location) {
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage ? storage->Get_Location_Space(location, ENTITY_LOCATION_FLAGS) : nullptr;
}

Model_Entity_class* Resolve_Now(uint32_t save_id) {
    Base_server* kernel = Current_Kernel();
    return kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(save_id, true))
                  : nullptr;
}

void Resolve(Load_Session& session) {
    // A fill may read further references of its own; those go to the end and are met too.
    for (size_t i = 0; i < session.pending.size(); ++i) {
        const auto found = session.by_save_id.find(session.pending[i].save_id);
        Model_Entity_class* entity = found != session.by_save_id.end() ? found->second
                                     : session.whole_list              ? nullptr
                                                          : Resolve_Now(session.pending[i].save_id);
        session.pending[i].fill(entity);
    }
    session.pending.clear();
}

// Deletes what a failed load made, the last made first (items before their holders).
void Discard(Load_Session& session) {
    session.pending.clear();
    for (auto it = session.made.rbegin(); it != session.made.rend(); ++it)
        delete *it;
    session.made.clear();
}

Model_Entity_class* Load_Record(FileClass& file) {
    Load_Session& session = *current_load;
    struct Depth {
        int& d;
        explicit Depth(int& d_) : d(++d_) {}
        ~Depth() { --d; }
    } depth(session.depth);
    const int number = ++session.records;
    char who[64];
    std::snprintf(who, sizeof who, "entity record %d", number);
    Record_Reader r(file, who);
    if (session.depth > ENTITY_RECORD_MAX_DEPTH)
        r.Fail("records are nested too deep");

    Entity_Save_Header h;
    h.signature = r.U32("cut short in its signature");
    h.class_mask = r.U32("cut short in its class mask");
    h.item_type = r.U32("cut short in its item type");
    h.model_file = r.Text("bad model file name");
    h.name = r.Text("bad entity name");
    const std::string name = h.name.Text();
    const std::string described = "the record of entity '" + name + "'";
    Record_Reader named(file, described.c_str());
    h.location = named.U32("cut short in its location");
    h.position = named.Vector("bad position");
    h.orientation = named.Matrix("bad orientation");
    h.skin = named.U32("cut short in its skin");
    h.asleep = named.Flag("bad asleep byte");
    if (!Is_Data_Name(h.model_file))
        named.Fail("its model file name leaves the data folder");
    // A name that ends in a folder would give a model of no name, which no save can name again.
    if (!h.model_file.Is_Empty() && h.model_file.File_Name().Is_Empty())
        named.Fail("its model file name names no file");

    Entity_Create_Info info(h.class_mask);
    info.model_file = h.model_file;
    info.name = h.name;
    info.space = Location_Space(h.location);
    info.position = &h.position;
    info.orientation = &h.orientation;
    info.kernel_flags = uint16_t(ENTITY_LOAD_KERNEL_FLAGS | (h.asleep ? EXEC_SLEEPING : 0));
    info.skin = int32_t(h.skin);
    ExecuteObject* object = CreateEntity(h.class_mask, h.item_type, info);
    if (!object)
        Throw_Format("Saved game: the record of entity '%s' (class mask 0x%x, item type %u) "
                     "names no entity class; the saved game cannot be read past it.",
                     name.c_str(), h.class_mask, h.item_type);
    Model_Entity_class* entity = Model_Entity_class::From_Execute(object);
    if (!entity) {
        delete object;
        named.Fail("its class makes no entity");
    }
    session.made.push_back(entity);
    entity->LoadGameEntity(file);
    entity->fields.flags |= ENTITY_LOADED;
    return entity;
}

void Register_Save_Id(uint32_t save_id, Model_Entity_class* entity, Record_Reader& r) {
    if (!current_load || save_id == 0)
        return;
    if (!current_load->by_save_id.emplace(save_id, entity).second)
        r.Fail("its save id is carried by another record too");
}

// The saved-game code's own list of a part's items, while no inventory is installed. Items
// are kept by kernel id and counted only while they still name the list as their inventory.
struct Kept_Part_Items {
    uint32_t holder_id = 0;
    uint16_t part = 0;
    std::vector<uint32_t> items;
};
// By the list's address, which the part keeps as its inventory. Lives until the process ends:
// a model's part may point at its list for as long as it lives.
std::unordered_map<const void*, std::unique_ptr<Kept_Part_Items>>& Kept_Lists() {
    static std::unordered_map<const void*, std::unique_ptr<Kept_Part_Items>> lists;
    return lists;
}

Kept_Part_Items* Kept_List_Of(const Model_Entity_class& holder, uint16_t part) {
    const CModelNode* node = holder.Model() ? holder.Model()->Node(part) : nullptr;
    if (!node || !node->inventory)
        return nullptr;
    const auto found = Kept_Lists().find(node->inventory);
    if (found == Kept_Lists().end())
        return nullptr;
    Kept_Part_Items* list = found->second.get();
    return list->holder_id == holder.Id() && list->part == part ? list : nullptr;
}

// Whether the entity's record is written: the save byte of its header.
bool Is_Saved(Model_Entity_class& entity) {
    Entity_Save_Header header;
    entity.GetSaveHeader(header);
    return header.save != 0;
}

} // namespace

Entity_Inventory_Hooks& Entity_Inventory_Services() {
    static Entity_Inventory_Hooks hooks;
    return hooks;
}

bool Add_To_Part_Inventory(Model_Entity_class& holder, uint16_t part, Model_Entity_class& item) {
    const Entity_Inventory_Hooks& hooks = Entity_Inventory_Services();
    if (hooks.add_quietly)
        return hooks.add_quietly(holder, part, item);
    CModel* model = holder.Model();
    const CModelNode* node = model ? model->Node(part) : nullptr;
    if (!node || &item == &holder || !holder.Id() || !item.Id())
        return false;
    Kept_Part_Items* list = Kept_List_Of(holder, part);
    if (!list) {
        if (node->inventory)
            return false; // an inventory the saved-game code cannot reach without the hooks
        auto made = std::make_unique<Kept_Part_Items>();
        list = made.get();
        Kept_Lists().emplace(list, std::move(made));
        list->holder_id = holder.Id();
        list->part = part;
        model->SetNodeInventory(part, list);
    }
    list->items.push_back(item.Id());
    item.inventory = list;
    item.SetStored(true);
    return true;
}

std::vector<Model_Entity_class*> Part_Inventory_Items(const Model_Entity_class& holder,
                                                      uint16_t part) {
    std::vector<Model_Entity_class*> out;
    const CModelNode* node = holder.Model() ? holder.Model()->Node(part) : nullptr;
    if (!node || !node->inventory)
        return out;
    const Entity_Inventory_Hooks& hooks = Entity_Inventory_Services();
    if (hooks.items) {
        hooks.items(node->inventory, out);
        return out;
    }
    Kept_Part_Items* list = Kept_List_Of(holder, part);
    Base_server* kernel = holder.Kernel();
    if (!list || !kernel)
        return out;
    for (uint32_t id : list->items) {
        Model_Entity_class* item = Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
        if (item && item->inventory == list)
            out.push_back(item);
    }
    return out;
}

bool Is_Data_Name(const String_class& name) {
    const char* s = name.Text();
    const int32_t n = name.Length();
    if (n == 0)
        return true;
    if (s[0] == '/' || s[0] == '\\')
        return false;
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const unsigned char c = i < n ? static_cast<unsigned char>(s[i]) : '\\';
        if (c < 0x20 || c == 0x7f || c == ':')
            return false;
        if (c == '/' || c == '\\') {
            const int32_t length = i - start;
            if ((length == 1 && s[start] == '.') ||
                (length == 2 && s[start] == '.' && s[start + 1] == '.'))
                return false;
            start = i + 1;
        }
    }
    return true;
}

void Read_End_Mark(FileClass& file, uint8_t mark, const char* what) {
    uint8_t read = 0;
    if (!file.Read_Byte(read))
        Throw_Format("Saved game: the record of %s is damaged: cut short before its end mark.",
                     what);
    if (read != mark)
        Throw_Format(
            "Saved game: the record of %s does not end with its mark 0x%02x (0x%02x read).", what,
            mark, read);
}

uint32_t Save_Id_Of(const Model_Entity_class* entity) {
    // An empty reference (no weapon, no driver, ...) names no entity: 0, and nothing to log.
    if (!entity)
        return 0;
    const uint32_t id = entity->Id();
    const String_class* model_file = const_cast<Model_Entity_class*>(entity)->Secondary_Name();
    Log_Printf("SaveId: %u - %s (%s).\n", id, entity->Name().Text(),
               model_file ? model_file->Text() : "");
    return id;
}

void WriteSaveId(FileClass& file, const Model_Entity_class* entity) {
    if (!file.Write_UInt32(Save_Id_Of(entity)))
        Throw_Format("Saved game: a save id cannot be written: %s", file.Error_Message().Text());
}

void Resolve_Save_Id(uint32_t id, std::function<void(Model_Entity_class*)> fill) {
    if (id == 0)
        return;
    if (current_load)
        current_load->pending.push_back({id, std::move(fill)});
    else
        fill(Resolve_Now(id));
}

void ReadSaveId(FileClass& file, std::function<void(Model_Entity_class*)> fill) {
    uint32_t id = 0;
    if (!file.Read_UInt32(id))
        Throw_Text("Saved game: a record is damaged: cut short in a save id.");
    Resolve_Save_Id(id, std::move(fill));
}

void SaveEntityHeader(FileClass& file, Model_Entity_class& entity) {
    struct Depth {
        Depth() { ++save_depth; }
        ~Depth() { --save_depth; }
    } depth;
    Entity_Save_Header h;
    entity.GetSaveHeader(h);
    const std::string name = h.name.Text();
    if (save_depth > ENTITY_RECORD_MAX_DEPTH)
        Throw_Format("Saved game: the record of entity '%s' is nested too deep (an inventory "
                     "that holds its own holder?).",
                     name.c_str());
    Record_Writer w(file, name.c_str());
    w.U32(h.signature);
    w.U32(h.class_mask);
    w.U32(h.item_type);
    w.Text(h.model_file);
    w.Text(h.name);
    w.U32(h.location);
    w.Vector(h.position);
    w.Matrix(h.orientation);
    w.U32(h.skin);
    w.U8(h.asleep);
    entity.SaveGameEntity(file);
}

Model_Entity_class* LoadEntity(FileClass& file) {
    if (current_load)
        return Load_Record(file);
    Load_Session session;
    current_load = &session;
    try {
        Model_Entity_class* entity = Load_Record(file);
        Resolve(session);
        current_load = nullptr;
        return entity;
    } catch (...) {
        current_load = nullptr;
        Discard(session);
        throw;
    }
}

std::vector<Model_Entity_class*> Entities_To_Save(const Base_server& kernel) {
    std::vector<Model_Entity_class*> out;
    for (ExecuteObject* list : {kernel.First_Awake(), kernel.First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o)) {
            Model_Entity_class* e = Model_Entity_class::From_Execute(o);
            if (e && !e->inventory && Is_Saved(*e))
                out.push_back(e);
        }
    return out;
}

void Save_Entities(FileClass& file, const Base_server& kernel) {
    const std::vector<Model_Entity_class*> entities = Entities_To_Save(kernel);
    if (!file.Write_UInt32(uint32_t(entities.size())))
        Throw_Format("Saved game: the entity count cannot be written: %s",
                     file.Error_Message().Text());
    for (Model_Entity_class* e : entities)
        SaveEntityHeader(file, *e);
}

std::vector<Model_Entity_class*> Load_Entities(FileClass& file) {
    if (current_load)
        Throw_Text("Saved game: entities are loaded while another load runs.");
    Loaded_Placements().clear();
    Loaded_Names().clear();
    Load_Session session;
    session.whole_list = true;
    current_load = &session;
    std::vector<Model_Entity_class*> top;
    try {
        Record_Reader r(file, "the entity list");
        const uint32_t count = r.Count("bad entity count", ENTITY_HEADER_MIN_BYTES);
        top.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            top.push_back(Load_Record(file));
        Resolve(session);
    } catch (...) {
        current_load = nullptr;
        Discard(session);
        throw;
    }
    current_load = nullptr;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object([](ExecuteObject* o, void*) { o->OnGameLoaded(); }, nullptr);
    return top;
}

// ---- the model entity's record ----

void Model_Entity_class::GetSaveHeader(Entity_Save_Header& h) {
    h.save = h.save_copy = (fields.flags & ENTITY_NOT_SAVED) ? 0 : 1;
    h.class_mask = Type_Bits();
    h.item_type = 0;
    const String_class* model_file = Secondary_Name();
    h.model_file = model_file ? *model_file : String_class();
    h.name = Name();
    h.location = Location_Id();
    h.position = fields.position;
    h.orientation = fields.orientation;
    h.skin = skin;
    h.asleep = Has_Flags(EXEC_SLEEPING) ? 1 : 0;
}

void Model_Entity_class::SaveGameEntity(FileClass& file) {
    Record_Writer w(file, Name().Text());
    CModel* m = fields.model;
    if (!m)
        Throw_Format("Saved game: entity '%s' has no model to save.", Name().Text());
    Clear_Flags(EXEC_GAME_LOADED);
    w.U32(Id());
    w.Vector(fields.position);
    w.Matrix(fields.orientation);
    w.U32(Location_Id());
    w.F32(price);
    for (uint8_t c : static_light)
        w.U8(c);
    for (int i = 0; i < 3; ++i)
        w.U8(tint[i]);
    w.U32(Space_Entity_class::flags);
    w.U16(ExecuteObject::Flags());
    w.U32(fields.flags);
    w.U32(model_flags);
    // The key of the placement this entity was made from, when it is that placement's entity:
    // the AI world finds an elevator's cabin and its doors by it.
    const auto& placed = Placed_Entity_Map();
    const auto entry = placed.find(placement_key);
    const bool is_placed = entry != placed.end() && entry->second.entity == this;
    w.U8(is_placed ? 1 : 0);
    if (is_placed)
        w.U32(placement_key);
    w.U32(referrers.empty() ? 0 : 1);
    if (!referrers.empty()) {
        w.U32(uint32_t(referrers.size()));
        for (const Model_Entity_class* r : referrers)
            WriteSaveId(file, r);
    }
    w.Check(m->SaveState(file));
    if (actions)
        w.Check(actions->SaveState(file));
    w.U8(parent ? 1 : 0);
    if (parent) {
        WriteSaveId(file, parent);
        w.U16(link_index);
    }
    const int parts = m->Node_Count();
    w.U32(uint32_t(parts));
    for (int i = 0; i < parts; ++i) {
        const CModelNode* node = m->Node(uint16_t(i));
        if (!node || !node->inventory) {
            w.U8(0);
            continue;
        }
        std::vector<Model_Entity_class*> items = Part_Inventory_Items(*this, uint16_t(i));
        std::erase_if(items, [](Model_Entity_class* e) { return !Is_Saved(*e); });
        w.U8(1);
        w.U32(uint32_t(items.size()));
        for (Model_Entity_class* item : items)
            SaveEntityHeader(file, *item);
    }
    w.U8(ENTITY_RECORD_END_MARK);
}

void Model_Entity_class::LoadGameEntity(FileClass& file) {
    const std::string who = Name().Text();
    const std::string described = "the record of entity '" + who + "'";
    Record_Reader r(file, described.c_str());
    saved_id = r.U32("cut short in its save id");
    Register_Save_Id(saved_id, this, r);

    const Vector3D position = r.Vector("bad position");
    const Matrix3D orientation = r.Matrix("bad orientation");
    Space_class* space = Location_Space(r.U32("cut short in its location"));
    fields.position = position;
    fields.orientation = orientation;
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Set_Position(position, fields.model ? fields.model->radius : 0.0f, space);
    EnterLocation(position, Space_Entity_class::Get_Space(this), nullptr);

    price = r.F32("cut short in its price");
    for (uint8_t& c : static_light)
        c = r.U8("cut short in its static light");
    for (int i = 0; i < 3; ++i)
        tint[i] = r.U8("cut short in its tint");

    const uint32_t spatial = r.U32("cut short in its spatial flags");
    Space_Entity_class::flags =
        (Space_Entity_class::flags & ~SENT_OWNED_BY_SPACES) | (spatial & SENT_OWNED_BY_SPACES);
    Set_Active(!(spatial & SENT_INACTIVE));

    const uint16_t kernel_flags = r.U16("cut short in its kernel flags");
    if ((kernel_flags & EXEC_SLEEPING) && !Has_Flags(EXEC_SLEEPING))
        Sleep();
    else if (!(kernel_flags & EXEC_SLEEPING) && Has_Flags(EXEC_SLEEPING))
        Wake();
    if ((kernel_flags & EXEC_LISTENER) && !Has_Flags(EXEC_LISTENER))
        Add_Destroy_Listener(this);
    if (!(kernel_flags & EXEC_NO_NAME_HASH))
        Loaded_Names().push_back(static_cast<const ExecuteObject*>(this));
    Clear_Flags(uint16_t(~KERNEL_KEPT_FLAGS));
    Set_Flags(uint16_t(kernel_flags & ~KERNEL_KEPT_FLAGS & ~(EXEC_DISABLED | EXEC_SLEEP_ALL)));

    const uint32_t entity_flags = r.U32("cut short in its entity flags");
    fields.flags = (fields.flags & ENTITY_KEPT_FLAGS) | (entity_flags & ~ENTITY_KEPT_FLAGS);
    // A saved drawn flag lasts until the next drawing begins, like any other.
    if (fields.flags & ENTITY_DRAWN)
        Mark_Drawn();
    model_flags = r.U32("cut short in its model flags");
    if (r.Flag("bad placement byte")) {
        placement_key = r.U32("cut short in its placement key");
        Loaded_Placements().emplace_back(placement_key, this);
    }

    if (r.U32("cut short in its referrers")) {
        const uint32_t count = r.Count("bad referrer count", 4);
        for (uint32_t i = 0; i < count; ++i)
            ReadSaveId(file, [this](Model_Entity_class* referrer) {
                if (referrer)
                    AddReferrer(referrer);
            });
    }

    CModel* m = fields.model;
    if (!m)
        r.Fail("its model could not be made");
    if (!m->LoadState(file))
        r.Fail("bad model state");
    if (actions && !actions->LoadState(file))
        r.Fail("bad action state");

    if (r.Flag("bad parent byte")) {
        ReadSaveId(file, [this](Model_Entity_class* loaded_parent) {
            loaded_parent_id = loaded_parent ? loaded_parent->Id() : 0;
        });
        loaded_link_index = r.U16("cut short in its link index");
    }

    const uint32_t parts = r.Count("bad part count", 1);
    for (uint32_t i = 0; i < parts; ++i) {
        if (!r.Flag("bad inventory byte"))
            continue;
        const uint32_t n = r.Count("bad inventory count", ENTITY_HEADER_MIN_BYTES);
        for (uint32_t k = 0; k < n; ++k) {
            Model_Entity_class* item = LoadEntity(file);
            // An item of a part the model does not have stays a free entity.
            if (i >= uint32_t(m->Node_Count()) || !Add_To_Part_Inventory(*this, uint16_t(i), *item))
                Log_Printf("Saved game: item '%s' of entity '%s' cannot be placed in part %u.\n",
                           item->Name().Text(), who.c_str(), i);
        }
    }
    model_flags |= ENTITY_MODEL_RELIGHT;
    const std::string what = "entity '" + who + "'";
    Read_End_Mark(file, ENTITY_RECORD_END_MARK, what.c_str());
}

void Register_Loaded_Entities() {
    for (const auto& [key, entity] : Loaded_Placements())
        Placed_Entity_Map()[key].entity = entity;
    Loaded_Placements().clear();
    struct Joining {
        Base_server* kernel;
        std::unordered_set<const ExecuteObject*> named;
    } joining{Current_Kernel(), {Loaded_Names().begin(), Loaded_Names().end()}};
    Loaded_Names().clear();
    if (joining.kernel && !joining.named.empty())
        joining.kernel->For_Each_Object(
            [](ExecuteObject* o, void* context) {
                const auto* j = static_cast<const Joining*>(context);
                if (j->named.count(o))
                    j->kernel->Join_Name_Hash(o);
            },
            &joining);
}
