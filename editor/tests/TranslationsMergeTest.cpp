// The translations file: what it may add, and every way it is refused.
#include "editor/drawing/WYTranslations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <juce_core/juce_core.h>

#include "editor/drawing/WYDrawingJSON.h"
#include "editor/tests/DrawingTestSupport.h"

using nlohmann::json;

namespace
{

// A small document with one example of each nesting: backgrounds without languages, group labels
// with the language right under the key, parameter labels with one index above it, and value
// strings with two. The English entries are there so that a merge that replaced or dropped them
// would show up.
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

// Gives each test a folder of its own. The temporary file object only supplies a unique path;
// SetUp makes a directory there, and TearDown removes it with everything the test wrote.
class TranslationsFile : public ::testing::Test
{
protected:
    void SetUp() override { mFolder.getFile().createDirectory(); }
    void TearDown() override { mFolder.getFile().deleteRecursively(); }
    // Writes by pointer and length, so zero bytes inside gzip data survive. The returned path is
    // absolute, as the merge expects: a relative one counts as no file.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const juce::File f = mFolder.getFile().getChildFile(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f.getFullPathName().toStdString();
    }
    juce::TemporaryFile mFolder;
};

} // namespace

TEST(TranslationsMerge, AddsLanguagesOnly)
{
    struct Case
    {
        const char* name;
        const char* file;
        WYTranslationsResult result;
        const char* expectedChanges; // merged into the document where the merge succeeds
    };
    // Two outcomes are easy to confuse. Members that may not be changed, such as backgrounds,
    // English or unknown codes, are passed over and the merge still succeeds. A wrong shape on the
    // way to a language, or a language that is not an array, is a conflict, even after a good
    // member. Index "30" shows that an entry missing from the document is created.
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
        // A fresh copy for each case, so that languages added by one case cannot hide a failure in
        // the next.
        json copy = kDocument;
        EXPECT_EQ(mergeTranslations(json::parse(c.file), copy), c.result);
        // For refusals only the result is compared here; that a refused file leaves the published
        // document alone is checked through mergeTranslationsFile below.
        if (c.expectedChanges != nullptr)
        {
            json expected = kDocument;
            // A JSON merge patch joins objects member by member and replaces arrays whole, which
            // gives the expected document by a separate route. An empty object, as in the English
            // case, changes nothing where the entry already exists.
            expected.merge_patch(json::parse(c.expectedChanges));
            EXPECT_EQ(copy, expected);
        }
    }
}

TEST_F(TranslationsFile, MergesIntoACopyAndPublishesIt)
{
    WYDrawingJSON instance(kDocument);
    // Taken before the merge and kept, this stands for a reader that is still using the old
    // document while the new one is published.
    const WYDrawingJSON::Document before = instance.load();
    const std::string path = write("ok.gz", drawing_test::gzip(R"({"clump-labels": {"es": [{"tag": "es"}]}})"));
    EXPECT_EQ(mergeTranslationsFile(instance, path), WYTranslationsResult::Merged);
    EXPECT_EQ(*before, kDocument) << "the published document is never changed in place";
    // Each load() asks for the current document again, so this sees the merged one, while the
    // handle taken earlier still shows the old text.
    ASSERT_NE(findDrawingValue(*instance.load(), {"clump-labels", "es"}), nullptr);
    EXPECT_NE(findDrawingValue(*instance.load(), {"clump-labels", "en"}), nullptr);
}

TEST_F(TranslationsFile, RefusedFilesLeaveTheDocumentAlone)
{
    // A file one byte over the cap, made sparse so the test writes almost nothing.
    const std::string large = (mFolder.getFile().getChildFile("large.gz")).getFullPathName().toStdString();
    {
        std::ofstream out(large, std::ios::binary);
        // Seeking to the cap and writing a single byte gives a size of the cap plus one. The
        // surrounding block closes the stream, so the full size is on disk before the merge looks
        // at it.
        out.seekp(kMaxTranslationsFileBytes);
        out.put('\0');
    }
    struct Case
    {
        const char* name;
        std::string path;
        WYTranslationsResult result;
    };
    // The corrupt file starts with a real gzip header, so it fails in decompression and not on its
    // first bytes. Plain JSON is refused as well: the content has to be gzip. A folder, an empty
    // path and a relative path are all reported like a missing file.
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
        WYDrawingJSON instance(kDocument);
        const WYDrawingJSON::Document before = instance.load();
        EXPECT_EQ(mergeTranslationsFile(instance, c.path), c.result);
        // Compares the handles first and the contents after: equal handles show that no new
        // document was published, and the content check shows that the old one was not edited in
        // place.
        EXPECT_EQ(instance.load(), before) << "nothing published";
        EXPECT_EQ(*instance.load(), kDocument);
    }
}

TEST_F(TranslationsFile, MergesOnceFromTheConfiguredPath)
{
    const std::string first = write("first.gz", drawing_test::gzip(R"({"clump-labels": {"es": []}})"));
    // Adds a different language from the first file, so the final check can tell which of the two
    // was read.
    const std::string second = write("second.gz", drawing_test::gzip(R"({"clump-labels": {"fr": []}})"));
    WYDrawingJSON instance(kDocument);
    ::setenv("QZV_TRANSLATIONS_FILE", first.c_str(), 1);
    EXPECT_EQ(translationsFilePath(), first);
    // The variable is set before the threads start and changed only after they are joined, because
    // setenv must not run while another thread may be reading the environment.
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&instance] {
            // The three calls may overlap. One that arrives while another is merging must not
            // return early, or the lookup after it would still find the document without Spanish.
            ensureTranslationsMerged(instance);
            // Every caller past the gate reads the merged document.
            EXPECT_NE(findDrawingValue(*instance.load(), {"clump-labels", "es"}), nullptr);
        });
    for (auto& t : threads)
        t.join();
    ::setenv("QZV_TRANSLATIONS_FILE", second.c_str(), 1);
    // The variable now names the second file, but the merge has already been done, so this call
    // must leave the document as it is.
    ensureTranslationsMerged(instance);
    EXPECT_EQ(findDrawingValue(*instance.load(), {"clump-labels", "fr"}), nullptr) << "the file is read once";
    ::unsetenv("QZV_TRANSLATIONS_FILE");
}

// The committed second-language file merges into the embedded document: every group and control
// label has its Spanish drawing beside the English one.
TEST(TranslationsMerge, CommittedFileCoversTheEmbeddedTexts)
{
    // Without an argument the instance holds the embedded document, so this test covers the real
    // drawings and not the small sample above.
    WYDrawingJSON instance;
    ASSERT_EQ(mergeTranslationsFile(instance, QZV_DRAWING_TRANSLATIONS), WYTranslationsResult::Merged);
    const WYDrawingJSON::Document doc = instance.load();
    for (const char* key : {"clump-labels", "clump-labels-adv"})
    {
        // Needed beside the size comparison, which two empty lists would also pass.
        EXPECT_FALSE(findDrawingValue(*doc, {key, "es"})->empty()) << key;
        // Equal counts mean that each English group drawing has a counterpart; the drawings
        // themselves are not compared.
        EXPECT_EQ(findDrawingValue(*doc, {key, "es"})->size(), findDrawingValue(*doc, {key, "en"})->size());
    }
    // Walks the parameters present after the merge, so an index that the translations file adds
    // without an English label fails here too.
    for (const auto& [index, perLanguage] : doc->at("param-labels").items())
        EXPECT_TRUE(perLanguage.contains("es") && perLanguage.contains("en")) << index;
    // A new instance that has had no merge supplies the reference, so any change to the background
    // would show.
    EXPECT_EQ(doc->at("bg"), WYDrawingJSON().load()->at("bg"));
}
