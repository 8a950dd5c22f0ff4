// Shared fixture of the kernel tests: a fresh current kernel over a temporary data root, the
// log captured in memory, and a probe execute object that records what the kernel does to it.
#pragma once

#include "core/log.h"
#include "core/path_list.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kernel_test {

// A world entity's view, owned by the test (so it outlives the execute object it serves).
class Fake_Entity : public Entity_View {
  public:
    Vector3D position{0, 0, 0};
    float radius = 1.0f;
    uint32_t flags = 0;
    uint32_t former_id = 0;

    Vector3D Entity_Position() const override { return position; }
    float Entity_Radius() const override { return radius; }
    uint32_t Entity_Flags() const override { return flags; }
    void Set_Entity_Flags(uint32_t f) override { flags = f; }
    uint32_t Former_Id() const override { return former_id; }
};

// One received message.
struct Received {
    uint32_t code, sender, target;
    std::vector<uint8_t> payload;
};

// Records its calls into a shared trace ("<name>" for Execute, "draw:<name>", "~<name>").
class Probe : public ExecuteObject {
  public:
    Probe(std::vector<std::string>* trace_, int32_t priority, const char* name, uint16_t flags = 0)
        : ExecuteObject(priority, name, flags), trace(trace_) {}
    ~Probe() override {
        if (trace)
            trace->push_back("~" + std::string(Name().Text()));
        if (destroyed)
            *destroyed = true;
    }

    void Execute(float) override {
        if (trace)
            trace->push_back(Name().Text());
        if (on_execute)
            on_execute(this);
    }
    void Draw() override {
        if (trace)
            trace->push_back("draw:" + std::string(Name().Text()));
        if (on_draw)
            on_draw(this);
    }
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Received r{code, sender, target, {}};
        uint32_t n = Message_Length(payload);
        if (payload && n <= MESSAGE_BUFFER_SIZE)
            r.payload.assign(payload, payload + n);
        received.push_back(r);
        if (on_message)
            return on_message(this, r);
        return accept;
    }
    const String_class* Secondary_Name() override {
        return secondary.Is_Empty() ? nullptr : &secondary;
    }
    void OnObjectDestroyed(ExecuteObject* dying) override {
        ExecuteObject::OnObjectDestroyed(dying);
        notified_flag_during_call = Has_Flags(EXEC_DESTROY_NOTIFIED);
        if (trace)
            trace->push_back(std::string(Name().Text()) + " saw death");
        if (on_destroyed)
            on_destroyed(this, dying);
    }
    void OnRenderInit() override {
        if (trace)
            trace->push_back("render:" + std::string(Name().Text()));
    }

    std::vector<std::string>* trace;
    bool* destroyed = nullptr;
    bool accept = false;
    bool notified_flag_during_call = false;
    String_class secondary;
    std::vector<Received> received;
    std::function<void(Probe*)> on_execute;
    std::function<void(Probe*)> on_draw;
    std::function<bool(Probe*, const Received&)> on_message;
    std::function<void(Probe*, ExecuteObject*)> on_destroyed;
};

// The names of a kernel list, in order.
inline std::vector<std::string> Awake_Names(const Base_server& k) {
    std::vector<std::string> out;
    for (ExecuteObject* o = k.First_Awake(); o; o = Base_server::Next_In_List(o))
        out.push_back(o->Name().Text());
    return out;
}
inline std::vector<std::string> Sleeping_Names(const Base_server& k) {
    std::vector<std::string> out;
    for (ExecuteObject* o = k.First_Sleeping(); o; o = Base_server::Next_In_List(o))
        out.push_back(o->Name().Text());
    return out;
}

class Kernel_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(&Kernel_Test::Collect, &log_lines);
        // Process-wide tables that the path lists and the settings make once, made before
        // the engine allocator's figure is taken.
        delete new PathList("data\\models\\models.dat", "MODEL_PATHS", "data\\models\\", "tkm");
        Settings();
        used_before = Global_Page_Allocator().Stats().used_bytes;
        kernel = new Base_server("Kernel");
        Set_Current_Kernel(kernel);
    }
    void TearDown() override {
        delete kernel;
        // Everything the kernel and its objects took from the engine allocator is back.
        EXPECT_EQ(Global_Page_Allocator().Stats().used_bytes, used_before);
        Set_Current_Kernel(nullptr);
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_Stdout(true);
        Log_Set_File(nullptr);
    }
    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : log_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    Probe* Make(int32_t priority, const char* name, uint16_t flags = 0) {
        return new Probe(&trace, priority, name, flags);
    }

    test::Temp_Data_Root root;
    std::vector<std::string> log_lines;
    std::vector<std::string> trace;
    Base_server* kernel = nullptr;
    uint64_t used_before = 0;
};

} // namespace kernel_test
