// Execute objects: registration, deferred deletion (also from inside the execute walk),
// sleeping and waking, destroy listeners, renaming, foreign ids, the entity view.
#include "kernel_fixture.h"

using namespace kernel_test;

namespace {

using Execute_Object = Kernel_Test;

// All four share priority 5, so the lists show them in the order of creation.
TEST_F(Execute_Object, ConstructionRegistersAndDestructionUnregisters) {
    Probe* plain = Make(5, "plain");
    Probe* no_id = Make(5, "no id", EXEC_NO_ID);
    Probe* hidden = Make(5, "hidden", EXEC_NO_NAME_HASH);
    Probe* asleep = Make(5, "asleep", EXEC_SLEEPING);

    EXPECT_NE(plain->Id(), 0u);
    EXPECT_EQ(kernel->Find_Execute_By_ID(plain->Id()), plain);
    // Id 0 means no id. The object is still registered and runs; it just can't be looked up by id.
    EXPECT_EQ(no_id->Id(), 0u);
    EXPECT_EQ(kernel->Find_Execute_By_Name("plain"), plain);
    EXPECT_EQ(kernel->Find_Execute_By_Name("hidden"), nullptr);
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"plain", "no id", "hidden"}));
    EXPECT_EQ(Sleeping_Names(*kernel), (std::vector<std::string>{"asleep"}));
    for (Probe* p : {plain, no_id, hidden, asleep}) {
        EXPECT_TRUE(Is_Execute_Registered(p));
        EXPECT_EQ(p->Kernel(), kernel);
        EXPECT_EQ(p->Draw_Order(), EXEC_DEFAULT_DRAW_ORDER);
    }

    // Copied first, because the object can't be asked after the delete.
    uint32_t id = plain->Id();
    delete plain;
    EXPECT_EQ(kernel->Find_Execute_By_ID(id), nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name("plain"), nullptr);
    delete asleep;
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{});
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"no id", "hidden"}));
}

// An object made while no kernel is current gets no id and joins no list.
TEST_F(Execute_Object, WithoutKernelNothingRegisters) {
    Set_Current_Kernel(nullptr);
    Probe loose(nullptr, 1, "loose");
    EXPECT_EQ(loose.Id(), 0u);
    EXPECT_EQ(loose.Kernel(), nullptr);
    EXPECT_FALSE(Is_Execute_Registered(&loose));
    // The current kernel is global, so the fixture's one is put back before the test ends.
    Set_Current_Kernel(kernel);
}

// The constructor has already registered the object. Adding it again must neither give it a new id
// nor put it on the awake list twice.
TEST_F(Execute_Object, SecondRegistrationIsLoggedAndIgnored) {
    Probe* p = Make(1, "twice");
    uint32_t id = p->Id();
    kernel->Add_Execute(p);
    EXPECT_TRUE(Logged("Second Add_Execute 'twice'"));
    EXPECT_EQ(p->Id(), id);
    EXPECT_EQ(Awake_Names(*kernel), std::vector<std::string>{"twice"});
}

TEST_F(Execute_Object, DeleteIsDeferredToTheNextStepAndHappensOnce) {
    bool gone = false;
    Probe* p = Make(1, "victim");
    // The flag lives outside the object, so it can still be read after the object is gone.
    p->destroyed = &gone;
    Probe* watcher = Make(2, "other");
    kernel->Add_To_Draw_List(p);

    // Delete_Execute unregisters the object and marks it, but the memory stays valid until the
    // next Execute. That is why the flags of p can still be read below.
    Delete_Execute(p);
    Delete_Execute(p); // no second entry on the deletion list
    EXPECT_FALSE(gone);
    EXPECT_TRUE(p->Has_Flags(EXEC_DELETED));
    EXPECT_FALSE(Is_Execute_Registered(p));
    EXPECT_EQ(Awake_Names(*kernel), std::vector<std::string>{"other"});

    kernel->Execute(0.01f);
    EXPECT_TRUE(gone);
    // Waiting deletions are carried out before the walk, so "~victim" comes ahead of "other". It
    // appears once although the deletion was asked for twice.
    EXPECT_EQ(trace, (std::vector<std::string>{"~victim", "other"}));
    (void)watcher;
}

// What an object does to itself or its neighbours inside its Execute, and which objects of the
// list "a" (1), "b" (2), "c" (3) run in that step and the next.
struct Walk_Case {
    const char* what;
    // The first argument is b itself; the others are its neighbours in the list.
    std::function<void(Probe* self, Probe* a, Probe* c)> act; // run by "b"
    std::vector<std::string> first_step;
    std::vector<std::string> second_step;
};

TEST_F(Execute_Object, ChangesDuringTheWalkKeepItValid) {
    // Delete_Execute shows its "~" entry at the start of the second step, a plain delete at once
    // in the first. The cases that remove c matter most: c is the object the walk would go to
    // next, so the walk must not hold on to it.
    std::vector<Walk_Case> cases = {
        {"b deletes itself",
         [](Probe* b, Probe*, Probe*) { Delete_Execute(b); },
         {"a", "b", "c"},
         {"~b", "a", "c"}},
        {"b deletes its successor",
         [](Probe*, Probe*, Probe* c) { Delete_Execute(c); },
         {"a", "b"},
         {"~c", "a", "b"}},
        {"b deletes its predecessor",
         [](Probe*, Probe* a, Probe*) { Delete_Execute(a); },
         {"a", "b", "c"},
         {"~a", "b", "c"}},
        {"b destroys its successor",
         [](Probe*, Probe*, Probe* c) { delete c; },
         {"a", "b", "~c"},
         {"a", "b"}},
        {"b destroys itself",
         [](Probe* b, Probe*, Probe*) { delete b; },
         {"a", "b", "~b", "c"},
         {"a", "c"}},
        {"b sleeps", [](Probe* b, Probe*, Probe*) { b->Sleep(); }, {"a", "b", "c"}, {"a", "c"}},
        {"b puts its successor to sleep",
         [](Probe*, Probe*, Probe* c) { c->Sleep(); },
         {"a", "b"},
         {"a", "b"}},
    };
    for (const Walk_Case& wc : cases) {
        SCOPED_TRACE(wc.what);
        Probe* a = Make(1, "a");
        Probe* b = Make(2, "b");
        Probe* c = Make(3, "c");
        // The act runs in the first step only. In the second one a or c may already be destroyed,
        // and the step should show just what the change left behind.
        bool once = false;
        b->on_execute = [&, a, c](Probe* self) {
            if (!once) {
                // Set before the act, because the act may delete b and with it this very lambda.
                // Nothing captured may be used after that call.
                once = true;
                wc.act(self, a, c);
            }
        };
        trace.clear();
        kernel->Execute(0.01f);
        EXPECT_EQ(trace, wc.first_step);
        trace.clear();
        kernel->Execute(0.01f);
        EXPECT_EQ(trace, wc.second_step);
        // Leave an empty kernel for the next case.
        for (const char* n : {"a", "b", "c"})
            while (ExecuteObject* o = kernel->Find_Execute_By_Name(n))
                delete o;
        trace.clear();
        // One more step on the emptied kernel, so the next case starts with nothing waiting.
        kernel->Execute(0.01f);
    }
}

TEST_F(Execute_Object, EntityDestroyedInItsExecuteSkipsTheAfterExecuteWork) {
    // The survivor's visible bit is cleared after its Execute; the destroyed one is not touched
    // (under the address sanitizer a touch would be a use after free).
    Fake_Entity survivor_view, dying_view;
    // Bit 0x1 stands beside the visible bit to show that only the visible one is cleared.
    survivor_view.flags = dying_view.flags = ENTITY_FLAG_VISIBLE | 0x1;
    Probe* dying = Make(1, "dying");
    Probe* survivor = Make(2, "survivor");
    for (auto [p, v] : {std::pair{dying, &dying_view}, std::pair{survivor, &survivor_view}}) {
        p->Set_Type_Bits(EXEC_TYPE_ENTITY);
        p->Set_Entity_View(v);
    }
    // The object is gone when its Execute returns, so the kernel has to notice this before it does
    // any work on the entity view.
    dying->on_execute = [](Probe* self) { delete self; };
    kernel->Execute(0.01f);
    EXPECT_EQ(survivor_view.flags, 0x1u);
    // Still holding both bits, which proves that the after-execute work was skipped for the
    // destroyed object.
    EXPECT_EQ(dying_view.flags, ENTITY_FLAG_VISIBLE | 0x1);
    // A current object left set here would point to freed memory.
    EXPECT_EQ(kernel->Current_Object(), nullptr);
    EXPECT_FALSE(kernel->Executing());
}

TEST_F(Execute_Object, SleepingAndWaking) {
    Probe* a = Make(1, "a");
    Probe* b = Make(1, "b");
    Probe* c = Make(1, "c");

    b->Sleep();
    EXPECT_TRUE(b->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{"b"});
    b->Sleep(); // already asleep: nothing moves
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{"b"});

    kernel->Execute(0.01f);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));

    // Waking doesn't restore the old place between a and c: b joins the end of its priority.
    b->Wake(); // after the others of its priority
    EXPECT_FALSE(b->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"a", "c", "b"}));
    a->Wake(); // not asleep: nothing moves
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"a", "c", "b"}));

    // The deletion is still waiting, so c is valid memory but on neither list. Sleep must not put
    // it back on one.
    Delete_Execute(c);
    c->Sleep(); // deleted: only the flag
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{});
}

// Two separate flags can keep an object asleep: EXEC_SLEEPING, its own, and EXEC_SLEEP_ALL, set by
// the pause. It runs only when neither is set.
TEST_F(Execute_Object, SleepAllHoldsPausableObjects) {
    Probe* own = Make(1, "own");   // pausable, asleep by itself before Sleep_All
    Probe* held = Make(2, "held"); // pausable, put to sleep by Sleep_All
    Probe* exempt = Make(3, "exempt", EXEC_SLEEP_ALL_EXEMPT);
    Make(4, "plain"); // not pausable
    for (Probe* p : {own, held, exempt})
        p->Set_Type_Bits(EXEC_TYPE_PAUSABLE);
    own->Sleep();

    kernel->Sleep_All();
    EXPECT_TRUE(kernel->Paused());
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"exempt", "plain"}));
    EXPECT_EQ(Sleeping_Names(*kernel), (std::vector<std::string>{"own", "held"}));
    EXPECT_TRUE(held->Has_Flags(EXEC_SLEEP_ALL));
    // An object already asleep isn't marked by the pause, so Wake_All won't wake it by mistake.
    EXPECT_FALSE(own->Has_Flags(EXEC_SLEEP_ALL));

    held->Wake(); // only its own flag: it stays asleep until Wake_All
    EXPECT_EQ(Sleeping_Names(*kernel), (std::vector<std::string>{"own", "held"}));
    kernel->Execute(0.01f);
    EXPECT_EQ(trace, (std::vector<std::string>{"exempt", "plain"}));

    kernel->Wake_All();
    EXPECT_FALSE(kernel->Paused());
    // The held object returns to the place its priority 2 gives it, ahead of "exempt" with 3, not
    // to the end of the list.
    EXPECT_EQ(Awake_Names(*kernel), (std::vector<std::string>{"held", "exempt", "plain"}));
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{"own"});
    EXPECT_FALSE(held->Has_Flags(EXEC_SLEEP_ALL));
}

TEST_F(Execute_Object, SleepAllThenOwnSleepStaysAsleepAfterWakeAll) {
    Probe* p = Make(1, "p");
    p->Set_Type_Bits(EXEC_TYPE_PAUSABLE);
    kernel->Sleep_All();
    // The object is already on the sleeping list because of the pause. Its own flag is added, and
    // that is what keeps it there when Wake_All takes the other one away.
    p->Sleep(); // held: only the flag
    kernel->Wake_All();
    EXPECT_EQ(Sleeping_Names(*kernel), std::vector<std::string>{"p"});
    p->Wake();
    EXPECT_EQ(Awake_Names(*kernel), std::vector<std::string>{"p"});
}

TEST_F(Execute_Object, DestroyListenersAreToldInOrder) {
    Probe* first = Make(1, "first");
    Probe* second = Make(1, "second");
    Probe* third = Make(1, "third");
    for (Probe* p : {first, second, third})
        Add_Destroy_Listener(p);
    Add_Destroy_Listener(first); // once only
    EXPECT_EQ(kernel->Destroy_Listeners().Count(), 3);
    EXPECT_TRUE(first->Has_Flags(EXEC_LISTENER));

    delete second; // a listener leaves, the others keep their order
    EXPECT_EQ(kernel->Destroy_Listeners().Count(), 2);
    // Removing the middle entry closes the gap without reordering, so "third" moves from index 2
    // to 1.
    EXPECT_EQ(kernel->Destroy_Listeners()[1], third);

    ExecuteObject* seen_by_first = nullptr;
    first->on_destroyed = [&](Probe*, ExecuteObject* dying) { seen_by_first = dying; };
    Probe* watched = Make(1, "watched");
    watched->Set_Flags(EXEC_WATCHED);
    trace.clear();
    delete watched;
    // "~watched" comes first: the listeners are told when the object's own destructor has already
    // run. A listener can compare the pointer but shouldn't rely on the object's derived part.
    EXPECT_EQ(trace, (std::vector<std::string>{"~watched", "first saw death", "third saw death"}));
    EXPECT_EQ(seen_by_first, static_cast<ExecuteObject*>(watched));
    // The flag is up on a listener during its call and down again after the round, ready for the
    // next death.
    EXPECT_TRUE(first->notified_flag_during_call);
    EXPECT_FALSE(first->Has_Flags(EXEC_DESTROY_NOTIFIED));
    EXPECT_FALSE(third->Has_Flags(EXEC_DESTROY_NOTIFIED));

    // Listeners are still present, but without EXEC_WATCHED a destruction tells nobody.
    Probe* unwatched = Make(1, "unwatched");
    trace.clear();
    delete unwatched;
    EXPECT_EQ(trace, std::vector<std::string>{"~unwatched"});
}

TEST_F(Execute_Object, ListenerDestroyedDuringNotificationIsSkippedSafely) {
    Probe* quitter = Make(1, "quitter");
    Probe* next = Make(1, "next");
    Probe* later = Make(1, "later");
    for (Probe* p : {quitter, next, later})
        Add_Destroy_Listener(p);
    // The listener list changes twice while it is being walked. First the current entry removes
    // itself, which must not make the walk skip "next"; then "next" destroys "later" before its
    // turn, and "later" must not be called.
    quitter->on_destroyed = [](Probe* self, ExecuteObject*) { delete self; };
    next->on_destroyed = [&](Probe*, ExecuteObject*) { delete later; };

    Probe* watched = Make(1, "watched");
    watched->Set_Flags(EXEC_WATCHED);
    trace.clear();
    // Called directly, without a delete, so the watched object stays alive and its flags can be
    // checked afterwards.
    Notify_Destroy_Listeners(watched);
    EXPECT_EQ(trace, (std::vector<std::string>{"quitter saw death", "~quitter", "next saw death",
                                               "~later"}));
    // The flag is cleared with the notice, so a later call or the destructor doesn't report the
    // same death again.
    EXPECT_FALSE(watched->Has_Flags(EXEC_WATCHED));
    // Only "next" is left of the three.
    EXPECT_EQ(kernel->Destroy_Listeners().Count(), 1);
    trace.clear();
    Notify_Destroy_Listeners(watched); // no longer watched: nobody is told
    EXPECT_TRUE(trace.empty());
}

TEST_F(Execute_Object, RenameKeepsTheNameHashRight) {
    Probe* p = Make(1, "before");
    Probe* hidden = Make(1, "hidden", EXEC_NO_NAME_HASH);
    // A rename has to take the old name out of the hash as well as put the new one in. The object
    // made with EXEC_NO_NAME_HASH gets its new name but still can't be found by it.
    Rename_Execute(p, "after");
    Rename_Execute(hidden, "shown");
    EXPECT_EQ(kernel->Find_Execute_By_Name("before"), nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name("after"), p);
    EXPECT_EQ(kernel->Find_Execute_By_Name("shown"), nullptr);
    EXPECT_STREQ(hidden->Name().Text(), "shown");
}

TEST_F(Execute_Object, ForeignIds) {
    Probe* p = Make(1, "p");
    uint32_t old_id = p->Id();

    Set_ID(p, 0x05000010, true); // another host's id
    EXPECT_EQ(p->Id(), 0x05000010u);
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x05000010), p);
    EXPECT_EQ(kernel->Find_Execute_By_ID(old_id), nullptr);
    // This call also takes the old id again, so it isn't free for the calls below.
    EXPECT_EQ(kernel->Make_Unique_ID(), old_id); // freed and handed out again first

    Set_ID(p, 3, false); // an index of this host: never handed out twice
    EXPECT_EQ(kernel->Find_Execute_By_ID(0x05000010), nullptr); // the old slot is cleared
    std::vector<uint32_t> made;
    // Several calls, because a single one might miss 3 even if it were still free.
    for (int i = 0; i < 4; ++i)
        made.push_back(kernel->Make_Unique_ID());
    for (uint32_t id : made)
        EXPECT_NE(id, 3u);

    // The first has nothing in its low 24 bits; the other two have a zero top byte and a very
    // large index. Each is refused with a log line, and the object keeps id 3.
    for (uint32_t bad : {0x05000000u, 0x00080000u, 0x00ffffffu}) {
        Set_ID(p, bad, true);
        EXPECT_EQ(p->Id(), 3u);
    }
    EXPECT_TRUE(Logged("Set_ID: bad id"));

    delete p; // releases id 3 without complaint
    EXPECT_EQ(kernel->Find_Execute_By_ID(3), nullptr);
    EXPECT_FALSE(Logged("Can't free unique ID"));
}

TEST_F(Execute_Object, ExecuteToEntity) {
    Fake_Entity view;
    Probe* p = Make(1, "p");
    p->Set_Entity_View(&view);
    // The extra bit 0x100 shows that the mask is tested against all type bits, not just the entity
    // one.
    p->Set_Type_Bits(EXEC_TYPE_ENTITY | 0x100);
    // The view is returned when the mask shares a bit with the object's type. A mask of 0 shares
    // none, 0x0001 isn't set on this object, and a null object gives null even with a full mask.
    struct Case {
        const ExecuteObject* object;
        uint16_t mask;
        Entity_View* expected;
    } cases[] = {
        {nullptr, 0xffff, nullptr},   {p, 0x0001, nullptr}, {p, 0x0000, nullptr},
        {p, EXEC_TYPE_ENTITY, &view}, {p, 0x0100, &view},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Execute_To_Entity(c.object, c.mask), c.expected) << c.mask;
}

} // namespace
