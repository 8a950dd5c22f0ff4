// Body descriptor records: every class round-trips in both forms to the same bytes, older
// (shorter) records keep the later fields at their defaults, hull faces become shared point
// lists, clones share safely, and corrupt records fail without reading past the data.
#include "model/body_desc.h"

#include "core/file.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes the record to a file and returns its bytes.
std::string Record_Bytes(const test::Temp_Data_Root& root, const CBodyDesc* desc, bool saved) {
    {
        FileClass file("record.bin", FILE_CREATE | FILE_WRITE);
        EXPECT_TRUE(Write_BodyDesc(file, saved, desc));
        EXPECT_TRUE(file.Close());
    }
    // The inner block ends before this read, so the writing file object is already destroyed and
    // the whole record is on disk. Both forms reuse one file name, which works because the bytes
    // are returned as a copy before the next call.
    return root.Read_File("record.bin");
}

// Reads a record from bytes; the result owns the descriptor.
bool Read_Record(const std::string& bytes, bool saved, int points, std::unique_ptr<CBodyDesc>& out,
                 int* end_position = nullptr) {
    FileClass file("record.bin", FILE_READ, bytes.data(), int(bytes.size()));
    // Starts as null so that "no record" can be told from a record that was read.
    CBodyDesc* desc = nullptr;
    bool ok = Read_BodyDesc(file, saved, points, desc);
    // Ownership is taken whether or not the read succeeded. A descriptor handed back by a failed
    // read is freed by the caller's pointer, and whatever that pointer held before is dropped.
    out.reset(desc);
    if (end_position)
        *end_position = file.Tell();
    return ok;
}

// A descriptor of each type with values away from the defaults.
std::unique_ptr<CBodyDesc> Sample(uint32_t type) {
    std::unique_ptr<CBodyDesc> d(Make_BodyDesc(type));
    // The round-trip test checks 123.5 and 777 as literals, so these values have to change
    // together with it.
    d->mass = 123.5f;
    d->inertia = {2, 3, 4};
    d->centre_of_mass = {0.5f, -1, 2};
    d->hit_points = 777;
    d->hull_flags = 0x20000 | HULL_FLAG_INVISIBLE;
    d->first_coefficient = 0.25f;
    d->second_coefficient = 0.75f;
    d->zero_words[3] = 9;
    // Only these two types get hull lists and a point table here; the sharing test picks the wheel
    // type for that reason. The table's three entries are why the tests pass 3 as the element's
    // point count.
    if (type == BODY_TYPE_BASE || type == BODY_TYPE_WHEEL) {
        EXPECT_TRUE(d->Set_Hull_From_Element_Faces({4, 5, 6, 6, 5, 9}));
        d->Set_Point_Table({11, 12, 13});
    }
    // The casts are separate tests rather than a choice between branches, so a class that derives
    // from another one here receives the values of both.
    if (auto* p = dynamic_cast<CPhysicalBodyDesc*>(d.get())) {
        p->hit_point_threshold = 55;
        p->heavy_hit_percentage = 65.0f;
        p->physics_state_flags = 0x40;
    }
    if (auto* c = dynamic_cast<CCarBodyDesc*>(d.get())) {
        c->speeds[4] = 280.0f;
        c->fuel_capacity = 70.0f;
        c->key_text.Assign_Text("Key_red");
        c->percentage = 40;
    }
    if (auto* w = dynamic_cast<CWeaponBodyDesc*>(d.get())) {
        w->primary.clip_size = 30;
        w->alternate.clip_size = 3;
        w->vectors[1] = {1, 2, 3};
    }
    if (auto* t = dynamic_cast<CBodyDesc21*>(d.get())) {
        t->texts[1].Assign_Text("rider");
        // 65535 is the largest value that fits 16 bits, so the upper end of that range goes
        // through the round trip too.
        t->table = {1, 2, 65535};
        t->values[2] = 1.2f;
    }
    if (auto* t = dynamic_cast<CBodyDesc69*>(d.get()))
        t->first = 3;
    if (auto* t = dynamic_cast<CBodyDesc133*>(d.get())) {
        t->first_texts = {String_class("a"), String_class("bb")};
        t->second_texts = {String_class("x"), String_class("")};
    }
    return d;
}

const uint32_t ALL_TYPES[] = {BODY_TYPE_BASE, BODY_TYPE_WHEEL,  BODY_TYPE_PHYSICAL, BODY_TYPE_CAR,
                              BODY_TYPE_21,   BODY_TYPE_WEAPON, BODY_TYPE_69,       BODY_TYPE_133};

} // namespace

TEST(BodyDesc, EveryTypeRoundTripsInBothFormsToTheSameBytes) {
    test::Temp_Data_Root root;
    for (uint32_t type : ALL_TYPES)
        for (bool saved : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(type) + (saved ? " saved game" : " model"));
            auto original = Sample(type);
            std::string bytes = Record_Bytes(root, original.get(), saved);
            std::unique_ptr<CBodyDesc> back;
            int end = 0;
            // The count 3 matches the table Sample builds; the saved-game form rejects any other
            // count for a record that stores three entries.
            ASSERT_TRUE(Read_Record(bytes, saved, 3, back, &end));
            ASSERT_TRUE(back);
            EXPECT_EQ(end, int(bytes.size())) << "the whole record is read";
            EXPECT_EQ(back->Get_Type(), type);
            EXPECT_EQ(back->mass, 123.5f);
            // Sample leaves this field alone, so 777 can only have come from the hit points during
            // reading.
            EXPECT_EQ(back->current_hit_points, 777) << "current = stored hit points";
            EXPECT_EQ(back->hull_flags, original->hull_flags);
            // Writing the copy again and comparing bytes covers the stored fields that have no
            // check of their own, such as the texts and vectors.
            EXPECT_EQ(Record_Bytes(root, back.get(), saved), bytes);
        }
}

TEST(BodyDesc, HullFacesAndPointTable) {
    test::Temp_Data_Root root;
    auto hull = Sample(BODY_TYPE_BASE);
    // Faces (4 5 6) and (6 5 9) share two points: each point once, in order of first use.
    EXPECT_EQ(*hull->Hull_Points(), (std::vector<uint16_t>{4, 5, 6, 9}));
    // Faces hold positions in the point list, not the element's own indices. In (6 5 9), 6 was
    // stored at position 2 and 5 at position 1, while 9 is new at position 3, which gives 2 1 3.
    EXPECT_EQ(*hull->Hull_Faces(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    std::unique_ptr<CBodyDesc> back;
    ASSERT_TRUE(Read_Record(Record_Bytes(root, hull.get(), false), false, 3, back));
    EXPECT_EQ(*back->Hull_Points(), *hull->Hull_Points()) << "the faces are written";
    EXPECT_EQ(*back->Hull_Faces(), *hull->Hull_Faces());
    EXPECT_EQ(*back->Point_Table(), (std::vector<uint32_t>{11, 12, 13}));
    // The saved-game form stores no faces; its table count must match the element.
    std::string saved = Record_Bytes(root, hull.get(), true);
    ASSERT_TRUE(Read_Record(saved, true, 3, back));
    EXPECT_EQ(back->Hull_Face_Count(), 0);
    EXPECT_FALSE(Read_Record(saved, true, 4, back)) << "stored count 3, element has 4";
}

TEST(BodyDesc, ShortOlderRecordKeepsLaterDefaults) {
    // Base section: block 1 (saved-game form, so no faces), then marker 0.
    test::Bytes b;
    b.U32(BODY_DESC_MAGIC).U32(BODY_TYPE_BASE);
    b.Str("").F32(50).F32(1).F32(1).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0).F32(-1);
    b.F32(0).F32(0).F32(0).I32(400).U8(0).U8(0).U8(0).U8(0).F32(60).Str("");
    b.F32(25).F32(1).U32(0).U32(0);
    std::unique_ptr<CBodyDesc> d;
    // The record is complete although short: it stops at its marker, which is different from data
    // that runs out midway and must fail.
    ASSERT_TRUE(Read_Record(b.As_String(), true, 0, d));
    EXPECT_EQ(d->mass, 50.0f);
    EXPECT_EQ(d->hit_points, 400);
    // From here on the checks concern fields the record does not carry. An absent point table is
    // null, not an empty list.
    EXPECT_EQ(d->hull_flags, HULL_FLAG_DEFAULT);
    EXPECT_EQ(d->first_coefficient, 0.0f);
    EXPECT_EQ(d->second_coefficient, 0.0f);
    EXPECT_EQ(d->Point_Table(), nullptr);
}

TEST(BodyDesc, RecordsWithoutMagicTypeZeroAndUnknownTypes) {
    std::unique_ptr<CBodyDesc> d;
    // Starts at -1 so that the 0 expected below has to come from the file position.
    int end = -1;
    std::string no_magic = test::Bytes().U32(0x12345678).U32(1).As_String();
    // Data without the magic counts as "no descriptor here", which is a success with a null
    // result. Restoring the position lets the caller read the same bytes as something else.
    EXPECT_TRUE(Read_Record(no_magic, false, 0, d, &end));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(end, 0) << "the position is restored";
    EXPECT_TRUE(Read_Record(test::Bytes().U32(BODY_DESC_MAGIC).U32(0).As_String(), false, 0, d));
    EXPECT_EQ(d, nullptr);
    // A type that is neither zero nor known is an error, unlike type zero, which stands for no
    // descriptor.
    EXPECT_FALSE(Read_Record(test::Bytes().U32(BODY_DESC_MAGIC).U32(7).As_String(), false, 0, d));
    // Two bytes cannot hold the four-byte magic, so this is a failed read and not a record without
    // magic.
    EXPECT_FALSE(Read_Record(std::string("\xD6\xE5", 2), false, 0, d));
}

TEST(BodyDesc, TruncatedAndOversizedRecordsFail) {
    test::Temp_Data_Root root;
    for (uint32_t type : ALL_TYPES) {
        auto original = Sample(type);
        std::string bytes = Record_Bytes(root, original.get(), false);
        // The magic and the type take 8 bytes, so the first cut leaves a valid header with nothing
        // behind it. The last cut lacks a single byte, and even that must fail.
        for (size_t cut = 8; cut < bytes.size(); ++cut) {
            std::unique_ptr<CBodyDesc> d;
            EXPECT_FALSE(Read_Record(bytes.substr(0, cut), false, 3, d))
                << "type " << type << " cut at " << cut;
        }
    }
    // A face count far beyond the bytes that follow.
    test::Bytes b;
    b.U32(BODY_DESC_MAGIC).U32(BODY_TYPE_BASE);
    b.Str("").F32(1).F32(1).F32(1).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0).F32(-1);
    // The count claims 60000 faces, but only three 32-bit values, 12 bytes, come after it.
    b.F32(0).F32(0).F32(0).U32(60000).U32(1).U32(2).U32(3);
    std::unique_ptr<CBodyDesc> d;
    EXPECT_FALSE(Read_Record(b.As_String(), false, 0, d));
    // A count near 2^32 must fail before anything is allocated for it.
    test::Bytes huge;
    huge.U32(BODY_DESC_MAGIC).U32(BODY_TYPE_BASE);
    huge.Str("").F32(1).F32(1).F32(1).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0).F32(-1);
    // The data ends right after this count. A byte size worked out from it in 32 bits would wrap
    // around, so the count has to be checked against the remaining data without such a product.
    huge.F32(0).F32(0).F32(0).U32(0xFFFFFFFFu);
    EXPECT_FALSE(Read_Record(huge.As_String(), false, 0, d));
}

TEST(BodyDesc, ClonesShareListsAndOutliveTheOriginal) {
    auto original = Sample(BODY_TYPE_WHEEL);
    std::unique_ptr<CBodyDesc> clone(original->Clone());
    EXPECT_EQ(clone->Get_Type(), BODY_TYPE_WHEEL);
    EXPECT_TRUE(clone->Hull_Lists_Shared());
    EXPECT_TRUE(clone->Point_Table_Shared());
    // This compares the pointers, not the contents: the clone must refer to the very same list.
    EXPECT_EQ(clone->Hull_Points(), original->Hull_Points()) << "the same list";
    // Destroying the original shows that the shared lists live as long as their last user. The
    // values read afterwards are still the four points and the 3 that stands for point 9.
    original.reset();
    EXPECT_EQ(clone->Hull_Point_Count(), 4);
    EXPECT_EQ((*clone->Hull_Faces())[5], 3);
    auto car = Sample(BODY_TYPE_CAR);
    std::unique_ptr<CBodyDesc> car_clone(car->Clone());
    EXPECT_STREQ(static_cast<CCarBodyDesc*>(car_clone.get())->key_text.Text(), "Key_red");
    // Sample gives a car no faces, so this clears lists that were not filled and must still leave
    // a count of zero.
    car_clone->Clear_Hull_Lists();
    EXPECT_EQ(car_clone->Hull_Face_Count(), 0);
}

TEST(BodyDesc, MassFromTheBoxHasAFloor) {
    // The vector holds half sizes: 8 * 0.5 * 0.5 * 0.5 is a volume of 1, times density 2 times 600
    // gives 1200.
    EXPECT_FLOAT_EQ(CBodyDesc::Mass_From_Box({0.5f, 0.5f, 0.5f}, 2.0f), 1200.0f);
    // Here the formula gives 8 * 0.000001 * 600 = 0.0048, below the floor, so the result is 0.1.
    EXPECT_FLOAT_EQ(CBodyDesc::Mass_From_Box({0.01f, 0.01f, 0.01f}, 1.0f), 0.1f);
}

// The human fixture: compounds with hulls; the torso (node 0) is a box of half size 0.3 placed
// at (0, 0, 1), the head (node 4) one of 0.15 at (0, 0, 1.6).
class BodyDescOfParts : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/human.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        root.Write_File("data/materials.std", "MATERIALS\nName = \"flesh\"\nDensity = 2.5\n");
    }
    void TearDown() override {
        // The mass test points this global at a library on its own stack, which is gone by now, so
        // the pointer has to be cleared before another test reads it.
        Game_Model_Library() = nullptr;
        // The log file lies inside the temporary root, which is removed only after TearDown, so
        // the log lets go of it first.
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    test::Temp_Data_Root root;
};

TEST_F(BodyDescOfParts, VolumeMassAndCentreOfAPart) {
    CModelLibrary library;
    CModel instance(*library.GetModel("human.tkm"), 0);
    CBodyDesc& torso = *instance.GetNodeHull(0);
    // Half sizes of 0.3 give a volume of 0.216, hence a mass of 129.6 at density 1 and 324 at
    // density 2.5.
    EXPECT_FLOAT_EQ(torso.Get_Box_Volume(instance, 0), 8 * 0.3f * 0.3f * 0.3f);
    EXPECT_FLOAT_EQ(torso.Get_Box_Volume(instance, 2), 0.0f) << "a link has no box";

    // No game library: density 1.
    torso.Compute_Mass(instance, 0);
    EXPECT_FLOAT_EQ(torso.mass, 8 * 0.3f * 0.3f * 0.3f * 600.0f);
    CGameModelLibrary game;
    Game_Model_Library() = &game;
    torso.Compute_Mass(instance, 0);
    EXPECT_FLOAT_EQ(torso.mass, 8 * 0.3f * 0.3f * 0.3f * 2.5f * 600.0f) << "material 0";
    // The materials file defines one entry, index 0, so index 1 falls outside the table and the
    // density goes back to 1.
    static_cast<CGeomObject*>(instance.MakeElementUnique(0, true))->common_material = 1;
    torso.Compute_Mass(instance, 0);
    EXPECT_FLOAT_EQ(torso.mass, 8 * 0.3f * 0.3f * 0.3f * 600.0f) << "outside the table: 1";
    const float before = torso.mass;
    torso.Compute_Mass(instance, 77);
    EXPECT_EQ(torso.mass, before) << "no such node: nothing changes";

    Vector3D centre, size;
    ASSERT_TRUE(torso.Get_Bounds(instance, 4, centre, size));
    EXPECT_NEAR(centre.z, 1.6f, 1e-3f);
    // The size is the full width, twice the half size of 0.15. In steps of 1/1024 that half size
    // is 153.6, so each side can be off by almost 0.001 and the width by almost 0.002.
    EXPECT_NEAR(size.x, 0.3f, 2e-3f); // 16-bit points
    torso.Compute_Centre(instance, 0);
    EXPECT_NEAR(torso.centre_of_mass.x, 0.0f, 1e-3f);
    EXPECT_NEAR(torso.centre_of_mass.z, 1.0f, 1e-3f);
    const Vector3D kept = torso.centre_of_mass;
    torso.Compute_Centre(instance, 77);
    EXPECT_EQ(torso.centre_of_mass, kept) << "no such node";
}

TEST_F(BodyDescOfParts, PhysicalDescriptorSpansTheModelAndSumsItsHulls) {
    CModelLibrary library;
    CModel instance(*library.GetModel("human.tkm"), 0);
    auto* body = dynamic_cast<CPhysicalBodyDesc*>(instance.GetBodyDesc());
    ASSERT_TRUE(body);
    Vector3D centre, size;
    // Node 0 is the torso, yet the physical descriptor answers with the bounds of the whole model,
    // unlike the hull descriptors above.
    ASSERT_TRUE(body->Get_Bounds(instance, 0, centre, size));
    const Box3D& box = instance.bounds;
    EXPECT_EQ(centre, (box.min + box.max) * 0.5f);
    EXPECT_EQ(size, box.max - box.min);
    body->Compute_Centre(instance, 0);
    EXPECT_EQ(body->centre_of_mass, centre);

    const float masses[] = {40, 5, 2, 3}; // torso, head, arms
    const uint16_t parts[] = {0, 4, 5, 6};
    for (int i = 0; i < 4; ++i)
        instance.GetNodeHull(parts[i])->mass = masses[i];
    body->Sum_Hull_Masses(instance);
    // 40 + 5 + 2 + 3 = 50. The sum replaces the body's earlier mass, and a further hull with mass
    // would break the total.
    EXPECT_FLOAT_EQ(body->mass, 50.0f);

    // A model without hulls keeps the mass it had.
    CModel bare(*library.GetModel("human.tkm"), 0);
    for (uint16_t n : parts)
        bare.SetNodeHull(n, nullptr, true);
    auto* bare_body = dynamic_cast<CPhysicalBodyDesc*>(bare.GetBodyDesc());
    bare_body->mass = 12.0f;
    bare_body->Sum_Hull_Masses(bare);
    EXPECT_FLOAT_EQ(bare_body->mass, 12.0f);
}
