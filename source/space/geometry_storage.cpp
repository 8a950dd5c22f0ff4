// The world storage interface's defaults, the plane-tree leaf collections and the hooks.
#include "space/geometry_storage.h"

namespace {
Geometry_Storage_class* current_storage = nullptr;
} // namespace

Create_Placed_Entity_Hook CreatePlacedEntity = nullptr;
Apply_Stored_Lights_Hook Apply_Stored_Lights = nullptr;

// One entry for each of the 256 x 256 squares, all starting as null, which means no cell.
Geometry_Storage_class::Geometry_Storage_class() : cell_table(65536, nullptr) {}
Geometry_Storage_class::~Geometry_Storage_class() {
    // Clears the global only when it still names this storage, so destroying a storage that was
    // already replaced leaves the newer one current.
    if (current_storage == this)
        current_storage = nullptr;
}
void Geometry_Storage_class::Delete_Cell_Geometry(Cell_Geometry*) {}
void Geometry_Storage_class::Forget_Area(Area_Space_class*) {}

Geometry_Storage_class* Geometry_Storage() {
    return current_storage;
}
void Set_Geometry_Storage(Geometry_Storage_class* storage) {
    current_storage = storage;
}

// Scans all the leaves in turn rather than walking the nodes. Results are appended without
// emptying the array, and they point into the tree's own leaf vector, so they last only while that
// vector is not resized.
void Collect_Tree_Leaves_In_Sphere(Plane_Tree* tree, const Sphere3D& sphere, Leaf_Array& leaves) {
    if (!tree)
        return;
    for (Plane_Tree_Leaf& leaf : tree->leaves)
        if (leaf.bounds.Overlaps_Sphere(sphere))
            leaves.Append(&leaf);
}

void Collect_Tree_Leaves_In_Box(Plane_Tree* tree, const Box3D& box, Leaf_Array& leaves) {
    if (!tree)
        return;
    for (Plane_Tree_Leaf& leaf : tree->leaves)
        if (leaf.bounds.Overlaps_Box(box))
            leaves.Append(&leaf);
}
