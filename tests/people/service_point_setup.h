// Shared set-up of the service point tests: the demo's AI universe, a services table read by
// the real reader from rows, box props under the services' model file names, and the game's
// list of service points filled on each point's first frame (Install_Service_Points). The
// points made here are deleted by Tear_Down, which puts back what Set_Up changed.
#pragma once

#include "ai/ai_universe.h"
#include "core/settings.h"
#include "mission/services_table.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "support/test_support.h"
#include "writers/ai_world_writer.h"
#include "writers/game_tables_writer.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace servicefix {

inline CServiceRecord* Find_In_Table(const char* name) {
    return Services_Table().Find(name);
}

class Service_Point_Setup {
  public:
    void Set_Up(const test::Temp_Data_Root& root, const std::vector<writers::Table_Row>& rows,
                std::initializer_list<const char*> model_files) {
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Ai_Universe(root.Path(), error)) << error;
        kept_ai_file = Settings().AIWorldFile;
        Settings().AIWorldFile.Assign_Text(writers::DEMO_AI_UNIVERSE_FILE);
        Create_AI_Universe();
        ASSERT_NE(Main_AI_World, nullptr);
        root.Write_File("data/services.inf",
                        writers::Table_Text(writers::SERVICES_TABLE_HEADER, rows));
        ASSERT_TRUE(Services_Table().Load(SERVICES_TABLE_FILE));
        for (const char* file : model_files)
            root.Write_File(std::string("data/models/") + file,
                            writers::Tkm_Bytes(writers::Box_Prop()));
        kept_dynamic = Dynamic_Services();
        Dynamic_Services().find_service = Find_In_Table;
        Install_Service_Points();
    }
    void Tear_Down() {
        for (Dynamic_Entity_class* p : points)
            delete p;
        points.clear();
        Service_Points().Clear();
        Dynamic_Services() = kept_dynamic;
        Services_Table().Clear();
        Settings().AIWorldFile = kept_ai_file;
    }
    // A physical entity of that model file marked as a service point, after its first frame.
    Dynamic_Entity_class* Point(const char* file, Space_class* space, Vector3D at, float dt) {
        auto* p = new Dynamic_Entity_class(file, "Point", space, 0, &at, nullptr, nullptr, 10, 0);
        p->fields.physics_state |= PHYSICS_SERVICE_POINT;
        p->Execute(dt);
        points.push_back(p);
        return p;
    }

    std::vector<Dynamic_Entity_class*> points;

  private:
    Dynamic_Entity_Services kept_dynamic;
    String_class kept_ai_file;
};

} // namespace servicefix
