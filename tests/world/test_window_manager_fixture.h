// Shared base of the lit-window tests: a temporary data root with the materials table and the
// zero model the model loader falls back to, a game model library, and captured log lines.
#pragma once

#include "core/log.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace window_test {

class Window_Data_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Sink(&Window_Data_Test::Collect, &log_lines);
        // One spelling of the data folder for every file: names are matched without case, so
        // "Data" and "data" beside each other would hide one another.
        root.Write_File("data/materials.std", "MATERIALS\nName = \"glass\"\nDensity = 2.5\n");
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
    }
    void TearDown() override {
        Game_Model_Library() = nullptr;
        library.reset();
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log_lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    test::Temp_Data_Root root;
    std::vector<std::string> log_lines;
    std::unique_ptr<CGameModelLibrary> library;
};

} // namespace window_test
