// Fixture models for the volume query and body mover tests: boxes of any half size with a
// collision hull over their faces, written by the model writer and loaded through a model
// library over a temporary data root.
#pragma once

#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <memory>
#include <string>

namespace space_test {

class Model_Shelf {
  public:
    Model_Shelf() {
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    }
    // A box of half size h about c (model frame) with a hull; `name` names the file.
    CModel* Block(const std::string& name, const Vector3D& h, const Vector3D& c = {0, 0, 0}) {
        writers::Tkm_Model m;
        writers::Tkm_Node n;
        n.name = name;
        n.mesh = writers::Box_Mesh(1.0f);
        for (auto& p : n.mesh.points) {
            p[0] = c.x + (p[0] > 0 ? h.x : -h.x);
            p[1] = c.y + (p[1] > 0 ? h.y : -h.y);
            p[2] = c.z + (p[2] > 0 ? h.z : -h.z);
        }
        n.hull = true;
        m.nodes.push_back(n);
        m.textures = {"block.mt"};
        root.Write_File("data/models/" + name + ".tkm", writers::Tkm_Bytes(m));
        return library->GetModel((name + ".tkm").c_str());
    }

  private:
    test::Temp_Data_Root root;
    std::unique_ptr<CModelLibrary> library = std::make_unique<CModelLibrary>();
};

} // namespace space_test
