// The model library: material indices and derived values, a cache beyond 256 models, models
// loaded for a caller, private copies.
#include "core/load_sign.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// Like the model file tests, each test gets a data root with a zero model, but here log lines go
// just to a file.
class Library : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    }
    void TearDown() override {
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    test::Temp_Data_Root root;
};

TEST_F(Library, MaterialIndicesAndMaximumDensity) {
    // Materials are numbered from 0 in table order, so asphalt is 2 and body is 1 in the first
    // table. Names match by exact case: "Body" is not found, and 0 is given for a name that is not
    // there. A density of 0 marks a table that states none.
    struct Case {
        const char* table;
        int asphalt, body;
        float density;
    } cases[] = {
        {"MATERIALS\nName = \"stone\"\nDensity = 2.5\nName = \"body\"\nDensity = 7\n"
         "Name = \"asphalt\"\n",
         2, 1, 7.0f},
        {"MATERIALS\nName = \"stone\"\nName = \"Body\"\n", 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // The table must be in place before the library is built, since the constructor reads it.
        root.Write_File("Data/materials.std", c.table);
        CModelLibrary library;
        EXPECT_EQ(library.asphalt_material, c.asphalt) << c.table;
        EXPECT_EQ(library.body_material, c.body) << c.table;
        if (c.density > 0)
            EXPECT_FLOAT_EQ(library.maximum_density, c.density);
        else
            EXPECT_GE(library.maximum_density, FLT_MIN);
        EXPECT_FLOAT_EQ(library.maximum_weapon_value, FLT_MIN);
        EXPECT_FLOAT_EQ(library.value_3, 3.0f);
    }
}

namespace {
std::vector<int> load_sign_amounts;
void Record_Load_Sign(int amount) {
    load_sign_amounts.push_back(amount);
}
} // namespace

// A model file is opened once and read with one physical read of the whole file.
TEST_F(Library, AModelFileIsOpenedOnceAndReadInOnePiece) {
    const std::vector<uint8_t> bytes = writers::Tkm_Bytes(writers::Human_Model());
    root.Write_File("data/models/whole.tkm", bytes);
    CModelLibrary library;
    // Installed after the library is built, so that reads made by its constructor are not
    // recorded. The old hook goes back before the first ASSERT, which could otherwise leave the
    // test with the recorder still in place.
    Load_Sign_Hook previous = Set_Load_Sign_Hook(Record_Load_Sign);
    load_sign_amounts.clear();
    library.GetModel("whole.tkm");
    Set_Load_Sign_Hook(previous);
    // Two amounts mean one open and one read; a load in several pieces would report more.
    ASSERT_EQ(load_sign_amounts.size(), 2u);
    EXPECT_EQ(load_sign_amounts[0], 4096); // the open
    EXPECT_GE(load_sign_amounts[1], int(bytes.size()));
}

TEST_F(Library, MoreThan256ModelsStayFindable) {
    const std::vector<uint8_t> box = writers::Tkm_Bytes(writers::Box_Prop());
    CModelLibrary library;
    std::vector<CModel*> got;
    // With 300 models an index no longer fits in one byte. The second loop asks in upper case and
    // expects the same pointers, so growing the cache may neither move nor replace a model.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "m" + std::to_string(i) + ".tkm";
        root.Write_File("data/models/" + name, box);
        got.push_back(library.GetModel(name.c_str()));
    }
    EXPECT_EQ(library.Cached_Count(), 300);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "M" + std::to_string(i) + ".TKM";
        EXPECT_EQ(library.GetModel(name.c_str()), got[size_t(i)]) << name;
    }
}

TEST_F(Library, LoadModelGivesAnUncachedModelToItsCaller) {
    root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    CModelLibrary library;
    CModel* own = library.LoadModel("Box.tkm");
    EXPECT_EQ(library.Cached_Count(), 0);
    EXPECT_STREQ(own->name.Text(), "box.tkm");
    EXPECT_NE(library.GetModel("box.tkm"), own);
    // The library keeps no pointer to a model from LoadModel, so the caller deletes it. The one
    // from GetModel stays with the library.
    delete own;
}

TEST_F(Library, PrivateCopyOwnsCopiesOfWhatItsSourceOwns) {
    root.Write_File("data/models/human.tkm", writers::Tkm_Bytes(writers::Human_Model()));
    CModelLibrary library;
    CModel* proto = library.GetModel("human.tkm");
    // Both models are on the heap so that the source can be deleted before its copy.
    auto* instance = new CModel(*proto, 0);
    const Vector3D moved{0, 0, 9};
    instance->SetNodeTransform(4, nullptr, &moved);
    instance->MakeElementUnique(4, true);
    auto* copy = new CModel(*instance, INSTANCE_PRIVATE);
    // The copy refers to the prototype and not to the instance it was made from, so it can outlive
    // that instance.
    EXPECT_EQ(copy->prototype, proto);
    EXPECT_EQ(copy->Node_Flags(4) & NODE_SHARE_BITS, instance->Node_Flags(4) & NODE_SHARE_BITS);
    EXPECT_NE(copy->Node(4), instance->Node(4));
    EXPECT_EQ(copy->Transform(4).position, moved);
    // Node 0 was never changed, so the copy goes on sharing the prototype's node; just what the
    // instance owned is duplicated.
    EXPECT_EQ(copy->Node(0), proto->Node(0));
    delete instance; // the copy keeps its own parts
    EXPECT_EQ(copy->Transform(4).position, moved);
    EXPECT_STREQ(copy->Geometry(4)->name.Text(), "head");
    delete copy;
    EXPECT_STREQ(proto->Geometry(4)->name.Text(), "head");
}

} // namespace
