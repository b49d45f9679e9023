#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dsp/QZVBinaryData.h"
#include "dsp/QZVSpringLoader.h"
#include "dsp/QZVStaticData.h"
#include "dsp/tools/QZVSpringModel.h"

namespace
{

TEST(BinaryDataTest, NameHashesOfTheResourceNames)
{
    EXPECT_EQ(BinaryData::nameHash("s06_short_441_flac"), 1115929823);
    EXPECT_EQ(BinaryData::nameHash("s06_short_48_flac"), -915168390);
    EXPECT_EQ(BinaryData::nameHash("s06_long_441_flac"), -1119102061);
    EXPECT_EQ(BinaryData::nameHash("s06_long_48_flac"), 1922227782);
    EXPECT_EQ(BinaryData::nameHash("PluginSymbols_otf"), -1022836374);
    EXPECT_EQ(BinaryData::nameHash("CustomEmbedFont_ttf"), 857560030);
    EXPECT_EQ(BinaryData::nameHash(""), 0);
    // Bytes above 127 count as negative.
    EXPECT_EQ(BinaryData::nameHash("\xff"), -1);
}

TEST(BinaryDataTest, LookupFindsEachResponseWithItsSizeAndExportedPointer)
{
    struct Entry
    {
        const char* name;
        const char* ptr;
        int size;
    };
    const Entry entries[] = {{"s06_long_441_flac", BinaryData::s06_long_441_flac, BinaryData::s06_long_441_flacSize},
                             {"s06_long_48_flac", BinaryData::s06_long_48_flac, BinaryData::s06_long_48_flacSize},
                             {"s06_short_441_flac", BinaryData::s06_short_441_flac, BinaryData::s06_short_441_flacSize},
                             {"s06_short_48_flac", BinaryData::s06_short_48_flac, BinaryData::s06_short_48_flacSize}};
    for (const Entry& e : entries)
    {
        int size = -1;
        const char* data = BinaryData::getNamedResource(e.name, size);
        ASSERT_EQ(data, e.ptr) << e.name;
        EXPECT_EQ(size, e.size);
        EXPECT_GT(size, 1000);
        EXPECT_EQ(std::memcmp(data, "fLaC", 4), 0) << e.name;
    }
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("s06_short_48_flac"), "s06_short_48.flac");
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("s06_short_48"), nullptr);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(nullptr), nullptr);
}

TEST(BinaryDataTest, LookupComparesNamesNotOnlyHashes)
{
    // "Aa" and "BB" share the hash 2112: a name colliding with a resource's hash must not find it.
    ASSERT_EQ(BinaryData::nameHash("Aa"), BinaryData::nameHash("BB"));
    const std::string name = "s06_long_48_flac";
    // Same length, same hash: change two neighbouring characters by +1 and -31.
    std::string twin = name;
    twin[0] = static_cast<char>(twin[0] + 1);
    twin[1] = static_cast<char>(twin[1] - 31);
    ASSERT_EQ(BinaryData::nameHash(twin.c_str()), BinaryData::nameHash(name.c_str()));
    int size = 123;
    EXPECT_EQ(BinaryData::getNamedResource(twin.c_str(), size), nullptr);
    EXPECT_EQ(size, 0);

    size = 123;
    EXPECT_EQ(BinaryData::getNamedResource("", size), nullptr);
    EXPECT_EQ(size, 0);
    size = 123;
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

struct Response
{
    const char* name;
    qzv::springs::Decay decay;
    bool rate441;
    uint32_t frames;
};

class PackedAudioRoundTrip : public ::testing::TestWithParam<Response>
{
};

// The embedded file decodes to exactly what the generator renders (samples have 24 significant bits
// left-aligned in 32, so they are exact in float); the 44.1 kHz files pass through the resampler,
// whose last bit may differ between instruction sets, so one quantisation step is allowed there.
TEST_P(PackedAudioRoundTrip, DecodedEqualsGeneratorOutput)
{
    const Response r = GetParam();
    QZVAudioBuffer<float> out(0, 0);
    ASSERT_EQ(QZVStaticData::GetPackedAudio(r.name, out, nullptr), QZVStaticData::kPackedAudioLoaded);
    ASSERT_EQ(out.mNumChannels, 2u);
    ASSERT_EQ(out.mNumFrames, r.frames);
    const double step = std::ldexp(1.0, -23);
    const double tolerance = r.rate441 ? step : 0.0;
    for (uint32_t c = 0; c < 2; ++c)
    {
        const std::vector<int32_t> expected = qzv::springs::renderStoredSpring(r.decay, r.rate441, c);
        ASSERT_EQ(expected.size(), r.frames);
        double worst = 0.0;
        float peak = 0.0f;
        for (uint32_t i = 0; i < r.frames; ++i)
        {
            const float v = out.getChannel(c)[i];
            ASSERT_GE(v, -1.0f);
            ASSERT_LT(v, 1.0f);
            peak = std::max(peak, std::fabs(v));
            worst = std::max(worst, std::fabs(static_cast<double>(v) - std::ldexp(static_cast<double>(expected[i]), -31)));
        }
        EXPECT_LE(worst, tolerance) << r.name << " channel " << c;
        EXPECT_GT(peak, 0.1f) << r.name << " channel " << c;
    }
    // Two different seeds: the channels are not copies.
    EXPECT_NE(std::memcmp(out.getChannel(0), out.getChannel(1), sizeof(float) * 1000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Springs, PackedAudioRoundTrip,
    ::testing::Values(Response{"s06_short_48", qzv::springs::Decay::Short, false, 39450},
                      Response{"s06_short_441", qzv::springs::Decay::Short, true, 36245},
                      Response{"s06_long_48", qzv::springs::Decay::Long, false, 288000},
                      Response{"s06_long_441", qzv::springs::Decay::Long, true, 264600}));

TEST(SpringModelTest, DeterministicAndDecaying)
{
    const std::vector<double> a = qzv::springs::renderSpring48(qzv::springs::Decay::Long, 0);
    const std::vector<double> b = qzv::springs::renderSpring48(qzv::springs::Decay::Long, 0);
    ASSERT_EQ(a, b);
    auto peakOf = [&](size_t from, size_t to) {
        double p = 0.0;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::fabs(a[i]));
        return p;
    };
    const double first = peakOf(0, 24000);
    const double last = peakOf(a.size() - 24000, a.size());
    EXPECT_GT(first, 0.0);
    EXPECT_LT(last, first * 1e-3); // more than 60 dB down in the last half second
    // The short response dies much sooner than the long one.
    const std::vector<double> s = qzv::springs::renderSpring48(qzv::springs::Decay::Short, 0);
    double sPeakLate = 0.0, sPeak = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
        (i < 4800 ? sPeak : sPeakLate) = std::max(i < 4800 ? sPeak : sPeakLate, std::fabs(s[i]));
    EXPECT_LT(sPeakLate, sPeak);
}

class TempFolder
{
public:
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("qzv_packed_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void writeBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> gzip(const std::vector<unsigned char>& in)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A 16-bit stereo WAV of the given frames (left, right).
std::vector<unsigned char> wav16(const std::vector<int16_t>& left, const std::vector<int16_t>& right)
{
    std::vector<unsigned char> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const auto dataBytes = static_cast<uint32_t>(left.size() * 4);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(48000, 4);
    put(48000 * 4, 4);
    put(4, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (size_t i = 0; i < left.size(); ++i)
    {
        put(static_cast<uint16_t>(left[i]), 2);
        put(static_cast<uint16_t>(right[i]), 2);
    }
    return b;
}

TEST(GetPackedAudioTest, UnknownNameReturnsTwoAndLeavesBufferUntouched)
{
    QZVAudioBuffer<float> out(1, 8);
    out.getChannel(0)[3] = 0.25f;
    EXPECT_EQ(QZVStaticData::GetPackedAudio("s06_medium_48", out, nullptr), QZVStaticData::kPackedAudioNotFound);
    EXPECT_EQ(QZVStaticData::GetPackedAudio(nullptr, out, nullptr), QZVStaticData::kPackedAudioNotFound);
    TempFolder folder;
    EXPECT_EQ(QZVStaticData::GetPackedAudio("s06_short_48", out, folder.path.c_str()),
              QZVStaticData::kPackedAudioNotFound);
    ASSERT_EQ(out.mNumChannels, 1u);
    ASSERT_EQ(out.mNumFrames, 8u);
    EXPECT_EQ(out.getChannel(0)[3], 0.25f);
}

TEST(GetPackedAudioTest, FolderWithOnlyTheGzipWavReadsIt)
{
    TempFolder folder;
    const std::vector<int16_t> left = {0, 16384, -32768, 32767, 1};
    const std::vector<int16_t> right = {-1, -16384, 100, 0, 2};
    writeBytes(folder.path / "spring_test.wav_gz", gzip(wav16(left, right)));
    QZVAudioBuffer<float> out(0, 0);
    ASSERT_EQ(QZVStaticData::GetPackedAudio("spring_test", out, folder.path.c_str()), QZVStaticData::kPackedAudioLoaded);
    ASSERT_EQ(out.mNumChannels, 2u);
    ASSERT_EQ(out.mNumFrames, 5u);
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ(out.getChannel(0)[i], static_cast<float>(left[i]) / 32768.0f) << i;
        EXPECT_EQ(out.getChannel(1)[i], static_cast<float>(right[i]) / 32768.0f) << i;
    }
}

TEST(GetPackedAudioTest, FolderFlacIsPreferredAndAFoundFileEndsTheSearch)
{
    TempFolder folder;
    // The embedded short response as a file, beside a WAV of the same name: the FLAC wins.
    const std::vector<unsigned char> flac(BinaryData::s06_short_48_flac,
                                          BinaryData::s06_short_48_flac + BinaryData::s06_short_48_flacSize);
    writeBytes(folder.path / "pair.flac", flac);
    writeBytes(folder.path / "pair.wav_gz", gzip(wav16({1, 2}, {3, 4})));
    QZVAudioBuffer<float> out(0, 0);
    ASSERT_EQ(QZVStaticData::GetPackedAudio("pair", out, folder.path.c_str()), QZVStaticData::kPackedAudioLoaded);
    EXPECT_EQ(out.mNumFrames, 39450u);

    // A FLAC file that is no FLAC: no reader, result 2, and the WAV beside it is not tried.
    writeBytes(folder.path / "pair.flac", {'n', 'o', 't', ' ', 'f', 'l', 'a', 'c'});
    EXPECT_EQ(QZVStaticData::GetPackedAudio("pair", out, folder.path.c_str()), QZVStaticData::kPackedAudioNotFound);
    EXPECT_EQ(out.mNumFrames, 39450u); // untouched
}

TEST(GetPackedAudioTest, WavWithoutFramesReturnsOne)
{
    TempFolder folder;
    writeBytes(folder.path / "silent.wav_gz", gzip(wav16({}, {})));
    QZVAudioBuffer<float> out(1, 4);
    EXPECT_EQ(QZVStaticData::GetPackedAudio("silent", out, folder.path.c_str()), QZVStaticData::kPackedAudioEmpty);
    EXPECT_EQ(out.mNumFrames, 0u);
}

TEST(GetPackedAudioTest, TruncatedFlacIsRejectedNotHalfLoaded)
{
    TempFolder folder;
    const std::vector<unsigned char> cut(BinaryData::s06_long_48_flac,
                                         BinaryData::s06_long_48_flac + BinaryData::s06_long_48_flacSize / 2);
    writeBytes(folder.path / "cut.flac", cut);
    QZVAudioBuffer<float> out(1, 4);
    EXPECT_EQ(QZVStaticData::GetPackedAudio("cut", out, folder.path.c_str()), QZVStaticData::kPackedAudioNotFound);
    EXPECT_EQ(out.mNumFrames, 0u);
    EXPECT_EQ(out.mNumChannels, 0u);
}

// ---- loader -------------------------------------------------------------------------------

// Each rate takes the family it has the simpler ratio to, so that no rate needs a converter with
// a prototype of 10^5 taps.
TEST(SpringLoaderTest, FileRateChoice)
{
    for (double r : {48000.0, 96000.0, 192000.0, 384000.0, 8000.0, 12000.0, 16000.0, 24000.0, 32000.0, 64000.0})
        EXPECT_TRUE(springUses48k(r)) << r;
    for (double r : {44100.0, 88200.0, 176400.0, 352800.0, 11025.0, 22050.0, 37800.0})
        EXPECT_FALSE(springUses48k(r)) << r;
    // Those rates convert exactly to the working rate.
    for (double r : {48000.0, 8000.0, 32000.0, 44100.0, 22050.0, 37800.0, 47250.0})
        EXPECT_EQ(springSourceFor(r).convertRate, r) << r;
}

// Rates pulled up or down for video, or not whole, have no simple ratio to either family: they
// take the simplest ratio within the tolerance, so the converter stays small (or is not needed).
TEST(SpringLoaderTest, RatesWithoutASimpleRatioConvertNearby)
{
    struct Case
    {
        double rate, fileRate, convertRate;
    };
    for (const Case c : {Case{44144.1, 44100.0, 44100.0}, Case{176576.4, 44100.0, 176400.0},
                         Case{44100.25, 44100.0, 44100.0}, Case{47999.99, 48000.0, 48000.0},
                         Case{88111.888, 44100.0, 88200.0}, Case{176223.776, 44100.0, 176400.0},
                         Case{48048.0, 48000.0, 48000.0}, Case{47952.0, 48000.0, 48000.0}})
    {
        const SpringSource s = springSourceFor(c.rate);
        EXPECT_EQ(s.fileRate, c.fileRate) << c.rate;
        EXPECT_DOUBLE_EQ(s.convertRate, c.convertRate) << c.rate;
        EXPECT_LE(std::abs(s.convertRate / c.rate - 1.0), kSpringRateTolerance) << c.rate;
    }
    // 44001 Hz is 14667/16000 of 48 kHz and 44001/44100 of 44.1 kHz: 11/12 of 48 kHz is near.
    const SpringSource odd = springSourceFor(44001.0);
    EXPECT_EQ(odd.fileRate, 48000.0);
    EXPECT_EQ(odd.convertRate, 44000.0);
    // 45500 Hz is 91/96 of 48 kHz and 65/63 of 44.1 kHz: exactly, from 44.1 kHz.
    EXPECT_EQ(springSourceFor(45500.0).convertRate, 45500.0);
}

// Slots 0 and 1 hold the short response, 2 and 3 the long one; tolerance covers the resampler's
// filter history, which holds back a few frames of the last chunk.
void expectInstalled(const QZVSpringArea& area, uint32_t shortLength, uint32_t longLength, uint32_t tolerance)
{
    ASSERT_TRUE(area.loaded.load(std::memory_order_acquire));
    for (uint32_t s = 0; s < 4; ++s)
    {
        ASSERT_NE(area.slots[s], nullptr) << s;
        EXPECT_TRUE(area.slots[s]->ready) << s;
        EXPECT_NE(area.slots[s]->activeLevels, 0u) << s;
        const double expected = s < 2 ? shortLength : longLength;
        EXPECT_NEAR(static_cast<double>(area.slots[s]->impulseLength), expected, tolerance) << s;
    }
}

TEST(SpringLoaderTest, LoadsAllFourSlotsOnItsThreadAt48k)
{
    QZVSpringArea area;
    area.blockLength = 128;
    std::string error = "not run";
    std::thread loader([&] { error = loadSpringImpulseResponses(area, 48000.0); });
    loader.join();
    EXPECT_EQ(error, "");
    expectInstalled(area, 39450, 288000, 0);
}

// Every area of one rate and block length plays the same transformed responses, made once; an area
// of another block length gets its own; the responses go with the last area that plays them.
TEST(SpringLoaderTest, AreasOfOneLayoutShareTheirResponsesUntilTheLastGoes)
{
    std::weak_ptr<const QZVSpringResponses> shared;
    {
        QZVSpringArea first, second, other;
        first.blockLength = second.blockLength = 256;
        other.blockLength = 512;
        EXPECT_EQ(loadSpringImpulseResponses(first, 48000.0), "");
        EXPECT_EQ(loadSpringImpulseResponses(second, 48000.0), "");
        EXPECT_EQ(loadSpringImpulseResponses(other, 48000.0), "");
        ASSERT_NE(first.responses, nullptr);
        EXPECT_EQ(first.responses, second.responses);
        EXPECT_NE(first.responses, other.responses);
        for (uint32_t s = 0; s < 4; ++s)
        {
            EXPECT_EQ(first.slots[s]->response, second.slots[s]->response) << s;
            EXPECT_NE(first.slots[s].get(), second.slots[s].get()) << "each area has its own convolvers";
        }
        shared = first.responses;
        first.slots = {};
        first.responses.reset();
        EXPECT_FALSE(shared.expired()) << "the second area still plays them";
        second.slots = {};
        second.responses.reset();
    }
    EXPECT_TRUE(shared.expired());
}

TEST(SpringLoaderTest, At44100TheFilesAreInstalledAsTheyAre)
{
    QZVSpringArea area;
    area.blockLength = 64;
    EXPECT_EQ(loadSpringImpulseResponses(area, 44100.0), "");
    expectInstalled(area, 36245, 264600, 0);
}

TEST(SpringLoaderTest, ResamplesWhenTheRateIsNotAFileRate)
{
    QZVSpringArea area;
    area.blockLength = 128;
    EXPECT_EQ(loadSpringImpulseResponses(area, 32000.0), "");
    // 48 kHz files converted down to 32 kHz.
    expectInstalled(area, 39450u * 2u / 3u, 288000u * 2u / 3u, 200);
    QZVSpringArea other;
    other.blockLength = 128;
    EXPECT_EQ(loadSpringImpulseResponses(other, 22050.0), "");
    // 44.1 kHz files converted down to 22.05 kHz.
    expectInstalled(other, 36245u / 2u, 264600u / 2u, 200);
}

TEST(SpringLoaderTest, APulledUpRateTakesTheFilesAsTheyAre)
{
    QZVSpringArea area;
    area.blockLength = 128;
    EXPECT_EQ(loadSpringImpulseResponses(area, 44144.1), "");
    expectInstalled(area, 36245, 264600, 0);
}

TEST(SpringLoaderTest, ConverterFailureEmptiesTheSlotsAndDoesNotThrow)
{
    QZVSpringArea area;
    area.blockLength = 128;
    // A convolver left from earlier must not survive a failed load: half a reverb is worse than none.
    const std::vector<float> taps(300, 0.01f);
    installSpringConvolver(area, 3, taps.data(), 300, 1000.0f);
    ASSERT_NE(area.slots[3], nullptr);
    std::string error;
    // A rate the converter refuses (below 8000 Hz): the error stays on the loader's thread.
    std::thread loader([&] { error = loadSpringImpulseResponses(area, 1000.0); });
    loader.join();
    EXPECT_NE(error.find("QZVSRC"), std::string::npos) << error;
    EXPECT_FALSE(area.loaded.load());
    for (const auto& slot : area.slots)
        EXPECT_EQ(slot, nullptr);
}

} // namespace
