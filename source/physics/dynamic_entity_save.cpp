// The physical entity in saved games and in the entity factory: its class line, its record
// (the model entity's state followed by the physical state, whose launcher is a save id that
// the load resolves through its own map of save ids), its place in remote creations, the
// pieces that cutting parts off a model makes, and what the model's damage code asks of it
// (its heated parts, its originator).
#include "physics/dynamic_entity.h"

#include "core/byte_access.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "model/damage.h"

#include <string>

namespace {

// The physical state's bytes (Save_Physical_State): the head up to and with the u32 that says
// whether a transform history follows, the history, and the tail from the launcher's save id
// to the end byte.
constexpr size_t STATE_HEAD_BYTES = 1 + 4 + 12 + 12 + 4;
constexpr size_t STATE_HISTORY_BYTES = 4 + 4 + 2 * (12 + 36);
constexpr size_t STATE_TAIL_BYTES = 4 + 4 + 4 + 1 + 1;

ExecuteObject* Make_Dynamic_Entity(uint32_t, const Entity_Create_Info& info) {
    return new Dynamic_Entity_class(info.model_file.Text(), info.name.Text(), info.space,
                                    info.kernel_flags, info.position, info.orientation, info.model,
                                    info.priority, info.skin);
}

// A part cut off a model: debris. Its model is a piece of its owner's instance, its parts
// placed about its own centre of mass, with the caps of the cut. Neither a saved game nor the
// creation message can carry that: both name a model by its file alone (whose model would come
// back whole, or with the parts left but off their places), and the saved model state holds
// only which parts of that model are left and their hulls. So a piece is left out of saved
// games, and a load replaces it like the rest of the running game (its owner comes back
// without the part); and it is not announced to a player who joins later, to whom only what
// hangs on it is announced, as entities of their own.
class Cut_Piece : public Dynamic_Entity_class {
  public:
    using Dynamic_Entity_class::Dynamic_Entity_class;
    void GetSaveHeader(Entity_Save_Header& header) override {
        Dynamic_Entity_class::GetSaveHeader(header);
        header.save = 0;
    }
    void SendCreate() override { SendChildrenCreate(false); }
};

// A part cut off a model (Damage_Hooks().create_piece): a physical entity of its own that
// owns the piece's model and flies at once (neither resting nor pinned).
Model_Part_Owner* Make_Cut_Piece(const char* name, void* space, CModel* model,
                                 const Vector3D& position, const Matrix3D& rotation) {
    auto* piece = new Cut_Piece(nullptr, name, static_cast<Space_class*>(space), 0, &position,
                                &rotation, model, 10, 0);
    piece->fields.flags |= ENTITY_OWNS_MODEL;
    piece->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    return piece->As_Part_Owner();
}

// The maker of remote creations that was there before: it makes every other class.
ExecuteObject* (*other_remote_maker)(const Replicated_Entity_Info&) = nullptr;

// A remote creation: a physical entity through the factory, any other class as before.
ExecuteObject* Make_Remote_Entity(const Replicated_Entity_Info& r) {
    if (Entity_Class_Bit(r.class_mask) != CLASS_DYNAMIC_ENTITY)
        return other_remote_maker ? other_remote_maker(r) : nullptr;
    Entity_Create_Info info(r.class_mask);
    info.model_file = String_class(r.model_file.c_str());
    info.name = String_class(r.name.c_str());
    info.space = r.space;
    info.kernel_flags = r.kernel_flags;
    info.position = &r.position;
    info.orientation = &r.orientation;
    info.skin = r.skin;
    return CreateEntity(r.class_mask, r.item_type, info);
}

void Add_Heated_Part(Model_Entity_class& entity, uint16_t part) {
    if (auto* body = dynamic_cast<Dynamic_Entity_class*>(&entity))
        body->AddHeatedPart(part);
}

Model_Entity_class* Originator_Of(const Model_Entity_class& entity) {
    const auto* body = dynamic_cast<const Dynamic_Entity_class*>(&entity);
    return body ? body->launcher : nullptr;
}

uint32_t Item_Type_Of(Model_Entity_class& entity) {
    if (!(entity.class_bits & CLASS_DYNAMIC_ENTITY))
        return 0;
    auto* body = dynamic_cast<Dynamic_Entity_class*>(&entity);
    return body ? body->GetItemType() : 0;
}

// The launcher's save id that the physical state being loaded read (main thread, one load at
// a time); the state itself resolves nothing.
uint32_t loaded_launcher_id = 0;

uint32_t Launcher_Save_Id(Model_Entity_class* entity) {
    return Save_Id_Of(entity);
}

Model_Entity_class* Note_Launcher(uint32_t save_id) {
    loaded_launcher_id = save_id;
    return nullptr;
}

// The saved-game ids in place of the installed ones while a record is written or read.
struct Saved_Game_Ids {
    Physics_Save_Ids kept = Dynamic_Services().save_ids;
    Saved_Game_Ids() {
        Dynamic_Services().save_ids.save_id_of = Launcher_Save_Id;
        Dynamic_Services().save_ids.entity_of = Note_Launcher;
        loaded_launcher_id = 0;
    }
    ~Saved_Game_Ids() { Dynamic_Services().save_ids = kept; }
    Saved_Game_Ids(const Saved_Game_Ids&) = delete;
    Saved_Game_Ids& operator=(const Saved_Game_Ids&) = delete;
};

} // namespace

void Install_Physical_Entities() {
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_PLAIN, Make_Dynamic_Entity);
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ENTITY_ANY_ITEM_TYPE, Make_Dynamic_Entity);
    Entity_Replication_Services& s = Replication_Services();
    if (s.make_entity != Make_Remote_Entity) {
        other_remote_maker = s.make_entity;
        s.make_entity = Make_Remote_Entity;
    }
    s.item_type = Item_Type_Of;
    Damage_Hooks().create_piece = Make_Cut_Piece;
    Model_Entity_class::Behaviour_Hooks& behaviour = Model_Entity_class::Behaviour_Services();
    behaviour.add_heated_part = Add_Heated_Part;
    behaviour.originator = Originator_Of;
}

void Dynamic_Entity_class::GetSaveHeader(Entity_Save_Header& header) {
    Model_Entity_class::GetSaveHeader(header);
    header.item_type = GetItemType();
}

void Dynamic_Entity_class::SaveGameEntity(FileClass& file) {
    Model_Entity_class::SaveGameEntity(file);
    Physics_Save_Writer out;
    {
        const Saved_Game_Ids ids;
        Save_Physical_State(out);
    }
    const std::vector<uint8_t>& bytes = out.Bytes();
    if (!file.Write(bytes.data(), int(bytes.size())))
        Throw_Format("Saved game: the record of entity '%s' cannot be written: %s", Name().Text(),
                     file.Error_Message().Text());
}

void Dynamic_Entity_class::LoadGameEntity(FileClass& file) {
    Model_Entity_class::LoadGameEntity(file);
    const std::string who = Name().Text();
    uint8_t bytes[STATE_HEAD_BYTES + STATE_HISTORY_BYTES + STATE_TAIL_BYTES];
    size_t size = 0;
    const auto take = [&](size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!file.Read_Byte(bytes[size++]))
                Throw_Format("Saved game: the record of entity '%s' is damaged: cut short in its "
                             "physical state.",
                             who.c_str());
    };
    take(STATE_HEAD_BYTES);
    if (Get<uint32_t>(bytes + STATE_HEAD_BYTES - 4) != 0)
        take(STATE_HISTORY_BYTES);
    take(STATE_TAIL_BYTES);
    Physics_Save_Reader in(bytes, size);
    uint32_t launcher_id = 0;
    {
        const Saved_Game_Ids ids;
        const bool read = Load_Physical_State(in) && in.Position() == size;
        launcher_id = loaded_launcher_id;
        if (!read)
            Throw_Format("Saved game: the record of entity '%s' is damaged: bad physical state "
                         "(its level or its end byte %u).",
                         who.c_str(), unsigned(PHYSICS_SAVE_END));
    }
    Resolve_Save_Id(launcher_id, [this](Model_Entity_class* entity) { Set_Launcher(entity); });
}
