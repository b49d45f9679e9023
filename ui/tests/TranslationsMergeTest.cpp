// The translations file: what it may add, and every way it is refused.
#include "ui/drawing/WYTranslations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/tests/DrawingTestSupport.h"

using nlohmann::json;

namespace
{

// Languages sit at three depths here: directly below the key (clump-labels), below one index
// (param-labels) and below two (param-string-translations). The merge cases copy this document and
// compare against it, so an entry added here also changes what they expect.
const json kDocument = json::parse(R"({
  "bg": [{"tag": "page"}],
  "bg-adv": [{"tag": "pane"}],
  "clump-labels": {"en": [{"tag": "en group"}]},
  "clump-labels-adv": {"en": []},
  "param-labels": {"12": {"en": [{"tag": "en label"}]}},
  "param-string-translations": {"4": {"0": {"en": [{"tag": "en off"}]}}},
  "hud-controls": {},
  "md5": "0123"
})");

// The temporary name is turned into a directory before a test and removed with its contents
// afterwards, so files of the same name written by two tests do not meet.
class TranslationsFile : public ::testing::Test
{
protected:
    void SetUp() override { mFolder.getFile().createDirectory(); }
    void TearDown() override { mFolder.getFile().deleteRecursively(); }
    // Returns the absolute path, because a relative one is expected to count as no file. The size
    // goes along with the pointer, so zero bytes inside gzip data are written too.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const juce::File f = mFolder.getFile().getChildFile(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f.getFullPathName().toStdString();
    }
    juce::TemporaryFile mFolder;
};

} // namespace

// Works on parsed JSON without a file: each row is merged into its own copy of kDocument, and the
// result code is checked first, then the copy where the merge succeeds.
TEST(TranslationsMerge, AddsLanguagesOnly)
{
    struct Case
    {
        const char* name;
        const char* file;
        WYTranslationsResult result;
        // Null marks a refused row, for which the result code is checked and the copy is not.
        const char* expectedChanges; // merged into the document where the merge succeeds
    };
    // An expected change can be smaller than the file. In the English row both "en" arrays must be
    // dropped, and the patch {"param-labels": {"12": {}}} adds nothing to the existing "12", so
    // the copy has to equal kDocument. In the row for one parameter, "30" is absent from kDocument
    // and has to be created.
    const Case cases[] = {
        {"a language is added, English kept", R"({"clump-labels": {"ko": [{"tag": "ko"}]}})",
         WYTranslationsResult::Merged, R"({"clump-labels": {"ko": [{"tag": "ko"}]}})"},
        {"a language under one parameter", R"({"param-labels": {"12": {"ja": []}, "30": {"es": [1]}}})",
         WYTranslationsResult::Merged, R"({"param-labels": {"12": {"ja": []}, "30": {"es": [1]}}})"},
        {"three levels deep", R"({"param-string-translations": {"4": {"0": {"es": [2]}, "1": {"es": [3]}}}})",
         WYTranslationsResult::Merged, R"({"param-string-translations": {"4": {"0": {"es": [2]}, "1": {"es": [3]}}}})"},
        {"backgrounds cannot be replaced", R"({"bg": [], "bg-adv": {"x": 1}, "md5": "f", "flags": 3})",
         WYTranslationsResult::Merged, "{}"},
        {"English cannot be replaced", R"({"clump-labels": {"en": []}, "param-labels": {"12": {"en": []}}})",
         WYTranslationsResult::Merged, R"({"param-labels": {"12": {}}})"},
        {"unknown codes are ignored", R"({"clump-labels": {"xx": [], "es": []}})", WYTranslationsResult::Merged,
         R"({"clump-labels": {"es": []}})"},
        {"a whole key as an array", R"({"param-labels": []})", WYTranslationsResult::Conflict, nullptr},
        {"an index level not an object", R"({"param-labels": {"12": [1]}})", WYTranslationsResult::Conflict, nullptr},
        {"a language not an element array", R"({"clump-labels": {"es": {"0": 1}}})", WYTranslationsResult::Conflict,
         nullptr},
        {"a conflict after a good member", R"({"clump-labels": {"es": []}, "param-labels": "x"})",
         WYTranslationsResult::Conflict, nullptr},
        {"top level not an object", "[1]", WYTranslationsResult::NotJson, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        json copy = kDocument;
        EXPECT_EQ(mergeTranslations(json::parse(c.file), copy), c.result);
        if (c.expectedChanges != nullptr)
        {
            json expected = kDocument;
            // A merge patch descends into objects and replaces arrays whole, so {"12": {"ja": []}}
            // puts "ja" beside the existing "en" instead of replacing the entry. A null in a patch
            // would delete its key.
            expected.merge_patch(json::parse(c.expectedChanges));
            EXPECT_EQ(copy, expected);
        }
    }
}

// Follows the whole path of a good file: unzip, parse, merge, publish. The new language must be
// found through a fresh load, with English still beside it.
TEST_F(TranslationsFile, MergesIntoACopyAndPublishesIt)
{
    WYDrawingJSON instance(kDocument);
    // Taken before the merge, so that it still refers to the earlier document once a new one is
    // published.
    const WYDrawingJSON::Document before = instance.load();
    const std::string path = write("ok.gz", drawing_test::gzip(R"({"clump-labels": {"es": [{"tag": "es"}]}})"));
    EXPECT_EQ(mergeTranslationsFile(instance, path), WYTranslationsResult::Merged);
    EXPECT_EQ(*before, kDocument) << "the published document is never changed in place";
    ASSERT_NE(findDrawingValue(*instance.load(), {"clump-labels", "es"}), nullptr);
    EXPECT_NE(findDrawingValue(*instance.load(), {"clump-labels", "en"}), nullptr);
}

// Each row stops the merge for a different reason, from a path that names no file to a conflict
// inside well-formed JSON. Whatever the reason, the instance must go on publishing the same
// document.
TEST_F(TranslationsFile, RefusedFilesLeaveTheDocumentAlone)
{
    // A file one byte over the cap, made sparse so the test writes almost nothing.
    const std::string large = (mFolder.getFile().getChildFile("large.gz")).getFullPathName().toStdString();
    {
        std::ofstream out(large, std::ios::binary);
        // Seeking to offset N and writing one byte gives a file of N + 1 bytes. The surrounding
        // block closes the stream, so that byte has reached the file before its size matters.
        out.seekp(kMaxTranslationsFileBytes);
        out.put('\0');
    }
    struct Case
    {
        const char* name;
        std::string path;
        WYTranslationsResult result;
    };
    // Valid JSON is not enough: the plain text row is refused for want of compression, and the
    // gzipped array because the top level must be an object. Both count as NotJson, whereas a
    // wrong shape below a known key is a Conflict.
    const Case cases[] = {
        {"too large", large, WYTranslationsResult::TooLarge},
        {"corrupt", write("corrupt.gz", "\x1f\x8b\x08 not really gzip"), WYTranslationsResult::NotJson},
        {"plain text", write("plain.gz", R"({"clump-labels": {"es": []}})"), WYTranslationsResult::NotJson},
        {"gzip of not JSON", write("text.gz", drawing_test::gzip("hola")), WYTranslationsResult::NotJson},
        {"gzip of an array", write("array.gz", drawing_test::gzip("[]")), WYTranslationsResult::NotJson},
        {"conflict", write("conflict.gz", drawing_test::gzip(R"({"clump-labels": [1]})")), WYTranslationsResult::Conflict},
        {"missing", mFolder.getFile().getChildFile("none.gz").getFullPathName().toStdString(),
         WYTranslationsResult::NoFile},
        {"a folder", mFolder.getFile().getFullPathName().toStdString(), WYTranslationsResult::NoFile},
        {"empty path", "", WYTranslationsResult::NoFile},
        {"relative path", "0052_i18n.gz", WYTranslationsResult::NoFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new instance per row keeps a document published by mistake in one row from affecting
        // the next.
        WYDrawingJSON instance(kDocument);
        const WYDrawingJSON::Document before = instance.load();
        EXPECT_EQ(mergeTranslationsFile(instance, c.path), c.result);
        // Compares the handles and not the contents, so publishing even an identical copy would
        // fail here. The next line then checks that the document was not changed in place.
        EXPECT_EQ(instance.load(), before) << "nothing published";
        EXPECT_EQ(*instance.load(), kDocument);
    }
}

// Three threads ask for the merge at once, and each must find Spanish as soon as its call returns.
// A later call with another path configured must not read that file.
TEST_F(TranslationsFile, MergesOnceFromTheConfiguredPath)
{
    const std::string first = write("first.gz", drawing_test::gzip(R"({"clump-labels": {"es": []}})"));
    const std::string second = write("second.gz", drawing_test::gzip(R"({"clump-labels": {"fr": []}})"));
    WYDrawingJSON instance(kDocument);
    ::setenv("QZV_TRANSLATIONS_FILE", first.c_str(), 1);
    EXPECT_EQ(translationsFilePath(), first);
    // The path is in the environment before the threads start and is changed after they are
    // joined, because setenv may not run while another thread reads the environment.
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&instance] {
            ensureTranslationsMerged(instance);
            // Every caller past the gate reads the merged document.
            EXPECT_NE(findDrawingValue(*instance.load(), {"clump-labels", "es"}), nullptr);
        });
    for (auto& t : threads)
        t.join();
    ::setenv("QZV_TRANSLATIONS_FILE", second.c_str(), 1);
    // Had this call read the second file, "fr" would now be in the document. Its absence shows
    // that the first merge settled the matter.
    ensureTranslationsMerged(instance);
    EXPECT_EQ(findDrawingValue(*instance.load(), {"clump-labels", "fr"}), nullptr) << "the file is read once";
    ::unsetenv("QZV_TRANSLATIONS_FILE");
}

// The committed translations file merges into the embedded document, and every language the
// editor offers has every text English has: each group label, control label and choice word, with
// an outline (so none of them falls back to English for want of a drawing).
TEST(TranslationsMerge, CommittedFileCoversTheEmbeddedTexts)
{
    // The multiplier's modes are drawn as pictures, the same in every language.
    const std::string kPictureChoices = "14";
    // Built without a document of its own, so the committed file is merged into the embedded one.
    WYDrawingJSON instance;
    ASSERT_EQ(mergeTranslationsFile(instance, QZV_DRAWING_TRANSLATIONS), WYTranslationsResult::Merged);
    const WYDrawingJSON::Document doc = instance.load();
    // A missing value counts as having no outline. One element with a non-empty path is enough, so
    // an element without one may stand beside it.
    const auto hasOutline = [](const json* elements) {
        if (elements == nullptr)
            return false;
        const WYDrawingData d = WYDrawingData::fromJSON(*elements, "default", {});
        return std::any_of(d.elements.begin(), d.elements.end(), [](const auto& e) { return !e.path.isEmpty(); });
    };
    for (const char* code : {"ko", "ja", "pt", "fr", "it", "es", "zh-Hans", "zh-Hant"})
    {
        SCOPED_TRACE(code);
        int texts = 0;
        for (const char* key : {"clump-labels", "clump-labels-adv"})
        {
            // Stops the test when the group is absent, because the size comparison below
            // dereferences the same lookup.
            ASSERT_NE(findDrawingValue(*doc, {key, code}), nullptr) << key;
            EXPECT_TRUE(hasOutline(findDrawingValue(*doc, {key, code}))) << key;
            // The outline check passes with a single drawn element. Comparing the count with
            // English also catches a translation that has lost some of its elements.
            EXPECT_EQ(findDrawingValue(*doc, {key, code})->size(), findDrawingValue(*doc, {key, "en"})->size());
        }
        for (const auto& [index, perLanguage] : doc->at("param-labels").items())
        {
            // The lookup starts at the entry of one parameter, so the path is the language code
            // alone.
            EXPECT_TRUE(hasOutline(findDrawingValue(perLanguage, {code}))) << "label " << index;
            ++texts;
        }
        for (const auto& [index, values] : doc->at("param-string-translations").items())
            for (const auto& [value, perLanguage] : values.items())
            {
                // Left out before the count, so the picture choices do not help to reach the
                // minimum below.
                if (index == kPictureChoices)
                    continue;
                // The line and power switches set a state whose word is the English one ("On" in
                // French) in their own font, as in English: no drawing of it.
                if ((index == "0" || index == "1" || index == "6") && findDrawingValue(perLanguage, {code}) == nullptr)
                    continue;
                EXPECT_TRUE(hasOutline(findDrawingValue(perLanguage, {code}))) << "choice " << index << "/" << value;
                ++texts;
            }
        // Guards against loops that pass because they found nothing to check. Control labels and
        // choice words are counted, group labels and the skipped choices are not.
        EXPECT_GT(texts, 60);
    }
    // A second, unmerged instance supplies the background to compare with: the merge must have
    // left it as it was.
    EXPECT_EQ(doc->at("bg"), WYDrawingJSON().load()->at("bg"));
}

namespace
{

// A small filled triangle whose left edge is at x: tells the drawings of a test apart.
json outlined(int x, const json& extra = json::object())
{
    // For x = 2 the corners are (2, 0), (3, 0) and (3, 1), so the bounds start at 2 on the left.
    // That left edge is what the fallback cases look at.
    json e = {{"default", {{"fill", {"f", 4278190080u}}}},
              {"sk_pts", {{x, 0}, {x + 1, 0}, {x + 1, 1}}},
              {"sk_verbs", {0, 1, 1, 5}}};
    // Keys in extra replace those of the same name, which is how a case swaps in damaged
    // "sk_verbs" while keeping the points.
    e.update(extra);
    return e;
}

// Where each element's outline lies: what a drawing shows.
std::vector<std::array<float, 4>> outlines(const WYDrawingData& d)
{
    // Holds one entry per element in drawing order, so two drawings compare equal when the bounds
    // of their elements agree, even if the curves inside differ.
    std::vector<std::array<float, 4>> out;
    for (const auto& e : d.elements)
    {
        const auto b = e.path.bounds();
        out.push_back({b.left, b.top, b.right, b.bottom});
    }
    return out;
}

} // namespace

// A label, a value word or a whole language that the document lacks shows the English one: never
// an empty place. The drawings here: English at x 1, the language's own at x 2.
TEST(TranslationsFallback, EachMissingTextShowsEnglish)
{
    struct Case
    {
        const char* name;
        json korean;         // what "ko" holds beside "en"; null: nothing
        std::string code;    // the language asked for
        std::set<int> hidden;
        int shownLeft;       // left edge of what shows; -1: nothing
    };
    // The rows separate text that is missing or cannot be drawn, which falls back to English at 1,
    // from text that is deliberately hidden, which must not. The last two rows use the same
    // element and differ in the hidden set: with 10 absent from it nothing shows, with 10 in it
    // the language's own drawing at 2 does.
    const Case cases[] = {
        {"its own", json::array({outlined(2)}), "ko", {}, 2},
        {"absent", nullptr, "ko", {}, 1},
        {"an empty array", json::array(), "ko", {}, 1},
        {"only damaged elements", json::array({outlined(2, {{"sk_verbs", {0, 3, 5}}})}), "ko", {}, 1},
        {"elements without an outline", json::array({json{{"tag", "ko"}}}), "ko", {}, 1},
        {"not an element array", "ko", "ko", {}, 1},
        {"English asked for", json::array({outlined(2)}), "en", {}, 1},
        {"an unknown code", json::array({outlined(2)}), "", {}, 1},
        // Hidden with its parameter is not missing: nothing shows, not English.
        {"hidden with its parameter", json::array({outlined(2, {{"hideIfParametersVisible", {10}}})}), "ko", {}, -1},
        {"shown when its parameter is hidden", json::array({outlined(2, {{"hideIfParametersVisible", {10}}})}), "ko",
         {10}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // In these braces an object is a list of key and value pairs, hence the doubled braces at
        // each level. The element lists are made with json::array so that they cannot be taken for
        // objects.
        json document = {{"param-labels", {{"12", {{"en", json::array({outlined(1)})}}}}}};
        // A null row leaves "ko" out altogether instead of storing a null under it.
        if (!c.korean.is_null())
            document["param-labels"]["12"]["ko"] = c.korean;
        const WYDrawingData shown = textDrawing(document, {"param-labels", "12"}, c.code, "default", c.hidden);
        if (c.shownLeft < 0)
        {
            EXPECT_TRUE(shown.elements.empty());
            continue;
        }
        // Exactly one element proves that one language is shown and not both, and makes the index
        // below valid.
        ASSERT_EQ(shown.elements.size(), 1u);
        EXPECT_EQ(outlines(shown)[0][0], static_cast<float>(c.shownLeft));
    }
    // No English either, or no such label: nothing, and nothing fails.
    const json onlyKorean = {{"param-labels", {{"12", {{"ko", "x"}}}}}};
    EXPECT_TRUE(textDrawing(onlyKorean, {"param-labels", "12"}, "ko", "default", {}).elements.empty());
    EXPECT_TRUE(textDrawing(onlyKorean, {"param-labels", "13"}, "ko", "default", {}).elements.empty());
    // Here the document itself is an array, so not even the first key can be looked up.
    EXPECT_TRUE(textDrawing(json::array(), {"param-labels", "12"}, "ko", "default", {}).elements.empty());
}

// The committed file with pieces cut out, and cut short: what it lacks shows in English, what it
// keeps in its own language.
TEST_F(TranslationsFile, PartialAndDamagedFilesShowEnglish)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(QZV_DRAWING_TRANSLATIONS).loadFileAsData(bytes));
    // The length is given explicitly, because compressed data may contain zero bytes that would
    // end a plain C string early.
    const std::string real(static_cast<const char*>(bytes.getData()), bytes.getSize());
    json partial = json::parse(drawing_test::gunzip(real));
    // These three removals must match the rows marked as cut in the table below.
    partial["param-labels"]["16"].erase("ko");
    partial["param-string-translations"]["4"]["0"].erase("ja");
    partial["clump-labels"].erase("ja");
    // Half of the compressed bytes is an incomplete stream, so the whole file is refused and not
    // even its intact first half is used.
    const std::string damaged = real.substr(0, real.size() / 2);

    struct Text
    {
        std::vector<std::string> keys;
        const char* code;
        bool cut; // taken out of the partial file
    };
    // Cut texts stand next to kept ones that differ in one respect: label 16 is cut in Korean but
    // 17 is kept, and choice 4/0 is cut in Japanese but kept in Korean. A fallback that switched a
    // whole language or a whole key to English would fail.
    const Text texts[] = {
        {{"param-labels", "16"}, "ko", true},     {{"param-labels", "17"}, "ko", false},
        {{"param-string-translations", "4", "0"}, "ja", true},
        {{"param-string-translations", "4", "0"}, "ko", false},
        {{"clump-labels"}, "ja", true},           {{"clump-labels"}, "ko", false},
        {{"clump-labels-adv"}, "ja", false},
    };
    // The key path is written as a braced list, whose length is fixed in the source, so each depth
    // needs its own call. It handles one to three keys; a fourth would be ignored.
    const auto drawingAt = [](const nlohmann::json& document, const Text& t, const std::string& code) {
        if (t.keys.size() == 1)
            return textDrawing(document, {t.keys[0]}, code, "default", {});
        if (t.keys.size() == 2)
            return textDrawing(document, {t.keys[0], t.keys[1]}, code, "default", {});
        return textDrawing(document, {t.keys[0], t.keys[1], t.keys[2]}, code, "default", {});
    };
    for (const bool isDamaged : {false, true})
    {
        SCOPED_TRACE(isDamaged ? "damaged" : "partial");
        // Starting again from the embedded document keeps languages merged in the partial pass out
        // of the damaged one.
        WYDrawingJSON instance;
        const std::string file = write("file.gz", isDamaged ? damaged : drawing_test::gzip(partial.dump()));
        EXPECT_EQ(mergeTranslationsFile(instance, file),
                  isDamaged ? WYTranslationsResult::NotJson : WYTranslationsResult::Merged);
        const WYDrawingJSON::Document document = instance.load();
        for (const Text& t : texts)
        {
            SCOPED_TRACE(t.keys.back() + " " + t.code);
            const WYDrawingData english = drawingAt(*document, t, "en");
            const WYDrawingData shown = drawingAt(*document, t, t.code);
            // Without these two checks, a pair of empty drawings would compare equal and pass as a
            // fallback.
            ASSERT_FALSE(english.elements.empty());
            ASSERT_FALSE(shown.elements.empty());
            // After a damaged file nothing was merged, so even the texts not marked as cut must
            // look like English. Otherwise a kept text is recognised by bounds that differ from
            // the English ones.
            if (isDamaged || t.cut)
                EXPECT_EQ(outlines(shown), outlines(english));
            else
                EXPECT_NE(outlines(shown), outlines(english));
        }
    }
}
