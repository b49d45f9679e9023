// The editor's face as boxes: for every control the window shows, at 100 % and 200 % with the pane
// open and closed, in every language that ships, the box of its value text (asked of the control),
// its labels and scale numbers (from the drawing description) and what it draws itself (its track,
// thumb travel, body, arrows, field) must lie inside its card and its own bounds, and must not
// overlap one another or another control's. Texts (labels, values, scale numbers, group titles)
// keep a margin from their card's border and from the window's edges: a word on the border reads
// as cut. A label that runs into a value, a box cut by its card or a translation wider than its
// place fails here, before anybody has to see it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/WYNControl.h"
#include "controls/WYNIndexedControl.h"
#include "controls/WYNNumberControl.h"
#include "controls/WYNSlider.h"
#include "platform/gfx/PathMeasure.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/framework/WYNFocusRingParent.h"
#include "controls/WYNTextButton.h"
#include "controls/WYNToolbars.h"
#include "visualisers/DelayReadoutText.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/text/WYNTextLine.h"
#include "editor/tests/EditorTestSupport.h"
#include "productdef/WYNLanguage.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYParameterSpec.h"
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

// What a text keeps clear of its card's border (a 1 px line on the card's edge) and of the
// window's edges: a pixel of card between the border's line and the text's ink.
constexpr float kTextMargin = 1.5f;

bool insideWithMargin(const Box& inner, const Box& outer)
{
    return inside(inner, outer.reduced(kTextMargin));
}

struct Owned
{
    Box box;
    std::string what;
    int control = -1;  // parameter index, or -1 for a group title
    bool label = false;
    bool value = false;
    bool moving = false;  // a slider's value, shown in its thumb only while it moves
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


// A mark a control draws over the face while it has the pointer or the keyboard focus: points
// along its stroke, in design space, and the stroke's half width.
struct Mark
{
    std::string what;
    int control = -1;
    std::vector<juce::Point<float>> points;
    float halfWidth = 0.5f;
};

// Points every half pixel along a path's flattened contours, moved to `origin` through `transform`.
std::vector<juce::Point<float>> pointsAlong(const qzv::gfx::Path& path, const juce::AffineTransform& transform,
                                            juce::Point<float> origin)
{
    std::vector<juce::Point<float>> out;
    for (const auto& contour : qzv::gfx::flattenPath(path, 0.1f))
    {
        std::vector<qzv::gfx::Point> points = contour.points;
        if (contour.closed && !points.empty())
            points.push_back(points.front());
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            const juce::Point<float> a(points[i].x, points[i].y), b(points[i + 1].x, points[i + 1].y);
            const int steps = std::max(1, int(std::ceil(a.getDistanceFrom(b) / 0.5f)));
            for (int k = 0; k <= steps; ++k)
                out.push_back(a + (b - a) * (float(k) / float(steps)));
        }
        if (points.size() == 1)
            out.emplace_back(points[0].x, points[0].y);
    }
    for (auto& p : out)
        p = p.transformedBy(transform) + origin;
    return out;
}

// The focus ring and the hover markers of a control, as the editor draws them.
std::vector<Mark> marksOf(WYNControl& control, const Box& bounds)
{
    std::vector<Mark> marks;
    const int index = int(control.getParameterIndex());
    const auto& ring = *control.getFocusRingData();
    if (ring.visible && control.getWantsKeyboardFocus())
        marks.push_back({"focus ring", index,
                         pointsAlong(WYNFocusRingParent::Painter::outline(ring), ring.transform, bounds.getPosition()),
                         ring.strokeWidth / 2.0f});
    const auto hover = control.getHoverMarks();
    if (!hover.isEmpty())
        marks.push_back({"hover markers", index, pointsAlong(hover, {}, bounds.getPosition()), 0.5f});
    return marks;
}

struct Face
{
    Box window;  // the window in design space
    std::vector<Owned> boxes;
    std::vector<Mark> marks;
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
    face.window = Box(0.0f, 0.0f, editor.isAdvancedPaneOpen() ? 902.0f : 562.0f, 360.0f);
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
            else if (tag == "track" || tag == "tick" || tag == "frame")
                add(elementBounds(e), tag, false, false);
        }
        const bool moving = dynamic_cast<WYNSlider*>(control.get()) != nullptr;
        for (const Box& b : valueTextBoxes(*control, language))
        {
            add(b, "value text", false, true);
            own.back().moving = moving;
        }
        // A number's face clips its text to its rounded value area: every value text keeps clear
        // of that edge, or a glyph is cut ("1.26 kHz" read ".26kH").
        if (auto* number = dynamic_cast<WYNNumberControl*>(control.get());
            number != nullptr && number->getSpec().mStyle != 11)
        {
            const WYParameterSpec& spec = number->getSpec();
            const WYRectangle& v = spec.mValueArea;
            const Box area(v.mX, v.mY, v.mWidth, v.mHeight);
            const float r = std::clamp(spec.mCornerRadius, 0.0f, std::min(v.mWidth, v.mHeight) / 2.0f);
            // Inside the rounded rectangle, `margin` in from its edge.
            const auto within = [&](juce::Point<float> p, float margin) {
                const Box inner = area.reduced(r);
                const float dx = std::max({inner.getX() - p.x, 0.0f, p.x - inner.getRight()});
                const float dy = std::max({inner.getY() - p.y, 0.0f, p.y - inner.getBottom()});
                if (r <= 0.0f)
                    return area.reduced(margin).expanded(kSlack).contains(p);
                return std::hypot(dx, dy) <= r - margin + kSlack;
            };
            for (const Box& b : valueTextBoxes(*control, language))
                for (const auto& corner : {b.getTopLeft(), b.getTopRight(), b.getBottomLeft(), b.getBottomRight()})
                    if (!within(corner, spec.mStyle == 9 ? 0.0f : 1.0f))
                    {
                        face.problems.push_back("control " + name + ": value text " + describe(b + bounds.getPosition()) +
                                                " runs under the edge of its face " + describe(area + bounds.getPosition()));
                        break;
                    }
        }
        for (const Box& b : ownDrawingBoxes(*control))
            add(b, "drawing", false, false);

        // Inside the card, texts with a margin, and inside the control: its picture is cut at its
        // own edges.
        for (const Owned& o : own)
        {
            // A slider's value shows in a pill over its scale while it moves: the pill keeps inside
            // the card, its text inside the pill.
            // A button's frame on a card's side reads as cut (the tempo fields' frames stand over
            // the card's bottom edge by design).
            if (o.what == "frame" && (o.box.getX() < card->second.getX() + kTextMargin - kSlack ||
                                      o.box.getRight() > card->second.getRight() - kTextMargin + kSlack))
                face.problems.push_back("control " + name + ": frame " + describe(o.box) + " is on the side of its " +
                                        card->first + " " + describe(card->second));
            if (o.what == "frame")
                continue;
            const bool text = o.label || (o.value && dynamic_cast<WYNSlider*>(control.get()) == nullptr);
            if (!(text ? insideWithMargin(o.box, card->second) : inside(o.box, card->second)))
                face.problems.push_back("control " + name + ": " + o.what + " " + describe(o.box) +
                                        (text ? " is not clear of its " : " leaves its ") + card->first + " " +
                                        describe(card->second));
            if (text && !insideWithMargin(o.box, face.window))
                face.problems.push_back("control " + name + ": " + o.what + " " + describe(o.box) +
                                        " is not clear of the window's edges " + describe(face.window));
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
                if (x.what == "frame" || y.what == "frame")
                    continue;  // a frame holds its control's label and value
                if (slider && (x.value || y.value))
                    continue;
                if (tooClose(x, y))
                    face.problems.push_back("control " + name + ": " + x.what + " " + describe(x.box) + " runs into its " +
                                            y.what + " " + describe(y.box));
            }
        for (Owned& o : own)
            face.boxes.push_back(std::move(o));
        for (Mark& m : marksOf(*control, bounds))
            face.marks.push_back(std::move(m));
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
            if (cardOf(face, box) == nullptr || !insideWithMargin(box, cardOf(face, box)->second))
                face.problems.push_back(tag + " " + describe(box) + " is not clear of its card's border");
            if (!insideWithMargin(box, face.window))
                face.problems.push_back(tag + " " + describe(box) + " is not clear of the window's edges " +
                                        describe(face.window));
            face.boxes.push_back({box, tag, control, true, false});
        }
    }

    // A focus ring or hover markers stay inside the window and off every text, their control's
    // own labels included (a ring through a label strikes it out); only a slider's moving value
    // and the control's own value inside its ring are theirs to pass.
    for (const Mark& m : face.marks)
    {
        const Box window = face.window.reduced(m.halfWidth);
        bool leaves = false;
        std::set<std::size_t> struck;
        for (const auto& p : m.points)
        {
            leaves = leaves || !window.contains(p);
            for (std::size_t b = 0; b < face.boxes.size(); ++b)
            {
                const Owned& o = face.boxes[b];
                const bool text = o.label || o.value;
                if (!text || o.moving || (o.value && o.control == m.control))
                    continue;
                if (o.box.expanded(m.halfWidth - kSlack).contains(p))
                    struck.insert(b);
            }
        }
        if (leaves)
            face.problems.push_back("control " + std::to_string(m.control) + ": its " + m.what + " leaves the window");
        for (const std::size_t b : struck)
        {
            const Owned& o = face.boxes[b];
            face.problems.push_back("control " + std::to_string(m.control) + ": its " + m.what + " runs over " +
                                    (o.control >= 0 ? "control " + std::to_string(o.control) + "'s " : "") + o.what +
                                    " " + describe(o.box));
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
// one (its left edge, centre or right edge where the English one has it), and it reads: no smaller
// than the smallest English label. A word too long for one line may take two, each aligned as the
// English one and together centred on its line.
// Outline heights of labels of one size differ by the overshoot of their round letters and the
// tail of a Q: what a label may come out under the smallest English one.
constexpr float kSizeSlack = 0.1f;

float smallestEnglishLabel(const Json& document)
{
    float least = 1e9f;
    if (const Json* labels = findDrawingValue(document, {"param-labels"}); labels != nullptr && labels->is_object())
        for (const auto& [index, languages] : labels->items())
            for (const Json& e : lookup(document, {"param-labels", index, "en"}))
                least = std::min(least, elementBounds(e).getHeight());
    for (const char* key : {"clump-labels", "clump-labels-adv"})
        for (const Json& e : lookup(document, {key, "en"}))
            least = std::min(least, elementBounds(e).getHeight());
    return least;
}

std::vector<std::string> translatedLabelsStandWhereTheEnglishOnesDo(const Json& document, const std::string& code)
{
    std::vector<std::string> problems;
    const float least = smallestEnglishLabel(document) - kSizeSlack;
    const auto check = [&](const Json& english, const Json& translated, const std::string& what) {
        if (english.size() != 1 || (translated.size() != 1 && translated.size() != 2))
        {
            if (english.size() != translated.size())
                problems.push_back(what + ": " + std::to_string(translated.size()) + " elements where English has " +
                                   std::to_string(english.size()));
            return;
        }
        const Box e = elementBounds(english.at(0));
        constexpr float kAligned = 1.0f;  // the first or last letter's side bearing differs
        Box lines;
        for (const Json& line : translated)
        {
            const Box t = elementBounds(line);
            lines = lines.isEmpty() ? t : lines.getUnion(t);
            const std::string where = what + " in \"" + code + "\" " + describe(t);
            if (std::abs(t.getX() - e.getX()) > kAligned && std::abs(t.getCentreX() - e.getCentreX()) > kAligned &&
                std::abs(t.getRight() - e.getRight()) > kAligned)
                problems.push_back(where + " is aligned otherwise than the English one " + describe(e));
            if (t.getHeight() < least)
                problems.push_back(where + " is smaller than the smallest English label (" + std::to_string(least) + " px)");
        }
        const std::string where = what + " in \"" + code + "\" " + describe(lines);
        if (translated.size() == 1 &&
            (lines.getY() < e.getY() - 0.4f * e.getHeight() - kSlack || lines.getBottom() > e.getBottom() + 1.0f + kSlack))
            problems.push_back(where + " leaves the line of the English one " + describe(e));
        if (translated.size() == 2 && std::abs(lines.getCentreY() - e.getCentreY()) > 1.5f)
            problems.push_back(where + ": its two lines are not centred on the English one " + describe(e));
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
    // The face is laid out in design space, which the window scales: 200 % must hold what 100 %
    // does, the scaled window included.
    for (const int scale : {100, 200})
    for (const int open : {0, 1})
    {
        setPreference(true, "UIScale", scale);
        setPreference(true, "AlwaysOpenAdvPane", open);
        mProcessor.reset();
        auto& editor = openEditor();
        ASSERT_EQ(editor.isAdvancedPaneOpen(), open == 1);
        ASSERT_EQ(editor.getWidth(), (open ? 902 : 562) * scale / 100);
        // The tempo in BPM with the stepped multiplier, then in ms with the continuous one: the
        // controls that share a place show in turn.
        for (const bool alternates : {false, true})
        for (const std::string& code : languages)
        {
            SCOPED_TRACE(std::to_string(scale) + " %, pane " + std::string(open ? "open" : "closed") + ", language \"" + code + "\"" +
                         (alternates ? ", tempo in ms, continuous multiplier" : ""));
            for (const int index : {9, 14})
                processor().getParameterByIndex(index)->setValueNotifyingHost(alternates ? 1.0f : 0.0f);
            const int language = languageIndex(code);
            ASSERT_GE(language, 0) << code;
            editor.setLanguage(language);
            // The controls take the values (and show or hide with them) on a tick.
            ASSERT_TRUE(tickUntil([&] {
                for (const int index : {9, 14})
                    if (const auto& c = editor.mControls.at(std::size_t(index));
                        c != nullptr && c->getValue() != processor().getParameterByIndex(index)->getValue())
                        return false;
                return true;
            }));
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

// ---- legibility: glyph heights per script and contrast ----------------------------------------

namespace
{
// Every text the drawing outlines carries the words it outlines ("text"): the script decides the
// size it needs. Hangul, kana and ideographs separate their strokes from an em of 9 px at 100 %;
// the ink of a word of them is at least 0.75 of the em (모노 and オフ, the lowest of the value
// texts, about 0.76; ideographs 0.85 and more), so a value text of them stands at least this high.
constexpr float kLeastCjkEm = 9.0f;
constexpr float kLeastCjkInkShare = 0.75f;
// Latin value texts: capitals of 6 px, as the English ones.
constexpr float kLeastLatinValue = 6.0f - kSlack;

bool isCjk(const std::string& utf8)
{
    const juce::String text = juce::String::fromUTF8(utf8.c_str());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (const juce::juce_wchar c = p.getAndAdvance();
            (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
            (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    return false;
}

// WCAG 2 relative luminance and contrast ratio of two opaque colours (0xAARRGGBB, alpha ignored).
double luminance(std::uint32_t argb)
{
    const auto channel = [&](int shift) {
        const double c = double((argb >> shift) & 0xFFu) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

double contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t over(std::uint32_t top, std::uint32_t under)
{
    const double alpha = double(top >> 24) / 255.0;
    std::uint32_t out = 0xFF000000u;
    for (const int shift : {16, 8, 0})
    {
        const double c = alpha * double((top >> shift) & 0xFFu) + (1.0 - alpha) * double((under >> shift) & 0xFFu);
        out |= std::uint32_t(std::lround(c)) << shift;
    }
    return out;
}

// The colours of an element's fill in a theme: its plain colour, or its gradient's stops.
std::vector<std::uint32_t> fillColours(const Json& element, const std::string& theme)
{
    const Json* style = element.contains(theme) ? &element.at(theme) : &element.at("default");
    std::vector<std::uint32_t> out;
    if (!style->contains("fill"))
        return out;
    const Json& fill = style->at("fill");
    if (fill.at(0) == "f")
        out.push_back(fill.at(1).get<std::uint32_t>());
    else if (fill.at(0) == "g")
        for (const Json& stop : fill.at(1))
            out.push_back(stop.at(0).get<std::uint32_t>());
    return out;
}

// Whether the background element shows while control `control` does: a plate hidden while a
// control is visible is never behind that control's texts.
bool showsWith(const Json& element, int control)
{
    if (const auto hide = element.find("hideIfParametersVisible"); hide != element.end() && hide->is_array())
        for (const Json& index : *hide)
            if (index.is_number_integer() && index.get<int>() == control)
                return false;
    return true;
}

// The colours behind a point of the design where control `control` shows (-1: none): the
// smallest opaque background element under it, with the translucent ones over it (the tempo and
// multiplier plates) laid on top.
std::vector<std::uint32_t> backgroundsAt(const Json& document, juce::Point<float> at, const std::string& theme,
                                         int control)
{
    const Json* base = nullptr;
    float area = 1e12f;
    std::vector<const Json*> tints;
    for (const char* key : {"bg", "bg-adv"})
        for (const Json& e : lookup(document, {key}))
        {
            const std::string tag = tagOf(e);
            if (tag.find("shadow") != std::string::npos || tag == "mark glow" || !elementBounds(e).contains(at) ||
                !showsWith(e, control))
                continue;
            const auto colours = fillColours(e, theme);
            if (colours.empty())
                continue;
            if ((colours.front() >> 24) != 0xFFu)
                tints.push_back(&e);
            else if (const Box b = elementBounds(e); b.getWidth() * b.getHeight() < area)
            {
                area = b.getWidth() * b.getHeight();
                base = &e;
            }
        }
    std::vector<std::uint32_t> out;
    if (base == nullptr)
        return out;
    for (std::uint32_t c : fillColours(*base, theme))
    {
        for (const Json* tint : tints)
            c = over(fillColours(*tint, theme).front(), c);
        out.push_back(c);
    }
    return out;
}

struct Text
{
    std::string what;
    Box box;  // design space
    const Json* element;
    bool value = false;
    bool productColour = false;  // coloured by the product's colour pair, not by the drawing
    int control = -1;
};

// Every text of the drawing in every language: labels, group titles, value texts, scale numbers.
std::vector<Text> everyText(const Json& document, const std::vector<std::string>& languages)
{
    std::vector<Text> out;
    const auto origin = [](const std::string& index) {
        const WYRectangle& r = parameterSpecs.at(std::size_t(std::stoi(index))).mBounds;
        return juce::Point<float>(r.mX, r.mY);
    };
    for (const std::string& code : languages)
    {
        if (const Json* labels = findDrawingValue(document, {"param-labels"}); labels != nullptr && labels->is_object())
            for (const auto& [index, byLanguage] : labels->items())
                for (const Json& e : lookup(document, {"param-labels", index, code}))
                    out.push_back({"label of control " + index + " in \"" + code + "\"", elementBounds(e) + origin(index), &e,
                                   false, false, std::stoi(index)});
        for (const char* key : {"clump-labels", "clump-labels-adv"})
            for (const Json& e : lookup(document, {key, code}))
                out.push_back({tagOf(e) + " in \"" + code + "\"", elementBounds(e), &e});
        if (const Json* strings = findDrawingValue(document, {"param-string-translations"});
            strings != nullptr && strings->is_object())
            for (const auto& [index, values] : strings->items())
                for (const auto& [value, byLanguage] : values.items())
                    for (const Json& e : lookup(document, {"param-string-translations", index, value, code}))
                        if (e.contains("text"))  // a picture (the multiplier's modes) has no words
                        {
                            const int i = std::stoi(index);
                            const bool state = i == 0 || i == 1 || i == 6;
                            // The painter centres a value drawing in the control's value area.
                            const WYRectangle& v = parameterSpecs.at(std::size_t(i)).mValueArea;
                            const Box own = elementBounds(e);
                            const Box placed = own.withCentre({v.mX + v.mWidth / 2.0f, v.mY + v.mHeight / 2.0f});
                            out.push_back({"value " + value + " of control " + index + " in \"" + code + "\"",
                                           placed + origin(index), &e, true, state, i});
                        }
    }
    if (const Json* backgrounds = findDrawingValue(document, {"param-bgs"}); backgrounds != nullptr && backgrounds->is_object())
        for (const auto& [index, elements] : backgrounds->items())
            for (const Json& e : lookup(document, {"param-bgs", index}))
                if (tagOf(e) == "mark label")
                    out.push_back({"scale number of control " + index, elementBounds(e) + origin(index), &e, false, false,
                                   std::stoi(index)});
    return out;
}
}  // namespace

// Each text's outline against the size its script needs: value texts in Hangul, kana or
// ideographs at an em of 9 px and more, Latin value texts with capitals of 6 px, labels no smaller
// than the smallest English label; and its colour against what lies behind it, in both themes:
// 4.5:1 for the drawing's own texts, 3:1 for value texts in the product's colours (the line and
// power switches' states).
TEST(LayoutCheckText, EveryTextIsLargeEnoughForItsScriptAndStandsOutInBothThemes)
{
    ::setenv("QZV_TRANSLATIONS_FILE", QZV_DRAWING_TRANSLATIONS, 1);
    const auto instance = WYDrawingJSON::getInstance();
    ensureTranslationsMerged(*instance);
    const auto document = instance->load();
    const std::vector<std::string> languages = shippedLanguages(translationsFile());
    const float leastLabel = smallestEnglishLabel(*document) - kSizeSlack;
    const std::vector<Text> texts = everyText(*document, languages);
    std::size_t cjkValues = 0, marks = 0;
    for (const Text& t : texts)
    {
        if (t.what.rfind("scale number", 0) != 0 && !t.element->contains("text"))
        {
            ADD_FAILURE() << t.what << " does not say what it outlines";
            continue;
        }
        const std::string words = t.element->value("text", "");
        const float height = t.box.getHeight();
        if (t.value && isCjk(words))
        {
            ++cjkValues;
            EXPECT_GE(height, kLeastCjkEm * kLeastCjkInkShare)
                << t.what << " \"" << words << "\": its Hangul, kana or ideographs stand at an em under "
                << kLeastCjkEm << " px";
        }
        else if (t.value)
        {
            EXPECT_GE(height, kLeastLatinValue) << t.what << " \"" << words << "\"";
        }
        else if (t.what.rfind("scale number", 0) == 0)
        {
            ++marks;
        }
        else
        {
            EXPECT_GE(height, leastLabel) << t.what << " \"" << words << "\" is smaller than the smallest English label";
        }
        for (const std::string theme : {"default", "dark"})
        {
            const auto colours = fillColours(*t.element, theme);
            ASSERT_EQ(colours.size(), 1u) << t.what;
            const auto behind = backgroundsAt(*document, t.box.getCentre(), theme, t.control);
            ASSERT_FALSE(behind.empty()) << t.what << " lies on no background";
            const double least = t.productColour ? 3.0 : 4.5;
            for (const std::uint32_t b : behind)
                EXPECT_GE(contrast(over(colours[0], b), b), least)
                    << t.what << " \"" << words << "\" in the " << theme << " theme: " << std::hex << colours[0]
                    << " on " << b;
        }
    }
    EXPECT_GT(cjkValues, 100u);
    EXPECT_GT(marks, 50u);

    // The value texts the controls set in the product's colours (the knobs' and fields' numbers,
    // "500 Hz", the gain readouts) must read at 3:1 at their thinnest strokes. Drawn at 100 % those
    // come out lighter than the colour ("500 Hz"'s 3.25:1 read 2.8:1), so the colours need 4:1.
    constexpr double kLeastValueColour = 4.0;
    std::size_t coloured = 0;
    const auto readable = [&](const std::string& what, std::uint32_t colour, juce::Point<float> at, int control,
                              const std::string& theme) {
        const auto behind = backgroundsAt(*document, at, theme, control);
        ASSERT_FALSE(behind.empty()) << what << " lies on no background";
        for (const std::uint32_t b : behind)
            EXPECT_GE(contrast(colour, b), kLeastValueColour) << what << " in the " << theme << " theme: " << std::hex << colour
                                                << " on " << b;
    };
    for (int theme = 0; theme <= 1; ++theme)
    {
        const std::string key = theme == 1 ? "dark" : "default";
        for (std::size_t i = 0; i < parameterSpecs.size(); ++i)
        {
            const WYParameterSpec& spec = parameterSpecs.at(i);
            const std::uint32_t colour = WYNControl::Painter::valueTextColour(spec, theme, false);
            if (colour == 0xFFFFFFFFu && spec.mStyle != 9)
                continue;  // white on a control's own fill
            const WYRectangle& b = spec.mBounds;
            const WYRectangle& v = spec.mValueArea;
            ++coloured;
            readable("value text of control " + std::to_string(i), colour,
                     {b.mX + v.mX + v.mWidth / 2.0f, b.mY + v.mY + v.mHeight / 2.0f}, int(i), key);
        }
        // The delay-time readout ("450ms", 8 px italic capitals), the number read most: 4.5:1,
        // as the drawing's own texts.
        const WYSketchSpec& readout = sketchSpecs.at(0);
        const std::uint32_t colour = readoutColour(theme == 1);
        for (const float y : {readout.mBounds.mY + 14.0f, readout.mBounds.mY + readout.mBounds.mHeight - 14.0f})
            for (const std::uint32_t b :
                 backgroundsAt(*document, {readout.mBounds.mX + readout.mBounds.mWidth / 2.0f, y}, key, -1))
                EXPECT_GE(contrast(over(colour, b), b), 4.5)
                    << "the delay-time readout in the " << key << " theme: " << std::hex << colour << " on " << b;
    }
    EXPECT_GT(coloured, 10u);
}

// The icons a user must find (the toolbar's, the footer's, the side column's) in the state they
// show when they can be used, against what lies under them: 3:1 in both themes (the footer's
// white glyphs stood at 1.4:1 on the light footer). A step that cannot be taken (undo with
// nothing to undo, a zoom past the largest size) shows faded, as inactive controls do.
TEST_F(LayoutCheck, IconsStandOutAgainstWhatLiesUnderThemInBothThemes)
{
    const auto document = WYDrawingJSON::getInstance()->load();
    for (const int theme : {0, 1})
    {
        const std::string key = theme == 1 ? "dark" : "default";
        SCOPED_TRACE(key);
        setPreference(false, "DarkMode", theme);
        mProcessor.reset();
        auto& editor = openEditor();
        std::size_t checked = 0;
        const auto check = [&](WYNTextButton& button, int id, std::size_t state) {
            const auto& states = button.getStates();
            ASSERT_LT(state, states.size()) << "item " << id;
            const auto& data = states[state];
            ASSERT_TRUE(data != nullptr && data->textLines != nullptr && !data->textLines->lines.mLines.empty())
                << "item " << id;
            const std::uint32_t colour = data->textLines->lines.mLines.front().getStyle().mColour;
            const auto& r = controlLayouts.at(id).mBounds;
            const auto behind = backgroundsAt(*document, {r.mX + r.mWidth / 2.0f, r.mY + r.mHeight / 2.0f}, key, -1);
            ASSERT_FALSE(behind.empty()) << "item " << id << " lies on no background";
            ++checked;
            for (const std::uint32_t b : behind)
                EXPECT_GE(contrast(over(colour, b), b), 3.0)
                    << "item " << id << ": " << std::hex << colour << " on " << b;
        };
        for (const auto& [id, button] : editor.mBannerToolbar->items())
            check(*button, id, id == 17 || id == 18 ? 1 : 0);  // the zoom steps: state 1 can be taken
        for (const auto& [id, button] : editor.mMainToolbar->items())
        {
            if (id == 7)
                continue;  // the preset's name: a text, in the text colour
            // Undo and redo show state 1 when there is something to undo; A and B both states.
            if (id == 9 || id == 11)
                for (const std::size_t state : {0u, 1u})
                    check(*button, id, state);
            else
                check(*button, id, id == 4 || id == 5 ? 1 : 0);
        }
        for (const int id : {2, 3})
            check(*editor.mTaskButtons->mButtons.at(id), id, 0);
        // Eight in the footer, seven on the toolbar (A and B in both states), two on the column.
        EXPECT_EQ(checked, 19u);
        closeEditor();
    }
}
