// The editor's face as boxes: for every control the window shows, at 100 % with the pane open and
// closed, in every language that ships, the box of its value text (asked of the control), its
// labels and scale numbers (from the drawing description) and what it draws itself (its track,
// thumb travel, body, arrows, field) must lie inside its card and its own bounds, and must not
// overlap one another or another control's. A label that runs into a value, a box cut by its card
// or a translation wider than its place fails here, before anybody has to see it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/WYNIndexedControl.h"
#include "controls/WYNNumberControl.h"
#include "controls/WYNSlider.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/text/WYNTextLine.h"
#include "editor/tests/EditorTestSupport.h"
#include "productdef/WYNLanguage.h"
#include "productdef/WYValueCurves.h"

namespace
{
// An element's tag, or "" (json::value's own default path trips g++'s null-dereference warning).
std::string tagOf(const nlohmann::json& element)
{
    const auto found = element.find("tag");
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}
using editor_window_test::EditorFixture;
using Box = juce::Rectangle<float>;
using Json = nlohmann::json;

// Boxes may touch; they overlap when they share more than this much in both directions.
constexpr float kSlack = 0.05f;

bool overlap(const Box& a, const Box& b)
{
    const Box i = a.getIntersection(b);
    return i.getWidth() > kSlack && i.getHeight() > kSlack;
}

bool inside(const Box& inner, const Box& outer)
{
    return inner.getX() >= outer.getX() - kSlack && inner.getY() >= outer.getY() - kSlack &&
           inner.getRight() <= outer.getRight() + kSlack && inner.getBottom() <= outer.getBottom() + kSlack;
}

struct Owned
{
    Box box;
    std::string what;
    int control = -1;  // parameter index, or -1 for a group title
    bool label = false;
    bool value = false;
};

// A word (a control's label or a group title) on the same line as another word or a value text
// keeps at least this far from it, so that the two never read as one.
constexpr float kWordSpace = 2.0f;

bool isWord(const Owned& o)
{
    return o.what == "label" || o.what.rfind("group ", 0) == 0 || o.what.rfind("label ", 0) == 0;
}

bool tooClose(const Owned& x, const Owned& y)
{
    const bool words = (isWord(x) && (isWord(y) || y.value)) || (isWord(y) && x.value);
    return overlap(words ? x.box.expanded(kWordSpace, 0.0f) : x.box, y.box);
}

std::string describe(const Box& b)
{
    std::ostringstream s;
    s << "(" << b.getX() << ", " << b.getY() << ", " << b.getWidth() << " x " << b.getHeight() << ")";
    return s.str();
}

Box elementBounds(const Json& element)
{
    const Json& b = element.at("bounds");
    return {b.at(0).get<float>(), b.at(1).get<float>(), b.at(2).get<float>(), b.at(3).get<float>()};
}

const Json& emptyArray()
{
    static const Json empty = Json::array();
    return empty;
}

const Json& lookup(const Json& document, std::initializer_list<std::string_view> keys)
{
    const Json* value = findDrawingValue(document, keys);
    return value != nullptr && value->is_array() ? *value : emptyArray();
}

// The translations file that ships beside the plug-in, as built from the repository.
Json translationsFile()
{
    juce::MemoryBlock bytes;
    juce::File(QZV_DRAWING_TRANSLATIONS).loadFileAsData(bytes);
    return parseGzipJSON(bytes.getData(), bytes.getSize());
}

// English and every language the translations file carries control labels for.
std::vector<std::string> shippedLanguages(const Json& translations)
{
    std::set<std::string> codes;
    if (const Json* labels = findDrawingValue(translations, {"param-labels"}); labels != nullptr && labels->is_object())
        for (const auto& [index, languages] : labels->items())
            if (languages.is_object())
                for (const auto& [code, elements] : languages.items())
                    codes.insert(code);
    codes.erase("en");
    std::vector<std::string> out{"en"};
    out.insert(out.end(), codes.begin(), codes.end());
    return out;
}

int languageIndex(const std::string& code)
{
    for (int l = 0; l <= WYNLanguage::None; ++l)
        if (WYNLanguage::toLanguageCode(static_cast<WYNLanguage::Language>(l)) == code)
            return l;
    return -1;
}

// ---- value texts -----------------------------------------------------------------------------

// The controls answer for their value texts themselves where they know how; until then the same
// placement as their painters', from what they publish.
template <typename Control>
std::vector<Box> valueTextBoxes(Control& control, int language)
{
    if constexpr (requires { control.getValueTextBoxes(); })
    {
        (void)language;
        return control.getValueTextBoxes();
    }
    else
    {
        std::vector<Box> boxes;
        const auto toBox = [](const qzv::gfx::Rect& r) { return Box(r.left, r.top, r.width(), r.height()); };
        const WYParameterSpec& spec = control.getSpec();
        const WYRectangle& v = spec.mValueArea;
        const auto centred = [&](const qzv::gfx::Rect& extent) {
            return Box(v.mX + (v.mWidth - extent.width()) / 2.0f, v.mY + (v.mHeight - extent.height()) / 2.0f,
                       extent.width(), extent.height());
        };
        if (auto* indexed = dynamic_cast<WYNIndexedControl*>(&control))
        {
            for (std::size_t k = 0; k < spec.mValueTexts.size(); ++k)
            {
                const WYDrawingData drawing = WYNIndexedControl::loadChoiceDrawing(
                    control.getParameterIndex(), static_cast<int>(k), language, 0);
                if (!drawing.elements.empty())
                {
                    boxes.push_back(centred(WYNIndexedControl::drawingExtent(drawing)));
                    continue;
                }
                // A switch without a drawing prints its record text, shaped as the control shapes it.
                WYNValueText text;
                text.clear(0);
                appendTextLine(text.lines, WYNIndexedControl::recordText(spec.mValueTexts[k]).toStdString(),
                               WYNTextStyle(0, 0xFF000000u, 1, 0xff111111, 0, 14.0f));
                if (!text.bounds().isEmpty())
                    boxes.push_back(centred(text.bounds()));
            }
            (void)indexed;
        }
        else if (dynamic_cast<WYNNumberControl*>(&control) != nullptr)
        {
            const auto& data = control.getPainter()->staged();
            if (data.text != nullptr && !data.text->lists[0].bounds().isEmpty())
            {
                const WYNValueText& text = data.text->lists[0];
                qzv::gfx::Rect rect = qzv::gfx::Rect::makeXYWH(v.mX, v.mY, v.mWidth, v.mHeight);
                if (spec.mStyle == 11)
                    rect = qzv::gfx::Rect::makeXYWH(v.mX, v.mY + v.mHeight / 2.0f - 16.0f, v.mWidth, 12.0f);
                else if (spec.mStyle == 9)
                    rect = qzv::gfx::Rect::makeXYWH(v.mX + 2.0f, v.mY, v.mWidth - 4.0f, v.mHeight);
                const qzv::gfx::Rect u = text.bounds();
                const float left = text.placement == 1   ? rect.left
                                   : text.placement == 2 ? rect.right - u.width()
                                                         : rect.left + rect.width() / 2.0f - u.width() / 2.0f;
                boxes.push_back(toBox(qzv::gfx::Rect::makeXYWH(left, rect.top + rect.height() / 2.0f - u.height() / 2.0f,
                                                               u.width(), u.height())));
            }
        }
        return boxes;  // a slider shows its value only in its thumb while it moves
    }
}

// ---- what a control draws itself ---------------------------------------------------------------

// The travel of a slider's thumb at rest, its body, arrows or field: what labels must keep off.
std::vector<Box> ownDrawingBoxes(WYNControl& control)
{
    std::vector<Box> boxes;
    const WYParameterSpec& spec = control.getSpec();
    const WYRectangle& v = spec.mValueArea;
    const Box valueRect(v.mX, v.mY, v.mWidth, v.mHeight);
    if (auto* slider = dynamic_cast<WYNSlider*>(&control))
    {
        const auto& g = slider->getGeometry();
        const float w = g.restingWidth, h = g.restingHeight;
        if (spec.mIsHorizontal)
            boxes.emplace_back(g.trackX - w / 2.0f, g.trackY + g.trackHeight / 2.0f - h / 2.0f, g.trackWidth + w, h);
        else
            boxes.emplace_back(g.trackX + g.trackWidth / 2.0f - w / 2.0f, g.trackY - h / 2.0f, w, g.trackHeight + h);
    }
    else if (auto* indexed = dynamic_cast<WYNIndexedControl*>(&control))
    {
        const bool momentary = spec.mIsMomentary != 0;
        switch (spec.mStyle)
        {
            case 1:
            case 2:
            case 3:
            case 8:
                boxes.push_back(valueRect.expanded(0.5f));
                break;
            case 4:
                if (spec.mControlKind == WYControlIndexed1)
                    boxes.push_back(valueRect);
                break;
            case 11:
                if (momentary)
                    boxes.push_back(valueRect.expanded(0.5f));
                break;
            default:
                break;
        }
        if (spec.mControlKind == WYControlIndexed3 || spec.mControlKind == WYControlIndexed13)
        {
            // Each arrow is drawn about the middle of a 4 px box, up to half as large again while
            // the pointer is on it.
            const bool in = spec.mControlKind == WYControlIndexed13;
            const float left[2] = {in ? v.mX + 4.0f : v.mX - 10.0f, in ? v.mX + v.mWidth - 8.0f : v.mX + v.mWidth + 6.0f};
            for (int zone = 1; zone <= 2; ++zone)
            {
                const auto r = indexed->getIndexedPainter()->arrowPath(zone).bounds();
                boxes.emplace_back(left[zone - 1] + 2.0f + r.left * 1.5f, v.mY + v.mHeight / 2.0f + r.top * 1.5f,
                                   r.width() * 1.5f, r.height() * 1.5f);
            }
        }
    }
    else if (dynamic_cast<WYNNumberControl*>(&control) != nullptr)
    {
        if (spec.mStyle == 11)
            boxes.emplace_back(v.mX, v.mY + v.mHeight / 2.0f + 4.0f, v.mWidth, 6.0f);
        else if (spec.mStyle != 9)
            boxes.push_back(valueRect);
    }
    return boxes;
}

// ---- the editor's face as boxes -----------------------------------------------------------------


struct Face
{
    std::vector<Owned> boxes;
    std::vector<std::pair<std::string, Box>> cards;
    std::vector<std::string> problems;
};

// The cards, strips and columns controls sit on, in design space.
std::vector<std::pair<std::string, Box>> cards(const Json& document)
{
    std::vector<std::pair<std::string, Box>> out;
    for (const char* key : {"bg", "bg-adv"})
        for (const Json& e : lookup(document, {key}))
        {
            const std::string tag = tagOf(e);
            if ((tag.rfind("card ", 0) == 0 && tag.find("shadow") == std::string::npos) || tag == "side column" ||
                tag == "footer" || tag == "pane footer")
                out.emplace_back(tag, elementBounds(e));
        }
    return out;
}

const std::pair<std::string, Box>* cardOf(const Face& face, const Box& bounds)
{
    const auto centre = bounds.getCentre();
    const std::pair<std::string, Box>* best = nullptr;
    for (const auto& card : face.cards)
        if (card.second.contains(centre) && (best == nullptr || card.second.getWidth() * card.second.getHeight() <
                                                                    best->second.getWidth() * best->second.getHeight()))
            best = &card;
    return best;
}

Face faceOf(WYNAudioProcessorEditor& editor, const Json& document, const std::string& code)
{
    Face face;
    face.cards = cards(document);
    const int language = languageIndex(code);
    for (const auto& control : editor.mControls)
    {
        if (control == nullptr || !control->isShowing())
            continue;
        const int index = static_cast<int>(control->getParameterIndex());
        const std::string name = std::to_string(index);
        const Box bounds = editor.mContent.getLocalArea(control.get(), control->getLocalBounds()).toFloat();
        const auto* card = cardOf(face, bounds);
        if (card == nullptr)
        {
            face.problems.push_back("control " + name + " " + describe(bounds) + " lies on no card");
            continue;
        }
        std::vector<Owned> own;
        const auto add = [&](const Box& local, const std::string& what, bool label, bool value) {
            own.push_back({local + bounds.getPosition(), what, index, label, value});
        };
        for (const Json& e : lookup(document, {"param-labels", name, code}))
            add(elementBounds(e), "label", true, false);
        for (const Json& e : lookup(document, {"param-bgs", name}))
        {
            const std::string tag = tagOf(e);
            if (tag == "mark label")
                add(elementBounds(e), "scale number", true, false);
            else if (tag == "track" || tag == "tick")
                add(elementBounds(e), tag, false, false);
        }
        for (const Box& b : valueTextBoxes(*control, language))
            add(b, "value text", false, true);
        for (const Box& b : ownDrawingBoxes(*control))
            add(b, "drawing", false, false);

        // Inside the card, and inside the control: its picture is cut at its own edges.
        for (const Owned& o : own)
        {
            if (!inside(o.box, card->second))
                face.problems.push_back("control " + name + ": " + o.what + " " + describe(o.box) + " leaves its " +
                                        card->first + " " + describe(card->second));
            if (!inside(o.box, bounds))
                face.problems.push_back("control " + name + ": " + o.what + " " + describe(o.box) +
                                        " is cut by the control's bounds " + describe(bounds));
        }
        // Labels keep off everything else of their control. A slider's value shows in its thumb
        // only while it moves, over its own scale: it only has to stay inside.
        const bool slider = dynamic_cast<WYNSlider*>(control.get()) != nullptr;
        for (std::size_t a = 0; a < own.size(); ++a)
            for (std::size_t b = a + 1; b < own.size(); ++b)
            {
                const Owned &x = own[a], &y = own[b];
                if (!x.label && !y.label)
                    continue;  // a value text sits in its own field
                if (slider && (x.value || y.value))
                    continue;
                if (tooClose(x, y))
                    face.problems.push_back("control " + name + ": " + x.what + " " + describe(x.box) + " runs into its " +
                                            y.what + " " + describe(y.box));
            }
        for (Owned& o : own)
            face.boxes.push_back(std::move(o));
    }

    // Group titles and the labels of controls drawn outside them, from the layouts.
    const bool open = editor.isAdvancedPaneOpen();
    for (const char* key : {"clump-labels", "clump-labels-adv"})
    {
        if (std::string(key) == "clump-labels-adv" && !open)
            continue;
        for (const Json& e : lookup(document, {key, code}))
        {
            const Box box = elementBounds(e);
            const std::string tag = tagOf(e);
            const int control = tag.rfind("label ", 0) == 0 ? std::stoi(tag.substr(6)) : -1;
            if (cardOf(face, box) == nullptr || !inside(box, cardOf(face, box)->second))
                face.problems.push_back(tag + " " + describe(box) + " leaves its card");
            face.boxes.push_back({box, tag, control, true, false});
        }
    }

    // Nothing of one control overlaps another's. Controls that share one place (the tempo in BPM
    // or ms, the two multipliers) never show together.
    for (std::size_t a = 0; a < face.boxes.size(); ++a)
        for (std::size_t b = a + 1; b < face.boxes.size(); ++b)
        {
            const Owned &x = face.boxes[a], &y = face.boxes[b];
            if (x.control == y.control && x.control != -1)
                continue;
            if (tooClose(x, y))
                face.problems.push_back((x.control >= 0 ? "control " + std::to_string(x.control) + " " : "") + x.what +
                                        " " + describe(x.box) + " runs into " +
                                        (y.control >= 0 ? "control " + std::to_string(y.control) + " " : "") + y.what +
                                        " " + describe(y.box));
        }
    return face;
}

// A translated label takes the place the layout gives its English one, which may be wider than the
// English word: the check of every language's face keeps it inside its card and its control and
// off its neighbours. Here: it stands where the English one does (on its baseline, its accents at
// most 0.4 of the English height above it, nothing more than 1 px below), aligned as the English
// one (its left edge, centre or right edge where the English one has it), and it reads: at least
// kLeastTranslatedHeight high.
constexpr float kLeastTranslatedHeight = 4.5f;  // capitals of 5 px; Hangul and kana stand a little lower

std::vector<std::string> translatedLabelsStandWhereTheEnglishOnesDo(const Json& document, const std::string& code)
{
    std::vector<std::string> problems;
    const auto check = [&](const Json& english, const Json& translated, const std::string& what) {
        if (english.size() != 1 || translated.size() != 1)
        {
            if (english.size() != translated.size())
                problems.push_back(what + ": " + std::to_string(translated.size()) + " elements where English has " +
                                   std::to_string(english.size()));
            return;
        }
        const Box e = elementBounds(english.at(0)), t = elementBounds(translated.at(0));
        const std::string where = what + " in \"" + code + "\" " + describe(t);
        if (t.getY() < e.getY() - 0.4f * e.getHeight() - kSlack || t.getBottom() > e.getBottom() + 1.0f + kSlack)
            problems.push_back(where + " leaves the line of the English one " + describe(e));
        constexpr float kAligned = 1.0f;  // the first or last letter's side bearing differs
        if (std::abs(t.getX() - e.getX()) > kAligned && std::abs(t.getCentreX() - e.getCentreX()) > kAligned &&
            std::abs(t.getRight() - e.getRight()) > kAligned)
            problems.push_back(where + " is aligned otherwise than the English one " + describe(e));
        if (t.getHeight() < kLeastTranslatedHeight)
            problems.push_back(where + " is too small to read");
    };
    if (const Json* labels = findDrawingValue(document, {"param-labels"}); labels != nullptr && labels->is_object())
        for (const auto& [index, languages] : labels->items())
            check(lookup(document, {"param-labels", index, "en"}), lookup(document, {"param-labels", index, code}),
                  "label of control " + index);
    for (const char* key : {"clump-labels", "clump-labels-adv"})
    {
        const Json& english = lookup(document, {key, "en"});
        const Json& translated = lookup(document, {key, code});
        for (const Json& e : english)
        {
            const std::string tag = tagOf(e);
            const Json* match = nullptr;
            for (const Json& t : translated)
                if (tagOf(t) == tag)
                    match = &t;
            if (match == nullptr)
                problems.push_back(tag + " has no \"" + code + "\" text");
            else
                check(Json::array({e}), Json::array({*match}), tag);
        }
    }
    return problems;
}

class LayoutCheck : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        const char* old = std::getenv("QZV_TRANSLATIONS_FILE");
        mOld.emplace_back("QZV_TRANSLATIONS_FILE", old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv("QZV_TRANSLATIONS_FILE", QZV_DRAWING_TRANSLATIONS, 1);
    }
};
}  // namespace

TEST_F(LayoutCheck, EveryControlsTextsLabelsAndDrawingKeepToTheirPlaceInEveryLanguage)
{
    const Json translations = translationsFile();
    const std::vector<std::string> languages = shippedLanguages(translations);
    ASSERT_GE(languages.size(), 2u) << "the translations file carries no language";
    setPreference(true, "UIScale", 100);
    for (const int open : {0, 1})
    {
        setPreference(true, "AlwaysOpenAdvPane", open);
        mProcessor.reset();
        auto& editor = openEditor();
        ASSERT_EQ(editor.isAdvancedPaneOpen(), open == 1);
        // The tempo in BPM with the stepped multiplier, then in ms with the continuous one: the
        // controls that share a place show in turn.
        for (const bool alternates : {false, true})
        for (const std::string& code : languages)
        {
            SCOPED_TRACE("pane " + std::string(open ? "open" : "closed") + ", language \"" + code + "\"" +
                         (alternates ? ", tempo in ms, continuous multiplier" : ""));
            for (const int index : {9, 14})
                processor().getParameterByIndex(index)->setValueNotifyingHost(alternates ? 1.0f : 0.0f);
            const int language = languageIndex(code);
            ASSERT_GE(language, 0) << code;
            editor.setLanguage(language);
            GLTestWindow::pump(20);
            const auto instance = WYDrawingJSON::getInstance();
            if (code != "en")
                ensureTranslationsMerged(*instance);
            const auto document = instance->load();
            const Face face = faceOf(editor, *document, code);
            std::size_t shown = 0;
            for (const auto& control : editor.mControls)
                shown += control != nullptr && control->isShowing() ? 1 : 0;
            EXPECT_GE(shown, open ? 60u : 40u);
            EXPECT_EQ(editor.mControls.at(11)->isShowing(), alternates);
            EXPECT_EQ(editor.mControls.at(13)->isShowing(), alternates);
            for (const std::string& problem : face.problems)
                ADD_FAILURE() << problem;
        }
        closeEditor();
    }
}

TEST_F(LayoutCheck, TranslatedLabelsStandWhereTheEnglishOnesDoAndRead)
{
    const Json translations = translationsFile();
    const auto instance = WYDrawingJSON::getInstance();
    ::setenv("QZV_TRANSLATIONS_FILE", QZV_DRAWING_TRANSLATIONS, 1);
    ensureTranslationsMerged(*instance);
    const auto document = instance->load();
    for (const std::string& code : shippedLanguages(translations))
    {
        if (code == "en")
            continue;
        for (const std::string& problem : translatedLabelsStandWhereTheEnglishOnesDo(*document, code))
            ADD_FAILURE() << problem;
    }
}

// Capitals at least 6 px high at 100 %: every control label is set in capitals, so the height of
// its outline is at least its capitals'.
TEST(LayoutCheckLabels, EnglishLabelsAreLargeEnoughToRead)
{
    const auto document = WYDrawingJSON::getInstance()->load();
    const Json* labels = findDrawingValue(*document, {"param-labels"});
    ASSERT_NE(labels, nullptr);
    int seen = 0;
    for (const auto& [index, languages] : labels->items())
        for (const Json& e : lookup(*document, {"param-labels", index, "en"}))
        {
            ++seen;
            EXPECT_GE(elementBounds(e).getHeight(), 6.0f) << "label of control " << index;
        }
    for (const char* key : {"clump-labels", "clump-labels-adv"})
        for (const Json& e : lookup(*document, {key, "en"}))
            EXPECT_GE(elementBounds(e).getHeight(), 6.0f) << tagOf(e);
    EXPECT_GT(seen, 40);
}
