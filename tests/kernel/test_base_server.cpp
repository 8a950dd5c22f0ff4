// The kernel: execute order, ids and their pages, lookup by name, the draw list, pausing,
// input focus, the disappear list, video pause, re-initialisation and shutdown.
#include "kernel_fixture.h"

#include "core/error.h"
#include "core/settings.h"
#include "sys/random.h"

#include <algorithm>
#include <cstring>

using namespace kernel_test;

namespace {

using Kernel = Kernel_Test;

// Turns an Engine_Error thrown by fn into its text, so that a refusal can be checked with a plain
// comparison. Other exception types are not caught here and pass on to the caller.
std::string Error_Text(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Engine_Error& e) {
        return e.Text();
    }
    return "";
}

TEST_F(Kernel, ExecuteRunsInPriorityThenRegistrationOrder) {
    struct Case {
        std::vector<std::pair<int, const char*>> objects; // in registration order
        std::vector<std::string> expected;
    } cases[] = {
        {{{3, "c"}, {1, "a"}, {2, "b"}}, {"a", "b", "c"}},
        {{{1, "x"}, {1, "y"}, {1, "z"}}, {"x", "y", "z"}},
        {{{5, "late"}, {-7, "first"}, {5, "later"}, {0, "mid"}}, {"first", "mid", "late", "later"}},
        {{{2, "b1"}, {1, "a"}, {2, "b2"}, {3, "c"}, {2, "b3"}}, {"a", "b1", "b2", "b3", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<Probe*> made;
        for (auto [priority, name] : c.objects)
            made.push_back(Make(priority, name));
        // Probes deleted at the end of the previous case left "~name" entries in the shared trace;
        // they would show up in front of this case's names.
        trace.clear();
        kernel->Execute(0.02f);
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(Awake_Names(*kernel), c.expected);
        // Emptying the kernel between cases matters, because leftover probes would run in the next
        // case and appear in its awake list.
        for (Probe* p : made)
            delete p;
    }
    // Four cases with one Execute each give 4 frames; the frame time is the step passed to the
    // last of them.
    EXPECT_EQ(kernel->Frame_Counter(), 4u);
    EXPECT_FLOAT_EQ(kernel->Frame_Time(), 0.02f);
}

TEST_F(Kernel, DisabledObjectsAreSkipped) {
    Probe* on = Make(1, "on");
    Probe* off = Make(2, "off");
    off->Set_Flags(EXEC_DISABLED);
    kernel->Execute(0.01f);
    EXPECT_EQ(trace, std::vector<std::string>{"on"});
    (void)on;
}

TEST_F(Kernel, IdsAreAllocatedAndReleased) {
    // Numbering starts at 1 although the kernel object itself already exists, so the kernel takes
    // no index from its own pool.
    EXPECT_EQ(kernel->Make_Unique_ID(), 1u);
    EXPECT_EQ(kernel->Make_Unique_ID(), 2u);
    for (uint32_t i = 3; i <= 9; ++i)
        EXPECT_EQ(kernel->Make_Unique_ID(), i);
    // 5, 7, 6: one merged range 5..7 in front of 10..
    kernel->Free_Unique_ID(5);
    kernel->Free_Unique_ID(7);
    kernel->Free_Unique_ID(6);
    std::vector<uint32_t> next;
    for (int i = 0; i < 4; ++i)
        next.push_back(kernel->Make_Unique_ID());
    // 8 and 9 are still held, so once 5 to 7 are used up the fourth request jumps to 10.
    EXPECT_EQ(next, (std::vector<uint32_t>{5, 6, 7, 10}));

    kernel->Free_Unique_ID(3);
    // Three kinds of refused return: 3 is already free, 500 was not handed out, and 0 is no valid
    // id. The request after them must still give 3, which shows that the refusals left the free
    // ranges intact.
    EXPECT_EQ(Error_Text([&] { kernel->Free_Unique_ID(3); }), "Can't free unique ID");
    EXPECT_EQ(Error_Text([&] { kernel->Free_Unique_ID(500); }), "Can't free unique ID");
    EXPECT_EQ(Error_Text([&] { kernel->Free_Unique_ID(0); }), "Can't free unique ID");
    EXPECT_EQ(kernel->Make_Unique_ID(), 3u);
}

TEST_F(Kernel, HostByteAndIdPages) {
    // Set before the probe is made, because the id is put together at registration: the host byte
    // goes into the top 8 bits, so host 3 and index 1 give 0x03000001.
    kernel->Set_Host_Byte(3);
    Probe* p = Make(1, "p");
    EXPECT_EQ(p->Id(), 0x03000001u);
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x03000001), p);
    struct Case {
        uint32_t id;
        const char* why;
    } misses[] = {
        {0x00000001, "page 0 slot is empty"},
        {0x03080000, "index 0x80000 is past a page"},
        {0x03ffffff, "index far past a page"},
        {0x07000001, "page 7 does not exist"},
        {0, "id 0 is none"},
    };
    // The probe sits at index 1 of page 3. The first miss has the same index under host byte 0, so
    // a lookup that ignored the top byte would wrongly find it.
    for (const Case& c : misses)
        EXPECT_EQ(kernel->Find_Execute_By_ID(c.id), nullptr) << c.why;

    // An id of another host byte only clears its slot.
    Set_ID(p, 0x09000004, false);
    // This kernel's host byte is 3, so byte 9 counts as foreign. That is why freeing this id twice
    // is accepted, while a second return of an own id throws.
    kernel->Free_Unique_ID(0x09000004);
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x09000004), nullptr);
    kernel->Free_Unique_ID(0x09000004); // no range bookkeeping for a foreign host: no throw
}

TEST_F(Kernel, IdsRunOutAndComeBack) {
    for (uint32_t i = 1; i <= KERNEL_MAX_INDEX; ++i)
        ASSERT_EQ(kernel->Make_Unique_ID(), i);
    EXPECT_EQ(Error_Text([&] { kernel->Make_Unique_ID(); }), "Can't make unique ID");
    // A registration that finds no id leaves the object unregistered.
    Probe* p = nullptr;
    // The error comes out of the constructor inside the new expression. The assignment to p
    // therefore never happens, ~Probe does not run, and the awake list must not keep a link to the
    // half-built object.
    EXPECT_EQ(Error_Text([&] { p = Make(1, "p"); }), "Can't make unique ID");
    EXPECT_EQ(kernel->First_Awake(), nullptr);
    // Valid ids freed after exhaustion return (also the last one).
    kernel->Free_Unique_ID(KERNEL_MAX_INDEX);
    kernel->Free_Unique_ID(77);
    // All other indexes are still held, so the two just freed are the only possible answers, and
    // the lower one has to come first.
    EXPECT_EQ(kernel->Make_Unique_ID(), 77u);
    EXPECT_EQ(kernel->Make_Unique_ID(), KERNEL_MAX_INDEX);
}

// Ids under a long seeded mix of taking, returning, refused returns and ids set from
// elsewhere follow the simplest model: a new id is always the lowest index not in use.
TEST_F(Kernel, IdsFollowTheLowestFreeIndexUnderRandomUse) {
    // One entry per index, true while it is in use. Entry 0 is marked from the start so that the
    // model never offers it as an id.
    std::vector<bool> taken(KERNEL_MAX_INDEX + 1, false);
    taken[0] = true;
    auto lowest_free = [&] {
        uint32_t i = 1;
        // The scan has no end check and relies on at least one index being free.
        while (taken[i])
            ++i;
        return i;
    };
    Probe* moved = Make(1, "moved"); // carries the ids set from elsewhere
    // An id can be used directly as an index into the table because this test leaves the host byte
    // unset.
    taken[moved->Id()] = true;
    std::vector<uint32_t> held;
    sys::Random15 r(4242);
    // Two draws are joined by a 15-bit shift to cover a wider range than one draw; the remainder
    // plus 1 then gives 1 to KERNEL_MAX_INDEX, never 0.
    auto random_index = [&r] { return 1 + uint32_t(r.Next() << 15 | r.Next()) % KERNEL_MAX_INDEX; };
    uint32_t most_held = 0;
    for (int step = 0; step < 30000; ++step) {
        // Grow past several summary words first, then hover, then shrink.
        int make_share = step < 10000 ? 85 : step < 20000 ? 50 : 25;
        // One draw of 0 to 99 chooses the operation. In the first phase 0 to 84 takes an id, 85 to
        // 95 returns one, 96 and 97 try a refused return, and 98 and 99 move the probe. That is a
        // net gain of about 74 ids per 100 steps, or roughly 7400 after 10000 steps, well past the
        // 4096 demanded at the end.
        int kind = r.Next() % 100;
        if (kind < make_share || held.empty()) {
            uint32_t id = kernel->Make_Unique_ID();
            ASSERT_EQ(id, lowest_free()) << "step " << step;
            taken[id] = true;
            held.push_back(id);
        } else if (kind < 96) {
            size_t i = size_t(r.Next()) % held.size();
            kernel->Free_Unique_ID(held[i]);
            taken[held[i]] = false;
            // The order in held has no meaning, so the gap is filled with the last element instead
            // of shifting the rest. If i is the last element it is copied onto itself and then
            // dropped.
            held[i] = held.back();
            held.pop_back();
        } else if (kind < 98) {
            uint32_t index = random_index();
            // An index in use is skipped, since returning it would succeed and leave the model out
            // of step with the kernel.
            if (!taken[index]) {
                ASSERT_EQ(Error_Text([&] { kernel->Free_Unique_ID(index); }),
                          "Can't free unique ID");
            }
        } else {
            // Half of the picks land at or just above the lowest free index, where the allocator
            // looks next. With 12 as the lowest, the candidates are 12, 13 and 14; taking 12
            // forces the next new id to be a higher one.
            uint32_t index = r.Next() % 2 ? random_index() : lowest_free() + r.Next() % 3;
            if (!taken[index]) {
                // Has to come before Set_ID, because afterwards Id() gives the new index and the
                // old one could no longer be found.
                taken[moved->Id()] = false; // its old index is returned
                Set_ID(moved, index, true);
                taken[index] = true;
            }
        }
        most_held = std::max(most_held, uint32_t(held.size()));
    }
    EXPECT_GT(most_held, 4096u) << "the sequence reaches the second summary word";
    for (uint32_t id : held)
        kernel->Free_Unique_ID(id);
    taken.assign(taken.size(), false);
    // With all held ids returned, the moved probe owns the one index still in use, so the next 100
    // ids must fill the bottom of the range and step over that index if it lies there.
    taken[0] = taken[moved->Id()] = true;
    for (int i = 0; i < 100; ++i) {
        uint32_t id = kernel->Make_Unique_ID();
        ASSERT_EQ(id, lowest_free());
        taken[id] = true;
    }
}

TEST_F(Kernel, FindByName) {
    Probe* older = Make(1, "twin");
    Probe* newer = Make(2, "twin");
    EXPECT_EQ(kernel->Find_Execute_By_Name("twin"), newer); // pushed on the front of its bucket
    delete newer;
    EXPECT_EQ(kernel->Find_Execute_By_Name("twin"), older);
    // The kernel answers to its own name, although it does not stand in its own awake list.
    EXPECT_EQ(kernel->Find_Execute_By_Name("Kernel"), kernel);
    EXPECT_EQ(kernel->Find_Execute_By_Name("nobody"), nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name(nullptr), nullptr);

    // Visible entities only: an entity matches only with the player mark.
    Fake_Entity view;
    Probe* entity = Make(1, "man");
    entity->Set_Type_Bits(EXEC_TYPE_ENTITY);
    entity->Set_Entity_View(&view);
    // The view's flags start at 0, so "man" has no player mark yet. Passing false finds it
    // regardless, which shows that the mark counts just for the restricted search.
    EXPECT_EQ(kernel->Find_Execute_By_Name("man", true), nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name("man", false), entity);
    view.flags = ENTITY_FLAG_PLAYER_MARK;
    EXPECT_EQ(kernel->Find_Execute_By_Name("man", true), entity);
    EXPECT_EQ(kernel->Find_Execute_By_Name("twin", true), older); // not an entity
}

TEST_F(Kernel, FindBySecondaryNameAndFormerId) {
    Probe* awake = Make(1, "awake");
    Probe* asleep = Make(1, "asleep", EXEC_SLEEPING);
    asleep->secondary.Assign_Text("door 7");
    // The match is in the sleeping list, so the search must go beyond the awake objects. The other
    // probe's secondary text is unset, which makes its Secondary_Name return null, and the search
    // has to cope with that.
    EXPECT_EQ(kernel->Find_Execute_By_Secondary_Name("door 7"), asleep);
    EXPECT_EQ(kernel->Find_Execute_By_Secondary_Name("door 8"), nullptr);

    Fake_Entity view;
    view.former_id = 0x02000044;
    asleep->Set_Type_Bits(EXEC_TYPE_ENTITY);
    asleep->Set_Entity_View(&view);
    // Both probes share one view with the same former id. Without the check of the type bit, the
    // awake probe would be a second match.
    awake->Set_Entity_View(&view); // not an entity: its view is not read
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x02000044, true), asleep);
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x02000045, true), nullptr);
}

TEST_F(Kernel, DrawListRunsInDescendingDrawOrder) {
    bool device = false;
    // The hook lambda captures nothing, so it reaches the local flag through a static pointer. The
    // pointer is assigned separately below because a static initialiser runs just once, while the
    // flag is a new local on each run.
    static bool* device_flag;
    device_flag = &device;
    kernel->Hooks().render_device_exists = [] { return *device_flag; };

    struct Spec {
        const char* name;
        int32_t order;
    } specs[] = {{"low", 1},
                 {"high", 100},
                 {"mid1", 50},
                 {"mid2", 50},
                 {"default", EXEC_DEFAULT_DRAW_ORDER}};
    std::vector<Probe*> made;
    for (const Spec& s : specs) {
        Probe* p = Make(1, s.name);
        p->Set_Draw_Order(s.order);
        // Objects queue themselves for drawing while they execute, so an Execute has to come
        // before Draw for anything to appear.
        p->on_execute = [this](Probe* self) { kernel->Add_To_Draw_List(self); };
        made.push_back(p);
    }
    // mid1 takes mid2 off the list while drawing; high deletes low.
    made[2]->on_draw = [&](Probe*) { kernel->Remove_From_Draw_List(made[3]); };
    // Delete_Execute marks the object and leaves its destruction for later, as no "~low" appears
    // in the trace. Even so, the marked object must not be drawn in the rest of this pass.
    made[1]->on_draw = [&](Probe*) { Delete_Execute(made[0]); };

    kernel->Execute(0.01f);
    trace.clear();
    kernel->Draw(); // no render device: nothing
    EXPECT_TRUE(trace.empty());
    device = true;
    // The objects queued before the refused Draw must still be there: a call without a render
    // device leaves the list as it was. The default order comes out ahead of 100, and equal orders
    // keep the sequence in which they were added.
    kernel->Draw();
    EXPECT_EQ(trace, (std::vector<std::string>{"draw:default", "draw:high", "draw:mid1"}));
    EXPECT_FALSE(kernel->Drawing());
    trace.clear();
    kernel->Draw(); // the list is empty afterwards
    EXPECT_TRUE(trace.empty());
}

TEST_F(Kernel, InputFocusHasNoDuplicatesAndForgetsTheDead) {
    Probe* a = Make(1, "a");
    Probe* b = Make(1, "b");
    Probe* c = Make(1, "c");
    for (Probe* p : {a, b, a, c, b})
        kernel->Add_Input_Focus(p);
    // The adds a, b, a, c, b leave a, b, c: a repeated add neither duplicates an entry nor moves
    // it to the back.
    ASSERT_EQ(kernel->Input_Focus().Count(), 3);
    kernel->Remove_Input_Focus(a);
    EXPECT_EQ(kernel->Input_Focus()[0], b);
    EXPECT_EQ(kernel->Input_Focus()[1], c);
    delete b;
    ASSERT_EQ(kernel->Input_Focus().Count(), 1);
    EXPECT_EQ(kernel->Input_Focus()[0], c);
}

// The settings the disappear list reads, restored after each test.
class Disappear : public Kernel_Test {
  protected:
    void SetUp() override {
        Kernel_Test::SetUp();
        GameSettings& s = Settings();
        saved = {s.DisappearTime, s.DisappearInvisibleFactor};
        saved_n = {s.DisappearNumber1, s.DisappearNumber2, s.DisappearNumber4, s.DisappearNumber8,
                   s.DisappearNumber16};
        // The tests in this group have at most 11 records, so the thresholds from 100 upwards stay
        // out of reach and the fading pace stays at 1.
        s.DisappearNumber1 = 10;
        s.DisappearNumber2 = 100;
        s.DisappearNumber4 = 200;
        s.DisappearNumber8 = 300;
        s.DisappearNumber16 = 400;
        s.DisappearTime = 10.0f;
        s.DisappearInvisibleFactor = 2.0f;
    }
    void TearDown() override {
        GameSettings& s = Settings();
        s.DisappearTime = saved[0];
        s.DisappearInvisibleFactor = saved[1];
        s.DisappearNumber1 = saved_n[0];
        s.DisappearNumber2 = saved_n[1];
        s.DisappearNumber4 = saved_n[2];
        s.DisappearNumber8 = saved_n[3];
        s.DisappearNumber16 = saved_n[4];
        Kernel_Test::TearDown();
    }
    // Makes a probe that the kernel treats as a world entity. Both steps are needed, because a
    // view on an object without the type bit is not read.
    Probe* Entity(Fake_Entity& view, const char* name) {
        Probe* p = Make(1, name);
        p->Set_Type_Bits(EXEC_TYPE_ENTITY);
        p->Set_Entity_View(&view);
        return p;
    }
    std::vector<float> saved;
    std::vector<int32_t> saved_n;
};

TEST_F(Disappear, FadesOnlyAboveTheFirstThresholdAndWaitsWhileSeen) {
    // Sized in full at the start, since the probes keep pointers to the elements and a growing
    // vector would move them.
    std::vector<Fake_Entity> views(11);
    std::vector<Probe*> entities;
    for (int i = 0; i < 10; ++i) {
        views[i].position = {10, 0, 0};
        entities.push_back(Entity(views[i], "corpse"));
        kernel->Add_To_Disappear_List(entities.back(), 1.0f, -1.0f);
        EXPECT_TRUE(views[i].flags & ENTITY_FLAG_IN_DISAPPEAR);
    }
    kernel->Add_To_Disappear_List(entities[0], 0.0f, -1.0f); // weight 0: refused
    ASSERT_EQ(kernel->Disappear_List().Count(), 10);
    kernel->Update_Disappear_List(1.0f);
    // The threshold is exclusive: with DisappearNumber1 at 10, ten records are not yet enough and
    // an eleventh is needed.
    for (Disappear_Record* r : kernel->Disappear_List())
        EXPECT_FLOAT_EQ(r->remaining, 1.0f); // ten records: nothing fades

    // The eleventh starts fading at pace 1: remaining -= 1 * distance 10 * (1 / radius 2) *
    // visible 1 * weight 0.5 * time 0.1 / DisappearTime 10 = 0.025.
    views[10].position = {0, 6, 8};
    // The point (0, 6, 8) is also 10 from the origin, which serves as the camera position while no
    // hook is set. The two results below therefore differ by radius, visibility and weight alone.
    views[10].radius = 2.0f;
    views[10].flags = ENTITY_FLAG_VISIBLE;
    Probe* seen = Entity(views[10], "seen");
    kernel->Add_To_Disappear_List(seen, 0.5f, -1.0f);
    kernel->Update_Disappear_List(0.1f);
    EXPECT_NEAR(kernel->Disappear_List()[10]->remaining, 0.975f, 1e-5f);
    // Not seen: radius 1, factor 2: 1 * 10 * 1 * 2 * 1 * 0.1 / 10 = 0.2.
    EXPECT_NEAR(kernel->Disappear_List()[0]->remaining, 0.8f, 1e-5f);

    // Faded to 0 while seen: waits; once out of view it is deleted.
    for (int i = 0; i < 100; ++i)
        kernel->Update_Disappear_List(1.0f);
    // With a time of 1 this record loses 10 * 0.5 * 0.5 / 10 = 0.25 per update, so 0.975 is used
    // up in the fourth and the value must then stop at exactly 0. Index 10 is still valid because
    // objects marked as deleted keep their records until they are destroyed.
    EXPECT_EQ(kernel->Disappear_List()[10]->remaining, 0.0f);
    EXPECT_FALSE(seen->Has_Flags(EXEC_DELETED));
    EXPECT_TRUE(entities[0]->Has_Flags(EXEC_DELETED));
    views[10].flags &= ~ENTITY_FLAG_VISIBLE;
    // A time of 0 fades nothing further, so the deletion here follows from the object being out of
    // view with nothing remaining.
    kernel->Update_Disappear_List(0.0f);
    EXPECT_TRUE(seen->Has_Flags(EXEC_DELETED));

    // Destruction takes the records away (no dangling entity is left in the list).
    kernel->Execute(0.0f);
    // EXEC_DELETED is just a mark; the Execute above destroys the eleven objects, and their
    // records go with them.
    EXPECT_EQ(kernel->Disappear_List().Count(), 0);
}

TEST_F(Disappear, DistanceLimitAndRemoval) {
    Settings().DisappearNumber1 = -1; // fade with any number of records
    static Vector3D camera;
    camera = {100, 0, 0};
    kernel->Hooks().camera_position = [] { return camera; };
    Fake_Entity near_view, far_view, other_view;
    near_view.position = {110, 0, 0}; // 10 from the camera
    far_view.position = {130, 0, 0};  // 30 from the camera
    Probe* near_one = Entity(near_view, "near");
    Probe* far_one = Entity(far_view, "far");
    Probe* other = Entity(other_view, "other");
    kernel->Add_To_Disappear_List(near_one, 1.0f, 25.0f);
    kernel->Add_To_Disappear_List(far_one, 1.0f, 25.0f);
    kernel->Add_To_Disappear_List(other, 1.0f, -1.0f);
    kernel->Update_Disappear_List(1.0f);
    // Without its limit of 25 this entity would have lost 10 * 2 * 1 / 10 = 2 in the update and
    // been deleted, so an unchanged 1.0 shows that the limit stops the fading altogether.
    EXPECT_FLOAT_EQ(kernel->Disappear_List()[0]->remaining, 1.0f); // within the limit: kept
    EXPECT_FALSE(near_one->Has_Flags(EXEC_DELETED));
    EXPECT_TRUE(far_one->Has_Flags(EXEC_DELETED));

    kernel->Remove_From_Disappear_List(other);
    EXPECT_FALSE(other_view.flags & ENTITY_FLAG_IN_DISAPPEAR);
    // The far entity is already marked as deleted but not yet destroyed, so its record still
    // counts next to the near one.
    EXPECT_EQ(kernel->Disappear_List().Count(), 2);
    kernel->Remove_From_Disappear_List(other); // no longer in it: nothing
    EXPECT_EQ(kernel->Disappear_List().Count(), 2);
}

TEST_F(Kernel, VideoPauseRunsOnlyTheVideoPlayer) {
    Make(1, "game");
    // Apart from the priority, the name is all that sets this probe apart from the other one, so
    // changing the text would break the exception made during a video pause.
    Make(2, "Avi player");
    kernel->Set_Video_Pause(true);
    kernel->Execute(0.01f);
    EXPECT_EQ(trace, std::vector<std::string>{"Avi player"});
    kernel->Set_Video_Pause(false);
    trace.clear();
    kernel->Execute(0.01f);
    EXPECT_EQ(trace, (std::vector<std::string>{"game", "Avi player"}));
}

TEST_F(Kernel, RenderInitReachesEveryObjectThenTheHook) {
    Make(1, "awake");
    Make(1, "asleep", EXEC_SLEEPING);
    static std::vector<std::string>* hook_trace;
    hook_trace = &trace;
    kernel->Hooks().render_init = [] { hook_trace->push_back("shadow pool"); };
    kernel->Render_Init_All();
    EXPECT_EQ(trace, (std::vector<std::string>{"render:awake", "render:asleep", "shadow pool"}));
}

TEST_F(Kernel, ForEachObjectSurvivesDestructionOfTheNext) {
    Probe* a = Make(1, "a");
    Make(2, "b");
    Make(3, "c", EXEC_SLEEPING);
    struct Ctx {
        std::vector<std::string> seen;
        Base_server* k;
    } ctx{{}, kernel};
    (void)a;
    kernel->For_Each_Object(
        [](ExecuteObject* o, void* c) {
            Ctx& x = *static_cast<Ctx*>(c);
            x.seen.push_back(o->Name().Text());
            // While "a" is being visited, the object due next is destroyed. A walk that had simply
            // saved the next pointer would continue into freed memory; this one must skip "b" and
            // still reach the sleeping "c".
            if (o->Name().Equals_Text("a"))
                delete x.k->Find_Execute_By_Name("b");
        },
        &ctx);
    EXPECT_EQ(ctx.seen, (std::vector<std::string>{"a", "c"}));
}

TEST_F(Kernel, ExceptionFromExecuteLeavesTheKernelUsable) {
    Probe* thrower = Make(1, "thrower");
    Make(2, "after");
    thrower->on_execute = [](Probe*) { Throw_Text("boom"); };
    EXPECT_EQ(Error_Text([&] { kernel->Execute(0.01f); }), "boom");
    // The exception leaves Execute by way of the caller, so the running mark and the current
    // object have to be reset on that path too, or the kernel would look busy for good.
    EXPECT_FALSE(kernel->Executing());
    EXPECT_EQ(kernel->Current_Object(), nullptr);
    // An empty std::function is skipped by Probe::Execute, so the same object runs normally in the
    // next frame.
    thrower->on_execute = nullptr;
    trace.clear();
    kernel->Execute(0.01f);
    EXPECT_EQ(trace, (std::vector<std::string>{"thrower", "after"}));
}

TEST_F(Kernel, ModelSearchPathsBelongToTheCurrentKernel) {
    EXPECT_NE(Model_Search_Paths(), nullptr);
    Base_server* second = new Base_server("Second"); // registers with the current kernel
    EXPECT_TRUE(Is_Execute_Registered(second));
    PathList* second_paths = Model_Search_Paths();
    // Once the second kernel is gone the lookup gives null, even though the first kernel is still
    // alive and current. Code that asks for the paths has to expect that.
    delete second;
    EXPECT_EQ(Model_Search_Paths(), nullptr);
    (void)second_paths;
    // The first kernel's destructor must not delete the paths a second time (sanitizer run).
}

// Shutdown order: owned objects oldest first, "last" ones afterwards in reverse, objects not
// owned only let go; destructors run while the kernel is still consistent.
TEST(Kernel_Shutdown, DestroysInOrderAndLetsGoOfObjectsItDoesNotOwn) {
    // The fixture would delete its kernel in TearDown, too late for the body to look at the
    // result, so this test builds the root, the log and the kernel by hand.
    test::Temp_Data_Root root;
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    // Declared ahead of the stack probe, whose destructor still writes to it at the end of the
    // test; locals are destroyed in reverse order.
    std::vector<std::string> trace;
    Base_server* kernel = new Base_server("Kernel");
    Set_Current_Kernel(kernel);

    new Probe(&trace, 2, "plain2");
    new Probe(&trace, 1, "last1", EXEC_DESTROY_LAST);
    new Probe(&trace, 3, "asleep", EXEC_SLEEPING);
    new Probe(&trace, 4, "last2", EXEC_DESTROY_LAST);
    Probe* pending = new Probe(&trace, 0, "pending");
    // The deferred deletion is still waiting when shutdown starts, which puts this object at the
    // very front of the order although it registered after four others.
    Delete_Execute(pending);
    // Lives on the stack, so the not-owned flag is essential: without it the kernel would try to
    // delete memory that did not come from new.
    Probe kept(&trace, 1, "kept", EXEC_NOT_OWNED);
    Add_Destroy_Listener(&kept);
    Probe* watched = new Probe(&trace, 5, "watched");
    // The listener hears about this object alone. The others die without the flag, and no "saw
    // death" entry follows them.
    watched->Set_Flags(EXEC_WATCHED);
    // A destructor that makes a new object: it is destroyed too.
    new Probe(&trace, 6, "maker");
    struct Maker : Probe {
        using Probe::Probe;
        // Runs ahead of ~Probe and registers a new object in the middle of the shutdown. The
        // kernel therefore has to remain current and keep accepting objects until nothing is left.
        ~Maker() override { new Probe(trace, 0, "made in destructor"); }
    };
    new Maker(&trace, 7, "maker2");

    delete kernel;
    EXPECT_EQ(Current_Kernel(), nullptr);
    // Awake objects go before the sleeper, although "asleep" registered ahead of "watched". The
    // object made on the way follows, and the two destroy-last ones close in reverse order of
    // registration.
    EXPECT_EQ(trace, (std::vector<std::string>{"~pending", "~plain2", "~watched", "kept saw death",
                                               "~maker", "~maker2", "~asleep",
                                               "~made in destructor", "~last2", "~last1"}));
    // A survivor must hold no tie to the dead kernel: no pointer, no list link and no listener
    // entry.
    EXPECT_EQ(kept.Kernel(), nullptr);
    EXPECT_TRUE(kept.Has_Flags(EXEC_UNLINKED));
    EXPECT_FALSE(kept.Has_Flags(EXEC_LISTENER));

    // What a restart does with it: the next kernel takes it in again.
    Base_server* next = new Base_server("Next");
    Set_Current_Kernel(next);
    next->Add_Execute(&kept);
    EXPECT_TRUE(Is_Execute_Registered(&kept));
    EXPECT_NE(kept.Id(), 0u);
    EXPECT_EQ(next->Find_Execute_By_Name("kept"), &kept);
    EXPECT_FALSE(kept.Has_Flags(EXEC_UNLINKED));
    next->Remove_Execute(&kept); // leaves before the kernel goes (it lives on the stack)
    EXPECT_FALSE(Is_Execute_Registered(&kept));
    EXPECT_EQ(next->Find_Execute_By_Name("kept"), nullptr);
    delete next;
    trace.clear();
    Log_Set_Stdout(true);
    Log_Set_File(nullptr);
}

} // namespace

namespace {

// Random sequences of registration, sleeping, waking, pausing, deferred and direct deletion and
// steps, checked after every operation against a plain model of the two lists: the execute
// list sorted by (priority, time it joined), the sleeping list by the time it fell asleep.
struct Model_Object {
    Probe* probe;
    std::string name;
    int32_t priority;
    bool pausable, exempt;
    // DELETED means marked for deferred deletion: the object is in neither list but still exists
    // until the next step destroys it.
    enum { AWAKE, ASLEEP, DELETED } where;
    // Moment of joining the present list. It is renewed at each move between the lists, so a woken
    // object lines up behind others of equal priority.
    uint64_t seq;
    // Two separate reasons to sleep: own_sleep comes from Sleep or creation, held from Sleep_All.
    // The object is awake again just when both are gone. For example, after Sleep_All, Sleep and
    // Wake_All it still sleeps, and a Wake brings it back.
    bool own_sleep, held;
};

TEST_F(Kernel, ListsFollowAModelUnderRandomOperations) {
    sys::Random15 rng(12345);
    std::vector<Model_Object> model;
    uint64_t seq = 0;
    int made = 0;
    auto expected_awake = [&] {
        std::vector<const Model_Object*> v;
        for (const Model_Object& m : model)
            if (m.where == Model_Object::AWAKE)
                v.push_back(&m);
        std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) {
            return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
        });
        std::vector<std::string> names;
        for (auto* m : v)
            names.push_back(m->name);
        return names;
    };
    auto expected_sleeping = [&] {
        std::vector<const Model_Object*> v;
        for (const Model_Object& m : model)
            if (m.where == Model_Object::ASLEEP)
                v.push_back(&m);
        std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
        std::vector<std::string> names;
        for (auto* m : v)
            names.push_back(m->name);
        return names;
    };
    for (int step = 0; step < 3000; ++step) {
        int op = rng.Next() % 100;
        // Points into the vector, so it becomes invalid as soon as an element is added or erased;
        // no branch uses it after doing so.
        Model_Object* pick = model.empty() ? nullptr : &model[size_t(rng.Next()) % model.size()];
        if (op < 30 || pick == nullptr) {
            Model_Object m{};
            m.name = "o" + std::to_string(made++);
            // Six possible priorities, -2 to 3, make ties frequent, so the order among equals is
            // tested as well.
            m.priority = int32_t(rng.Next() % 6) - 2;
            m.pausable = rng.Next() % 2 == 0;
            m.exempt = rng.Next() % 5 == 0;
            bool asleep = rng.Next() % 8 == 0;
            uint16_t flags =
                uint16_t((asleep ? EXEC_SLEEPING : 0) | (m.exempt ? EXEC_SLEEP_ALL_EXEMPT : 0));
            m.probe = Make(m.priority, m.name.c_str(), flags);
            if (m.pausable)
                m.probe->Set_Type_Bits(EXEC_TYPE_PAUSABLE);
            m.where = asleep ? Model_Object::ASLEEP : Model_Object::AWAKE;
            m.own_sleep = asleep;
            m.seq = seq++;
            model.push_back(m);
        } else if (op < 45) {
            pick->probe->Sleep();
            bool before = pick->own_sleep;
            pick->own_sleep = true;
            // A held object already sleeps, so it keeps its place and just gains the second
            // reason. An object marked for deletion changes its flag but joins no list.
            if (!before && !pick->held && pick->where == Model_Object::AWAKE) {
                pick->where = Model_Object::ASLEEP;
                pick->seq = seq++;
            }
        } else if (op < 60) {
            pick->probe->Wake();
            bool before = pick->own_sleep;
            pick->own_sleep = false;
            // While Sleep_All holds the object, Wake removes its own reason but does not move it;
            // the later Wake_All does.
            if (before && !pick->held && pick->where == Model_Object::ASLEEP) {
                pick->where = Model_Object::AWAKE;
                pick->seq = seq++;
            }
        } else if (op < 70) {
            Delete_Execute(pick->probe);
            if (pick->where != Model_Object::DELETED) {
                pick->where = Model_Object::DELETED;
                // Marking for deletion also clears both sleep flags, which the checks at the end
                // of the step compare. A repeated Delete_Execute changes nothing in the model.
                pick->own_sleep = pick->held = false;
            }
        } else if (op < 78) {
            delete pick->probe;
            model.erase(model.begin() + (pick - model.data()));
        } else if (op < 84) {
            kernel->Sleep_All();
            // The list of names is built once, before the loop starts changing the model, and sets
            // the order in which the objects fall asleep. Objects already asleep are not in it, so
            // they get no hold and Wake_All leaves them alone.
            for (const std::string& n : expected_awake())
                for (Model_Object& m : model)
                    if (m.name == n && m.pausable && !m.exempt) {
                        m.held = true;
                        m.where = Model_Object::ASLEEP;
                        m.seq = seq++;
                    }
        } else if (op < 90) {
            kernel->Wake_All();
            for (const std::string& n : expected_sleeping())
                for (Model_Object& m : model)
                    if (m.name == n && m.held) {
                        m.held = false;
                        // An object that also sleeps for its own reason stays where it is and
                        // keeps its old sequence number.
                        if (!m.own_sleep) {
                            m.where = Model_Object::AWAKE;
                            m.seq = seq++;
                        }
                    }
        } else {
            // Earlier direct deletions have left "~" entries, and Execute adds more when it
            // destroys the marked objects. Object names start with "o", so the first character is
            // enough to tell runs from destructions.
            trace.clear();
            kernel->Execute(0.01f);
            std::vector<std::string> ran;
            for (const std::string& t : trace)
                if (t[0] != '~')
                    ran.push_back(t);
            // Goes backwards so that an erase does not shift elements still to be visited.
            for (size_t i = model.size(); i-- > 0;)
                if (model[i].where == Model_Object::DELETED)
                    model.erase(model.begin() + long(i));
            ASSERT_EQ(ran, expected_awake()) << "step " << step;
        }
        ASSERT_EQ(Awake_Names(*kernel), expected_awake()) << "step " << step << " op " << op;
        ASSERT_EQ(Sleeping_Names(*kernel), expected_sleeping()) << "step " << step;
        for (const Model_Object& m : model) {
            ASSERT_EQ(m.probe->Has_Flags(EXEC_SLEEPING), m.own_sleep) << m.name;
            ASSERT_EQ(m.probe->Has_Flags(EXEC_SLEEP_ALL), m.held) << m.name;
            // Covers the objects marked for deletion as well: they must stay findable by id until
            // a step destroys them.
            ASSERT_EQ(kernel->Find_Execute_By_ID(m.probe->Id()), m.probe) << m.name;
        }
    }
}

} // namespace
