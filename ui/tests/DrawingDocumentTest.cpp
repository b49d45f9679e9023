// The embedded drawing description, its gzip/JSON reader and the shared instance.
#include "ui/drawing/WYDrawingJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/tests/DrawingTestSupport.h"

using drawing_test::gzip;

using nlohmann::json;

namespace
{

// Passes the size explicitly, so zero bytes inside the compressed data do not cut it short.
json parse(const std::string& bytes)
{
    return parseGzipJSON(bytes.data(), bytes.size());
}

} // namespace

// Checks one good stream first, so that the null results below come from the damage and not from
// the helper or the reader refusing everything.
TEST(DrawingDocument, GzipReaderRefusesWhatIsNotOneGoodStream)
{
    const std::string good = gzip(R"({"bg": [1, 2]})");
    EXPECT_EQ(parse(good), json::parse(R"({"bg": [1, 2]})"));
    std::string flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    // A gzip stream ends with four bytes of CRC-32 and four of length, so size - 6 is the third
    // checksum byte. The compressed data stays intact and inflates to valid JSON; only the
    // checksum comparison can refuse it.
    std::string badCrc = good;
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The truncated case loses the four length bytes and one checksum byte, so its compressed data
    // is still whole. The last three cases are sound gzip streams whose text is not strict JSON,
    // which puts the refusal on the JSON parser.
    const Case cases[] = {
        {"empty", ""},
        {"plain JSON, not gzip", R"({"bg": []})"},
        {"truncated", good.substr(0, good.size() - 5)},
        {"damaged", flipped},
        {"checksum wrong", badCrc},
        {"not JSON inside", gzip("{bg: }")},
        {"comments are not JSON", gzip("{\"bg\": [] /* c */}")},
        {"trailing garbage", gzip(R"({"bg": []} x)")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parse(c.bytes).is_null());
    }
    // A null pointer must be refused even when the length claims there are bytes to read.
    EXPECT_TRUE(parseGzipJSON(nullptr, 10).is_null());
}

TEST(DrawingDocument, InflatedSizeIsCapped)
{
    // Spaces around a small value: valid JSON that compresses far below its inflated size.
    constexpr std::size_t limit = 1 << 20;
    // A 1 followed by spaces up to exactly 1048576 bytes. JSON allows trailing white space, so the
    // text parses to the number 1.
    std::string text(limit, ' ');
    text[0] = '1';
    const std::string atLimit = gzip(text);
    EXPECT_EQ(parseGzipJSON(atLimit.data(), atLimit.size(), limit), json(1));
    // One more space keeps the JSON valid, so only the size limit can explain the null result. The
    // limit is inclusive: 1048576 bytes pass, 1048577 do not.
    text.push_back(' ');
    const std::string overLimit = gzip(text);
    EXPECT_TRUE(parseGzipJSON(overLimit.data(), overLimit.size(), limit).is_null());
    static_assert(kMaxInflatedDrawingBytes >= (16u << 20), "room for the real documents");
}

TEST(DrawingDocument, EmbeddedDocumentHasEveryKeyAndItsDigest)
{
    const auto instance = WYDrawingJSON::getInstance();
    const WYDrawingJSON::Document doc = instance->load();
    ASSERT_TRUE(doc->is_object());
    for (const char* key : {"bg", "bg-adv", "clump-labels", "clump-labels-adv", "param-labels", "param-bgs",
                            "param-string-translations", "hud-controls", "flags", "md5"})
        EXPECT_TRUE(doc->contains(key)) << key;
    // For JSON values, empty() is true for null and for an array or object without members, but
    // false for a string, even one of no length.
    EXPECT_TRUE(findDrawingValue(*doc, {"flags", "arm"})->empty());
    // 32 hexadecimal digits (the generator's check compares them with the document's digest).
    const std::string md5 = doc->at("md5").get<std::string>();
    EXPECT_EQ(md5.size(), 32u);
    // Upper-case digits fail too, since the search accepts lower-case ones only.
    EXPECT_EQ(md5.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Every element the generator writes parses, in both themes, with all hideable parameters hidden
// (then no element is left out on their account).
TEST(DrawingDocument, EmbeddedElementsAllParse)
{
    const WYDrawingJSON::Document doc = WYDrawingJSON::getInstance()->load();
    const std::set<int> hidden{10, 11, 12, 13};
    // These pointers lead into the document, so doc has to stay in scope until the loops below are
    // done.
    std::vector<const json*> arrays{&doc->at("bg"), &doc->at("bg-adv"), &doc->at("clump-labels").at("en"),
                                    &doc->at("clump-labels-adv").at("en")};
    for (const auto& [index, perLanguage] : doc->at("param-labels").items())
        arrays.push_back(&perLanguage.at("en"));
    for (const auto& [index, bgs] : doc->at("param-bgs").items())
        arrays.push_back(&bgs);
    // Three levels deep: parameter index, then value, then language. Each English array is
    // collected by itself, so a failure concerns one text.
    for (const auto& [index, values] : doc->at("param-string-translations").items())
        for (const auto& [value, perLanguage] : values.items())
            arrays.push_back(&perLanguage.at("en"));
    for (const json* a : arrays)
        for (const char* theme : {"default", "dark"})
        {
            ASSERT_TRUE(a->is_array());
            EXPECT_FALSE(a->empty());
            // The reader drops an element it cannot parse without reporting it, so a smaller count
            // is the sign of a bad element. An empty array would pass this comparison, hence the
            // check before it.
            EXPECT_EQ(WYDrawingData::fromJSON(*a, theme, hidden).elements.size(), a->size());
        }
    // Only the elements of hideable parameters carry the rule, and there are some.
    int tied = 0;
    for (const json& e : doc->at("bg"))
        if (e.contains("hideIfParametersVisible"))
        {
            ++tied;
            // An index outside the hidden set would make the reader leave the element out above,
            // and the counts would differ for a reason other than parsing.
            for (const json& i : e.at("hideIfParametersVisible"))
                EXPECT_TRUE(hidden.count(i.get<int>()));
        }
    EXPECT_GT(tied, 0);
}

TEST(DrawingDocument, LookupsNeverInsert)
{
    // The four failing paths end differently: a missing language, a step into a string, a missing
    // first key and a document that is null. Each must give a null pointer rather than an
    // exception.
    const json doc = json::parse(R"({"clump-labels": {"en": [1]}, "bg": "text"})");
    const json before = doc;
    EXPECT_EQ(findDrawingValue(doc, {"clump-labels", "ko"}), nullptr);
    EXPECT_EQ(findDrawingValue(doc, {"bg", "x"}), nullptr);
    EXPECT_EQ(findDrawingValue(doc, {"nothing", "en"}), nullptr);
    EXPECT_EQ(findDrawingValue(json(), {"bg"}), nullptr);
    ASSERT_NE(findDrawingValue(doc, {"clump-labels", "en"}), nullptr);
    EXPECT_EQ(*findDrawingValue(doc, {"clump-labels", "en"}), json::array({1}));
    EXPECT_EQ(doc, before);
}

TEST(DrawingDocument, SharedInstanceLivesWhileHeld)
{
    auto first = WYDrawingJSON::getInstance();
    EXPECT_EQ(WYDrawingJSON::getInstance(), first);
    const WYDrawingJSON* address = first.get();
    // A weak pointer observes the instance without keeping it alive, so it expires as soon as
    // first lets go, provided nobody else owns a reference.
    std::weak_ptr<WYDrawingJSON> watch = first;
    first.reset();
    EXPECT_TRUE(watch.expired()) << "the cache holds no strong reference";
    auto second = WYDrawingJSON::getInstance();
    EXPECT_TRUE(second->load()->is_object());
    (void)address;

    // Threads asking at once share one instance.
    second.reset();
    // Each thread writes its own slot and the vector is not resized meanwhile, so the slots need
    // no lock. They are read after the joins. The slots also hold the instance alive, so a later
    // thread finds the one an earlier thread got.
    std::vector<std::shared_ptr<WYDrawingJSON>> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = WYDrawingJSON::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (const auto& g : got)
        EXPECT_EQ(g, got[0]);
}

// A failed load is a valid pointer to a JSON null, not a null pointer. Callers can therefore
// dereference the document and pass it to findDrawingValue, which reports the key as missing.
TEST(DrawingDocument, ADocumentThatFailedToLoadIsNull)
{
    WYDrawingJSON instance(parseGzipJSON("damaged", 7));
    ASSERT_NE(instance.load(), nullptr);
    EXPECT_TRUE(instance.load()->is_null());
    EXPECT_EQ(findDrawingValue(*instance.load(), {"bg"}), nullptr);
}
