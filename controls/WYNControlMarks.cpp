// The marks a control draws over the face: its keyboard focus ring and its hover markers. Both
// keep off the control's own texts (a ring through a label strikes it out, a bracket on a word
// reads as a letter) and inside the control's bounds, which hold what the control shows: a ring
// that reached past them could leave the window or run over a neighbour's words.

#include <algorithm>
#include <array>
#include <cmath>

#include "controls/WYNControl.h"
#include "platform/gfx/PathMeasure.h"
#include "productdef/WYParameterSpec.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/framework/WYNFocusRingParent.h"

namespace
{
using MarkBox = juce::Rectangle<float>;

// What a mark's stroke keeps from the box of a text: a pixel of the face between them.
constexpr float kMarkClearance = 1.0f;
// How far a ring's side moves in per try, and the least size a ring keeps.
constexpr float kRingStep = 0.5f;
constexpr float kLeastRing = 6.0f;

const char* markLanguageCode(std::int32_t language)
{
    static constexpr const char* codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    return language >= 0 && language <= 12 ? codes[language] : "en";
}

bool touchesText(juce::Point<float> p, float halfWidth, const std::vector<MarkBox>& keepOut)
{
    return std::any_of(keepOut.begin(), keepOut.end(),
                       [&](const MarkBox& b) { return b.expanded(halfWidth + kMarkClearance).contains(p); });
}

// Points about every pixel along a path's flattened contours.
template <typename Visit>
void alongPath(const qzv::gfx::Path& path, Visit&& visit)
{
    for (const auto& contour : qzv::gfx::flattenPath(path, 0.25f))
    {
        auto points = contour.points;
        if (contour.closed && !points.empty())
            points.push_back(points.front());
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            const juce::Point<float> a(points[i].x, points[i].y), b(points[i + 1].x, points[i + 1].y);
            const int steps = std::max(1, int(std::ceil(a.getDistanceFrom(b))));
            for (int k = 0; k <= steps; ++k)
                visit(a + (b - a) * (float(k) / float(steps)));
        }
    }
}
}  // namespace

void WYNControl::updateMarkKeepOut(std::int32_t language)
{
    mMarkKeepOut.clear();
    mMarkKeepOutLanguage = language;
    const auto instance = WYDrawingJSON::getInstance();
    if (instance == nullptr)
        return;
    if (language != 0)
        ensureTranslationsMerged(*instance);
    const auto document = instance->load();
    if (document == nullptr)
        return;
    const std::string code = markLanguageCode(language);
    // Every text of the face that falls in this control's bounds, in its own coordinates: its own
    // labels and scale numbers, and the neighbours' labels, scale numbers and drawn values, and the
    // group titles (controls are placed at their bounds' whole-pixel corner).
    const auto corner = [](const WYParameterSpec& spec) {
        return juce::Point<float>(float(int(spec.mBounds.mX)), float(int(spec.mBounds.mY)));
    };
    const juce::Point<float> origin = corner(mSpec);
    // The control's bounds and its frame, where its hover markers stand.
    const WYRectangle& f = mSpec.mFrameArea;
    const MarkBox own = MarkBox(0.0f, 0.0f, mSpec.mBounds.mWidth, mSpec.mBounds.mHeight)
                            .getUnion(MarkBox(f.mX, f.mY, f.mWidth, f.mHeight))
                            .expanded(2.0f);
    const auto boundsOf = [](const nlohmann::json& element, MarkBox& out) {
        const auto b = element.find("bounds");
        if (b == element.end() || !b->is_array() || b->size() != 4)
            return false;
        for (const auto& v : *b)
            if (!v.is_number())
                return false;
        out = {b->at(0).get<float>(), b->at(1).get<float>(), b->at(2).get<float>(), b->at(3).get<float>()};
        return true;
    };
    const auto add = [&](const MarkBox& designBox) {
        const MarkBox local = designBox - origin;
        if (local.intersects(own))
            mMarkKeepOut.push_back(local);
    };
    // A language's elements under keys, English where the language has none.
    const auto inLanguage = [&](std::initializer_list<std::string_view> keys) -> const nlohmann::json* {
        const nlohmann::json* texts = findDrawingValue(*document, keys);
        if (texts == nullptr || !texts->is_object())
            return nullptr;
        for (const std::string& c : {code, std::string("en")})
            if (const auto found = texts->find(c); found != texts->end() && found->is_array())
                return &*found;
        return nullptr;
    };
    for (const WYParameterSpec& spec : parameterSpecs)
    {
        const juce::Point<float> at = corner(spec);
        // A control's texts lie inside its bounds (the layout check holds them there).
        if (!(MarkBox(spec.mBounds.mWidth, spec.mBounds.mHeight) + at - origin).intersects(own))
            continue;
        const std::string index = std::to_string(spec.mIndex);
        MarkBox box;
        if (const nlohmann::json* labels = inLanguage({"param-labels", index}))
            for (const auto& element : *labels)
                if (boundsOf(element, box))
                    add(box + at);
        if (const nlohmann::json* backgrounds = findDrawingValue(*document, {"param-bgs", index});
            backgrounds != nullptr && backgrounds->is_array())
            for (const auto& element : *backgrounds)
                if (const auto tag = element.find("tag");
                    tag != element.end() && tag->is_string() && *tag == "mark label" && boundsOf(element, box))
                    add(box + at);
        if (spec.mIndex == mSpec.mIndex || spec.mControlKind == WYControlSlider)
            continue;  // its own value lies inside its ring; a slider's shows in its moving thumb
        // A drawn value is centred in its control's value area.
        const nlohmann::json* values = findDrawingValue(*document, {"param-string-translations", index});
        if (values == nullptr || !values->is_object())
            continue;
        const WYRectangle& v = spec.mValueArea;
        for (const auto& [value, byLanguage] : values->items())
            if (const nlohmann::json* drawn = inLanguage({"param-string-translations", index, value}))
                for (const auto& element : *drawn)
                    if (element.contains("text") && boundsOf(element, box))
                        add(box.withCentre({v.mX + v.mWidth / 2.0f, v.mY + v.mHeight / 2.0f}) + at);
    }
    for (const char* key : {"clump-labels", "clump-labels-adv"})
        if (const nlohmann::json* titles = inLanguage({key}))
            for (const auto& element : *titles)
                if (MarkBox box; boundsOf(element, box))
                    add(box);
}

const std::vector<juce::Rectangle<float>>& WYNControl::markKeepOut() const
{
    if (mMarkKeepOutLanguage < 0)
        const_cast<WYNControl*>(this)->updateMarkKeepOut(mPainter != nullptr ? mPainter->staged().language : 0);
    return mMarkKeepOut;
}

qzv::gfx::Path WYNControl::Painter::hoverPath(const WYParameterSpec& spec, const std::vector<juce::Rectangle<float>>& keepOut)
{
    qzv::gfx::Path path;
    const auto& r = spec.mFrameArea;
    const float x = r.mX, y = r.mY, w = r.mWidth, h = r.mHeight;
    if (!(w > 0.0f) || !(h > 0.0f))
        return path;
    // A bracket is two arms from the frame's corner: 5 px along the top or bottom, 6 px down or up
    // the side. An arm that would touch a text is shortened, to nothing if need be.
    constexpr float kAlong = 5.0f, kDown = 6.0f, kHalfWidth = 0.5f;
    const auto reach = [&](juce::Point<float> corner, juce::Point<float> direction, float length) {
        for (float l = length; l >= 2.0f; l -= 0.5f)
        {
            bool clear = true;
            for (float d = 0.0f; d <= l && clear; d += 0.5f)
                clear = !touchesText(corner + direction * d, kHalfWidth, keepOut);
            if (clear)
                return l;
        }
        return 0.0f;
    };
    const std::array<std::array<float, 4>, 4> corners{{{x, y, 1, 1}, {x, y + h, 1, -1}, {x + w, y + h, -1, -1}, {x + w, y, -1, 1}}};
    for (const auto& [cx, cy, dx, dy] : corners)
    {
        const juce::Point<float> corner(cx, cy), across(dx, 0.0f), down(0.0f, dy);
        const float a = reach(corner, across, kAlong), d = reach(corner, down, kDown);
        if (a > 0.0f && d > 0.0f)
            path.moveTo(cx + dx * a, cy).lineTo(cx, cy).lineTo(cx, cy + dy * d);
        else if (a > 0.0f)
            path.moveTo(cx + dx * a, cy).lineTo(cx, cy);
        else if (d > 0.0f)
            path.moveTo(cx, cy).lineTo(cx, cy + dy * d);
    }
    return path;
}

qzv::gfx::Path WYNControl::getHoverMarks() const
{
    return Painter::hoverPath(mSpec, markKeepOut());
}

void WYNControl::fitFocusRing(WYNFocusRing::Data& ring) const
{
    if (!ring.visible || ring.kind != WYNFocusRing::Data::kRoundedRect)
        return;
    const auto& keepOut = markKeepOut();
    const float halfWidth = ring.strokeWidth / 2.0f;
    const MarkBox inside = getLocalBounds().toFloat().reduced(halfWidth);
    // The ring's rectangle, sides moved in one step at a time where they touch a text or leave
    // the bounds; the corners keep their radius as far as the sides leave room.
    const float o = ring.outset;
    float left = ring.x - o, top = ring.y - o, right = ring.x + ring.width + o, bottom = ring.y + ring.height + o;
    const float radius = ring.cornerRadius > 0.0f ? ring.cornerRadius + o : 0.0f;
    const auto trial = [&] {
        WYNFocusRing::Data t = ring;
        t.outset = 0.0f;
        t.x = left;
        t.y = top;
        t.width = right - left;
        t.height = bottom - top;
        t.cornerRadius = radius > 0.0f ? std::min({radius, t.width / 2.0f, t.height / 2.0f}) : 0.0f;
        return t;
    };
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        std::array<bool, 4> move{};  // left, top, right, bottom
        const WYNFocusRing::Data t = trial();
        alongPath(WYNFocusRingParent::Painter::outline(t), [&](juce::Point<float> p) {
            const auto q = p.transformedBy(ring.transform);
            if (inside.contains(q) && !touchesText(q, halfWidth, keepOut))
                return;
            const std::array<float, 4> distance{p.x - left, p.y - top, right - p.x, bottom - p.y};
            move[std::size_t(std::min_element(distance.begin(), distance.end()) - distance.begin())] = true;
        });
        if (std::none_of(move.begin(), move.end(), [](bool m) { return m; }))
        {
            if (attempt > 0)
                ring = t;  // a ring already clear stays as its control set it
            return;
        }
        left += move[0] ? kRingStep : 0.0f;
        top += move[1] ? kRingStep : 0.0f;
        right -= move[2] ? kRingStep : 0.0f;
        bottom -= move[3] ? kRingStep : 0.0f;
        if (right - left < kLeastRing || bottom - top < kLeastRing)
            return;  // no room clear of everything: the ring as the control set it
    }
}
