// File forms of the math value types and bounding volumes, through FileClass. All values are
// 4-byte little-endian IEEE floats, no header, no padding between fields:
//
//   Vector3D        12 bytes  x, y, z
//   Matrix3D plain  36 bytes  m[0][0], m[0][1], m[0][2], m[1][0], ..., m[2][2] (row by row)
//   Matrix3D padded 64 bytes  m[0][0..2], 0.0, m[1][0..2], 0.0, m[2][0..2], 0.0, 0.0 x 4
//                             (readers skip the padding values without looking at them)
//   Box3D           24 bytes  min (Vector3D), max (Vector3D)
//   Sphere3D        16 bytes  centre (Vector3D), radius
//   OrientedBox3D   60 bytes  centre, axis row 0, axis row 1, axis row 2, half extents
//                             (each a Vector3D)
//
// Reading from a file held in memory (FILE_USER_BUFFER / FILE_WHOLE): a Vector3D needs all 12
// bytes left or nothing is consumed; other values are taken one by one and a read stops at the
// first value with fewer than 4 bytes left (the values read before it stay stored). From a
// file on disk each value goes through FileClass and a failed read ends the operation.
// Every operation returns false at its first failed read or write.
#include "core/bounds.h"
#include "core/file.h"
#include "core/math3d.h"

bool Vector3D::Write(FileClass& file) const {
    return file.Write_Float(x) && file.Write_Float(y) && file.Write_Float(z);
}

bool Vector3D::Read(FileClass& file) {
    if (file.In_Memory() && file.Memory_Left() < 12)
        return false;
    return file.Read_Float(x) && file.Read_Float(y) && file.Read_Float(z);
}

bool Matrix3D::Write(FileClass& file, bool plain) const {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (!file.Write_Float(m[i][j]))
                return false;
        if (!plain && !file.Write_Float(0.0f))
            return false;
    }
    if (!plain)
        for (int k = 0; k < 4; ++k)
            if (!file.Write_Float(0.0f))
                return false;
    return true;
}

bool Matrix3D::Read(FileClass& file, bool plain) {
    float padding;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (!file.Read_Float(m[i][j]))
                return false;
        if (!plain && !file.Read_Float(padding))
            return false;
    }
    if (!plain)
        for (int k = 0; k < 4; ++k)
            if (!file.Read_Float(padding))
                return false;
    return true;
}

bool Box3D::Write(FileClass& file) const {
    return min.Write(file) && max.Write(file);
}

bool Box3D::Read(FileClass& file) {
    return min.Read(file) && max.Read(file);
}

bool Sphere3D::Write(FileClass& file) const {
    return center.Write(file) && file.Write_Float(radius);
}

bool Sphere3D::Read(FileClass& file) {
    return center.Read(file) && file.Read_Float(radius);
}

bool OrientedBox3D::Write(FileClass& file) const {
    return center.Write(file) && axes.Row(0).Write(file) && axes.Row(1).Write(file) &&
           axes.Row(2).Write(file) && half_extents.Write(file);
}

bool OrientedBox3D::Read(FileClass& file) {
    if (!center.Read(file))
        return false;
    for (int i = 0; i < 3; ++i) {
        Vector3D row;
        if (!row.Read(file))
            return false;
        axes.m[i][0] = row.x, axes.m[i][1] = row.y, axes.m[i][2] = row.z;
    }
    return half_extents.Read(file);
}
