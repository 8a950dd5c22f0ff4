// Body descriptors: the physical and game parameters of a model (its physical descriptor) or of
// one of its parts (a node's collision hull). Stored in model files and saved games as a
// self-describing record; shared by model instances until one changes it (then cloned).
//
// Record (little-endian; String_class = u32 length + bytes; Vector3D = 3 x f32):
//   u32 magic BODY_DESC_MAGIC
//   u32 type code (the class chain's bits: 1 base, 3 wheel, 5 physical, 13 car, 21, 37 weapon,
//       69, 133)
//   the sections of the class chain, base class first. A section is a run of blocks, each
//   followed by a u32 marker: non-zero means another block of the section follows, 0 ends the
//   section. A reader stops a section at the first 0 marker and leaves the fields of the later
//   blocks at their defaults, so the shorter records of older writers stay readable. The
//   blocks of each class are listed, field by field, in its Transfer function (body_desc.cpp),
//   which both reads and writes them.
//
// Model-file form and saved-game form differ in two places: the base section's block 1 carries
// the hull faces only in the model-file form (u32 face count N, then N x 3 u32 point indices of
// the owning element); the point table's count is stored only in the saved-game form.
//
// Hull lists and point tables are shared between a descriptor and its clones (reference
// counted, so a clone never outlives what it points to); the shared flags tell which side got
// them from another descriptor.
//
// Main thread only. Readers return false at the first short read and never throw.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileClass;
class CModel;

constexpr uint32_t BODY_DESC_MAGIC = 0x0E25E5D6;

// Type codes.
constexpr uint32_t BODY_TYPE_BASE = 1;
constexpr uint32_t BODY_TYPE_WHEEL = 3;
constexpr uint32_t BODY_TYPE_PHYSICAL = 5;
constexpr uint32_t BODY_TYPE_CAR = 13;
constexpr uint32_t BODY_TYPE_21 = 21;
constexpr uint32_t BODY_TYPE_WEAPON = 37;
constexpr uint32_t BODY_TYPE_69 = 69;
constexpr uint32_t BODY_TYPE_133 = 133;

// Hull flag bits named by the loaders.
constexpr uint32_t HULL_FLAG_DEFAULT = 0x30;
constexpr uint32_t HULL_FLAG_WHEEL = 0x40;
constexpr uint32_t HULL_FLAG_TYPE_21 = 0x4000;
constexpr uint32_t HULL_FLAG_INVISIBLE = 0x10000;
constexpr uint32_t HULL_FLAG_TURN_ALONG_VELOCITY = 0x2000000;

class Body_IO;

// What a writer knows of the model being written (the physical section stores its bounds).
struct Body_Write_Info {
    Box3D model_box{{0, 0, 0}, {0, 0, 0}};
    float model_radius = 0.0f;
};

class CBodyDesc : public Engine_Allocated {
  public:
    CBodyDesc();
    virtual ~CBodyDesc();
    CBodyDesc& operator=(const CBodyDesc&) = delete;

    virtual uint32_t Get_Type() const { return BODY_TYPE_BASE; }
    // A new descriptor of the same class with every value copied; it shares the hull lists and
    // the point table (both shared flags set).
    virtual CBodyDesc* Clone() const;
    // The class's sections (Body_IO reads or writes them).
    bool Write(FileClass& file, bool saved_game, const Body_Write_Info& info = {}) const;
    bool Read(FileClass& file, bool saved_game, int element_point_count);

    // Mass from the volume of the part's box (8 x the product of its half extents) and the
    // density of its material: volume x density x 1000 x 0.6, at least 0.1.
    static float Mass_From_Box(const Vector3D& half_extents, float density);
    // The density of a material of the game's materials table; 1.0 for an index outside it
    // (or when no model library exists).
    static float Material_Density(uint16_t material);

    // The part a descriptor describes is the element of node `node` of `model`.
    // Volume of the oriented box of the node's element: 8 x the product of its half extents;
    // 0 without an element.
    virtual float Get_Box_Volume(const CModel& model, uint16_t node) const;
    // Mass from the box volume and the density of the element's common material
    // (Mass_From_Box); unchanged without an element.
    virtual void Compute_Mass(const CModel& model, uint16_t node);
    // Centre of mass: the middle of the box Get_Bounds gives; unchanged when it gives none.
    virtual void Compute_Centre(const CModel& model, uint16_t node);
    // Centre and size (full extents) in model space of what the descriptor covers: for the
    // plain and wheel descriptors the box of the points of the node's element (shared points
    // through their references), for the physical family the model's box. False, with the
    // outputs unchanged, when there is nothing to bound.
    virtual bool Get_Bounds(const CModel& model, uint16_t node, Vector3D& centre,
                            Vector3D& size) const;

    // Gives the target this descriptor's hull lists (shared in the target).
    void Share_Hull_Lists(CBodyDesc& target) const;
    // Drops the hull lists and sets both counts to 0.
    void Clear_Hull_Lists();

    int Hull_Point_Count() const { return hull_points ? int(hull_points->size()) : 0; }
    int Hull_Face_Count() const { return hull_faces ? int(hull_faces->size() / 3) : 0; }
    // Indices into the points of the node's element.
    const std::vector<uint16_t>* Hull_Points() const { return hull_points.get(); }
    // Three indices into the hull point list per face.
    const std::vector<uint16_t>* Hull_Faces() const { return hull_faces.get(); }
    // Sets the hull from faces given as element point indices: the distinct points in order of
    // first use become the point list. False (nothing changed) beyond 65535 points or faces.
    bool Set_Hull_From_Element_Faces(const std::vector<uint32_t>& element_indices);
    bool Hull_Lists_Shared() const { return hull_lists_shared; }

    // Point table: one u32 per point of the owning element (none when null).
    const std::vector<uint32_t>* Point_Table() const { return point_table.get(); }
    void Set_Point_Table(std::vector<uint32_t> table);
    bool Point_Table_Shared() const { return point_table_shared; }

    // Constructed descriptors since start-up (read by the world loader).
    static int Constructed_Count();

    uint16_t hull_word = 0; // copied by clones, not stored
    float mass = 10.0f;
    float hull_factor[2] = {1.0f, 1.0f}; // averaged over the hulls of a part cut off
    Vector3D inertia{1, 1, 1};           // principal moments
    Vector3D centre_of_mass{0, 0, 0};
    int32_t hit_points = 1000;
    int32_t current_hit_points = 1000; // equal to hit_points whenever a record is read
    float value_60 = 60.0f;
    float stamp = 25.0f; // the frame stamp of a part cut off
    float value_1 = 1.0f;
    uint32_t zero_words[5] = {0, 0, 0, 0, 0};
    uint32_t hull_flags = HULL_FLAG_DEFAULT;
    float first_coefficient = 0.0f;
    float value_25 = 25.0f;
    float second_coefficient = 0.0f;
    float value_1b = 1.0f;

  protected:
    CBodyDesc(const CBodyDesc& other); // the clone's copy: shares lists and table
    // Reads or writes this class's sections, base first.
    virtual void Transfer(Body_IO& io);

  private:
    void Transfer_Base(Body_IO& io);

    std::shared_ptr<std::vector<uint16_t>> hull_points;
    std::shared_ptr<std::vector<uint16_t>> hull_faces;
    std::shared_ptr<std::vector<uint32_t>> point_table;
    bool point_table_shared = false;
    bool hull_lists_shared = false;
    // While reading: the point table's entry count (the owning element's point count), or -1
    // when the descriptor has no owning element (the stored count of a saved game is used).
    int table_count_hint = -1;
};

class CWheelBodyDesc : public CBodyDesc {
  public:
    CWheelBodyDesc();
    uint32_t Get_Type() const override { return BODY_TYPE_WHEEL; }
    CBodyDesc* Clone() const override { return new CWheelBodyDesc(*this); }

    float wheel_value = 1.0f;

  protected:
    CWheelBodyDesc(const CWheelBodyDesc&) = default;
    void Transfer(Body_IO& io) override;
};

class CPhysicalBodyDesc : public CBodyDesc {
  public:
    CPhysicalBodyDesc() = default;
    uint32_t Get_Type() const override { return BODY_TYPE_PHYSICAL; }
    CBodyDesc* Clone() const override { return new CPhysicalBodyDesc(*this); }
    // The model's box (CModel::bounds, as ComputeBounds left it); node is not used.
    bool Get_Bounds(const CModel& model, uint16_t node, Vector3D& centre,
                    Vector3D& size) const override;
    // Mass = the sum of the masses of the hulls of every node of the model; a model without
    // any hull keeps its mass.
    virtual void Sum_Hull_Masses(const CModel& model);

    int32_t value_500 = 500;
    float heavy_hit_percentage = 80.0f;
    uint32_t summary_flags = 0;       // from the hulls when a model loads; not stored
    uint32_t physics_state_flags = 0; // set by the physics and part cutting
    int32_t value_after_state = 0;
    int32_t hit_point_threshold = 0;
    int32_t values_after_threshold[2] = {0, 0};

  protected:
    CPhysicalBodyDesc(const CPhysicalBodyDesc&) = default;
    void Transfer(Body_IO& io) override;
    void Transfer_Physical(Body_IO& io);
};

class CCarBodyDesc : public CPhysicalBodyDesc {
  public:
    CCarBodyDesc() = default;
    uint32_t Get_Type() const override { return BODY_TYPE_CAR; }
    CBodyDesc* Clone() const override { return new CCarBodyDesc(*this); }

    float speeds[5] = {60.0f, 100.0f, 180.0f, 230.0f, 250.0f};
    float value_5 = 5.0f; // not stored
    float tables[3][5] = {{0.0f, 0.2f, 0.5f, 0.8f, 1.0f},
                          {1.0f, 0.9f, 0.8f, 0.7f, 0.6f},
                          {1.0f, 0.9f, 0.8f, 0.7f, 0.6f}};
    float values_a[9] = {1.6f, 40.0f, 7.0f, 2.0f, 0.1f, 5.0f, 0.1f, 1.0f, 300.0f};
    int32_t value_i5 = 5;
    float value_3 = 3.0f;
    float fuel_amount = 50.0f; // not stored: a loaded car starts with 50
    float fuel_capacity = 50.0f;
    float value_1000 = 1000.0f;
    float value_05 = 0.5f;
    uint32_t state_words[3] = {0, 0, 0};
    String_class key_text{"Key"};
    uint16_t percentage = 0;
    uint8_t characteristics_index = 0; // set when the model is bound to its car record

  protected:
    CCarBodyDesc(const CCarBodyDesc&) = default;
    void Transfer(Body_IO& io) override;
};

// One fire mode of a weapon.
struct Weapon_Fire_Mode {
    uint8_t flag = 1;
    int32_t value_100 = 100;
    float value_100f = 100.0f;
    int32_t clip_size = 10;
    float value_1 = 1.0f;
    int32_t value_10 = 10;
    float value_10a = 10.0f;
    float value_10b = 10.0f;
};

class CWeaponBodyDesc : public CPhysicalBodyDesc {
  public:
    CWeaponBodyDesc() = default;
    uint32_t Get_Type() const override { return BODY_TYPE_WEAPON; }
    CBodyDesc* Clone() const override { return new CWeaponBodyDesc(*this); }

    uint8_t leading[2] = {1, 1};
    Vector3D vectors[2] = {{0, 0, 0}, {0, 0, 0}};
    uint8_t after_vectors[2] = {1, 0};
    float value_1 = 1.0f;
    Weapon_Fire_Mode primary;
    Weapon_Fire_Mode alternate;

  protected:
    CWeaponBodyDesc(const CWeaponBodyDesc&) = default;
    void Transfer(Body_IO& io) override;
};

class CBodyDesc21 : public CPhysicalBodyDesc {
  public:
    CBodyDesc21();
    uint32_t Get_Type() const override { return BODY_TYPE_21; }
    CBodyDesc* Clone() const override { return new CBodyDesc21(*this); }

    String_class texts[3];
    float values[5] = {1.7f, 1.7f, 1.57f, 50.0f, 500.0f};
    std::vector<uint16_t> table;
    float value_100 = 100.0f;

  protected:
    CBodyDesc21(const CBodyDesc21&) = default;
    void Transfer(Body_IO& io) override;
};

class CBodyDesc69 : public CPhysicalBodyDesc {
  public:
    CBodyDesc69() = default;
    uint32_t Get_Type() const override { return BODY_TYPE_69; }
    CBodyDesc* Clone() const override { return new CBodyDesc69(*this); }

    int32_t first = 10;
    int32_t second = 10;
    uint32_t word = 0;
    float value_08 = 0.8f;
    int32_t value_100 = 100;

  protected:
    CBodyDesc69(const CBodyDesc69&) = default;
    void Transfer(Body_IO& io) override;
};

class CBodyDesc133 : public CPhysicalBodyDesc {
  public:
    CBodyDesc133() = default;
    uint32_t Get_Type() const override { return BODY_TYPE_133; }
    CBodyDesc* Clone() const override { return new CBodyDesc133(*this); }

    std::vector<String_class> first_texts;
    std::vector<String_class> second_texts;

  protected:
    CBodyDesc133(const CBodyDesc133&) = default;
    void Transfer(Body_IO& io) override;
};

// A new descriptor of a type code, or null for a code outside the table.
CBodyDesc* Make_BodyDesc(uint32_t type);

// No descriptor writes nothing and returns true; else the magic, the type code and the record.
bool Write_BodyDesc(FileClass& file, bool saved_game, const CBodyDesc* desc,
                    const Body_Write_Info& info = {});
// Deletes what `out` holds, then reads a record. No magic at the position: the position is
// restored and the result is true with no descriptor (the caller makes the default); type 0:
// true with no descriptor; an unknown type: false. The point table of hulls (types 1 and 3)
// has element_point_count entries. A short read returns false with the partly read
// descriptor left in `out` for the caller to delete.
bool Read_BodyDesc(FileClass& file, bool saved_game, int element_point_count, CBodyDesc*& out);
