// The kind-2 message table packed and parsed, and the model entity's receive side as a peer
// reaches it through the transport: what the owner of a copy may change, what nobody else may,
// and the checks on indices, ids and hit values.
#include "replication_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace repfix;

namespace {

// Counts the bytes one value takes in a packed message, so the round-trip test can work out a size
// without asking the packer. Text takes its characters plus the ending zero; letters not listed,
// such as 'd', take 4. For the link message 75 that gives 4 for 'd' and 2 for 'w', which with the
// 5 leading bytes makes 11.
uint32_t Letter_Size(char c, const Replication_Value& v) {
    switch (c) {
    case 'b':
        return 1;
    case 'w':
        return 2;
    case 'v':
        return 12;
    case 's':
        return uint32_t(v.text.size() + 1);
    default:
        return 4;
    }
}

// Compares exactly, with no tolerance for reals, and looks at members that the letter does not use
// as well. A parser that leaves something in an unused member therefore fails here. A NaN in the
// real member would make two lists differ even when they hold the same bits.
bool Same_Fields(const std::vector<Replication_Value>& a, const std::vector<Replication_Value>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].letter != b[i].letter || a[i].integer != b[i].integer || a[i].real != b[i].real ||
            !(a[i].vector == b[i].vector) || a[i].text != b[i].text)
            return false;
    return true;
}

TEST(ReplicationTable, EveryLayoutPacksAndParsesBack) {
    int layouts = 0;
    for (const Replication_Layout& layout : Replication_Layouts()) {
        // A layout can cover a range of numbers, so the inner loop packs each number in it and not
        // just the first.
        for (int number = layout.first; number <= layout.last; ++number) {
            SCOPED_TRACE(testing::Message()
                         << number << " " << (layout.letters ? layout.letters : "raw"));
            const std::vector<Replication_Value> fields = Sample_Fields(layout);
            const std::vector<uint8_t> bytes = Pack(uint8_t(number), fields);
            ASSERT_FALSE(bytes.empty());
            // The 5 bytes are the 32-bit length word and the number byte that stand before the
            // fields.
            uint32_t size = 5;
            for (const Replication_Value& v : fields)
                size += Letter_Size(v.letter, v);
            // A layout without letters is the raw block, whose size is fixed and cannot be added
            // up from its values.
            EXPECT_EQ(bytes.size(), layout.letters ? size : MESSAGE_APPEARANCE_SIZE);
            EXPECT_EQ(bytes[4], number);

            // By the layout's own letters: the same values.
            Replication_Message back;
            if (layout.letters) {
                // Parsing by this layout's own letters makes the fields comparable one by one. The
                // lookup by number further down may settle on another layout that covers the same
                // number, so there the test compares repacked bytes instead.
                ASSERT_TRUE(Parse_Replication_As(bytes.data(), uint32_t(bytes.size()),
                                                 layout.letters, back));
                EXPECT_TRUE(Same_Fields(back.fields, fields));
            }
            // By the table: a layout of that number that gives the same bytes again.
            ASSERT_TRUE(Parse_Replication(bytes.data(), uint32_t(bytes.size()), back));
            EXPECT_EQ(back.number, number);
            ASSERT_NE(back.layout, nullptr);
            // Only the range is checked, not that the layout is the one from the outer loop,
            // because layouts may share a number.
            EXPECT_TRUE(number >= back.layout->first && number <= back.layout->last);
            EXPECT_EQ(Pack(uint8_t(number), back.fields), bytes);
            ++layouts;
        }
    }
    // Keeps the test from passing on an empty or badly shortened table, where the loops would
    // check little or nothing.
    EXPECT_GT(layouts, 60);
}

// The round trip would still pass if packer and parser shared the same mistake, so these bytes are
// written out by hand. They fix the byte order as low byte first and show that the length counts
// itself: 4 + 1 + 4 + 2 = 11.
TEST(ReplicationTable, KnownBytes) {
    // 75: child id, link index, after the length word and the number.
    const std::vector<uint8_t> link = Pack(75, {Rep_Int('d', 0x01020304), Rep_Int('w', 0xBEEF)});
    const std::vector<uint8_t> want = {11, 0, 0, 0, 75, 4, 3, 2, 1, 0xEF, 0xBE};
    EXPECT_EQ(link, want);
    // 63: the raw block with the number as a 32-bit word and the names in 100-byte slots.
    const std::vector<uint8_t> raw = Pack(63, Sample_Fields({63, 63, nullptr, 0, 0, 0, ""}));
    // Must stop the test on failure, since the lines below read at fixed offsets up to 1012 and
    // beyond.
    ASSERT_EQ(raw.size(), MESSAGE_APPEARANCE_SIZE);
    // 2012 is 12 leading bytes plus twenty slots of 100 bytes. The low byte 220 and the high byte
    // 7 give 220 + 7 * 256.
    EXPECT_EQ(raw[0] | raw[1] << 8, 2012);
    EXPECT_EQ(raw[4], 63);
    EXPECT_EQ(raw[5] | raw[6] | raw[7], 0);
    // Slot n starts at 12 + 100 * n, so this reads slot 1 and the next line reads slot 10, at 12 +
    // 1000 = 1012.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + 12 + 100)), "part1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + 1012)), "part10");
}

// The table cases go through the normal packer, so their framing is right and the refusal has to
// come from the number, the fields or their contents.
TEST(ReplicationTable, MalformedPayloadsAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint8_t number;
        std::vector<Replication_Value> fields;
    } cases[] = {
        {"unknown number", 200, {}},
        {"state with a value too few", 40, {Rep_Vector({0, 0, 0}), Rep_Vector({0, 0, 0})}},
        {"state with an infinite position",
         40,
         {Rep_Vector({inf, 0, 0}), Rep_Vector({0, 0, 0}), Rep_Int('d', 0), Rep_Int('d', 0)}},
        {"quick state with NaN angles",
         41,
         {Rep_Vector({0, 0, 0}), Rep_Vector({0, nan, 0}), Rep_Int('d', 0)}},
        {"cut with a part name that climbs out",
         44,
         {Rep_Text("..\\..\\etc"), Rep_Real(1), Rep_Int('b', 0), Rep_Int('d', 0x02000009)}},
        {"door name with a drive", 46, {Rep_Int('d', 5), Rep_Text("C:\\door")}},
        {"weapon name with a colon", 72, {Rep_Text("a:b")}},
        {"creation of an absolute model file",
         42,
         {Rep_Int('d', 2), Rep_Int('d', 0), Rep_Text("x"), Rep_Text("D:\\x.tkm"),
          Rep_Vector({0, 0, 0}), Rep_Vector({0, 0, 0}), Rep_Int('d', 0), Rep_Int('d', 0)}},
        {"destroy with a byte too many", 53, {Rep_Int('b', 0)}},
        {"hit with a NaN heat in the point",
         69,
         {Rep_Int('d', 0), Rep_Int('d', 0), Rep_Int('d', 1), Rep_Int('d', 1),
          Rep_Vector({nan, 0, 0}), Rep_Int('d', 0), Rep_Int('d', 0)}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Pack(c.number, c.fields);
        // An empty result would mean the packer had refused the case, and the parser would then be
        // tested on nothing.
        ASSERT_FALSE(bytes.empty()) << c.what;
        Replication_Message m;
        EXPECT_FALSE(Parse_Replication(bytes.data(), uint32_t(bytes.size()), m)) << c.what;
    }

    // Every cut of a well-formed message fails, none reads past the bytes given.
    const std::vector<uint8_t> create =
        Pack(42, {Rep_Int('d', 2), Rep_Int('d', 0), Rep_Text("crate"), Rep_Text("a.tkm"),
                  Rep_Vector({1, 2, 3}), Rep_Vector({0, 0, 0}), Rep_Int('d', 0), Rep_Int('d', 0)});
    // Starts at 5, the shortest message that still has a length word and a number, and stops one
    // byte short of the whole message.
    for (size_t n = 5; n < create.size(); ++n) {
        std::vector<uint8_t> cut(create.begin(), create.begin() + long(n));
        const uint32_t len = uint32_t(n);
        // The length word is rewritten to match the cut. Left alone, it would disagree with the
        // size, and the parser could refuse for that reason without reaching the missing field.
        std::memcpy(cut.data(), &len, 4);
        Replication_Message m;
        EXPECT_FALSE(Parse_Replication(cut.data(), len, m)) << n;
    }

    // 63: a count past ten, a slot without its zero, an unsafe skin name.
    std::vector<uint8_t> raw = Pack(63, Sample_Fields({63, 63, nullptr, 0, 0, 0, ""}));
    Replication_Message m;
    // The untouched block has to parse first; otherwise the refusals below would say nothing about
    // the single change made in each copy.
    ASSERT_TRUE(Parse_Replication(raw.data(), uint32_t(raw.size()), m));
    std::vector<uint8_t> bad = raw;
    // The count sits at offset 8, after the length word at 0 and the number word at 4.
    bad[8] = 11;
    EXPECT_FALSE(Parse_Replication(bad.data(), uint32_t(bad.size()), m));
    bad = raw;
    // Fills all 100 bytes of slot 3, leaving no ending zero, so reading it as a plain string would
    // run on into slot 4.
    std::memset(bad.data() + 12 + 300, 'x', 100);
    EXPECT_FALSE(Parse_Replication(bad.data(), uint32_t(bad.size()), m));
    bad = raw;
    // Copies three bytes, the two dots and their zero. The slot is properly ended, so only the
    // name itself can be the cause of the refusal.
    std::memcpy(bad.data() + 1012 + 500, "..", 3);
    EXPECT_FALSE(Parse_Replication(bad.data(), uint32_t(bad.size()), m));
    bad = raw;
    // The number word becomes 63 + 256 = 319 while byte 4 still reads 63, so a check of that byte
    // alone would let it through.
    bad[5] = 1; // the number word is 63 exactly
    EXPECT_FALSE(Parse_Replication(bad.data(), uint32_t(bad.size()), m));
}

// ---------------------------------------------------------------------------------------------

// What a peer can change of an entity, and whether the kernel still knows it.
struct Snapshot {
    // When this is false, seen keeps its defaults, so two snapshots of a vanished entity compare
    // equal.
    bool exists = false;
    Entity_Snapshot seen;
    bool operator==(const Snapshot&) const = default;
};

// The tests built on this take a snapshot or a count, deliver a message as some player, and
// compare again. Refusals show as equality, so a change that neither the snapshot nor the count
// covers goes unnoticed.
class ReplicationReceive : public Replication_Test {
  protected:
    // Walks the awake and the sleeping list, because an object stands in one or the other.
    // Counting only the first would miss a created copy, which starts out asleep.
    int Count_Objects() {
        int n = 0;
        for (ExecuteObject* o = kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
            ++n;
        for (ExecuteObject* o = kernel->First_Sleeping(); o; o = Base_server::Next_In_List(o))
            ++n;
        return n;
    }
    Snapshot Take(Model_Entity_class* e, uint32_t id) {
        Snapshot s;
        // The entity is read only after the kernel has returned this same pointer for the id. One
        // already marked for deletion counts as gone, even though its memory is still there.
        s.exists = kernel->Find_Execute_By_ID(id) == e && !e->Has_Flags(EXEC_DELETED);
        if (s.exists)
            s.seen = Take_Snapshot(e);
        return s;
    }
};

// Runs each case twice on fresh entities. Sent by the hostile player, the message must leave both
// entities as they were; sent by the owner, the same message must have its effect. The first run
// shows that the sender is checked, the second that the message itself is good.
TEST_F(ReplicationReceive, TheOwnerMovesReownsLinksHitsAndEndsItsCopy) {
    struct Case {
        const char* what;
        uint8_t number;
        // A function and not a fixed list, because the ids that go into the message exist only
        // once the two entities of the run are made.
        std::function<std::vector<Replication_Value>(Model_Entity_class* e, Model_Entity_class* o)>
            fields;
        std::function<void(Model_Entity_class* e, Model_Entity_class* o)> check;
    };
    const Case cases[] = {
        {"state", 40,
         [](auto, auto) {
             return std::vector<Replication_Value>{Rep_Vector({10, 20, 30}),
                                                   Rep_Vector({0, 0.5f, 0}), Rep_Int('d', 0),
                                                   Rep_Int('d', 900)};
         },
         [](Model_Entity_class* e, auto) {
             EXPECT_TRUE(Near(e->fields.position, {10, 20, 30}));
             EXPECT_TRUE(
                 Near(e->fields.orientation.Column(0), Matrix3D::From_Euler(0, 0.5f, 0).Column(0)));
             // Below the local value: the difference is taken off.
             EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, 900);
         }},
        {"state with more hit points heals nothing", 40,
         [](auto, auto) {
             return std::vector<Replication_Value>{Rep_Vector({1, 2, 3}), Rep_Vector({0, 0, 0}),
                                                   Rep_Int('d', 0), Rep_Int('d', 5000)};
         },
         [](Model_Entity_class* e, auto) {
             // The body starts at 1000 and the message says 5000. Message 40 can only lower the
             // value, so it stays at 1000.
             EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, 1000);
         }},
        {"quick state sets the hit points", 41,
         [](auto, auto) {
             return std::vector<Replication_Value>{Rep_Vector({4, 5, 6}), Rep_Vector({0, 0, 0}),
                                                   Rep_Int('d', 1234)};
         },
         [](Model_Entity_class* e, auto) {
             EXPECT_TRUE(Near(e->fields.position, {4, 5, 6}));
             // Unlike message 40, message 41 stores the value as given, even above the 1000 that
             // the body started with.
             EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, 1234);
         }},
        {"owner", 45,
         // The transport hands an entity only to a present player: here the one of this
         // machine, which has no number while it is not connected.
         [](auto, auto) { return std::vector<Replication_Value>{Rep_Int('d', 0)}; },
         [](Model_Entity_class* e, auto) {
             EXPECT_EQ(e->owner_player, 0u);
             EXPECT_FALSE(e->fields.flags & ENTITY_OWNED_HERE);
         }},
        {"link", 75,
         [](auto, Model_Entity_class* o) {
             // The message is addressed to the parent and names the child, so the change shows on
             // the other entity and not on the one that receives it.
             return std::vector<Replication_Value>{Rep_Int('d', o->Id()), Rep_Int('w', 1)};
         },
         [](Model_Entity_class* e, Model_Entity_class* o) {
             EXPECT_EQ(o->Parent(), e);
             EXPECT_EQ(o->Link_Index(), 1);
         }},
        {"hit from the owner", 70,
         [](auto, Model_Entity_class* o) {
             // The leading values are the part, the attacker's id and the damage. The last two are
             // the weapon's id and an inventory index; 0 and all ones name no weapon, so the full
             // 300 comes off: 1000 - 300 = 700.
             return std::vector<Replication_Value>{Rep_Int('d', 2),         Rep_Int('d', o->Id()),
                                                   Rep_Int('d', 300),       Rep_Int('d', 0),
                                                   Rep_Vector({0, 0, 0}),   Rep_Int('d', 0),
                                                   Rep_Int('d', 0xFFFFFFFF)};
         },
         [](Model_Entity_class* e, Model_Entity_class* o) {
             EXPECT_EQ(e->Model()->Node(2)->hull->current_hit_points, 700);
             EXPECT_EQ(e->Last_Attacker(), o);
         }},
        {"part removed", 77,
         [](auto, auto) { return std::vector<Replication_Value>{Rep_Int('w', 1)}; },
         [](Model_Entity_class* e, auto) { EXPECT_EQ(e->Model()->Node(1), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t player : {HOSTILE, OWNER}) {
            Model_Entity_class* e = Make_Entity(false);
            Model_Entity_class* other = Make_Entity(false);
            const Snapshot before = Take(e, e->Id());
            const Snapshot other_before = Take(other, other->Id());
            Receive(player, e, c.number, c.fields(e, other));
            if (player == HOSTILE) {
                EXPECT_EQ(Take(e, e->Id()), before);
                // The second entity is compared too, since a link message that got through would
                // change the child and might leave the addressed parent looking the same.
                EXPECT_EQ(Take(other, other->Id()), other_before);
            } else {
                c.check(e, other);
            }
            // After the link case this entity hangs on e, so the child is deleted ahead of its
            // parent.
            delete other;
            delete e;
        }
    }

    // The end: deferred deletion, by the owner alone.
    Model_Entity_class* e = Make_Entity(false);
    // The hostile message goes first, while the entity is still unmarked. After the owner's
    // message the entity can still be read because deletion is deferred, and the test does not
    // delete it itself.
    Receive(HOSTILE, e, 53, {});
    EXPECT_FALSE(e->Has_Flags(EXEC_DELETED));
    Receive(OWNER, e, 53, {});
    EXPECT_TRUE(e->Has_Flags(EXEC_DELETED));
}

// A peer sends every message of the table, with the ids of the entities here, to a copy that
// another player owns, to an entity owned here and to every object: nothing changes. Requests
// to the owner (hit 69 and refresh 76) are the owner's to judge and are tested on their own.
TEST_F(ReplicationReceive, AHostilePeerChangesNothing) {
    Model_Entity_class* copy = Make_Entity(false);
    Model_Entity_class* mine = Make_Entity(true);
    // Not a target of its own: it gives the messages the id of a third entity to name, while the
    // two others receive them.
    Model_Entity_class* item = Make_Entity(false);
    std::vector<Model_Entity_class*> all = {copy, mine, item};
    std::vector<Snapshot> before;
    for (Model_Entity_class* e : all)
        before.push_back(Take(e, e->Id()));
    const int live = Count_Objects();
    int sent = 0;
    for (const Replication_Layout& layout : Replication_Layouts()) {
        for (int number = layout.first; number <= layout.last; ++number) {
            if (number == 69 || number == 76)
                continue;
            for (Model_Entity_class* target : {copy, mine})
                for (uint32_t id : {copy->Id(), mine->Id(), item->Id()}) {
                    const std::vector<uint8_t> bytes =
                        Pack(uint8_t(number), Sample_Fields(layout, id));
                    ASSERT_FALSE(bytes.empty());
                    // The same bytes go out three ways: addressed to the entity, addressed to
                    // everyone, and with 0 in place of the entity's id as the second argument. A
                    // check made on one route alone would fail on the others.
                    Receive(HOSTILE, target->Id(), target->Id(), bytes);
                    Receive(HOSTILE, target->Id(), MESSAGE_TO_ALL, bytes);
                    Receive(HOSTILE, 0, target->Id(), bytes);
                    sent += 3;
                }
        }
    }
    // A creation under the owner's range and under an id in use.
    for (uint32_t id : {(OWNER << 24) | 77u, copy->Id(), (HOSTILE << 24) | 0u}) {
        // The player's number sits above the low 24 bits of an id. The three ids are wrong in
        // different ways: the first lies in another player's range, the second is taken, and the
        // third is in the sender's own range but has 0 in its low bits.
        const std::vector<uint8_t> create = Pack(
            42, {Rep_Int('d', 2), Rep_Int('d', 0), Rep_Text("x"), Rep_Text("a.tkm"),
                 Rep_Vector({0, 0, 0}), Rep_Vector({0, 0, 0}), Rep_Int('d', 0), Rep_Int('d', 0)});
        Receive(HOSTILE, id, id, create);
    }
    // Each number is sent 2 targets * 3 ids * 3 ways = 18 times, so passing 180 takes more than
    // ten numbers. This guards against loops that send almost nothing.
    EXPECT_GT(sent, 180);
    // Lets the kernel run once before counting, so that work put off by a message has a chance to
    // show.
    Step(0.01f);
    EXPECT_EQ(Count_Objects(), live);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(Take(all[i], all[i]->Id()), before[i]) << i;
}

TEST_F(ReplicationReceive, ACreationTakesAnUnusedIdOfTheSendersRange) {
    // The sender's number fills the top byte and 0x123 is the entity's own number below it.
    const uint32_t id = (HOSTILE << 24) | 0x123u;
    const std::vector<uint8_t> create = Pack(
        42, {Rep_Int('d', 2), Rep_Int('d', 0), Rep_Text("visitor"), Rep_Text(""),
             Rep_Vector({7, 8, 9}), Rep_Vector({0, 0.25f, 0}), Rep_Int('d', 0), Rep_Int('d', 0)});
    Receive(HOSTILE, id, id, create);
    Model_Entity_class* e = Replication_Entity(id);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->Name().Text(), "visitor");
    EXPECT_EQ(e->owner_player, HOSTILE);
    // Masks out just these two flags: the copy must be replicated and must not be owned here.
    EXPECT_EQ(e->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE), ENTITY_REPLICATED);
    EXPECT_TRUE(Near(e->fields.position, {7, 8, 9}));
    EXPECT_TRUE(e->Has_Flags(EXEC_SLEEPING));
    // Again under the same id: ignored.
    const int live = Count_Objects();
    Receive(HOSTILE, id, id, create);
    EXPECT_EQ(Count_Objects(), live);
}

TEST_F(ReplicationReceive, HitsAreBoundedAndNeedAPartOfTheModel) {
    int32_t weapon_limit = 40;
    // The hook below captures nothing, so it reaches the local limit through this static pointer.
    // Later writes to weapon_limit take effect without installing the hook again.
    static int32_t* limit = nullptr;
    limit = &weapon_limit;
    Replication_Services().weapon_damage = [](Model_Entity_class&) { return *limit; };
    Model_Entity_class* weapon = Make_Entity(false);
    Model_Entity_class* attacker = Make_Entity(false);
    struct Case {
        const char* what;
        uint8_t number;
        bool owned_here;
        // Damage travels as an unsigned word, so 0x80000000 is the lowest negative 32-bit value
        // once read as signed. The weapon_id here is a yes or no: anything but 0 sends the real
        // weapon's id.
        uint32_t part, damage, weapon_id;
        int32_t left; // hit points of the second body afterwards
    } cases[] = {
        {"request to the owner", 69, true, 2, 100, 0, 900},
        {"more than the part can take", 69, true, 2, 50000, 0, 0},
        {"negative damage heals nothing", 69, true, 2, 0x80000000u, 0, 1000},
        {"bounded by the weapon", 69, true, 2, 500, 1, 960},
        {"part outside the table", 69, true, 99, 100, 0, 1000},
        {"a link part has no hull", 70, false, 1, 100, 0, 1000},
        {"request to a copy", 69, false, 2, 100, 0, 1000},
        {"hit from the owner to an entity owned here", 70, true, 2, 100, 0, 1000},
    };
    for (const Case& c : cases) {
        Model_Entity_class* e = Make_Entity(c.owned_here);
        // An entity owned here gets its message from a foreign player and a copy gets it from its
        // owner. The refused request to a copy therefore comes from the owner, so what rules it
        // out is the kind of message and not the sender.
        Receive(c.owned_here ? HOSTILE : OWNER, e, c.number,
                {Rep_Int('d', c.part), Rep_Int('d', attacker->Id()), Rep_Int('d', c.damage),
                 Rep_Int('d', 0), Rep_Vector({0, 0, 0}),
                 Rep_Int('d', c.weapon_id ? weapon->Id() : 0), Rep_Int('d', 0xFFFFFFFF)});
        // The hull starts at 1000. A hit of 50000 takes no more than that and leaves 0; a hit of
        // 500 with the weapon limited to 40 leaves 960.
        EXPECT_EQ(e->Model()->Node(2)->hull->current_hit_points, c.left) << c.what;
        delete e;
    }
    // A "weapon" that the bound says is none (-1) leaves the hit to the part's bound.
    weapon_limit = -1;
    {
        Model_Entity_class* e = Make_Entity(true);
        Receive(HOSTILE, e, 69,
                {Rep_Int('d', 2), Rep_Int('d', attacker->Id()), Rep_Int('d', 500), Rep_Int('d', 0),
                 Rep_Vector({0, 0, 0}), Rep_Int('d', weapon->Id()), Rep_Int('d', 0xFFFFFFFF)});
        // With no limit from the weapon the whole 500 comes off, and 1000 - 500 leaves 500. Taking
        // -1 as a limit would give another result.
        EXPECT_EQ(e->Model()->Node(2)->hull->current_hit_points, 500);
        delete e;
    }
    // The inventory cases below expect 960, which needs the limit of 40 back in force.
    weapon_limit = 40;
    // An inventory index names the weapon only through the attacker's inventory, in range; a
    // hit whose index names nothing there is dropped whole.
    static Model_Entity_class* carried = nullptr;
    carried = weapon;
    Replication_Services().inventory_item = [](Model_Entity_class&, int32_t index) {
        return index == 0 ? carried : nullptr;
    };
    for (uint32_t index : {0u, 5u}) {
        Model_Entity_class* e = Make_Entity(true);
        // The weapon id is 0 here, so the index is the only way to name a weapon. Index 0 finds
        // the carried one and its limit of 40 applies; index 5 finds nothing, so neither damage
        // nor a last weapon is recorded.
        Receive(HOSTILE, e, 69,
                {Rep_Int('d', 2), Rep_Int('d', attacker->Id()), Rep_Int('d', 500), Rep_Int('d', 0),
                 Rep_Vector({0, 0, 0}), Rep_Int('d', 0), Rep_Int('d', index)});
        EXPECT_EQ(e->Model()->Node(2)->hull->current_hit_points, index == 0 ? 960 : 1000);
        EXPECT_EQ(e->Last_Weapon(), index == 0 ? weapon : nullptr);
        delete e;
    }
}

TEST_F(ReplicationReceive, IdsAndIndicesOfTheOwnerAreChecked) {
    Model_Entity_class* e = Make_Entity(false);
    Model_Entity_class* mine = Make_Entity(true);
    static int moves = 0;
    // A static keeps its value when the test is run again in the same process, so it is set back
    // by hand.
    moves = 0;
    Replication_Services().inventory_add = [](Model_Entity_class&, Model_Entity_class&) {
        // Counts the call and reports success in one expression. The hooks move nothing, so the
        // count alone shows which messages got past the checks.
        return ++moves > 0;
    };
    Replication_Services().inventory_move = [](Model_Entity_class&, Model_Entity_class&,
                                               Model_Entity_class&) { return ++moves > 0; };
    const Snapshot before = Take(e, e->Id());
    const Snapshot mine_before = Take(mine, mine->Id());
    // A link to a part that does not exist, of an entity owned here, of a kernel object that is
    // no entity, of the entity itself.
    for (auto fields :
         std::vector<std::vector<Replication_Value>>{{Rep_Int('d', mine->Id()), Rep_Int('w', 1)},
                                                     {Rep_Int('d', net->Id()), Rep_Int('w', 1)},
                                                     {Rep_Int('d', e->Id()), Rep_Int('w', 1)},
                                                     {Rep_Int('d', 0x7777), Rep_Int('w', 1)}})
        Receive(OWNER, e, 75, fields);
    Model_Entity_class* free_child = Make_Entity(false);
    // The child is one that the owner may link, as it is free and not owned here, so the refusal
    // can only come from link index 7.
    Receive(OWNER, e, 75, {Rep_Int('d', free_child->Id()), Rep_Int('w', 7)});
    EXPECT_EQ(free_child->Parent(), nullptr);
    Receive(OWNER, e, 77, {Rep_Int('w', 40)});
    Receive(OWNER, e, 73, {Rep_Int('d', net->Id())});
    Receive(OWNER, e, 73, {Rep_Int('d', e->Id())});
    // Only the first id is bad here; the same message with a real entity in that place is accepted
    // further down.
    Receive(OWNER, e, 80, {Rep_Int('d', 0x7777), Rep_Int('d', free_child->Id())});
    // Checked before the two good messages, so that the later count of 2 belongs to them alone.
    EXPECT_EQ(moves, 0);
    Receive(OWNER, e, 73, {Rep_Int('d', free_child->Id())});
    Receive(OWNER, e, 80, {Rep_Int('d', mine->Id()), Rep_Int('d', free_child->Id())});
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(Take(e, e->Id()), before);
    EXPECT_EQ(Take(mine, mine->Id()), mine_before);
    // A part cut off under an id outside the owner's range, or one in use: refused before the
    // model is touched (the part name is a real part).
    static_cast<CGeomObject*>(e->Model()->Node(2)->element)->name.Assign_Text("lid");
    // The last id lies in the owner's own range but has 0 in its low 24 bits, which is refused as
    // well.
    for (uint32_t id : {(HOSTILE << 24) | 9u, free_child->Id(), (OWNER << 24) | 0u})
        Receive(OWNER, e, 44, {Rep_Text("lid"), Rep_Real(1.0f), Rep_Int('b', 0), Rep_Int('d', id)});
    EXPECT_EQ(Take(e, e->Id()), before);
}

TEST_F(ReplicationReceive, RefreshRequestWakesTheOwnersEntity) {
    Model_Entity_class* mine = Make_Entity(true);
    Model_Entity_class* copy = Make_Entity(false);
    mine->Sleep();
    copy->Sleep();
    // The sender owns neither entity. A copy ignores the request and sleeps on; the entity owned
    // here wakes, since its owner is the one that can answer.
    Receive(HOSTILE, copy, 76, {});
    EXPECT_TRUE(copy->Has_Flags(EXEC_SLEEPING));
    Receive(HOSTILE, mine, 76, {});
    EXPECT_FALSE(mine->Has_Flags(EXEC_SLEEPING));
}

TEST_F(ReplicationReceive, BackspaceRestoresEveryPartAndPassesTheKeyOn) {
    Model_Entity_class* e = Make_Entity(true);
    // The part and the body get different low values, so restoring just one of them fails one of
    // the two checks at the end.
    e->Model()->Node(2)->hull->current_hit_points = 3;
    e->Model()->GetBodyDesc()->current_hit_points = 4;
    uint8_t payload[8] = {8, 0, 0, 0, 8, 0, 0, 0};
    // The false result means the message is not used up, so the key remains available to other
    // receivers.
    EXPECT_FALSE(e->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY,
                            e->Id(), payload));
    EXPECT_EQ(e->Model()->Node(2)->hull->current_hit_points, 1000);
    EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, 1000);
}

// Messages that other code delivers locally (not from a peer) change nothing either.
TEST_F(ReplicationReceive, LocalDeliveryIsNoPeer) {
    Model_Entity_class* e = Make_Entity(false);
    const Snapshot before = Take(e, e->Id());
    // The number 40 goes in as the first 'b' value, followed by the same fields a peer would send.
    // Only the way of delivery differs from the owner's messages that work above.
    Send_Message(kernel.get(), REPLICATION_LOCAL, e->Id(), e->Id(), "bvvdd", 40, Vector3D(9, 9, 9),
                 Vector3D(0, 0, 0), 0u, 0u);
    Send_Message(kernel.get(), REPLICATION_LOCAL, e->Id(), e->Id(), "b", 53);
    // One comparison covers both messages: a state that took effect would show in the position,
    // and an end that took effect would mark the entity deleted and clear exists.
    EXPECT_EQ(Take(e, e->Id()), before);
}

} // namespace

namespace {

TEST_F(ReplicationReceive, GlobalHitIndicesNameWhatExists) {
    Model_Entity_class* e = Make_Entity(false);
    // With 4 triangles the polygons 0 to 3 exist, so 3 is the last good index and 4 the first bad
    // one.
    static_cast<CGeomObject*>(e->Model()->Node(2)->element)->triangle_count = 4;
    // All ones means no polygon, and 65535 in the part column below means no part. A polygon needs
    // a part to belong to, so giving one without the other is invalid.
    const uint32_t NONE = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        uint32_t target, part, polygon;
        bool valid;
    } cases[] = {
        {"world hit", 0, 65535, NONE, true},
        {"world hit with a polygon", 0, 65535, 2, false},
        {"entity, no part", e->Id(), 65535, NONE, true},
        {"entity, no part but a polygon", e->Id(), 65535, 0, false},
        {"part and last polygon", e->Id(), 2, 3, true},
        {"polygon past the part's", e->Id(), 2, 4, false},
        {"part without polygons", e->Id(), 1, 0, false},
        {"part outside the table", e->Id(), 9, NONE, false},
        {"target that is no entity", net->Id(), 65535, NONE, false},
        {"target that does not exist", 0x7777, 65535, NONE, false},
    };
    Replication_Layout hit_layout{};
    for (const Replication_Layout& l : Replication_Layouts())
        if (l.first == 71)
            hit_layout = l;
    for (const Case& c : cases) {
        // The sample values fill the whole record, and only the target, part and polygon at places
        // 3, 8 and 9 are replaced. The outcome therefore depends on those three.
        std::vector<Replication_Value> fields = Sample_Fields(hit_layout);
        fields[3].integer = c.target;
        fields[8].integer = c.part;
        fields[9].integer = c.polygon;
        const std::vector<uint8_t> bytes = Pack(71, fields);
        Replication_Message m;
        // Parsing accepts even the bad cases, as their form is right. Whether the ids and indices
        // name something that exists is decided by the separate check below, which has to look at
        // the live entities.
        ASSERT_TRUE(Parse_Replication(bytes.data(), uint32_t(bytes.size()), m)) << c.what;
        EXPECT_EQ(Replication_Hit_Record_Valid(m), c.valid) << c.what;
    }
}

// The words that carried object addresses carry kernel ids: the table marks them so.
TEST(ReplicationTable, ObjectFieldsAreIds) {
    for (int number : {2, 8, 9, 100, 105, 106, 109}) {
        // More than one layout may cover a number, and each that does is checked. The count makes
        // the test fail for a number that no layout covers, which the inner loop alone would pass
        // over.
        int found = 0;
        for (const Replication_Layout& l : Replication_Layouts())
            if (number >= l.first && number <= l.last) {
                ++found;
                EXPECT_EQ(l.letters[0], 'd') << number;
                // Bit 0 stands for the first field, the one whose letter is checked just above.
                EXPECT_TRUE(l.id_fields & 1) << number;
            }
        EXPECT_GT(found, 0) << number;
    }
}

} // namespace
