// Faults the model reader's fuzzing found, each as the smallest input that shows it. Every
// case loads its file in a child process that is stopped after a few seconds, so a hang fails
// the case instead of the whole run.
#include "core/log.h"
#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

// The oldest layout's box: the first vertex record (u, v, ...) follows the title, one node, the
// element kind and name, 8 points and the vertex count.
constexpr size_t OLDEST_FIRST_VERTEX = 4 + 4 + (4 + 9) + 4 + 1 + (4 + 5) + 4 + 8 * 12 + 4;
constexpr size_t OLDEST_VERTEX_SIZE = 40;

void Put_Float(std::vector<uint8_t>& b, size_t at, float f) {
    std::memcpy(b.data() + at, &f, 4);
}

// Loads data\models\bad.tkm through the library (the zero model stands in when it is
// rejected) and leaves the process with 0.
[[noreturn]] void Load_And_Exit() {
    alarm(5);
    {
        CModelLibrary library;
        library.GetModel("bad.tkm");
    }
    std::_Exit(0);
}

TEST(ModelReaderFaults, NonFiniteTextureCoordinateOfAFloatMeshLoads) {
    // Found by the fuzz driver (inputs 2218, 2299, 3275, ...: the high byte of vertex 1's u
    // set to 0xFF gives -infinity): the texture coordinate scale doubled for ever. A NaN must
    // not reach the conversion to 16 bits either (undefined behaviour).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool oldest_code;
        int vertex;
        int field; // 0 u, 1 v
        float value;
    } cases[] = {
        {true, 0, 0, inf}, {true, 1, 0, -inf}, {false, 3, 1, inf},
        {true, 2, 1, nan}, {false, 0, 0, nan},
    };
    for (const Case& c : cases) {
        test::Temp_Data_Root root;
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        std::vector<uint8_t> bytes = writers::Oldest_Box_Bytes(c.oldest_code, 1, {"crate.mt"});
        Put_Float(bytes,
                  OLDEST_FIRST_VERTEX + size_t(c.vertex) * OLDEST_VERTEX_SIZE + size_t(c.field) * 4,
                  c.value);
        root.Write_File("data/models/bad.tkm", bytes);
        EXPECT_EXIT(Load_And_Exit(), ::testing::ExitedWithCode(0), "")
            << "layout " << (c.oldest_code ? "0x01300500" : "0x01300501") << ", vertex " << c.vertex
            << (c.field ? " v = " : " u = ") << c.value;
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
}

} // namespace
