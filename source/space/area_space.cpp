// Areas: the logic-location record, geometry attach and release, leaves and portals.
#include "space/area_space.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "space/aatree.h"
#include "space/space_entity.h"
#include "space/space_internal.h"
#include "space/world_polygon.h"

using namespace space_detail;

// Smallest records: a feature of a location (ten bytes of fields, two text lengths and the
// shortest placement of eight bytes).
constexpr uint32_t MIN_AREA_FEATURE_BYTES = 10 + 8 + 8;

// An index of 0 becomes AREA_DEFAULT_ID, the id for which the destructor does not call
// Forget_Area.
Area_Space_class::Area_Space_class(uint32_t index, World_Space_class* world_)
    : Location_Space_class(index ? index : AREA_DEFAULT_ID), world(world_) {}

Area_Space_class::~Area_Space_class() {
    if (id != AREA_DEFAULT_ID && Geometry_Storage())
        Geometry_Storage()->Forget_Area(this);
    // Gives back the count that Attach_Geometry took, while the pointer is still set.
    if (geometry)
        --geometry->reference_count;
    // Has to happen here, before the members go, because leaf links hang in leaf_lists and the
    // portal entities were built on elements of portals.
    Release_Geometry();
    geometry = nullptr;
}

// Reads the header, the name, the portals and then the features, in that fixed order. Counts are
// checked before storage is sized from them, so a damaged record is refused with a reason in
// record_error. After a false return the area is only partly filled and should be discarded, as
// Create_Area_From_Record does.
bool Area_Space_class::Load_Record(FileClass& file) {
    auto fail = [&](const std::string& why) {
        record_error = why;
        return false;
    };
    record_error.clear();
    uint32_t first, portal_count, feature_field, text_size, name_length;
    uint16_t table_size;
    if (!file.Read_UInt32(first))
        return fail("record cut short in its header");
    if (!file.Read_Count(portal_count, 65536, WORLD_PORTAL_RECORD_BYTES))
        return fail("portal count " + std::to_string(portal_count) + " beyond the record");
    if (!file.Read_UInt32(feature_field) || !file.Read_UInt32(text_size) ||
        !file.Read_UInt16(table_size) || !file.Read_UInt16(geometry_index) ||
        !file.Read_UInt32(name_length))
        return fail("record cut short in its header");
    // The field holds twice the number of features, so 6 means 3 and an odd value cannot be right.
    if (feature_field & 1)
        return fail("odd feature field " + std::to_string(feature_field));
    const uint32_t feature_count = feature_field / 2;
    const int64_t left = file.Bytes_Left();
    // The product is formed in 64 bits because a large count times 26 would wrap in 32. A count of
    // 1000 needs at least 26000 bytes left.
    if (int64_t(feature_count) * MIN_AREA_FEATURE_BYTES > left)
        return fail("feature count " + std::to_string(feature_count) + " beyond the record");
    // Every text of the area comes from the record, plus one terminating zero each.
    if (int64_t(text_size) > left + 1 + 2 * int64_t(feature_count))
        return fail("text area of " + std::to_string(text_size) + " bytes beyond the record");

    // Gets its full size at once, because the name points into it and growing it later could move
    // the text away.
    text_block.assign(text_size, 0);
    // One text area serves the whole record: the name goes in first, and the feature loader below
    // receives the same object.
    Text_Area texts{text_block.data(), text_size, 0};
    std::string error;
    // The >= keeps room for the terminating zero: a text area of 8 bytes takes a name of at most
    // 7. It also refuses a text area of size 0, even for an empty name.
    if (name_length >= text_size)
        return fail("name of " + std::to_string(name_length) +
                    " bytes does not fit in the text area of " + std::to_string(text_size));
    name = texts.Append_From(file, name_length, error);
    if (!name)
        return fail("name: " + error);

    // Sized once and not grown afterwards, since portal_table and the portal entities keep the
    // addresses of its elements.
    portals.assign(portal_count, WorldPortal());
    portal_table.assign(table_size, nullptr);
    for (uint32_t i = 0; i < portal_count; ++i) {
        if (!Read_WorldPortal(portals[i], file))
            return fail("portal " + std::to_string(i) + " cut short");
        // Slot numbers are present in the record only when there is a table.
        if (table_size) {
            uint16_t slot;
            if (!file.Read_UInt16(slot))
                return fail("portal " + std::to_string(i) + " cut short");
            if (slot >= table_size)
                return fail("portal slot " + std::to_string(slot) + " outside the table of " +
                            std::to_string(table_size));
            // If two portals name the same slot, the later one takes it; slots that no portal
            // names stay null.
            portal_table[slot] = &portals[i];
        }
    }

    Geometry_Storage_class* storage = Geometry_Storage();
    // Without a storage the features are still read, with a null model list and a count of 0.
    const World_Model_Entry* models = storage ? storage->model_list.data() : nullptr;
    const int model_count = storage ? int(storage->model_list.size()) : 0;
    features.assign(feature_count, WorldFeature());
    for (uint32_t i = 0; i < feature_count; ++i)
        if (!Load_WorldFeature(features[i], file, false, &texts, models, model_count, error))
            return fail("feature " + std::to_string(i) + ": " + error);
    return true;
}

int Area_Space_class::Get_Kind() const {
    return SPACE_KIND_AREA;
}

WorldPortal* Area_Space_class::Portal_In_Slot(int slot) const {
    // Gives null both for a slot outside the table and for one that no portal filled.
    return slot >= 0 && slot < int(portal_table.size()) ? portal_table[size_t(slot)] : nullptr;
}

void Area_Space_class::Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                                     Space_class* view_space) {
    Space_class::Insert_Entity(entity, view, view_space);
    // Does nothing while the area has no geometry; Attach_Geometry registers the entities already
    // linked once it arrives.
    if (entity->flags & SENT_IN_LEAVES)
        Register_In_Leaves(entity, view);
}

void Area_Space_class::Remove_Entity(Space_Entity_class* entity) {
    Space_class::Remove_Entity(entity);
    if (entity->flags & SENT_IN_LEAVES)
        entity->Free_Leaf_Links_Of(this);
}

void Area_Space_class::Register_In_Leaves(Space_Entity_class* entity, View_Transform* view) {
    if (!geometry)
        return;
    Sphere3D s = entity->Sphere();
    // An entity inserted with a view is registered at the view's position, with its own radius.
    if (view)
        s.center = view->position;
    Register_Sphere_In_Leaves(this, entity, s, [this](Plane_Tree_Leaf* leaf) -> Leaf_List* {
        // Leaves are numbered from 1; one the area has no list for is skipped.
        if (leaf->number < 1 || leaf->number > leaf_count)
            return nullptr;
        // Leaf 1 uses list 0, and so on.
        return &leaf_lists[size_t(leaf->number - 1)];
    });
}

void Area_Space_class::Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result, uint32_t) {
    // Unlike Collect_Polygons, this does not ask for the geometry, so an area that has none
    // attached adds no leaves.
    if (geometry)
        Collect_Tree_Leaves_In_Sphere(geometry->plane_tree, sphere, result);
}

void Area_Space_class::Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t) {
    if (geometry)
        Collect_Tree_Leaves_In_Box(geometry->plane_tree, box, result);
}

void Area_Space_class::Prepare_Geometry(const Box3D*, int mode) {
    if (geometry_index == AREA_NO_GEOMETRY || geometry_index == AREA_WORLD_POLYGONS)
        return;
    Geometry_Storage_class* storage = Geometry_Storage();
    // Each step of the mode adds one bit to the request: 0 gives 2, 1 gives 6 and any other mode
    // gives 7.
    const uint32_t look = mode == 0 ? 2u : mode == 1 ? 6u : 7u;
    Location_Geometry* now =
        storage ? storage->Get_Location_Geometry(geometry_index, look) : nullptr;
    Location_Geometry* before = geometry;
    // Set before Attach_Geometry, which reads the member. It also means that a nested call made
    // during the attach finds geometry in place and does not attach again.
    geometry = now;
    // Only a change between having and not having geometry does any work, so the queries can call
    // this each time.
    if (!now && before)
        Release_Geometry();
    else if (now && !before)
        Attach_Geometry();
}

void Area_Space_class::Attach_Geometry() {
    Geometry_Storage_class* storage = Geometry_Storage();
    leaf_count = geometry->leaf_count;
    // The lists must exist before the loop below hangs entities in them.
    leaf_lists.assign(size_t(leaf_count), Leaf_List{nullptr, this});
    For_Each_Link([&](Space_Link* link) {
        if (link->entity->flags & SENT_IN_LEAVES)
            Register_In_Leaves(link->entity, link->view);
    });
    for (WorldPortal& portal : portals) {
        if (portal.polygon_index >= uint32_t(geometry->polygon_count) ||
            !geometry->polygons[portal.polygon_index])
            continue; // a portal without its polygon stays without an entity
        portal.polygon = geometry->polygons[portal.polygon_index];
        // The pointer is not kept here; the code below and Release_Geometry reach the entity
        // through portal.entity.
        new Portal_Entity_class(&portal, portal.polygon->sphere, this);
    }
    // The target's nearby entities are registered again, so that their propagation now
    // reaches this area through the new portal entities.
    Entity_Array found{16u};
    for (WorldPortal& portal : portals) {
        if (!Portal_Leads_Somewhere(portal) || !portal.entity || !storage)
            continue;
        Space_class* target = storage->Get_Location_Space(portal.target, 2);
        if (!target)
            continue;
        // The portal's own sphere carried over to the target's side: the centre is transformed and
        // the radius stays as it is.
        const Sphere3D probe(portal.Apply(portal.entity->Sphere().center),
                             portal.entity->Sphere().radius);
        // All four queries finish before any entity is relinked, so the relinking cannot disturb a
        // query in progress.
        for (uint32_t type : {32u, 64u, 96u, 80u})
            target->Query_Sphere(probe, type, found, QUERY_SKIP_UNPROPAGATED);
        for (Space_Entity_class* e : found) {
            if (e->flags & (SENT_INACTIVE | SENT_PARKED))
                continue;
            // The entity is first taken out everywhere and then inserted afresh through its owner,
            // which leaves no old links beside the new ones.
            e->Unlink_All();
            e->Owner()->Insert_Entity(e, nullptr, nullptr);
        }
        found.Clear();
    }
    ++geometry->reference_count;
    if (storage)
        storage->Place_Location_Lights(geometry, this);
}

void Area_Space_class::Release_Geometry() {
    // Relies on Free_Leaf_Link unhooking the link it frees, so that head moves on and the loop
    // ends. The links must go before the lists are cleared, or they would be left hanging in lists
    // that no longer exist.
    for (Leaf_List& list : leaf_lists)
        while (list.head)
            Space_Entity_class::Free_Leaf_Link(list.head);
    leaf_lists.clear();
    leaf_count = 0;
    for (WorldPortal& portal : portals) {
        Portal_Entity_class* e = portal.entity;
        if (e) {
            // An entity marked SENT_DISMISS is only taken out of its space here, not deleted.
            if (e->flags & SENT_DISMISS)
                e->Remove_From_Space();
            else
                delete e;
        }
        // With both pointers cleared, a second release, such as the destructor's after one in
        // Prepare_Geometry, finds nothing left to do.
        portal.entity = nullptr;
        portal.polygon = nullptr;
    }
}

void Area_Space_class::Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags_) {
    Prepare_Geometry(&box, 2);
    // Returns before Begin_Collection, so that each collection begun is also ended.
    if (!geometry || !geometry->tree)
        return;
    Begin_Collection(this, box);
    // Remembers how many portal polygons were already noted, so that Collect_Through_Portals can
    // tell the ones added by this tree from earlier ones.
    const int mark = Collection().portal_polygons.Count();
    Collect_Tree_Polygons(geometry->tree->root, box, result, flags_, id, false);
    Collect_Through_Portals(this, mark, result, flags_);
    End_Collection();
}

WorldPolygon* Area_Space_class::Find_First_Hit(const Vector3D& from, const Vector3D& to,
                                               float& fraction, uint32_t flags_) {
    Prepare_Geometry(nullptr, 2);
    // Missing geometry is passed on as a null tree rather than handled here.
    return Tree_First_Hit(this, geometry ? geometry->tree : nullptr, from, to, fraction, flags_,
                          this);
}

WorldPortal* Area_Space_class::Get_Portal_Transform(const WorldPolygon* polygon) {
    if (!polygon || !(polygon->flags & WPOLY_PORTAL))
        return nullptr;
    WorldPortal* found = nullptr;
    // A portal polygon's tag is matched against polygon_index. The area's own portals are searched
    // first, so they win over a portal of the shared geometry with the same index.
    for (WorldPortal& p : portals)
        if (p.polygon_index == polygon->tag) {
            found = &p;
            break;
        }
    if (!found && geometry)
        for (int i = 0; i < geometry->portal_count; ++i)
            if (geometry->portals[i].polygon_index == polygon->tag) {
                found = &geometry->portals[i];
                break;
            }
    // Outside a network game such a portal is reported as absent, although its polygon remains in
    // the geometry.
    if (found && (found->flags & PORTAL_NETWORK_ONLY) && !Space_Network_Game_Running)
        return nullptr;
    return found;
}

WorldPolygon* Area_Space_class::Get_Polygon(uint32_t polygon_id, uint32_t flags_) {
    // An area with this index has no polygons of its own, so the id is looked up in the world;
    // without a world the answer is null.
    if (geometry_index == AREA_WORLD_POLYGONS)
        return world ? world->Get_Polygon(polygon_id, flags_) : nullptr;
    if (geometry_index == AREA_NO_GEOMETRY)
        return nullptr;
    Prepare_Geometry(nullptr, 2);
    if (!geometry || polygon_id >= uint32_t(geometry->polygon_count))
        return nullptr;
    return geometry->polygons[polygon_id];
}

float Area_Space_class::Get_Ambient_Light(bool day) {
    // Does not ask for the geometry, so the light reads as 0 until something else has attached it.
    if (!geometry)
        return 0.0f;
    return day ? geometry->ambient_day : geometry->ambient_night;
}

void Area_Space_class::Place_Features() {
    Prepare_Geometry(nullptr, 2);
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!geometry || !storage || !storage->placements_enabled || !geometry->placements ||
        !CreatePlacedEntity)
        return;
    // The stored light records are read in placement order, one cursor over the location's.
    const uint8_t* stored = geometry->stored_lights;
    const uint8_t* stored_end = stored ? stored + geometry->stored_lights_size : nullptr;
    for (int i = 0; i < geometry->placement_count; ++i) {
        Space_Entity_class* e = CreatePlacedEntity(geometry->placements[i], this);
        // The call returns the position of the next record. A placement that yields no entity
        // leaves the cursor where it was, and a null return ends the use of stored lights for the
        // rest.
        if (e && stored && Apply_Stored_Lights)
            stored = Apply_Stored_Lights(stored, stored_end, e, i, this);
    }
}

Area_Space_class* Create_Area_From_Record(uint32_t index, FileClass& file,
                                          World_Space_class* world) {
    Area_Space_class* area = new Area_Space_class(index, world);
    if (!area->Load_Record(file)) {
        // Logged before the delete, because the reason is a string inside the area. The delete
        // comes before the throw, since nothing else owns the area yet.
        Log_Printf("%s: %s\n", AREA_LOAD_ERROR_TEXT, area->Record_Error().c_str());
        delete area;
        Throw_Text(AREA_LOAD_ERROR_TEXT);
    }
    return area;
}
