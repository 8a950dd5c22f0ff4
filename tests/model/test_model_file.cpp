// Model files through the model library: golden dumps of the writer's fixtures, the cache,
// the zero model, copy on write of instances, the oldest layout, and corrupt files.
#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_dump.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Compares with the committed text (UPDATE_GOLDEN=1 rewrites it).
void Expect_Golden(const std::string& name, const std::string& text) {
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, name + ".txt"), text);
}

// Kept at file level because the sink is a plain function and can hold no state of its own. SetUp
// empties it, so a count of lines speaks for one test alone.
std::vector<std::string> log_lines;
void Capture(const char* text, void*) {
    log_lines.push_back(text);
}

// Gives a test its own data root holding a zero model, and a log that goes to a file in that root
// and to log_lines instead of stdout.
class ModelFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        Log_Set_Sink(Capture, nullptr);
        log_lines.clear();
        // Loading a model draws a random number for its radius, so the generator starts from a
        // known state before a test does anything.
        Random_Seed(1);
        // This one-node box is what the library falls back on when a model cannot be read. It has
        // to be on disk before a test asks for such a model.
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    }
    // Runs before the fixture's members are destroyed, so the log lets go of its file while root
    // still exists. The sink goes too, or later logging would go on filling log_lines.
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // Names are relative to data/models. Tests that use one name again count on the new bytes
    // replacing the old ones.
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.Write_File("data/models/" + name, bytes);
    }
    test::Temp_Data_Root root;
};

TEST_F(ModelFiles, FixturesMatchTheirGoldenDumps) {
    struct Case {
        const char* name;
        writers::Tkm_Model model;
    } cases[] = {{"box", writers::Box_Prop()},
                 {"human", writers::Human_Model()},
                 {"car", writers::Car_Model()},
                 {"door", writers::Door_Model()}};
    // Written before the loop, so that it lies beside human.tkm when that model is loaded.
    root.Write_File("data/models/human.act", writers::Human_Actions());
    CModelLibrary library;
    for (const Case& c : cases) {
        Put(std::string(c.name) + ".tkm", writers::Tkm_Bytes(c.model));
        // Seeding again before each load keeps a dump independent of how many random numbers the
        // earlier cases used; adding or reordering cases leaves the golden texts as they are.
        Random_Seed(7);
        CModel* m = library.GetModel((std::string(c.name) + ".tkm").c_str());
        Expect_Golden(c.name, Dump_Model(*m));
    }
    Put("old_a.tkm", writers::Oldest_Box_Bytes(true, 0, {"crate.mt"}));
    Put("old_b.tkm", writers::Oldest_Box_Bytes(false, 0, {"crate.mt"}));
    Random_Seed(7);
    const std::string a = Dump_Model(*library.GetModel("old_a.tkm"));
    Random_Seed(7);
    const std::string b = Dump_Model(*library.GetModel("old_b.tkm"));
    // One golden text serves both codes: b is compared with a next, starting at the line break
    // that ends the version line. That also drops the name line at the top, where old_a.tkm and
    // old_b.tkm are bound to differ.
    Expect_Golden("oldest", a);
    // The two oldest codes read the same model and differ only in their version line.
    EXPECT_EQ(a.substr(a.find('\n', a.find("version"))), b.substr(b.find('\n', b.find("version"))));
    // The streamed log_lines[0] is evaluated only when the check fails, so the empty list of a
    // good run is not indexed.
    EXPECT_TRUE(log_lines.empty()) << log_lines[0];
}

TEST_F(ModelFiles, NamesDifferingInDirectoryAndCaseGiveOneCachedModel) {
    Put("box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    CModelLibrary library;
    // Taken after the library is built, so models it may hold by itself do not count. The three
    // requests that follow may add just one.
    const int live = CModel::Live_Count();
    CModel* first = library.GetModel("A\\Box.TKM");
    CModel* second = library.GetModel("box.tkm");
    // No such directory was written. The load works because the name is cut down to its file part
    // and put in lower case, which also gives box.tkm as the cache key.
    CModel* third = library.GetModel("other/dir/BOX.tkm");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(library.Cached_Count(), 1);
    EXPECT_EQ(CModel::Live_Count(), live + 1);
    EXPECT_STREQ(first->name.Text(), "box.tkm");
}

TEST_F(ModelFiles, MissingFileLogsOnceAndGivesTheZeroModel) {
    CModelLibrary library;
    CModel* m = library.GetModel("Missing.tkm");
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_NE(log_lines[0].find("missing.tkm"), std::string::npos) << log_lines[0];
    EXPECT_STREQ(m->name.Text(), "missing.tkm");
    // One node shows that the zero model's box was loaded, though the model bears the requested
    // name.
    EXPECT_EQ(m->Node_Count(), 1);
    EXPECT_EQ(library.GetModel("missing.tkm"), m);
    EXPECT_EQ(log_lines.size(), 1u);
}

TEST_F(ModelFiles, MissingZeroModelThrowsAndCachesNothing) {
    // Takes away the file SetUp wrote, which leaves the library nothing to fall back on.
    std::remove(root.Host("data/models/zero_model.tkm").c_str());
    CModelLibrary library;
    EXPECT_THROW(library.GetModel("missing.tkm"), Engine_Error);
    // The exception must leave no half-made entry behind, or a later request would find it in the
    // cache.
    EXPECT_EQ(library.Cached_Count(), 0);
}

TEST_F(ModelFiles, InstanceEditCopiesOneNodeOnly) {
    Put("human.tkm", writers::Tkm_Bytes(writers::Human_Model()));
    CModelLibrary library;
    CModel* proto = library.GetModel("human.tkm");
    const Vector3D before = proto->Transform(4).position;
    {
        CModel instance(*proto, 0);
        // A new instance shares its nodes by pointer; nothing is copied until something is
        // changed.
        for (int i = 0; i < instance.Node_Count(); ++i)
            EXPECT_EQ(instance.Node(uint16_t(i)), proto->Node(uint16_t(i)));
        const Vector3D moved{1, 2, 3};
        instance.SetNodeTransform(4, nullptr, &moved);
        for (int i = 0; i < instance.Node_Count(); ++i) {
            if (i == 4) {
                EXPECT_NE(instance.Node(4), proto->Node(4));
                // Moving a node copies the node and its transform and leaves the geometry shared.
                // The share bits say so: those for element and hull stay set, and no other bit of
                // the mask does.
                EXPECT_EQ(instance.Node(4)->element, proto->Node(4)->element);
                EXPECT_NE(instance.Node(4)->transform, proto->Node(4)->transform);
                EXPECT_EQ(instance.Node_Flags(4) & NODE_SHARE_BITS,
                          NODE_ELEMENT_SHARED | NODE_HULL_SHARED);
            } else
                EXPECT_EQ(instance.Node(uint16_t(i)), proto->Node(uint16_t(i)));
        }
        EXPECT_EQ(instance.Transform(4).position, moved);
        EXPECT_EQ(proto->Transform(4).position, before);
        // A changed element is the instance's own copy.
        auto* own = static_cast<CGeomObject*>(instance.MakeElementUnique(4, true));
        EXPECT_NE(own, proto->Node(4)->element);
        own->name.Assign_Text("changed");
        EXPECT_STREQ(proto->Geometry(4)->name.Text(), "head");
    }
    // Checked again once the instance is gone: its destructor may free just its own copies for
    // node 4 and must leave the parts it shared with the prototype.
    EXPECT_EQ(proto->Transform(4).position, before);
    EXPECT_STREQ(proto->Geometry(4)->name.Text(), "head");
}

TEST_F(ModelFiles, SavedModelReadsBackTheSame) {
    struct Case {
        const char* name;
        writers::Tkm_Model model;
    } cases[] = {{"car", writers::Car_Model()}, {"door", writers::Door_Model()}};
    CModelLibrary library;
    for (const Case& c : cases) {
        const std::string file = std::string(c.name) + ".tkm";
        Put(file, writers::Tkm_Bytes(c.model));
        // The same seed comes before both loads, so the random part of the radius is equal and the
        // two dumps can match.
        Random_Seed(3);
        CModel* model = library.GetModel(file.c_str());
        {
            // Saved under another name, since asking for the first name again would return the
            // cached model without reading the new file. The block closes the file before it is
            // loaded.
            FileClass out(("data\\models\\saved_" + file).c_str(),
                          FILE_CREATE | FILE_WRITE | FILE_THROW);
            ASSERT_TRUE(model->Save(out));
            ASSERT_TRUE(out.Close());
        }
        Random_Seed(3);
        CModel* again = library.GetModel(("saved_" + file).c_str());
        std::string a = Dump_Model(*model), b = Dump_Model(*again);
        // Past the name line; the saver writes "N/A" as the build date as the writer does.
        EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n'))) << c.name;
    }
}

TEST_F(ModelFiles, SavedKeyTracksArePackedAndDecodeTheSame) {
    Put("door.tkm", writers::Tkm_Bytes(writers::Door_Model()));
    CModelLibrary library;
    CModel* model = library.GetModel("door.tkm");
    // The track is replaced below, so the element is first made the model's own.
    auto* door = static_cast<CCompoundObject*>(model->MakeElementUnique(2, true));
    ASSERT_TRUE(door->key_track);
    // Every key at the same place (the turns stay distinct): the positions pack to one entry.
    auto track = std::make_shared<CKeyTrack>(*door->key_track);
    // Key k is turned by k * 0.5, for instance 0 for key 0 and 0.5 for key 1, while the position
    // stays at 0.25 along x.
    for (int k = 0; k < track->key_count; ++k)
        ASSERT_TRUE(track->EncodeKey(k, {0.25f, 0, 0}, {0, 0, float(k) * 0.5f}, k));
    door->key_track = track;
    // Rotations are decoded from the track in memory before saving. They already carry the
    // rounding of the encoding, which is why the values read back can be compared exactly and not
    // within a tolerance.
    std::vector<Matrix3D> rotations(track->key_count);
    for (int k = 0; k < track->key_count; ++k)
        ASSERT_TRUE(track->DecodeKey(k, nullptr, nullptr, &rotations[size_t(k)], nullptr));
    {
        FileClass out("data\\models\\packed.tkm", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(model->Save(out));
        ASSERT_TRUE(out.Close());
    }
    CModel* again = library.GetModel("packed.tkm");
    const auto* read = static_cast<const CCompoundObject*>(again->Geometry(2));
    ASSERT_TRUE(read && read->key_track);
    const CKeyTrack& packed = *read->key_track;
    // Only the positions are flagged as indexed: they are all equal and shrink to one entry, while
    // the rotations differ from key to key.
    EXPECT_EQ(packed.key_flags, anim::KEYS_POSITIONS_INDEXED);
    EXPECT_EQ(packed.position_count, 1);
    EXPECT_EQ(packed.words_per_key, 4);
    for (int k = 0; k < packed.key_count; ++k) {
        Vector3D position;
        Matrix3D rotation;
        ASSERT_TRUE(packed.DecodeKey(k, &position, nullptr, &rotation, nullptr));
        EXPECT_EQ(position, (Vector3D{0.25f, 0, 0})) << k;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rotation.m[r][c], rotations[size_t(k)].m[r][c]) << k;
    }
}

TEST_F(ModelFiles, OldestLayoutOutOfRangeTexturesBecomeNone) {
    // The 40 becomes the faces' texture index, far beyond a list with the single name crate.mt.
    Put("old.tkm", writers::Oldest_Box_Bytes(false, 40, {"crate.mt"}));
    CModelLibrary library;
    CModel* m = library.GetModel("old.tkm");
    const CGeomObject* e = m->Geometry(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->format & FORMAT_FLOAT, 0);
    for (int i = 0; i < e->triangle_count; ++i)
        EXPECT_EQ(e->Triangle(i).texture & 0xFFF, 0);
    ASSERT_TRUE(m->detail_table);
    EXPECT_FLOAT_EQ((*m->detail_table)[1].fade_start, 10.0f);
    EXPECT_FLOAT_EQ((*m->detail_table)[1].inverse, 0.2f);
    // This reads what the load left behind in the shared context, so no other model may be loaded
    // between GetModel and this check.
    EXPECT_EQ(Load_Context().header_flags, 1u);
}

// The newer layouts trust nothing either: a face naming a texture beyond the list gets none.
TEST_F(ModelFiles, CurrentLayoutOutOfRangeTexturesBecomeNone) {
    writers::Tkm_Model box = writers::Box_Prop();
    // One face of the box gets index 77; the others keep the valid index the writer gave them, so
    // exactly one face may end up without a texture.
    box.nodes[0].mesh.triangles[3].texture = 77;
    Put("box.tkm", writers::Tkm_Bytes(box));
    CModelLibrary library;
    const CGeomObject* e = library.GetModel("box.tkm")->Geometry(0);
    ASSERT_TRUE(e);
    int none = 0;
    for (int i = 0; i < e->triangle_count; ++i)
        none += (e->Triangle(i).texture & 0xFFF) == 0;
    EXPECT_EQ(none, 1);
}

// Only the index part (low 12 bits) is checked and cleared; the flag bits stay, wherever the
// face sits in the list.
TEST_F(ModelFiles, OutOfRangeFaceTexturesKeepTheirFlagBits) {
    // The box names one texture, so index 1 is valid and 2 is already too high. 0x2001 has index 1
    // and stays whole, 0x1000 | 77 loses the 77 and keeps 0x1000, and 0xFFFF keeps 0xF000.
    struct Case {
        int face;
        uint16_t written, read;
    } cases[] = {{0, 0x1000 | 77, 0x1000}, {5, 0x2001, 0x2001}, {6, 2, 0}, {11, 0xFFFF, 0xF000}};
    writers::Tkm_Model box = writers::Box_Prop();
    // The cases reach face 11 and the expected values are sized for 12 faces, so another box mesh
    // must stop the test here.
    ASSERT_EQ(box.nodes[0].mesh.triangles.size(), 12u);
    for (const Case& c : cases)
        box.nodes[0].mesh.triangles[size_t(c.face)].texture = c.written;
    Put("flags.tkm", writers::Tkm_Bytes(box));
    CModelLibrary library;
    const CGeomObject* e = library.GetModel("flags.tkm")->Geometry(0);
    ASSERT_TRUE(e);
    std::vector<uint16_t> expected(12, 1);
    for (const Case& c : cases)
        expected[size_t(c.face)] = c.read;
    for (int i = 0; i < e->triangle_count; ++i)
        EXPECT_EQ(e->Triangle(i).texture, expected[size_t(i)]) << "face " << i;
    // The log counts faces 0, 6 and 11. Face 5 has flag bits but a valid index and is not among
    // them.
    bool logged = false;
    for (const std::string& line : log_lines)
        logged |= line.find("3 face texture indices beyond the texture list") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ModelFiles, CorruptFilesGiveTheZeroModel) {
    const std::vector<uint8_t> good = writers::Tkm_Bytes(writers::Human_Model());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        b[0] = 'X';
        cases.push_back({"wrong magic", b});
    }
    {
        auto b = good;
        b[4] = 0x77;
        cases.push_back({"unknown version", b});
    }
    {
        // The node count sits after magic, version, plug-in texts and the header word.
        auto b = good;
        // The sum is 29, the offset of the node count. With the low byte first, 0x7F in its third
        // byte stands for 0x7F0000, or 8323072 nodes, far more than the file can hold.
        const size_t at = 8 + 4 + 6 + 4 + 3 + 4;
        b[at + 2] = 0x7F;
        cases.push_back({"node count larger than the file", b});
    }
    {
        writers::Tkm_Model m = writers::Human_Model();
        // The human has seven nodes, 0 to 6, so 900 names no node.
        m.nodes[1].parent = 900;
        cases.push_back({"bad parent index", writers::Tkm_Bytes(m)});
    }
    {
        writers::Tkm_Model m = writers::Human_Model();
        m.nodes[4].first_child = 0; // torso -> neck -> head -> torso
        cases.push_back({"loop through the parts", writers::Tkm_Bytes(m)});
    }
    {
        writers::Tkm_Model m = writers::Human_Model();
        m.nodes[3].next = 1; // a sibling chain that comes back
        cases.push_back({"looping sibling chain", writers::Tkm_Bytes(m)});
    }
    {
        writers::Tkm_Model m = writers::Box_Prop();
        // The box has eight points, so corner 500 lies beyond them.
        m.nodes[0].mesh.triangles[0].v[1] = 500;
        cases.push_back({"triangle vertex beyond the vertices", writers::Tkm_Bytes(m)});
    }
    {
        writers::Tkm_Model m = writers::Box_Prop();
        m.nodes[0].kind = 9;
        cases.push_back({"bad node kind", writers::Tkm_Bytes(m)});
    }
    // Truncated at every byte: every section boundary is among them.
    for (size_t n = 0; n < good.size(); n += 1)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
    // Holds the zero model's dump from the end of its first line on. That line gives the name, and
    // a fallback model bears the name that was asked for.
    std::string zero_tail;
    {
        CModelLibrary library;
        const std::string zero = Dump_Model(*library.GetModel("zero_model.tkm"));
        zero_tail = zero.substr(zero.find('\n'));
    }
    const std::string name = "bad.tkm";
    for (const Case& c : cases) {
        Put(name, c.bytes);
        log_lines.clear();
        // Each case reuses the name bad.tkm, so it needs a library with an empty cache; otherwise
        // the first result would answer for all the later ones.
        CModelLibrary library;
        CModel* m = library.GetModel(name.c_str());
        const std::string d = Dump_Model(*m);
        EXPECT_EQ(d.substr(d.find('\n')), zero_tail) << c.what << " " << c.bytes.size();
        EXPECT_EQ(log_lines.size(), 1u) << c.what;
        EXPECT_STREQ(m->name.Text(), name.c_str());
    }
}

// Random byte changes anywhere in a file never read outside the data: each load either
// succeeds or gives the zero model.
TEST_F(ModelFiles, MutatedFilesLoadOrFallBack) {
    writers::Tkm_Model door = writers::Door_Model();
    // Setting the variable at all, even to an empty text, leaves the hulls out. The mutations then
    // fall on a file without hull data.
    if (std::getenv("MODEL_MUTATE_NO_HULLS"))
        for (auto& n : door.nodes)
            n.hull = false;
    const std::vector<uint8_t> good = writers::Tkm_Bytes(door);
    Random_Seed(5);
    // Runs 300 rounds unless the environment gives another number. Text that is not a number
    // counts as 0 and runs none.
    for (int round = 0;
         round <
         (std::getenv("MODEL_MUTATE_ROUNDS") ? std::atoi(std::getenv("MODEL_MUTATE_ROUNDS")) : 300);
         ++round) {
        std::vector<uint8_t> bytes = good;
        // Gives one to four changes. Two may hit the same byte, and a new value may equal the old
        // one, so a round can also leave the file as it was.
        const int changes = 1 + Random_Int() % 4;
        for (int c = 0; c < changes; ++c)
            bytes[size_t(Random_Int() * 7 + Random_Int()) % bytes.size()] = uint8_t(Random_Int());
        Put("mutated.tkm", bytes);
        CModelLibrary library;
        CModel* m = library.GetModel("mutated.tkm");
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name.Text(), "mutated.tkm");
        // Computing the bounds of an instance walks the points of a model that was accepted, so a
        // wrong count that got through loading has a chance to show here.
        CModel instance(*m, 0);
        instance.ComputeBounds(true, true, true);
    }
}

} // namespace
