// Wave sounds: the RIFF WAVE reader on good, odd and damaged files, the device's refusal of
// what it cannot play, positions and sample reads.
#include "test_sound_support.h"

using namespace sound_test;
using writers::Riff_Chunk;
using writers::Wave_Spec;

namespace {

// The tag comes last, so a caller that wants another tag has to give the rate as well, as Spec(1,
// 32, 22050, 3) does. Fields not set here keep the defaults of Wave_Spec.
Wave_Spec Spec(uint16_t channels, uint16_t bits, uint32_t rate = 22050, uint16_t tag = 1) {
    Wave_Spec s;
    s.channels = channels;
    s.bits_per_sample = bits;
    s.samples_per_second = rate;
    s.format_tag = tag;
    return s;
}

// Gives the body without the chunk's id and size, so that a test can cut it short or patch single
// bytes before Riff_Bytes wraps it into a file.
std::string Fmt(const Wave_Spec& s) {
    return writers::Wave_Format_Body(s);
}

} // namespace

// Adds only the name of the suite. GoogleTest builds a new fixture object for each test, so every
// test starts with its own data root, output and device.
class WaveParse : public Sound_Fixture {};

// The buffers are built directly on the device and not through Create_Sound, which answers a
// refused file with a null pointer only; Parse_Wave gives the exact code and leaves a reason text
// to compare.
TEST_F(WaveParse, FilesAcceptedAndRefused) {
    // The 24-bit row cuts these to 198 bytes, 66 whole frames of 3 bytes, so its refusal is about
    // the sample depth and not about a broken last frame.
    const std::string samples = Constant16(100, 1, 500); // 200 bytes
    const std::string fmt16 = Fmt(Spec(1, 16));
    // The code alone would not tell the rows apart: WAVE_CHUNKS_NOT_FOUND stands for a missing
    // chunk, a wrong form type and a size past the end alike. The reason text shows which check
    // refused the file.
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        const char* reason; // part of the reason text
    } cases[] = {
        {"plain 16-bit mono", writers::Wave_Bytes(Spec(1, 16), samples), WAVE_OK, ""},
        {"8-bit stereo", writers::Wave_Bytes(Spec(2, 8), samples), WAVE_OK, ""},
        {"16-byte format chunk",
         writers::Riff_Bytes({{"fmt ", fmt16.substr(0, 16)}, {"data", samples}}), WAVE_OK, ""},
        {"other chunks around, an odd one padded",
         writers::Riff_Bytes(
             {{"LIST", "abc"}, {"fmt ", fmt16}, {"fact", "1234"}, {"data", samples}}),
         WAVE_OK, ""},
        {"RIFF size beyond the file",
         writers::Riff_Bytes({{"fmt ", fmt16}, {"data", samples}}, "WAVE", 1 << 20), WAVE_OK, ""},
        {"data before fmt", writers::Riff_Bytes({{"data", samples}, {"fmt ", fmt16}}),
         WAVE_CHUNKS_NOT_FOUND, "no 'data' chunk"},
        {"no data", writers::Riff_Bytes({{"fmt ", fmt16}}), WAVE_CHUNKS_NOT_FOUND,
         "no 'data' chunk"},
        {"no fmt", writers::Riff_Bytes({{"data", samples}}), WAVE_CHUNKS_NOT_FOUND,
         "no 'fmt ' chunk"},
        {"not WAVE form", writers::Riff_Bytes({{"fmt ", fmt16}, {"data", samples}}, "AVI "),
         WAVE_CHUNKS_NOT_FOUND, "not a RIFF WAVE file"},
        {"not RIFF", std::string("hello, this is not a sound file"), WAVE_CHUNKS_NOT_FOUND,
         "not a RIFF WAVE file"},
        {"empty file", std::string(), WAVE_CHUNKS_NOT_FOUND, "not a RIFF WAVE file"},
        {"data size past the end",
         writers::Riff_Bytes({{"fmt ", fmt16}, {"data", samples, 1000000}}), WAVE_CHUNKS_NOT_FOUND,
         "runs past the end"},
        {"fmt size past the end", writers::Riff_Bytes({{"fmt ", fmt16, 0x7FFFFFF0}}),
         WAVE_CHUNKS_NOT_FOUND, "runs past the end"},
        {"file cut inside data", writers::Wave_Bytes(Spec(1, 16), samples).substr(0, 80),
         WAVE_CHUNKS_NOT_FOUND, "runs past the end"},
        {"format chunk too short",
         writers::Riff_Bytes({{"fmt ", fmt16.substr(0, 10)}, {"data", samples}}),
         WAVE_FORMAT_READ_FAILED, "10 bytes"},
        {"24-bit", writers::Wave_Bytes(Spec(1, 24), samples.substr(0, 198)),
         WAVE_UNSUPPORTED_FORMAT, "24 bits"},
        {"0 channels: 0-byte frames", writers::Wave_Bytes(Spec(0, 16), samples),
         WAVE_UNSUPPORTED_FORMAT, "0 channels"},
        {"4-bit: 0-byte frames", writers::Wave_Bytes(Spec(1, 4), samples), WAVE_UNSUPPORTED_FORMAT,
         "4 bits"},
        {"6 channels", writers::Wave_Bytes(Spec(6, 16), samples), WAVE_UNSUPPORTED_FORMAT,
         "6 channels"},
        {"float samples", writers::Wave_Bytes(Spec(1, 32, 22050, 3), samples),
         WAVE_UNSUPPORTED_FORMAT, "tag 3"},
        {"rate 0", writers::Wave_Bytes(Spec(1, 16, 0), samples), WAVE_UNSUPPORTED_FORMAT, "0 Hz"},
        {"empty data", writers::Wave_Bytes(Spec(1, 16), ""), WAVE_UNSUPPORTED_FORMAT,
         "no whole sample frame"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string file = "case" + std::to_string(i++) + ".wav";
        Write_Raw(file, c.bytes);
        CSoundBuffer sound(device.get(), file.c_str(), 0, 0);
        EXPECT_EQ(sound.Parse_Wave(), c.code) << c.what;
        // An empty reason is found at position 0 of whatever text there is, so this check
        // constrains only the refused rows.
        EXPECT_NE(sound.Parse_Error_Text().find(c.reason), std::string::npos)
            << c.what << ": " << sound.Parse_Error_Text();
    }
    CSoundBuffer missing(device.get(), "missing.wav", 0, 0);
    EXPECT_EQ(missing.Parse_Wave(), WAVE_CANNOT_OPEN);
    // A name from data never leaves the data folder.
    root.Write_File("outside.wav", writers::Wave_Bytes(Spec(1, 16), samples));
    // Two steps up from Data/Sounds is the root, where outside.wav has just been written as a good
    // wave. The open therefore fails because of the path, not because there is no such file.
    CSoundBuffer escape(device.get(), "..\\..\\outside.wav", 0, 0);
    EXPECT_EQ(escape.Parse_Wave(), WAVE_CANNOT_OPEN);
    CSoundBuffer absolute(device.get(), ("/" + root.Host("outside.wav")).c_str(), 0, 0);
    EXPECT_EQ(absolute.Parse_Wave(), WAVE_CANNOT_OPEN);
}

TEST_F(WaveParse, FormatAndPlaceOfTheSamples) {
    // The 3-byte LIST body forces a pad byte ahead of "fmt ", and the data chunk holds 41 bytes:
    // 10 stereo frames of 4 bytes and one left over.
    Write_Raw("a.wav", writers::Riff_Bytes({{"LIST", "abc"},
                                            {"fmt ", Fmt(Spec(2, 16, 11025))},
                                            {"data", Constant16(10, 2, 7) + "x"}}));
    CSoundBuffer s(device.get(), "a.wav", 0, 0);
    ASSERT_EQ(s.Parse_Wave(), WAVE_OK);
    EXPECT_EQ(s.format.channels, 2);
    EXPECT_EQ(s.format.samples_per_second, 11025u);
    // 11025 frames a second times 4 bytes a frame.
    EXPECT_EQ(s.format.average_bytes_per_second, 44100u);
    EXPECT_EQ(s.format.block_align, 4);
    EXPECT_EQ(s.frame_bytes, 4);
    // 12 + "LIST" chunk (8 + 3 + pad) + "fmt " (8 + 18) + data header 8
    EXPECT_EQ(s.data_offset, 12u + 12u + 26u + 8u);
    EXPECT_EQ(s.data_size, 40u); // the odd byte after the last whole frame is not played
    EXPECT_DOUBLE_EQ(s.Length_Seconds(), 10.0 / 11025.0);
}

// Only the stereo row needs the alignment step: 88 lies between 80 and 96 and goes down, while 22
// and 44 are multiples already. A time before the start gives byte 0 and not a wrapped unsigned
// value.
TEST_F(WaveParse, PositionsRoundToTheAlignment) {
    struct Case {
        uint16_t channels, bits;
        double seconds;
        uint32_t bytes;
    } cases[] = {
        {2, 16, 0.001, 80}, // 88.2 bytes -> 88 -> multiple of 16
        {1, 8, 0.001, 22},  // 22.05 -> 22 -> multiple of 2
        {1, 16, 0.001, 44}, // 44.1 -> 44 -> multiple of 4
        {1, 16, -1.0, 0},
    };
    for (const Case& c : cases) {
        // Each pass overwrites the same file, and a new buffer parses it. The parse has to come
        // before the conversion, which depends on the rate and frame size found in the file.
        Write_Wave("p.wav", Spec(c.channels, c.bits), Constant16(100, 1, 0));
        CSoundBuffer s(device.get(), "p.wav", 0, 0);
        ASSERT_EQ(s.Parse_Wave(), WAVE_OK);
        EXPECT_EQ(s.Seconds_To_Bytes(c.seconds), c.bytes) << c.channels << "x" << c.bits;
    }
}

// Sample i has the value i, so a value read back names the sample it came from.
TEST_F(WaveParse, ReadingSamplesAndReadingPastTheData) {
    std::vector<int16_t> ramp(50);
    for (int i = 0; i < 50; ++i)
        ramp[size_t(i)] = int16_t(i);
    Write_Wave("r.wav", Spec(1, 16), writers::Pcm16_Bytes(ramp));
    CSoundBuffer s(device.get(), "r.wav", 0, 0);
    ASSERT_EQ(s.Parse_Wave(), WAVE_OK);
    int16_t got[4] = {};
    // Offset and count are bytes within the sample data, not within the file: byte 20 is sample
    // 10, and 8 bytes are samples 10 to 13.
    s.Read_Wave_Data(got, 20, 8);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], 13);
    Log_Capture log;
    try {
        // The data is 50 samples of 2 bytes. Bytes 96 to 104 start inside these 100 bytes but end
        // beyond them, so a check of the offset alone would let the read through.
        s.Read_Wave_Data(got, 96, 8);
        FAIL() << "read past the data";
    } catch (const Engine_Error& e) {
        EXPECT_EQ(e.String(), "Error in sound manager\nCan't read sound file 'r.wav'");
    }
    // The same text must reach the log, with "Error: " in front, as well as the exception.
    EXPECT_NE(log.text.find("Error: Error in sound manager\nCan't read sound file 'r.wav'"),
              std::string::npos);
    // The buffer still holds the sizes from its parse, so bytes 0 to 8 are in range for it; the
    // read must fail because the file itself no longer has them.
    root.Write_File("Data/Sounds/r.wav", "");
    EXPECT_THROW(s.Read_Wave_Data(got, 0, 8), Engine_Error);
}

TEST_F(WaveParse, DeviceDropsSoundsItCannotRead) {
    Log_Capture log;
    // 60 bytes make 20 whole frames of 3 bytes, so nothing but the depth is wrong with this file.
    Write_Wave("deep.wav", Spec(1, 24), Constant16(30, 1, 0));
    // The name is given in mixed case, and the log line below expects it in lower case.
    EXPECT_EQ(device->Create_Sound("Deep.WAV", 0, 0), nullptr);
    EXPECT_NE(log.text.find("Can't create sound deep.wav\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("24 bits"), std::string::npos);
    // A refused sound must leave no entry behind, neither in the count nor under its name.
    EXPECT_EQ(device->Sound_Count(), 0);
    EXPECT_EQ(device->Find_Sound("deep.wav"), nullptr);
    // The game goes on: a good sound loads afterwards.
    EXPECT_NE(Mono_Sound("good.wav", 10), nullptr);
}

// The format record is the first 20 bytes from the start of the "fmt " body, whatever the
// chunk's size: after a 16- or 18-byte chunk the next bytes of the file fill it.
TEST_F(WaveParse, FormatRecordHoldsTheTwentyBytesFromTheFormatChunk) {
    const std::string samples = Constant16(10, 1, 3);
    const std::string fmt16 = Fmt(Spec(1, 16)).substr(0, 16);
    // `extra` is bytes 16 to 19 of the record, the four that follow the 16 bytes shared by all
    // rows.
    struct Case {
        const char* what;
        std::string fmt_body;
        uint8_t extra[4];
    } cases[] = {
        {"18-byte chunk: extra size, then the data chunk's id",
         fmt16 + std::string(2, '\0'),
         {0, 0, 'd', 'a'}},
        {"16-byte chunk: the data chunk's id", fmt16, {'d', 'a', 't', 'a'}},
        {"17-byte chunk: its last byte, the pad byte, the data chunk's id",
         fmt16 + "\x7f",
         {0x7f, 0, 'd', 'a'}},
        {"20-byte chunk: its own bytes",
         fmt16 + std::string("\x02\x00\xab\xcd", 4),
         {0x02, 0x00, 0xab, 0xcd}},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string file = "x" + std::to_string(i++) + ".wav";
        // Riff_Bytes takes the body as it is, which lets each row choose the length of its format
        // chunk.
        Write_Raw(file, writers::Riff_Bytes({{"fmt ", c.fmt_body}, {"data", samples}}));
        CSoundBuffer s(device.get(), file.c_str(), 0, 0);
        ASSERT_EQ(s.Parse_Wave(), WAVE_OK) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.format.extra[k], c.extra[k]) << c.what << ", byte " << k;
        // 10 frames of 2 bytes. Filling the record from the next chunk's id must not shift the
        // place where the search for that chunk goes on.
        EXPECT_EQ(s.data_size, 20u) << c.what;
    }
}

// A format of 65535 channels of 65535 bits is refused before any frame size is worked out
// from it (their product does not fit an int).
TEST_F(WaveParse, HugeChannelAndBitCountsAreRefused) {
    // Starts from a valid format, so that the two patched fields are the only cause of refusal.
    // Both bytes of each field are 0xFF, which reads as 65535 in either byte order.
    std::string fmt = Fmt(Spec(1, 16));
    fmt[2] = fmt[3] = '\xff';   // channels
    fmt[14] = fmt[15] = '\xff'; // bits per sample
    Write_Raw("huge.wav", writers::Riff_Bytes({{"fmt ", fmt}, {"data", Constant16(10, 1, 0)}}));
    CSoundBuffer s(device.get(), "huge.wav", 0, 0);
    EXPECT_EQ(s.Parse_Wave(), WAVE_UNSUPPORTED_FORMAT);
    EXPECT_NE(s.Parse_Error_Text().find("65535 channels, 65535 bits"), std::string::npos)
        << s.Parse_Error_Text();
    // The refusal must come before these two are derived from the format; 65535 * 65535 is
    // 4,294,836,225, above the int limit of 2,147,483,647.
    EXPECT_EQ(s.frame_bytes, 0);
    EXPECT_EQ(s.alignment_mask, -1);
}
