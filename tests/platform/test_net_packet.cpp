// Wire formats of the network transport: session data, packets, bundles, create packets.
#include "platform/net_packet.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Builds a payload in its wire form: a four-byte length word, then the bytes given. The length
// counts its own four bytes, so Payload({77, 1, 2}) holds 7. Build_Packet gets a bare pointer and
// takes the size from this word, so it has to be right before the call.
std::vector<uint8_t> Payload(std::initializer_list<uint8_t> data) {
    std::vector<uint8_t> p{0, 0, 0, 0};
    p.insert(p.end(), data);
    uint32_t n = uint32_t(p.size());
    std::memcpy(p.data(), &n, 4);
    return p;
}

// Checks fixed byte offsets as well as the round trip: a writer and a reader that changed the
// layout together would still agree with each other, but not with another build.
TEST(Net_Session_Data, RoundTripAndLayout) {
    Net_Session_Data d;
    d.world = "loc";
    d.districts = {"Center", "Port"};
    d.item_mask = 0x12345678;
    d.start_time = 43200.0f;
    std::vector<uint8_t> bytes = Write_Session_Data(d);
    ASSERT_EQ(bytes.size(), NET_SESSION_DATA_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "loc");
    // The district count sits right after the 256-byte world slot, and the district slots start at
    // 260.
    EXPECT_EQ(bytes[256], 2);
    // Each district has a slot of 256 bytes whatever its length, so the second one starts at 516.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 260 + 256)), "Port");
    // The 32 district slots end at 260 + 32 * 256 = 8452, where the item mask follows. Its lowest
    // byte, 0x78, comes first. The start time takes the four bytes from 8456.
    EXPECT_EQ(bytes[8452], 0x78);
    float t;
    std::memcpy(&t, bytes.data() + 8456, 4);
    EXPECT_EQ(t, 43200.0f);
    Net_Session_Data back;
    ASSERT_TRUE(Read_Session_Data(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.world, "loc");
    EXPECT_EQ(back.districts, d.districts);
    EXPECT_EQ(back.item_mask, 0x12345678u);
    EXPECT_EQ(back.start_time, 43200.0f);
}

// A name keeps at most 255 characters because its 256-byte slot also needs the ending zero. What
// does not fit is dropped without an error, and the result must still be readable: of 40
// districts, d0 to d31 go and the last eight are lost.
TEST(Net_Session_Data, LongNamesAreCutAndOnlyThirtyTwoDistrictsGo) {
    Net_Session_Data d;
    d.world = std::string(400, 'w');
    for (int i = 0; i < 40; ++i)
        d.districts.push_back("d" + std::to_string(i));
    d.districts[0] = std::string(300, 'x');
    std::vector<uint8_t> bytes = Write_Session_Data(d);
    Net_Session_Data back;
    ASSERT_TRUE(Read_Session_Data(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.world, std::string(255, 'w'));
    ASSERT_EQ(back.districts.size(), 32u);
    EXPECT_EQ(back.districts[0], std::string(255, 'x'));
    EXPECT_EQ(back.districts[31], "d31");
}

// Each case damages a fresh copy of one valid block in a single way, so a refusal can be put down
// to that damage alone.
TEST(Net_Session_Data, MalformedDataIsRefused) {
    Net_Session_Data d;
    d.world = "loc";
    d.districts = {"A"};
    const std::vector<uint8_t> good = Write_Session_Data(d);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The offsets follow the layout above. Byte 259 is the top byte of the count, so 0x80 there
    // turns a count of 1 into 0x80000001, which is negative if read as signed. The float bytes are
    // stored lowest first: 0x7fc00000 is a NaN and 0xff800000 is minus infinity.
    const Case cases[] = {
        {"short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"long", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"world without its zero",
         [](std::vector<uint8_t>& b) { std::memset(b.data(), 'a', 256); }},
        {"world that leaves the data folder",
         [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "..\\x", 5); }},
        {"world with a drive", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "C:x", 4); }},
        {"33 districts", [](std::vector<uint8_t>& b) { b[256] = 33; }},
        {"huge count", [](std::vector<uint8_t>& b) { b[259] = 0x80; }},
        {"district without its zero",
         [](std::vector<uint8_t>& b) { std::memset(b.data() + 260, 'a', 256); }},
        {"start time not a number",
         [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8456, "\x00\x00\xc0\x7f", 4); }},
        {"infinite start time",
         [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8456, "\x00\x00\x80\xff", 4); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        Net_Session_Data out;
        // A refused read must leave the caller's world name as it was, so a marker is put there
        // first.
        out.world = "kept";
        EXPECT_FALSE(Read_Session_Data(bytes.data(), bytes.size(), out)) << c.what;
        EXPECT_EQ(out.world, "kept") << c.what;
    }
    // An unused slot may hold anything.
    std::vector<uint8_t> bytes = good;
    // With a count of 1, the second slot is outside the used ones. Its lack of an ending zero must
    // not matter, unlike in the first slot.
    std::memset(bytes.data() + 260 + 256, 'z', 256);
    Net_Session_Data out;
    EXPECT_TRUE(Read_Session_Data(bytes.data(), bytes.size(), out));
}

TEST(Net_Packet, BuildAndParse) {
    std::vector<uint8_t> payload = Payload({77, 1, 2});
    std::vector<uint8_t> packet = Build_Packet(0x01000005, 0x80000000, payload.data());
    // The header is two four-byte words, sender and target. The payload with its own length word
    // follows at offset 8.
    ASSERT_EQ(packet.size(), 8u + 7u);
    Net_Packet_View v;
    ASSERT_TRUE(Parse_Packet(packet.data(), packet.size(), v));
    EXPECT_EQ(v.sender, 0x01000005u);
    EXPECT_EQ(v.target, 0x80000000u);
    EXPECT_EQ(v.length, 7u);
    EXPECT_TRUE(v.has_kind);
    EXPECT_EQ(v.kind, 77);
    // The view points into the packet buffer instead of holding a copy, so the buffer must outlive
    // it.
    EXPECT_EQ(v.payload, packet.data() + 8);

    // A null payload still gives a valid packet: the header and a bare length word, 12 bytes in
    // all. With nothing after the length there is no kind byte, and has_kind tells this apart from
    // a kind of 0.
    std::vector<uint8_t> empty = Build_Packet(1, 2, nullptr);
    ASSERT_EQ(empty.size(), 12u);
    ASSERT_TRUE(Parse_Packet(empty.data(), empty.size(), v));
    EXPECT_FALSE(v.has_kind);

    // The largest payload is 4100 bytes, length word included. 4101 is 0x1005, stored as 05 10,
    // and is refused with an empty vector; 4100 is 0x1004 and gives a packet of 4108 bytes.
    std::vector<uint8_t> too_long(4101, 0);
    too_long[0] = 0x05, too_long[1] = 0x10;
    EXPECT_TRUE(Build_Packet(1, 2, too_long.data()).empty());
    std::vector<uint8_t> max(4100, 0);
    max[0] = 0x04, max[1] = 0x10;
    EXPECT_EQ(Build_Packet(1, 2, max.data()).size(), 4108u);
}

TEST(Net_Packet, LengthsThatDoNotMatchThePacketAreRefused) {
    // The payload here is 6 bytes long and the packet 14, so 5 and 7 are the nearest wrong lengths
    // on either side.
    std::vector<uint8_t> good = Build_Packet(1, 2, Payload({9, 9}).data());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Overwrites the length word, which follows the 8 header bytes, and leaves the packet's real
    // size alone.
    auto with_length = [&](uint32_t n) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + 8, &n, 4);
        return b;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    const Case cases[] = {
        {"nothing", {}},
        {"header only", std::vector<uint8_t>(8, 0)},
        {"length word cut", std::vector<uint8_t>(11, 0)},
        {"length 3", with_length(3)},
        {"length 0", with_length(0)},
        {"length past the end", with_length(7)},
        {"length short of the end", with_length(5)},
        {"length huge", with_length(0xffffffff)},
        {"trailing byte", trailing},
    };
    for (const Case& c : cases) {
        Net_Packet_View v;
        EXPECT_FALSE(Parse_Packet(c.bytes.data(), c.bytes.size(), v)) << c.what;
    }
    // The length word and the packet size agree here, so it is the 4100-byte limit that must
    // refuse it.
    std::vector<uint8_t> big(8 + 4101, 0);
    uint32_t n = 4101;
    std::memcpy(big.data() + 8, &n, 4);
    Net_Packet_View v;
    EXPECT_FALSE(Parse_Packet(big.data(), big.size(), v));
}

// A bundle made of the given entries (each a complete packet), with the count given.
std::vector<uint8_t> Bundle(const std::vector<std::vector<uint8_t>>& entries, int count = -1,
                            int extra_tail = 0) {
    test::Bytes b;
    // The zero holds the place of the length word, which is filled in below once the entries are
    // written.
    b.U32(0).U8(NET_KIND_BUNDLE);
    // A negative count stands for the true number of entries; another value lets a test make the
    // count disagree with them.
    uint16_t c = uint16_t(count < 0 ? entries.size() : size_t(count));
    b.U8(uint8_t(c)).U8(uint8_t(c >> 8));
    for (const auto& e : entries) {
        b.U32(uint32_t(e.size()));
        for (uint8_t x : e)
            b.U8(x);
    }
    for (int i = 0; i < extra_tail; ++i)
        b.U8(0);
    std::vector<uint8_t> payload = b.Data();
    uint32_t n = uint32_t(payload.size());
    std::memcpy(payload.data(), &n, 4);
    return Build_Packet(7, 7, payload.data());
}

// The outer packet is well formed in each case, so Parse_Packet must accept it and leave the count
// and the entries to Parse_Bundle.
TEST(Net_Packet, BundleEntries) {
    std::vector<uint8_t> a = Build_Packet(1, 2, Payload({10}).data());
    std::vector<uint8_t> b = Build_Packet(3, 4, Payload({11, 12}).data());
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool ok;
        size_t entries;
    };
    std::vector<uint8_t> cut = Bundle({a, b});
    // Claim one byte more for the last entry than there is.
    cut[8 + 4 + 1 + 2 + 4 + a.size()] += 1;
    const Case cases[] = {
        {"two entries", Bundle({a, b}), true, 2},
        {"count 0", Bundle({}), true, 0},
        {"count above the entries", Bundle({a}, 2), false, 0},
        {"count below the entries", Bundle({a, b}, 1), false, 0},
        {"entry length past the end", cut, false, 0},
        {"no count", Build_Packet(7, 7, Payload({NET_KIND_BUNDLE}).data()), false, 0},
    };
    for (const Case& c : cases) {
        Net_Packet_View v;
        ASSERT_TRUE(Parse_Packet(c.packet.data(), c.packet.size(), v)) << c.what;
        std::vector<Net_Bundle_Entry> entries;
        EXPECT_EQ(Parse_Bundle(v, entries), c.ok) << c.what;
        // A refused bundle must give no entries at all, even when the ones before the bad one were
        // good.
        EXPECT_EQ(entries.size(), c.entries) << c.what;
    }
    Net_Packet_View v;
    std::vector<uint8_t> two = Bundle({a, b});
    ASSERT_TRUE(Parse_Packet(two.data(), two.size(), v));
    std::vector<Net_Bundle_Entry> entries;
    ASSERT_TRUE(Parse_Bundle(v, entries));
    // An entry is a complete packet with its own header, so it must match the packet that went in
    // byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(entries[1].bytes, entries[1].bytes + entries[1].size), b);
}

TEST(Net_Packet, CreateRecord) {
    Net_Create_Record r;
    r.class_mask = 0x40;
    r.item_type = 3;
    r.entity_name = "Car 1";
    r.model_file = "data\\models\\car.tkm";
    r.position = {1, 2, 3};
    r.angles = {0.5f, 0, -1};
    r.location_id = 0x01000010;
    r.id_value = 99;
    // Strings go with their ending zero and no padding: "Car 1" takes 6 bytes and the model path
    // 20, which makes 71 bytes with the length word.
    std::vector<uint8_t> payload = Write_Create_Payload(r);
    // b d d s s v v d d
    EXPECT_EQ(payload.size(), 4u + 1 + 4 + 4 + 6 + 20 + 12 + 12 + 4 + 4);
    std::vector<uint8_t> packet = Build_Packet(5, 5, payload.data());
    Net_Packet_View v;
    ASSERT_TRUE(Parse_Packet(packet.data(), packet.size(), v));
    Net_Create_Record back;
    ASSERT_TRUE(Parse_Create(v, back));
    EXPECT_EQ(back.class_mask, 0x40u);
    EXPECT_EQ(back.item_type, 3u);
    EXPECT_EQ(back.entity_name, "Car 1");
    EXPECT_EQ(back.model_file, "data\\models\\car.tkm");
    EXPECT_EQ(back.position, Vector3D(1, 2, 3));
    EXPECT_EQ(back.angles, Vector3D(0.5f, 0, -1));
    EXPECT_EQ(back.location_id, 0x01000010u);
    EXPECT_EQ(back.id_value, 99u);

    struct Case {
        const char* what;
        std::function<void(Net_Create_Record&)> change;
    };
    // Each change spoils one field of a good record. Write_Create_Payload does not refuse such
    // values, so the reading side has to.
    const Case bad[] = {
        {"model outside the data folder",
         [](Net_Create_Record& c) { c.model_file = "..\\..\\etc"; }},
        {"model with a drive", [](Net_Create_Record& c) { c.model_file = "C:\\x.tkm"; }},
        {"entity name too long",
         [](Net_Create_Record& c) { c.entity_name = std::string(256, 'e'); }},
        {"model name too long", [](Net_Create_Record& c) { c.model_file = std::string(260, 'm'); }},
        {"position not a number", [](Net_Create_Record& c) { c.position.y = std::nanf(""); }},
        {"infinite position", [](Net_Create_Record& c) { c.position.z = -HUGE_VALF; }},
        {"angle not a number", [](Net_Create_Record& c) { c.angles.x = std::nanf(""); }},
        {"infinite angle", [](Net_Create_Record& c) { c.angles.z = HUGE_VALF; }},
    };
    for (const Case& c : bad) {
        Net_Create_Record changed = r;
        c.change(changed);
        std::vector<uint8_t> p = Build_Packet(5, 5, Write_Create_Payload(changed).data());
        // The framing is still valid, so the refusal must come from Parse_Create.
        ASSERT_TRUE(Parse_Packet(p.data(), p.size(), v)) << c.what;
        EXPECT_FALSE(Parse_Create(v, back)) << c.what;
    }
    // Cut at every length: never parses, never reads past the end.
    for (size_t n = 5; n < payload.size(); ++n) {
        // Starts at 5 bytes, the length word and the kind, and goes up to one byte less than the
        // whole.
        std::vector<uint8_t> cut(payload.begin(), payload.begin() + long(n));
        uint32_t len = uint32_t(n);
        // The length word is set to the cut size, or Build_Packet would read past the end of the
        // shortened buffer.
        std::memcpy(cut.data(), &len, 4);
        std::vector<uint8_t> p = Build_Packet(5, 5, cut.data());
        ASSERT_TRUE(Parse_Packet(p.data(), p.size(), v));
        EXPECT_FALSE(Parse_Create(v, back)) << n;
    }
}

TEST(Net_Packet, SafeDataNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    // A part that is exactly "." or ".." is refused with either kind of slash, while dots inside a
    // longer part, as in "a..b", are fine. A leading backslash and an empty name pass; a colon
    // anywhere or a control character does not.
    const Case cases[] = {{"", true},          {"loc", true},     {"data\\models\\a.tkm", true},
                          {"\\data\\x", true}, {"a..b\\c", true}, {"..", false},
                          {"a\\..\\b", false}, {"a/../b", false}, {".\\a", false},
                          {"C:\\a", false},    {"a:b", false},    {"a\\\x01", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Net_Is_Safe_Data_Name(c.name), c.safe) << c.name;
}

} // namespace
