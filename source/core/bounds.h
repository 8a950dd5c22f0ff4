// Bounding volumes shared by the whole engine: the axis-aligned box Box3D, the sphere
// Sphere3D and the oriented box OrientedBox3D.
//
// File forms (Read / Write, in core/math_file.cpp), each built from Vector3D forms (12 bytes):
//   Box3D          24 bytes: min, max
//   Sphere3D       16 bytes: centre, radius (float)
//   OrientedBox3D  60 bytes: centre, axis row 0, axis row 1, axis row 2, half extents
#pragma once

#include "core/math3d.h"

class FileClass;

// Volumes apart by at most this much on an axis still overlap on it.
constexpr double BOX_OVERLAP_TOLERANCE = 0.001;

struct Box3D {
    Vector3D min, max;

    bool Overlaps_Box(const Box3D& other) const;
    // Against the sphere's bounding cube, not the sphere itself.
    bool Overlaps_Sphere(const Sphere3D& sphere) const;
    // out = the axis-aligned box that encloses box turned by m and moved by t.
    static void Transform(Box3D& out, const Box3D& box, const Matrix3D& m, const Vector3D& t);

    bool Write(FileClass& file) const;
    bool Read(FileClass& file);
};

// A radius below 0 (or not a number) marks an empty sphere: it contains nothing and takes the
// shape of the first thing added to it. A default sphere is empty.
struct Sphere3D {
    Vector3D center;
    float radius = -1;

    constexpr Sphere3D() = default;
    constexpr Sphere3D(const Vector3D& c, float r) : center(c), radius(r) {}

    bool Is_Empty() const { return !(radius >= 0); }
    // Grows minimally to contain p.
    void Add_Point(const Vector3D& p);
    // Grows minimally to contain other; an empty other changes nothing.
    void Add_Sphere(const Sphere3D& other);
    // Keeps the centre; raises the radius to the distance to p when p lies outside (or sets it
    // to that distance when empty).
    void Extend_Radius(const Vector3D& p);
    // Touching spheres overlap.
    bool Overlaps_Sphere(const Sphere3D& other) const;

    bool Write(FileClass& file) const;
    bool Read(FileClass& file);
};

struct OrientedBox3D {
    Vector3D center;
    // Half the size along each own axis.
    Vector3D half_extents;
    // Rows: the box's own x, y, z axes in world coordinates.
    Matrix3D axes;

    enum Enclose_Mode : int {
        // First axis from centre 1 to centre 2.
        ENCLOSE_FREE = 0,
        // The same, with the first axis made horizontal (z = 0).
        ENCLOSE_HORIZONTAL = 1,
        // The box keeps the axes it has (any other value does the same).
        ENCLOSE_KEEP_AXES = 2,
    };

    // Centre and half size of box, identity axes.
    void From_Box(const Box3D& box);
    // The axis-aligned box that encloses this one.
    Box3D To_Box() const;
    // Keeps the axes and takes box as given in the own frame: centre = axes^T (box centre).
    void Set_From_Box(const Box3D& box);
    // Makes this box enclose the two oriented boxes (c, h, a) 1 and 2. The arguments may be
    // this box's own fields.
    void Enclose_Two_Boxes(const Vector3D& center1, const Vector3D& half_extents1,
                           const Matrix3D& axes1, const Vector3D& center2,
                           const Vector3D& half_extents2, const Matrix3D& axes2, int mode);

    bool Write(FileClass& file) const;
    bool Read(FileClass& file);
};
