// The cast records of the actor list (form in actor_list.h).
#include "mission/actor_list.h"

#include "core/keyvalue_file.h"
#include "core/string_class.h"

void CActorInfo::CopyTemplate(const CActorInfo& cast) {
    characteristics = cast.characteristics;
    skin = cast.skin;
    walking = cast.walking;
    unique = cast.unique;
    multiplayer = cast.multiplayer;
    radius = cast.radius;
    guarded_radius = cast.guarded_radius;
    entity = cast.entity;
}

bool LoadActorList(CActorInfo& r, KeyValueFile& file, CHumansInfo* table) {
    // Starts with each required key marked missing; a key clears its bit once it is read, so the
    // order of keys is free.
    r.missing_keys = ACTOR_CAST_KEYS;
    bool started = false;
    while (!started && file.Next_Line())
        started = file.Is_Key("Actor_start");
    // With no start line left, missing_keys stays at the full set.
    if (!started)
        return false;
    String_class text;
    // The end of the input closes the record just as Actor_end does.
    while (file.Next_Line() && !file.Is_Key("Actor_end")) {
        if (file.Get_String("Name", text)) {
            r.name = text.Text();
            r.name_given = true;
            r.characteristics.name = r.name;
            r.missing_keys &= ~ACTOR_NEEDS_NAME;
        } else if (file.Get_String("File", text)) {
            r.characteristics.model_file = text.Text();
            r.missing_keys &= ~ACTOR_NEEDS_FILE;
        } else if (file.Get_Int("Skin", r.skin)) {
            r.missing_keys &= ~ACTOR_NEEDS_SKIN;
        } else if (file.Get_Bool("Unique", r.unique)) {
            r.missing_keys &= ~ACTOR_NEEDS_UNIQUE;
        } else if (file.Get_Bool("Walking", r.walking)) {
            r.missing_keys &= ~ACTOR_NEEDS_WALKING;
        } else if (file.Get_Float("Radius", r.radius)) {
            // A larger radius is still stored, but its bit stays set and the load returns false.
            if (r.radius <= ACTOR_MAX_RADIUS)
                r.missing_keys &= ~ACTOR_NEEDS_RADIUS;
        } else if (file.Get_Float("GuardedRadius", r.guarded_radius)) {
            if (r.guarded_radius <= ACTOR_MAX_RADIUS)
                r.missing_keys &= ~ACTOR_NEEDS_GUARDED_RADIUS;
        } else {
            r.characteristics.Read(file, false, table);
            // Tried on the same line after Read; it has no missing bit, so the key is optional.
            file.Get_Bool("Multiplayer", r.multiplayer);
        }
    }
    return r.missing_keys == 0;
}
