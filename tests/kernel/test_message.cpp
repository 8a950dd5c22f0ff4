// Typed messages: packing every letter, the size bound, reading back, and the router (network,
// to one, to all, to the first acceptor, queued to the next step).
#include "kernel_fixture.h"

#include "core/error.h"

#include <cstring>

using namespace kernel_test;

namespace {

using Message_Test = Kernel_Test;

// Copies the message out of the kernel's shared buffer, because the next pack overwrites it. The
// length counts its own four bytes, so the copy includes the length word.
std::vector<uint8_t> Packed(Base_server* k) {
    const uint8_t* b = k->Message_Buffer();
    return std::vector<uint8_t>(b, b + Message_Length(b));
}

// Lowest byte first: 1000 is 0x3e8 and gives e8 03 00 00. The casts drop the higher bits.
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Joins byte pieces so that an expected payload can be written as its fields in order.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The compile-time check of a format against its values.
using K = Message_Arg_Kind;
// Runs the same format check the packing calls rely on, inside a constant expression. The reason
// it gives for a refusal is not looked at here.
constexpr bool Fits(const char* format, std::initializer_list<K> kinds) {
    const char* why = "";
    return message_detail::Format_Fits(format, kinds.begin(), int(kinds.size()), &why);
}
// One value per letter: b and d take integers and f takes a real. The checks below show that
// neither kind is converted to the other.
static_assert(Fits("bdf", {K::INTEGER, K::INTEGER, K::REAL}));
static_assert(Fits("x?d", {K::INTEGER})); // unknown letters take nothing
static_assert(!Fits("d", {K::REAL}));
static_assert(!Fits("f", {K::INTEGER}));
// The count must match exactly: a letter without a value is refused, and so is a value without a
// letter in the next line.
static_assert(!Fits("d", {}));
static_assert(!Fits("d", {K::INTEGER, K::INTEGER}));
// S takes two values, the byte count first and the bytes second. Swapped, they do not fit.
static_assert(!Fits("S", {K::BYTES, K::INTEGER}));
static_assert(!Fits("d", {K::BYTES})); // a pointer never travels as a number

TEST_F(Message_Test, EveryLetterPacksLittleEndian) {
    String_class abc("abc");
    String_class empty;
    const uint8_t raw[3] = {0xaa, 0xbb, 0xcc};
    float half = 0.5f;
    uint32_t half_bits;
    // Takes the bit pattern of the float without a pointer cast: 0.5 is 0x3f000000, which travels
    // as 00 00 00 3f.
    std::memcpy(&half_bits, &half, 4);
    struct Case {
        const char* what;
        // The values differ in number and type from case to case, so each call is wrapped in a
        // function of one common type.
        std::function<bool()> pack;
        std::vector<uint8_t> body; // after the length word
    } cases[] = {
        {"bdf 5 1000 0.5",
         [&] { return Pack_Message(kernel, "bdf", 5, 1000, 0.5); },
         {0x05, 0xe8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f}},
        {"b keeps the low 8 bits", [&] { return Pack_Message(kernel, "b", 0x1ff); }, {0xff}},
        {"w keeps the low 16 bits",
         [&] { return Pack_Message(kernel, "w", 0x12345); },
         {0x45, 0x23}},
        {"d of a negative number",
         [&] { return Pack_Message(kernel, "d", -2); },
         {0xfe, 0xff, 0xff, 0xff}},
        {"f of a float", [&] { return Pack_Message(kernel, "f", half); }, Le32(half_bits)},
        {"v",
         [&] {
             // A vector takes a single letter and value but travels as three floats of 4 bytes, in
             // the order x, y, z.
             return Pack_Message(kernel, "v", Vector3D{0.5f, 0.5f, 0.5f});
         },
         Cat({Le32(half_bits), Le32(half_bits), Le32(half_bits)})},
        {"s", [&] { return Pack_Message(kernel, "s", abc); }, {'a', 'b', 'c', 0}},
        {"s by pointer", [&] { return Pack_Message(kernel, "s", &abc); }, {'a', 'b', 'c', 0}},
        {"s empty", [&] { return Pack_Message(kernel, "s", empty); }, {0}},
        {"s null", [&] { return Pack_Message(kernel, "s", nullptr); }, {0}},
        {"S", [&] { return Pack_Message(kernel, "S", 3, raw); },
         Cat({Le32(3), {0xaa, 0xbb, 0xcc}})},
        {"S empty", [&] { return Pack_Message(kernel, "S", 0, nullptr); }, Le32(0)},
        {"unknown letters take nothing", [&] { return Pack_Message(kernel, "x-b", 7); }, {0x07}},
        {"nothing", [&] { return Pack_Message(kernel, ""); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.pack());
        // The length word covers itself and the body. "bdf" packs 1 + 4 + 4 = 9 bytes, so its
        // length word is 13; a message without values is just the word 4.
        EXPECT_EQ(Packed(kernel), Cat({Le32(uint32_t(4 + c.body.size())), c.body}));
    }
}

TEST_F(Message_Test, EveryLetterReadsBack) {
    String_class name("Player 1");
    const uint8_t raw[5] = {1, 2, 3, 4, 5};
    // Eight letters take nine values, because S uses both the count and the bytes.
    ASSERT_TRUE(Pack_Message(kernel, "bwdfvsSs", 200, 60000, -123456, 2.25,
                             Vector3D{1.0f, -2.0f, 3.5f}, name, 5, raw, String_class()));
    Message_Reader r(kernel->Message_Buffer());
    ASSERT_TRUE(r.Valid());
    // No types are stored with the values, so they have to be read in the order they were packed.
    // 200 and 60000 lie above the signed ranges and would come back negative if read as signed
    // numbers.
    EXPECT_EQ(r.Read_Byte(), 200);
    EXPECT_EQ(r.Read_Word(), 60000);
    EXPECT_EQ(r.Read_Int(), -123456);
    // The value is passed as a double and travels as a 4-byte float; 2.25 fits both exactly.
    EXPECT_FLOAT_EQ(r.Read_Real(), 2.25f);
    Vector3D v = r.Read_Vector();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.5f);
    EXPECT_STREQ(r.Read_String().Text(), "Player 1");
    const uint8_t* data = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(r.Read_Bytes(data, count));
    EXPECT_EQ(std::vector<uint8_t>(data, data + count), std::vector<uint8_t>(raw, raw + 5));
    // An empty string still takes one zero byte, and reading it moves past that byte. Otherwise
    // the end would not be reached below.
    EXPECT_TRUE(r.Read_String().Is_Empty());
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.At_End());
    r.Read_Byte(); // past the end: fails, and stays failed
    EXPECT_FALSE(r.Ok());
    // After the failed read further reads give 0 and not stray bytes, so a receiver can read
    // everything first and check Ok once.
    EXPECT_EQ(r.Read_Dword(), 0u);
}

TEST_F(Message_Test, ReaderStaysInsideThePayload) {
    // valid is the state right after the reader is made, before anything is read. A sound length
    // word can still be followed by values that do not fit.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(Message_Reader&)> read;
        bool valid;
    } cases[] = {
        {"length word below 4", Cat({Le32(3)}), [](Message_Reader&) {}, false},
        {"length word past the bytes", Cat({Le32(5000), {1}}), [](Message_Reader&) {}, false},
        {"dword cut short", Cat({Le32(6), {1, 2}}), [](Message_Reader& r) { r.Read_Dword(); },
         true},
        {"string without its zero", Cat({Le32(7), {'a', 'b', 'c'}}),
         [](Message_Reader& r) { EXPECT_TRUE(r.Read_String().Is_Empty()); }, true},
        {"byte block longer than the payload", Cat({Le32(10), Le32(100), {1, 2}}),
         [](Message_Reader& r) {
             // The block claims 100 bytes and 2 are left. The read is refused and the pointer set
             // to null, so a caller cannot use an old address.
             const uint8_t* d;
             uint32_t n;
             EXPECT_FALSE(r.Read_Bytes(d, n));
             EXPECT_EQ(d, nullptr);
         },
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The filling also tests the limit: the string case has a length of 7, and the added zero
        // at byte 7 would end "abc" if the reader looked past its payload.
        c.bytes.resize(std::max<size_t>(c.bytes.size(), 8)); // room for the length word
        // The number of bytes really present is passed along, so that a length word such as 5000
        // can be checked against it.
        Message_Reader r(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(r.Valid(), c.valid);
        c.read(r);
        // All the cases end as failed, either from the length word or from the read.
        EXPECT_FALSE(r.Ok());
    }
    // A null payload gives a reader that fails and returns zeros and reads no memory.
    Message_Reader none(nullptr);
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(none.Read_Byte(), 0);
}

TEST_F(Message_Test, PackingIsBoundedByTheBuffer) {
    std::vector<uint8_t> big(MESSAGE_BUFFER_SIZE, 0x5a);
    // Length word + S length word + 4092 bytes = 4100: fits exactly.
    ASSERT_TRUE(Pack_Message(kernel, "S", 4092, big.data()));
    // The largest message fills the buffer to its last byte, which fixes the limit for the refused
    // cases below.
    EXPECT_EQ(Message_Length(kernel->Message_Buffer()), MESSAGE_BUFFER_SIZE);

    struct Case {
        const char* what;
        std::function<bool()> pack;
    } refused[] = {
        {"one byte too many", [&] { return Pack_Message(kernel, "S", 4093, big.data()); }},
        {"a string past the end",
         [&] {
             String_class s(std::string(4096, 'x').c_str()); // 4 + 4096 + 1 > 4100
             return Pack_Message(kernel, "s", s);
         }},
        {"many values past the end",
         [&] {
             // After the length word 4096 bytes remain, enough for 1024 of these values. The
             // 1025th would cross the end, so the bound is tested in the middle of packing.
             std::string format(1100, 'd');
             std::vector<Message_Arg> args(1100, Message_Arg(7));
             return Pack_Message_Args(kernel, format.c_str(), args.data(), int(args.size()));
         }},
        {"negative S length", [&] { return Pack_Message(kernel, "S", -1, big.data()); }},
        {"S without bytes", [&] { return Pack_Message(kernel, "S", 4, nullptr); }},
        {"run-time format: wrong value", [&] { return Pack_Message_Args(kernel, "b", {0.5}); }},
        {"run-time format: missing value", [&] { return Pack_Message_Args(kernel, "bb", {1}); }},
        {"run-time format: surplus value",
         [&] {
             // A format known only at run time escapes the compile-time check, so
             // Pack_Message_Args must refuse a surplus value itself.
             return Pack_Message_Args(kernel, "b", {1, 2});
         }},
        {"no kernel", [&] { return Pack_Message(nullptr, "b", 1); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        log_lines.clear();
        EXPECT_FALSE(c.pack());
        // Without a kernel there is no buffer whose length could be checked, so this case tests
        // the return value alone.
        if (std::strcmp(c.what, "no kernel") != 0) {
            // A refusal leaves an empty message in the shared buffer, not the values packed so
            // far, so nobody can pick up half a message.
            EXPECT_EQ(Message_Length(kernel->Message_Buffer()), MESSAGE_HEADER_SIZE);
            EXPECT_TRUE(Logged("Message not packed"));
        }
    }
    // A refused send does not reach the router.
    Probe* p = Make(1, "p");
    // The probe would accept, so the false below can come from the failed packing and not from a
    // receiver that declined.
    p->accept = true;
    EXPECT_FALSE(Send_Message(kernel, 0x40000002, 1, p->Id(), "S", 4093, big.data()));
    EXPECT_TRUE(p->received.empty());
}

TEST_F(Message_Test, ImmediateDelivery) {
    Probe* a = Make(1, "a");
    Probe* b = Make(2, "b");
    Probe* c = Make(3, "c", EXEC_SLEEPING);
    Probe* d = Make(4, "d");
    Probe* gone = Make(5, "gone");
    // Disabling stops neither a broadcast nor a first-acceptor search: "d" appears in the lists of
    // reached objects below.
    d->Set_Flags(EXEC_DISABLED);
    // Read while the object is still registered, so that a message can be sent to its old id
    // later.
    uint32_t gone_id = gone->Id();
    Delete_Execute(gone); // on the deletion list: receives nothing
    // The same order as the answers in each case's accept list.
    std::vector<Probe*> all = {a, b, c, d, gone};

    struct Case {
        const char* what;
        // Ids are known only once the objects exist, so small marks stand in the table: 0 means b,
        // 1 the deleted object and 0xffffffff the target 0.
        uint32_t target;
        std::vector<bool> accept; // a, b, c, d, gone
        bool result;
        std::vector<std::string> reached;
    } cases[] = {
        {"to one, accepted", 0, {false, true, false, false, true}, true, {"b"}},
        {"to one, declined", 0, {false, false, false, false, false}, false, {"b"}},
        {"to all: sleeping and disabled too, or of the answers",
         MESSAGE_TO_ALL,
         {false, false, true, false, true},
         true,
         {"a", "b", "d", "c"}},
        {"to all, nobody accepts",
         MESSAGE_TO_ALL,
         {false, false, false, false, false},
         false,
         {"a", "b", "d", "c"}},
        {"to the first acceptor",
         MESSAGE_TO_FIRST,
         {false, true, true, true, true},
         true,
         {"a", "b"}},
        {"first acceptor asleep, after the awake",
         MESSAGE_TO_FIRST,
         {false, false, true, false, true},
         true,
         {"a", "b", "d", "c"}},
        {"no acceptor",
         MESSAGE_TO_FIRST,
         {false, false, false, false, false},
         false,
         {"a", "b", "d", "c"}},
        {"to nobody", 0xffffffff, {true, true, true, true, true}, false, {}},
        {"to a deleted object", 1, {true, true, true, true, true}, false, {}},
        {"to an unknown id", 0x00001234, {true, true, true, true, true}, false, {}},
        {"to a missing page", 0x11000001, {true, true, true, true, true}, false, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        std::vector<std::string> reached;
        for (size_t i = 0; i < all.size(); ++i) {
            all[i]->received.clear();
            all[i]->accept = cs.accept[i];
            all[i]->on_message = [&reached](Probe* self, const Received&) {
                // Notes the order in which objects are reached across all probes; a probe's own
                // received list cannot show that.
                reached.push_back(self->Name().Text());
                return self->accept;
            };
        }
        // The replacement is one chain of alternatives, so a mark that turns into 0 is not taken
        // for b in a second round.
        uint32_t target = cs.target;
        if (target == 0)
            target = b->Id();
        else if (target == 0xffffffff)
            target = 0;
        else if (target == 1)
            target = gone_id;
        // The code has the bit 0x40000000 set, so the message is delivered during the call and the
        // receivers' answers come back as the result.
        EXPECT_EQ(Send_Message(kernel, 0x40000002, 77, target, "b", 9), cs.result);
        // The awake objects are asked first and the sleeping c last, so d precedes c although it
        // was made later. For a broadcast one acceptance makes the result true and the others are
        // still reached.
        EXPECT_EQ(reached, cs.reached);
        for (Probe* p : all)
            for (const Received& r : p->received) {
                // The receiver sees the low 16 bits of the code: 0x40000002 arrives as 2. Sender
                // and target arrive unchanged.
                EXPECT_EQ(r.code, 2u);
                EXPECT_EQ(r.sender, 77u);
                EXPECT_EQ(r.target, target);
                EXPECT_EQ(r.payload, (std::vector<uint8_t>{5, 0, 0, 0, 9}));
            }
    }
}

TEST_F(Message_Test, LocalReceiversSeeOnlyTheChannel) {
    Probe* p = Make(1, "p");
    // The four codes differ in their upper halves but share the bit for immediate delivery.
    // Whatever else stands there is stripped before the receiver sees the code: 0x4abc0002 arrives
    // as 2.
    for (uint32_t code : {0x40000001u, 0x60000001u, 0x7fff0001u, 0x4abc0002u}) {
        p->received.clear();
        kernel->Message(code, 0, p->Id(), nullptr); // an empty payload is allowed when immediate
        ASSERT_EQ(p->received.size(), 1u);
        EXPECT_EQ(p->received[0].code, code & 0xffffu);
    }
}

TEST_F(Message_Test, NetworkMessagesGoOnlyToTheTransport) {
    Probe* p = Make(1, "p");
    p->accept = true;
    // No transport: true, nothing sent, nothing delivered.
    EXPECT_TRUE(Send_Message(kernel, 0xc0000002, p->Id(), MESSAGE_TO_ALL, "b", 1));
    EXPECT_TRUE(p->received.empty());

    // Static, because the hook below captures nothing and can still reach it.
    static std::vector<Received> sent;
    // The list outlives the test, so a repeated run in one process would otherwise start with old
    // entries.
    sent.clear();
    kernel->Hooks().network_send = [](uint32_t code, uint32_t sender, uint32_t target,
                                      const uint8_t* payload, uint32_t length) {
        sent.push_back({code, sender, target, std::vector<uint8_t>(payload, payload + length)});
    };
    // Each code has the top bit set, combined with different bits below it. All four go to the
    // transport.
    for (uint32_t code : {0xc0000002u, 0xe0000002u, 0xf0000002u, 0x80000002u})
        EXPECT_TRUE(Send_Message(kernel, code, p->Id(), 55, "bw", 3, 4));
    ASSERT_EQ(sent.size(), 4u);
    // The transport gets the whole code, unlike a local receiver, who sees the low 16 bits.
    EXPECT_EQ(sent[2].code, 0xf0000002u);
    EXPECT_EQ(sent[2].sender, p->Id());
    EXPECT_EQ(sent[2].target, 55u);
    // A byte and a word make 3 bytes, and with the length word 7. The word 4 travels as 4, 0.
    EXPECT_EQ(sent[2].payload, (std::vector<uint8_t>{7, 0, 0, 0, 3, 4, 0}));
    EXPECT_TRUE(p->received.empty());

    // A payload whose length word lies is not handed on.
    uint8_t lying[8] = {0xff, 0xff, 0, 0, 1, 2, 3, 4};
    // The length word says 65535 while the buffer limit is 4100, so the payload is refused and
    // logged. The call still returns true, so a sender cannot tell from the result.
    EXPECT_TRUE(kernel->Message(0x80000002, 0, 0, lying));
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_TRUE(Logged("Too large message 65535"));
}

TEST_F(Message_Test, QueuedMessagesArriveAtTheNextStepInOrder) {
    Probe* a = Make(1, "a");
    Probe* b = Make(2, "b");
    b->accept = true;
    // Sent while the queue is delivered: waits for the following step.
    a->on_message = [this, b](Probe* self, const Received& r) {
        // A payload of 5 bytes is the length word and one value, so this reacts to message 2 alone
        // and sends one further message.
        if (r.payload.size() == 5 && r.payload[4] == 2)
            Send_Message(kernel, 0x00000002, self->Id(), b->Id(), "b", 99);
        return false;
    };
    // Without the immediate and network bits a message is queued. Nobody has answered yet, so the
    // result is false even though b would accept.
    EXPECT_FALSE(Send_Message(kernel, 0x20000002, 5, a->Id(), "b", 1));
    EXPECT_FALSE(Send_Message(kernel, 0x00000002, 5, MESSAGE_TO_ALL, "b", 2));
    EXPECT_FALSE(Send_Message(kernel, 0x00000002, 6, MESSAGE_TO_FIRST, "b", 3));
    EXPECT_EQ(kernel->Queued_Message_Count(), 3);
    Pack_Message(kernel, "b", 0xee); // the queue holds copies, not the shared buffer
    EXPECT_TRUE(a->received.empty());

    // The step takes the queue as it stood at its start and delivers it in the order of sending.
    kernel->Execute(0.01f);
    ASSERT_EQ(a->received.size(), 3u); // message 1, broadcast 2, first-acceptor 3
    EXPECT_EQ(a->received[0].payload.back(), 1);
    EXPECT_EQ(a->received[0].code, 2u);
    EXPECT_EQ(a->received[1].payload.back(), 2);
    EXPECT_EQ(a->received[1].target, MESSAGE_TO_ALL);
    // a is asked first for message 3 and declines it, which is why it still counts among the three
    // it received.
    EXPECT_EQ(a->received[2].payload.back(), 3);
    ASSERT_EQ(b->received.size(), 2u); // broadcast 2, first-acceptor 3 (b accepts)
    EXPECT_EQ(b->received[1].sender, 6u);
    // Message 99 was sent while message 2 was being delivered. It stays behind, so objects that
    // answer each other cannot keep one step going forever.
    EXPECT_EQ(kernel->Queued_Message_Count(), 1); // the one sent during delivery

    kernel->Execute(0.01f);
    ASSERT_EQ(b->received.size(), 3u);
    EXPECT_EQ(b->received[2].payload.back(), 99);
    EXPECT_EQ(b->received[2].sender, a->Id());
    EXPECT_EQ(kernel->Queued_Message_Count(), 0);
}

// The queue's buffer grows for a step that queues much and is then reused: the records keep
// their bytes and order, and a step like an earlier one takes nothing from the allocator.
TEST_F(Message_Test, QueuedRecordsSurviveGrowthAndBufferReuse) {
    Probe* p = Make(1, "p");
    std::vector<uint8_t> bytes(MESSAGE_BUFFER_SIZE);
    // The pattern repeats after 256 bytes, and neighbouring bytes differ by 7, so a record copied
    // from a slightly wrong place does not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    // Per step: how many messages, and the largest byte count of the `S` value.
    const struct {
        int count;
        int largest;
    } steps[] = {{3, 10}, {40, 4000}, {200, 90}, {40, 4000}, {0, 0}, {40, 4000}, {1, 0}};
    // Page allocator calls made by each step, from the first send to the end of the delivery.
    uint64_t new_calls_of_step[std::size(steps)] = {};
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        p->received.clear();
        std::vector<int> lengths;
        uint64_t before = Global_Page_Allocator().Stats().new_calls;
        for (int m = 0; m < steps[k].count; ++m) {
            // Spreads the lengths between 0 and the largest: step 0 sends 0, 7 and 3 bytes. Adding
            // k shifts them from step to step, so the repeated steps use the buffer alike but not
            // byte for byte.
            int n = steps[k].largest ? (m * 997 + int(k)) % (steps[k].largest + 1) : 0;
            lengths.push_back(n);
            // The number of the message is sent twice, as the sender and as the first value, so a
            // mix-up between record header and payload shows.
            ASSERT_FALSE(
                Send_Message(kernel, 0x00000002, uint32_t(m), p->Id(), "dS", m, n, bytes.data()));
        }
        EXPECT_EQ(kernel->Queued_Message_Count(), steps[k].count);
        kernel->Execute(0.01f);
        new_calls_of_step[k] = Global_Page_Allocator().Stats().new_calls - before;
        ASSERT_EQ(p->received.size(), size_t(steps[k].count));
        for (int m = 0; m < steps[k].count; ++m) {
            // The reader gets the size of the received copy, so a record cut short in the queue is
            // noticed.
            Message_Reader in(p->received[size_t(m)].payload.data(),
                              uint32_t(p->received[size_t(m)].payload.size()));
            EXPECT_EQ(p->received[size_t(m)].sender, uint32_t(m));
            EXPECT_EQ(in.Read_Int(), m);
            const uint8_t* data = nullptr;
            uint32_t count = 0;
            ASSERT_TRUE(in.Read_Bytes(data, count));
            ASSERT_EQ(count, uint32_t(lengths[size_t(m)]));
            EXPECT_EQ(std::memcmp(data, bytes.data(), count), 0) << "message " << m;
            // Nothing may follow the last value, or bytes of a neighbouring record have slipped
            // in.
            EXPECT_TRUE(in.At_End());
        }
    }
    // Step 1 has already grown the buffers for 40 messages of up to 4000 bytes. Steps 3 and 5 send
    // the same amount and step 6 far less, so none of them may allocate.
    EXPECT_EQ(new_calls_of_step[3], 0u) << "the grown buffers are reused";
    EXPECT_EQ(new_calls_of_step[5], 0u);
    EXPECT_EQ(new_calls_of_step[6], 0u);
}

// A receiver that throws during delivery drops the rest of that step's queue; the next step
// queues and delivers normally.
TEST_F(Message_Test, AThrowDuringDeliveryDropsTheRestOfTheQueue) {
    Probe* p = Make(1, "p");
    p->on_message = [](Probe*, const Received& r) -> bool {
        // The second of the four messages throws, which leaves two behind it in the queue.
        if (r.payload.size() == 5 && r.payload[4] == 2)
            Throw_Text("receiver failed");
        return false;
    };
    for (int i = 1; i <= 4; ++i)
        Send_Message(kernel, 0x00000002, 0, p->Id(), "b", i);
    EXPECT_THROW(kernel->Execute(0.01f), Engine_Error);
    // The probe notes a message before its callback runs, so the one that threw counts as
    // received. Messages 3 and 4 do not arrive.
    ASSERT_EQ(p->received.size(), 2u);
    // The rest is dropped and not kept, so the next step does not begin with leftovers from the
    // failed one.
    EXPECT_EQ(kernel->Queued_Message_Count(), 0);
    p->received.clear();
    for (int i = 5; i <= 6; ++i)
        Send_Message(kernel, 0x00000002, 0, p->Id(), "b", i);
    kernel->Execute(0.01f);
    ASSERT_EQ(p->received.size(), 2u);
    EXPECT_EQ(p->received[0].payload.back(), 5);
    EXPECT_EQ(p->received[1].payload.back(), 6);
}

TEST_F(Message_Test, QueuedPayloadSizeIsBounded) {
    Probe* p = Make(1, "p");
    // One byte more than the limit, so that the length word of the longest case describes bytes
    // that exist.
    std::vector<uint8_t> payload(MESSAGE_BUFFER_SIZE + 1, 0);
    struct Case {
        uint32_t length;
        bool kept;
    } cases[] = {{4, true},
                 {MESSAGE_BUFFER_SIZE, true},
                 {MESSAGE_BUFFER_SIZE + 1, false},
                 {3, false},
                 {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        log_lines.clear();
        // Changes the length word and leaves the rest alone, which turns one buffer into all five
        // messages.
        std::memcpy(payload.data(), Le32(c.length).data(), 4);
        // The result is false for kept and refused messages alike, so the queue count has to tell
        // them apart.
        EXPECT_FALSE(kernel->Message(0x00000002, 0, p->Id(), payload.data()));
        EXPECT_EQ(kernel->Queued_Message_Count(), c.kept ? 1 : 0);
        // Lengths of 3 and 0 are refused with the same text as those that are too long: "Too large
        // message 3".
        EXPECT_EQ(Logged("Too large message " + std::to_string(c.length)), !c.kept);
        p->received.clear();
        // A step of zero length still delivers the queue.
        kernel->Execute(0.0f);
        ASSERT_EQ(p->received.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(p->received[0].payload.size(), c.length);
        }
    }
    // An immediate message may have a null payload, but a queued one is refused, since its length
    // has to be read to copy it.
    EXPECT_FALSE(kernel->Message(0x00000002, 0, p->Id(), nullptr));
    EXPECT_EQ(kernel->Queued_Message_Count(), 0);
}

TEST_F(Message_Test, ReceiverMayDeleteOrDestroyOthersDuringABroadcast) {
    Probe* a = Make(1, "a");
    Probe* b = Make(2, "b");
    Probe* c = Make(3, "c");
    Probe* s = Make(4, "s", EXEC_SLEEPING);
    std::vector<std::string> reached;
    // All four get the same callback first; the one for a is replaced below by the callback that
    // removes the others.
    for (Probe* p : {a, b, c, s})
        p->on_message = [&reached](Probe* self, const Received&) {
            reached.push_back(self->Name().Text());
            return false;
        };
    a->on_message = [&](Probe*, const Received&) {
        reached.push_back("a");
        // b has not been reached yet and its memory is freed here, so the walk must not hold on to
        // a pointer to its next object.
        delete b;          // the next one, destroyed at once
        Delete_Execute(c); // then the one after it, deferred
        return false;
    };
    Send_Message(kernel, 0x40000002, 0, MESSAGE_TO_ALL, "");
    // b is gone, c waits on the deletion list and gets nothing, and the walk still goes on to the
    // sleeping object.
    EXPECT_EQ(reached, (std::vector<std::string>{"a", "s"}));
}

TEST_F(Message_Test, QueuedMessagesAreFreedWhenTheKernelGoes) {
    Probe* p = Make(1, "p");
    for (int i = 0; i < 20; ++i)
        Send_Message(kernel, 0x00000002, 0, p->Id(), "d", i);
    EXPECT_EQ(kernel->Queued_Message_Count(), 20);
    // TearDown deletes the kernel: the sanitizer run shows whether the records leak.
}

} // namespace

TEST_F(Message_Test, ABroadcastReachesEveryObjectOnceWhateverFallsAsleepOrWakes) {
    // a falls asleep on receipt, b wakes the sleeping d, c makes a new sleeping object, d and e
    // sleep from the start and e wakes itself on receipt.
    Probe* a = Make(1, "a");
    // a, b and c are awake and are reached first, while d and e get their turn among the sleepers.
    // Each change below moves an object between the two groups during the walk.
    Probe* b = Make(2, "b");
    Probe* c = Make(3, "c");
    Probe* d = Make(4, "d");
    Probe* e = Make(5, "e");
    d->Sleep();
    e->Sleep();
    a->on_message = [](Probe* self, const Received&) {
        self->Sleep();
        return false;
    };
    b->on_message = [d](Probe*, const Received&) {
        // d changes groups before its turn. Reached again as an awake object and once more as a
        // sleeper it would count two messages; missed by both it would count none.
        d->Wake();
        return false;
    };
    Probe* late = nullptr;
    c->on_message = [&late](Probe*, const Received&) {
        // Made once and asleep, so it joins the group the walk has still to visit. It must be
        // passed over all the same, because it did not exist when the broadcast began.
        if (!late)
            late = new Probe(nullptr, 9, "late", EXEC_SLEEPING);
        return false;
    };
    e->on_message = [](Probe* self, const Received&) {
        // e wakes while its own message is being handled and must not be offered the same message
        // again in its new group.
        self->Wake();
        return false;
    };
    kernel->Message(0x40000001, 0, MESSAGE_TO_ALL, nullptr);
    for (Probe* p : {a, b, c, d, e})
        EXPECT_EQ(p->received.size(), 1u) << p->Name().Text();
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->received.empty()) << "made during the broadcast";
    // The moves themselves have taken effect: a is asleep, d and e are awake, and the new object
    // is still sleeping.
    EXPECT_EQ(Sleeping_Names(*kernel), (std::vector<std::string>{"a", "late"}));
    Delete_Execute(late);
}
