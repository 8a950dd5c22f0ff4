// The shadow projectors' records and vertices come from chunked pools: 256 records and 1,024
// vertices a chunk, chunks aligned to 64 bytes, given-back entries taken again first. (Its own
// executable: the pools are process-wide, and the chunk counts below start from none.)
#include "shadow_fixture.h"

#include <cstdint>

using namespace shadowfix;

TEST_F(Shadow_Test, RecordsAndVerticesFillTheirChunksBeforeTakingMore) {
    BlockPool& records = Shadow_Record_Pool();
    BlockPool& vertices = Shadow_Vertex_Pool();
    ASSERT_EQ(records.Block_Count(), 0);
    ASSERT_EQ(vertices.Block_Count(), 0);
    // 16 x 16 small squares under the box, inside its shadow: one record of four vertices each.
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    auto square_at = [&](float x, float y) {
        const float h = 0.02f;
        space.Add({{x - h, y - h, 0}, {x + h, y - h, 0}, {x + h, y + h, 0}, {x - h, y + h, 0}});
    };
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            square_at(-0.6f + 0.08f * float(i), -0.6f + 0.08f * float(j));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    CShadowProjector& p = *Projector(e);
    ASSERT_EQ(Records(p).size(), 256u);
    EXPECT_EQ(records.Live_Count(), 256);
    EXPECT_EQ(records.Block_Count(), 1);
    EXPECT_EQ(vertices.Live_Count(), 1024);
    EXPECT_EQ(vertices.Block_Count(), 1);
    for (Shadow_Polygon* r : Records(p)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % SHADOW_CHUNK_ALIGNMENT, 0u);
        for (int k = 0; k < r->vertex_count; ++k)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r->vertices[k]) % SHADOW_CHUNK_ALIGNMENT, 0u);
    }

    // One receiver more: the rebuild takes the 256 given back, then opens second chunks.
    square_at(0, 0.64f);
    auto rebuild = [&](float x) {
        e.fields.position.x = x;
        e.fields.flags |= SHADOW_PLACEMENT_CHANGED;
        p.Update();
    };
    rebuild(0.01f);
    ASSERT_EQ(Records(p).size(), 257u);
    EXPECT_EQ(records.Live_Count(), 257);
    EXPECT_EQ(records.Block_Count(), 2);
    EXPECT_EQ(vertices.Live_Count(), 1028);
    EXPECT_EQ(vertices.Block_Count(), 2);

    // Built again: everything comes from the entries given back.
    rebuild(0.02f);
    EXPECT_EQ(Records(p).size(), 257u);
    EXPECT_EQ(records.Block_Count(), 2);
    EXPECT_EQ(vertices.Block_Count(), 2);

    delete &e;
    EXPECT_EQ(records.Live_Count(), 0);
    EXPECT_EQ(vertices.Live_Count(), 0);
}
