// The materials table: reading "MATERIALS" files (defaults, keys, order rules), the missing and
// the foreign file, sound variants, the glare terms, and a save that reads back the same.
#include "model/material.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// Writes small materials files into a temporary data root, loads them with CMaterialTable and
// checks the resulting fields, sound handles and glare terms. Sound handles are made during Load
// through a replaceable creator function, so a test that wants them must have a Sound_Device_Scope
// alive before it loads. The fake creator notes each file name and its handle in this shared map,
// where the test looks up the handles it expects.
std::map<std::string, uint32_t> created;
// The size is taken before the name is inserted, so the first handle is 100 and the second 101.
// Starting there keeps handles apart from 0, which a material without that sound holds.
uint32_t Fake_Create_Sound(const char* file_name) {
    uint32_t handle = uint32_t(created.size()) + 100;
    created[file_name] = handle;
    return handle;
}

// Restoring in the destructor matters because a failed ASSERT leaves the test early, and the fake
// must not stay installed for later tests.
struct Sound_Device_Scope {
    Sound_Device_Scope() {
        // Clearing restarts the handles at 100 and keeps names from an earlier scope from
        // satisfying a lookup.
        created.clear();
        previous = Set_Model_Sound_Creator(Fake_Create_Sound);
    }
    ~Sound_Device_Scope() { Set_Model_Sound_Creator(previous); }
    Model_Sound_Creator previous;
};

} // namespace

TEST(Materials, FileSetsFieldsByKeyAfterEachName) {
    test::Temp_Data_Root root;
    root.Write_File("data/materials.std", "MATERIALS\r\n"
                                          "Density = 9\r\n" // before any Name: ignored
                                          "Name = \"asphalt\"\r\n"
                                          "K_Friction_of_sliding = 0.8\r\nElasticity = 0.3\r\n"
                                          "DamageType = 3.9\r\n"
                                          "PreciseTexture = \"asph_fine\"\r\n"
                                          "Unknown_Key = 5\r\n"
                                          "Density = 2.5\r\n"
                                          "Density = 2.6\r\n"
                                          "Name = \"body\"\r\n"
                                          "Name = \"glass\"\r\n"
                                          "Opacity = 0.2\r\n");
    CMaterialTable table;
    // The path differs from the written one in case and separator, and must still find the file.
    table.Load("data\\MATERIALS.STD");
    // Fatal on a mismatch, because the results of Get are dereferenced below and Get returns null
    // for an index outside the table.
    ASSERT_EQ(table.Count(), 3);
    // The Density lines come after the unknown key, so they also show that such a key is skipped
    // without ending the material.
    const CMaterial& asphalt = *table.Get(0);
    EXPECT_STREQ(asphalt.name.Text(), "asphalt");
    EXPECT_FLOAT_EQ(asphalt.sliding_friction, 0.8f);
    EXPECT_FLOAT_EQ(asphalt.elasticity, 0.3f);
    EXPECT_EQ(asphalt.damage_type, 3) << "integers are truncated";
    EXPECT_STREQ(asphalt.precise_texture.Text(), "asph_fine");
    EXPECT_FLOAT_EQ(asphalt.density, 2.6f) << "the later value wins";
    // A material with only its name keeps every default.
    const CMaterial& body = *table.Get(1);
    EXPECT_STREQ(body.name.Text(), "body");
    EXPECT_FLOAT_EQ(body.opacity, 1.0f);
    EXPECT_FLOAT_EQ(body.elasticity, 0.15f);
    EXPECT_EQ(body.damage_type, 8);
    EXPECT_FLOAT_EQ(body.ignition_temperature, 200.0f);
    EXPECT_EQ(body.smoke_type, 1);
    EXPECT_FLOAT_EQ(body.smoke_opacity, 0.4f);
    EXPECT_FLOAT_EQ(body.density, 1.0f) << "keys before the first Name reach no material";
    EXPECT_FLOAT_EQ(table.Get(2)->opacity, 0.2f);
    // Names are found regardless of case; the result is the index, or -1 when there is no such
    // material.
    EXPECT_EQ(table.Find("BODY"), 1);
    EXPECT_EQ(table.Find("steel"), -1);
    EXPECT_EQ(table.Get(3), nullptr);
    EXPECT_EQ(table.Get(-1), nullptr);
}

TEST(Materials, MissingFileGivesOneDefaultForeignFileGivesNone) {
    test::Temp_Data_Root root;
    CMaterialTable table;
    table.Load("Data\\materials.std");
    ASSERT_EQ(table.Count(), 1);
    EXPECT_STREQ(table.Get(0)->name.Text(), "Unnamed");
    root.Write_File("data/materials.std", "NOT MATERIALS\nName = x\n");
    // The same table is loaded again, so a count of 0 also shows that Load drops the earlier
    // default material.
    table.Load("Data\\materials.std");
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Get(0), nullptr);
}

TEST(Materials, SoundVariantsComeFromTheSoundsFolder) {
    test::Temp_Data_Root root;
    // The prefix "step" must pick step1.wav and step2.WAV, whatever the case of the extension, and
    // leave out stone.wav.
    for (const char* f : {"step1.wav", "step2.WAV", "stone.wav", "hit_a.wav", "slip.wav"})
        root.Write_File(std::string("data/sounds/") + f, "RIFF");
    root.Write_File("data/materials.std", "MATERIALS\n"
                                          "Name = a\nStepSound = step\nHitSound = hit\n"
                                          "SlipSound = slip.wav\n"
                                          "Name = b\n");
    {
        CMaterialTable table;
        table.Load("Data\\materials.std");
        ASSERT_EQ(table.Count(), 2);
        EXPECT_EQ(table.Get(0)->step_variants.Count(), 0) << "no sound device: no handles";
    }
    // Installed after the first load, so a second table has to be loaded to get handles.
    Sound_Device_Scope device;
    CMaterialTable table;
    table.Load("Data\\materials.std");
    const CMaterial& a = *table.Get(0);
    ASSERT_EQ(a.step_variants.Count(), 2);
    EXPECT_EQ(*a.step_variants[0], created.at("step1.wav"));
    EXPECT_EQ(*a.step_variants[1], created.at("step2.WAV"));
    ASSERT_EQ(a.hit_variants.Count(), 1);
    // SlipSound names a whole file and yields one handle, while the step and hit sounds are
    // prefixes that collect variants.
    EXPECT_EQ(a.slip_handle, created.at("slip.wav"));
    EXPECT_EQ(a.bullet_handle, 0u);
    EXPECT_EQ(table.Get(1)->step_variants.Count(), 0) << "an empty prefix collects nothing";
}

TEST(Materials, GlareTermsFromTheAngleAndRecomputed) {
    CMaterial m;
    m.glare_angle = 0.0005f;
    m.ComputeGlareTerms(0.5f, 1.0f, true, 0.0f);
    EXPECT_EQ(m.glare_angle, 0.0f) << "a tiny angle means no glare";
    EXPECT_EQ(m.glare_falloff, 0.0f);

    m.glare_angle = 40.0f;
    // The first two arguments scale the angle of 40 degrees: 0.5 gives the inner 20 and 1.0 the
    // outer 40.
    m.ComputeGlareTerms(0.5f, 1.0f, true, 0.0f);
    const float rad = 0.017453292f;
    const float c_in = std::cos(20.0f * rad), c_out = std::cos(40.0f * rad);
    EXPECT_FLOAT_EQ(m.inner_glare_term, c_in * c_in);
    EXPECT_FLOAT_EQ(m.outer_glare_term, c_out * c_out);
    // The divisor is about 0.940 - 0.766 = 0.174. At a zero angle both cosines would be 1 and the
    // divisor 0, so the tiny angle above needs its own case.
    EXPECT_FLOAT_EQ(m.glare_falloff, 0.240234375f / (c_in - c_out));
    EXPECT_FLOAT_EQ(m.outer_glare_cosine, c_out);
    // A changed maximum factor recovers the angle (40) from the previous terms.
    m.ComputeGlareTerms(0.5f, 1.5f, false, 1.0f);
    // The recovered 40 degrees times the new factor 1.5 gives 60. The tolerance is wider because
    // the angle is worked back from stored terms.
    EXPECT_NEAR(m.outer_glare_cosine, std::cos(60.0f * rad), 1e-5f);
    EXPECT_NEAR(m.inner_glare_term, c_in * c_in, 1e-5f);
}

TEST(Materials, SavedTableReadsBackTheSame) {
    test::Temp_Data_Root root;
    root.Write_File("data/materials.std",
                    "MATERIALS\nName = \"metal, rough\"\nK_Diff = 0.25\nmirror_power_N = 12\n"
                    "StepSound = \"st\"\nDensity = 7.8\nName = wood\nSmokeType = 4\n");
    CMaterialTable table;
    table.Load("Data\\materials.std");
    ASSERT_TRUE(table.Save("Data\\copy.std"));
    CMaterialTable copy;
    copy.Load("Data\\copy.std");
    ASSERT_EQ(copy.Count(), 2);
    // The comma and the space belong to the name, so saving and reading must not split it there.
    EXPECT_STREQ(copy.Get(0)->name.Text(), "metal, rough");
    EXPECT_FLOAT_EQ(copy.Get(0)->diffuse_coefficient, 0.25f);
    EXPECT_EQ(copy.Get(0)->mirror_power_exponent, 12);
    EXPECT_STREQ(copy.Get(0)->step_sound.Text(), "st");
    EXPECT_FLOAT_EQ(copy.Get(0)->density, 7.8f);
    EXPECT_EQ(copy.Get(1)->smoke_type, 4);
    // Writing the copy again gives the same bytes.
    ASSERT_TRUE(copy.Save("Data\\copy2.std"));
    // Two saved files are compared, not the hand-written source, whose spacing and quoting need
    // not match what Save writes.
    EXPECT_EQ(root.Read_File("data/copy.std"), root.Read_File("data/copy2.std"));
}
