// Mutated documents and translations files fed to the reader, the element parser, the merge and
// the drawing. Deterministic (fixed seed) and bounded: it must never crash, hang or let a
// non-finite or out-of-range coordinate into a drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <juce_core/juce_core.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/tests/DrawingTestSupport.h"
#include "platform/gfx/Surface.h"

using nlohmann::json;

namespace
{

// Source of random but repeatable damage. All choices draw from one generator, so adding or
// removing a draw changes every later one for the same seed. The standard does not fix how the
// distributions use the generator, so another standard library may produce other mutations.
class Mutator
{
public:
    explicit Mutator(uint32_t seed) : mRng(seed) {}

    // Gives a number from 0 to n - 1. n must be at least 1; callers check that a container is not
    // empty before using its size.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(mRng); }

    json randomValue()
    {
        // Values around the limits of a byte, a 32-bit integer and a float: 255 and 256,
        // 4294967295 and 4294967296, and 1e39, which a double holds but a float does not.
        static const double numbers[] = {0.0, -1.0, 0.5, 1.5, 3.0, 255.0, 256.0, 4294967295.0, 4294967296.0,
                                         -4294967296.0, 1e-30, 1e6, 1e30, 1e39, -1e300, 1e300};
        switch (below(9))
        {
            case 0: return nullptr;
            case 1: return below(2) == 1;
            case 2: return numbers[below(int(std::size(numbers)))];
            case 3: return static_cast<int64_t>(std::uniform_int_distribution<int64_t>(-300, 300)(mRng));
            case 4: return std::string(below(2) ? "f" : "g");
            case 5: return json::array();
            case 6: return json::object();
            case 7:
            {
                json a = json::array();
                for (int i = below(6); i > 0; --i)
                    a.push_back(below(3) == 0 ? json(numbers[below(int(std::size(numbers)))]) : json(below(20)));
                return a;
            }
            // Looks like a list of points, but the second one overflows a float, so it tests the
            // coordinate check behind the shape check.
            default: return json::array({json::array({below(50), below(50)}), json::array({1e39, 2})});
        }
    }

    // Replaces one value somewhere inside `root` (up to a few levels down), or drops/duplicates one.
    void mutate(json& root)
    {
        json* at = &root;
        // Takes up to four steps down and stops early at a scalar or an empty container. With no
        // steps the root itself is the target, so a whole document may be replaced by a number.
        for (int depth = below(5); depth > 0; --depth)
        {
            if (at->is_array() && !at->empty())
                at = &(*at)[static_cast<size_t>(below(int(at->size())))];
            else if (at->is_object() && !at->empty())
            {
                auto it = at->begin();
                std::advance(it, below(int(at->size())));
                at = &*it;
            }
            else
                break;
        }
        // 0 removes an array member and 1 appends one. Where the target does not allow that, and
        // for 2 and 3, the value is replaced, so replacing is the commonest outcome.
        const int how = below(4);
        if (how == 0 && at->is_array() && !at->empty())
            at->erase(static_cast<size_t>(below(int(at->size()))));
        else if (how == 1 && at->is_array())
            at->push_back(randomValue());
        else
            *at = randomValue();
    }

    // Overwrites one to six characters with JSON punctuation, digits and a few letters. The length
    // stays the same, and the text must not be empty.
    std::string mutateText(std::string text)
    {
        static const char alphabet[] = "[]{}\",:0123456789.-eE ntf";
        // sizeof counts the string's terminating zero, so one is subtracted to keep it out of the
        // choice.
        for (int n = 1 + below(6); n > 0; --n)
            text[static_cast<size_t>(below(int(text.size())))] = alphabet[below(int(sizeof(alphabet) - 1))];
        return text;
    }

private:
    std::mt19937 mRng;
};

// Returns void because the ASSERT macros need it. A failure leaves this function at the first bad
// point, while the calling test goes on.
void expectSaneDrawing(const WYDrawingData& d)
{
    for (const auto& e : d.elements)
        for (const auto& p : e.path.points())
        {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            ASSERT_LE(std::fabs(p.x), kMaxDrawingCoordinate);
            ASSERT_LE(std::fabs(p.y), kMaxDrawingCoordinate);
        }
}

// Draws at a small scale: every path and paint is exercised without painting 902 x 360 pixels.
void drawSmall(const WYDrawingData& d, qzv::gfx::Surface& surface)
{
    auto& canvas = surface.canvas();
    // The surface is reused for many drawings. Restoring to this count undoes the scale, which
    // would otherwise shrink each drawing further, and any saves the drawing left open.
    const int count = canvas.save();
    canvas.clear(0);
    canvas.scale(0.125f, 0.125f);
    d.draw(canvas);
    canvas.restoreToCount(count);
    surface.flush();
    ASSERT_TRUE(surface.healthy());
}

const json& embedded()
{
    // A copy, because the WYDrawingJSON object is a temporary that is gone after this line. It is
    // made on the first call and shared by the tests, which copy from it before they mutate.
    static const json doc = *WYDrawingJSON().load();
    return doc;
}

} // namespace

TEST(DrawingFuzz, MutatedElementsNeverCrashOrLeakBadGeometry)
{
    Mutator m(0x5eed0021u);
    // 902 x 360 at a scale of 0.125 is 112.75 x 45, rounded up to 113 x 45.
    auto surface = qzv::gfx::Surface::makeRaster(113, 45);
    for (int i = 0; i < 1500; ++i)
    {
        // A fresh copy each round, so that damage does not pile up and every failure depends on
        // one to four mutations.
        json elements = embedded().at(i % 2 ? "bg" : "bg-adv");
        for (int n = 1 + m.below(4); n > 0; --n)
            m.mutate(elements);
        // The two numbers may be equal, which leaves a set of one.
        const std::set<int> hidden{m.below(72), m.below(72)};
        for (const char* theme : {"default", "dark"})
        {
            const WYDrawingData d = WYDrawingData::fromJSON(elements, theme, hidden);
            expectSaneDrawing(d);
            drawSmall(d, *surface);
        }
    }
}

TEST(DrawingFuzz, MutatedDocumentTextNeverCrashes)
{
    Mutator m(0x5eed0022u);
    const std::string text = embedded().dump();
    const std::string compressed = drawing_test::gzip(text);
    int parsed = 0;
    for (int i = 0; i < 120; ++i)
    {
        // Damaged text inside a good stream, and damaged streams.
        const json fromText = [&] {
            // The damage is done before compressing, so the checksum is right and the text reaches
            // the JSON parser.
            const std::string gz = drawing_test::gzip(m.mutateText(text));
            return parseGzipJSON(gz.data(), gz.size());
        }();
        std::string bytes = compressed;
        for (int n = 1 + m.below(4); n > 0; --n)
            bytes[static_cast<size_t>(m.below(int(bytes.size())))] = static_cast<char>(m.below(256));
        // In about a quarter of the rounds the stream is also cut, possibly down to no bytes at
        // all.
        if (m.below(4) == 0)
            bytes.resize(static_cast<size_t>(m.below(int(bytes.size()))));
        const json fromBytes = parseGzipJSON(bytes.data(), bytes.size());
        for (const json* doc : {&fromText, &fromBytes})
        {
            if (!doc->is_object())
            {
                EXPECT_TRUE(doc->is_null());
                continue;
            }
            ++parsed;
            for (const char* key : {"bg", "bg-adv"})
                if (const json* v = findDrawingValue(*doc, {key}))
                    expectSaneDrawing(WYDrawingData::fromJSON(*v, "dark", {}));
        }
    }
    // Without this the test would also pass if the reader refused everything and no drawing were
    // ever checked.
    EXPECT_GT(parsed, 0) << "some mutations keep the text valid JSON";
}

TEST(DrawingFuzz, MutatedTranslationsNeverReplaceBuiltInArt)
{
    Mutator m(0x5eed0023u);
    const std::string file = [] {
        juce::MemoryBlock bytes;
        EXPECT_TRUE(juce::File(QZV_DRAWING_TRANSLATIONS).loadFileAsData(bytes));
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }();
    const json translations = parseGzipJSON(file.data(), file.size());
    ASSERT_TRUE(translations.is_object());
    // The uncompressed text is kept so that it can be damaged and compressed again below.
    const std::string fileText = drawing_test::gunzip(file);
    for (int i = 0; i < 60; ++i)
    {
        json mutated = translations;
        for (int n = 1 + m.below(4); n > 0; --n)
            m.mutate(mutated);
        // In about a third of the rounds a random value is planted under a key of the built-in
        // document, the most direct attempt to overwrite it.
        if (m.below(3) == 0 && mutated.is_object())
            mutated[m.below(2) ? "bg" : "clump-labels"] = m.randomValue();
        // The merge writes into the document it is given, so each round needs its own copy to
        // compare with the embedded one.
        json document = embedded();
        const WYTranslationsResult result = mergeTranslations(mutated, document);
        if (result == WYTranslationsResult::Merged)
        {
            EXPECT_EQ(document.at("bg"), embedded().at("bg"));
            EXPECT_EQ(document.at("bg-adv"), embedded().at("bg-adv"));
            EXPECT_EQ(document.at("clump-labels").at("en"), embedded().at("clump-labels").at("en"));
            // The mutation may have removed or spoiled Spanish, so its absence is accepted; what
            // is present must have sane coordinates.
            if (const json* es = findDrawingValue(document, {"clump-labels", "es"}))
                expectSaneDrawing(WYDrawingData::fromJSON(*es, "default", {}));
            // Whatever the file did to a language, its texts show: its own, or English's.
            for (const char* code : {"ko", "es", "zh-Hant"})
            {
                const WYDrawingData groups = textDrawing(document, {"clump-labels"}, code, "default", {});
                EXPECT_FALSE(groups.elements.empty()) << code;
                expectSaneDrawing(groups);
                EXPECT_FALSE(textDrawing(document, {"param-labels", "16"}, code, "dark", {}).elements.empty()) << code;
            }
        }
        // The same through the compressed text, damaged.
        const std::string gz = drawing_test::gzip(m.mutateText(fileText));
        const json parsed = parseGzipJSON(gz.data(), gz.size());
        EXPECT_TRUE(parsed.is_object() || parsed.is_null());
    }
}
