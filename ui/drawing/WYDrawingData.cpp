/*
 * Turns a JSON description of vector shapes into a list of elements and paints them on a canvas.
 * fromJSON() hands each entry to readElement(), which picks a style for the theme, lets the small
 * readers fill in the element, and keeps it only if all of them succeed. draw() then paints the
 * kept elements in document order, each one as fill and optional shadow first and stroke on top. A
 * fillColour of 0 is the sign shared by both halves that an element has no plain fill.
 */
#include "ui/drawing/WYDrawingData.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::json;
namespace gfx = qzv::gfx;

namespace
{

// Readers that check the shape of every value instead of letting the JSON library throw: a
// damaged element is dropped quietly and nothing unwinds through the painting thread.

const json* member(const json& object, const char* key)
{
    // A non-object and a missing key both give null, but a key whose value is JSON null counts as
    // present: "fill": null therefore fails in readFill() and drops the element. The pointer looks
    // into the caller's document and must not outlive it.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool readNumber(const json& v, double& out)
{
    if (!v.is_number())
        return false;
    out = v.get<double>();
    return std::isfinite(out);
}

// A float within the drawing's range (coordinates, lengths, widths).
bool readCoordinate(const json& v, float& out)
{
    double d = 0.0;
    // The limit is tested in double, before the value is narrowed to float; a value exactly at the
    // limit passes.
    if (!readNumber(v, d) || std::fabs(d) > static_cast<double>(kMaxDrawingCoordinate))
        return false;
    out = static_cast<float>(d);
    return true;
}

bool readColour(const json& v, uint32_t& out)
{
    double d = 0.0;
    // A double holds every 32-bit integer exactly, so 4278190080 arrives intact as 0xff000000,
    // while -1 and 1.5 are refused. The range test must precede the cast, which is undefined for
    // values that do not fit.
    if (!readNumber(v, d) || d < 0.0 || d > 4294967295.0 || d != std::floor(d))
        return false;
    out = static_cast<uint32_t>(d);
    return true;
}

// The first `count` entries of an array of numbers, each a coordinate; the array may be longer.
template <size_t N>
bool readCoordinates(const json& v, std::array<float, N>& out)
{
    if (!v.is_array() || v.size() < N)
        return false;
    // A failure partway leaves the earlier entries written; callers give up on the element, so
    // these are not used.
    for (size_t i = 0; i < N; ++i)
        if (!readCoordinate(v[i], out[i]))
            return false;
    return true;
}

bool readPoint(const json& v, gfx::Point& out)
{
    std::array<float, 2> xy{};
    if (!readCoordinates(v, xy))
        return false;
    out = {xy[0], xy[1]};
    return true;
}

// "fill": ["f", colour] or ["g", [[colour, [x, y]], [colour, [x, y]]]].
bool readFill(const json& fill, WYDrawingData::Element& e)
{
    if (!fill.is_array() || fill.empty() || !fill[0].is_string())
        return false;
    // get_ref throws on a wrong type, so this depends on the is_string() test above.
    const std::string& kind = fill[0].get_ref<const std::string&>();
    if (kind == "f")
    {
        uint32_t colour = 0;
        if (fill.size() < 2 || !readColour(fill[1], colour))
            return false;
        e.fillType = juce::FillType(juce::Colour(colour));
        e.fillColour = colour;
        return true;
    }
    if (kind == "g")
    {
        if (fill.size() < 2 || !fill[1].is_array() || fill[1].size() < 2)
            return false;
        std::array<gfx::Color, 2> colours{};
        std::array<gfx::Point, 2> ends{};
        // The first two stops give the start and end of the gradient; further stops are ignored.
        for (size_t i = 0; i < 2; ++i)
        {
            const json& stop = fill[1][i];
            if (!stop.is_array() || stop.size() < 2 || !readColour(stop[0], colours[i]) || !readPoint(stop[1], ends[i]))
                return false;
        }
        // fillColour is left alone here. If it is 0 when drawn, drawFill() takes its gradient
        // branch, which applies neither path effect nor blur.
        e.shader = gfx::Shader::makeLinear(ends[0], ends[1], colours.data(), nullptr, 2);
        return true;
    }
    return true; // any other kind sets no fill
}

bool readStroke(const json& v, WYDrawingData::Stroke& out)
{
    float width = 0.0f;
    // The size test comes first so that both indexed reads exist. A width of zero is accepted.
    if (!v.is_array() || v.size() < 2 || !readColour(v[0], out.colour) || !readCoordinate(v[1], width) || width < 0.0f)
        return false;
    out.width = width;
    return true;
}

bool readDash(const json& v, std::shared_ptr<const gfx::PathEffect>& out)
{
    if (!v.is_array() || v.size() < 2 || !v[0].is_array())
        return false;
    std::vector<float> intervals;
    intervals.reserve(v[0].size());
    for (const json& interval : v[0])
    {
        float f = 0.0f;
        if (!readCoordinate(interval, f))
            return false;
        intervals.push_back(f);
    }
    float phase = 0.0f;
    if (!readCoordinate(v[1], phase))
        return false;
    // An invalid pattern (odd count, negative or zero-sum intervals) gives no effect.
    out = gfx::PathEffect::makeDash(intervals.data(), static_cast<int>(intervals.size()), phase);
    // True even when no effect came back, so the element is kept and simply drawn without dashes.
    return true;
}

// The shadow's alpha from an opacity: the float product rounded half to even, clamped to 0..255.
unsigned shadowAlpha(float opacity)
{
    // The ends are settled before the cast, as a negative float must not be converted to unsigned.
    // Between them, 0.5 gives 127.5 and rounds to 128, while 0.3 gives 76.5 and rounds to 76.
    if (opacity <= 0.0f)
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return static_cast<unsigned>(std::nearbyint(opacity * 255.0f));
}

bool readShadow(const json& v, WYDrawingData::Element& e)
{
    if (!v.is_array() || v.size() < 4)
        return false;
    float radius = 0.0f, opacity = 0.0f;
    uint32_t colour = 0;
    std::array<float, 4> clip{};
    if (!readCoordinate(v[0], radius) || !readCoordinate(v[1], opacity) || !readCoordinates(v[2], clip) ||
        !readColour(v[3], colour))
        return false;
    WYDrawingData::Shadow shadow;
    shadow.radius = static_cast<int>(radius); // cut towards zero: 1.5 reads as 1
    shadow.colour = gfx::withAlpha(colour, shadowAlpha(opacity));
    for (size_t i = 0; i < 4; ++i)
        shadow.clip[i] = static_cast<int>(clip[i]);
    e.shadow = shadow;
    // Clears the plain colour only: a gradient read earlier stays in shader, and drawFill() still
    // paints it beneath the shadow.
    e.fillType = juce::FillType(juce::Colour(0u));
    e.fillColour = 0; // a shadowed element draws no plain fill
    return true;
}

bool readStyle(const json& style, WYDrawingData::Element& e)
{
    // A missing or non-object style is not treated as damage: the element stays, with its plain
    // fill cleared.
    if (!style.is_object())
    {
        e.fillType = juce::FillType(juce::Colour(0u));
        e.fillColour = 0;
        return true;
    }
    if (const json* fill = member(style, "fill"))
    {
        if (!readFill(*fill, e))
            return false;
    }
    else
    {
        // Without a "fill" key the colour is cleared explicitly, whereas an unknown fill kind
        // leaves the element's starting value.
        e.fillType = juce::FillType(juce::Colour(0u));
        e.fillColour = 0;
    }
    if (const json* stroke = member(style, "stroke"))
    {
        WYDrawingData::Stroke s;
        if (!readStroke(*stroke, s))
            return false;
        e.outline = s;
        e.stroke = s;
    }
    if (const json* dash = member(style, "dash"); dash != nullptr && !readDash(*dash, e.pathEffect))
        return false;
    // Has to follow the fill: read earlier, its cleared colour would be overwritten and the
    // element would get a plain fill as well.
    if (const json* shadow = member(style, "shadow"); shadow != nullptr && !readShadow(*shadow, e))
        return false;
    return true;
}

bool readPath(const json& points, const json* verbs, gfx::Path& out)
{
    if (!points.is_array() || verbs == nullptr || !verbs->is_array())
        return false;
    std::vector<gfx::Point> pts;
    pts.reserve(points.size());
    for (const json& p : points)
    {
        gfx::Point point;
        if (!readPoint(p, point))
            return false;
        pts.push_back(point);
    }
    std::vector<uint8_t> vs;
    vs.reserve(verbs->size());
    for (const json& v : *verbs)
    {
        // Checked before narrowing, since 256 would otherwise wrap to verb 0. A number written as
        // 1.0 is not an integer to the library and is refused.
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255)
            return false;
        vs.push_back(static_cast<uint8_t>(v.get<int64_t>()));
    }
    // An empty verb list is accepted as a blank path, even if points are given.
    out = gfx::Path::make(pts.data(), pts.size(), vs.data(), vs.size());
    // Verbs that do not match their points (or a conic, which needs a weight the format lacks)
    // give an empty path: the element is damaged, not merely blank.
    return vs.empty() || !out.isEmpty();
}

// False when the element must be left out: damaged, or tied to a parameter that is visible.
bool readElement(const json& v, const std::string& themeKey, const std::set<int>& hidden, WYDrawingData::Element& e)
{
    if (!v.is_object())
        return false;
    // The theme's style replaces the default as a whole and is not merged with it: a theme entry
    // holding just "stroke" does not inherit the default's "fill".
    const json* style = member(v, themeKey.c_str());
    if (style == nullptr)
        style = member(v, "default");
    static const json absent;
    if (!readStyle(style != nullptr ? *style : absent, e))
        return false;

    // Read after the style because dash and shake share pathEffect and the later one wins.
    if (const json* shake = member(v, "shake"))
    {
        std::array<float, 2> sd{};
        if (!readCoordinates(*shake, sd))
            return false;
        e.pathEffect = gfx::PathEffect::makeDiscrete(sd[0], sd[1], 0); // replaces any dash
    }
    if (const json* blur = member(v, "blur"))
    {
        std::array<float, 1> amount{};
        if (!readCoordinates(*blur, amount))
            return false;
        // An amount of 6 gives a sigma of 2. Only the plain-colour branch of drawFill() uses this
        // filter; strokes do not.
        e.maskFilter = gfx::MaskFilter::makeBlur(amount[0] / 3.0f, true);
    }
    if (const json* points = member(v, "sk_pts"); points != nullptr && !readPath(*points, member(v, "sk_verbs"), e.path))
        return false;
    if (const json* bounds = member(v, "bounds"); bounds != nullptr && !readCoordinates(*bounds, e.bounds))
        return false;
    // Every listed parameter must be hidden for the element to stay: [3, 7] with only 3 hidden
    // leaves it out, and an empty list keeps it.
    if (const json* tied = member(v, "hideIfParametersVisible"))
    {
        if (!tied->is_array())
            return false;
        for (const json& index : *tied)
        {
            if (!index.is_number_integer())
                return false;
            const int64_t i = index.get<int64_t>();
            if (i < 0 || i > std::numeric_limits<int>::max() || hidden.count(static_cast<int>(i)) == 0)
                return false; // visible (or no such parameter): the element is not drawn
        }
    }
    return true;
}

} // namespace

WYDrawingData WYDrawingData::fromJSON(const json& elements, const std::string& themeKey, const std::set<int>& hidden)
{
    WYDrawingData data;
    try
    {
        // Each entry gets a fresh element, so whatever a failed read left half filled is thrown
        // away.
        auto add = [&](const json& v) {
            Element e;
            if (readElement(v, themeKey, hidden, e))
                data.elements.push_back(std::move(e));
        };
        // An object is taken as a map of elements, so a single element passed on its own would
        // have its members read as elements instead.
        if (elements.is_array() || elements.is_object())
        {
            for (const json& v : elements) // an object's members in key order
                add(v);
        }
        else if (!elements.is_null())
        {
            add(elements);
        }
    }
    catch (...)
    {
        data.elements.clear(); // out of memory: an empty drawing rather than an unwinding painter
    }
    return data;
}

void WYDrawingData::draw(gfx::Canvas& canvas) const
{
    const int saveCount = canvas.save();
    // The layer fades the finished drawing as one picture; fading each element separately would
    // let overlapping shapes show through one another.
    if (!(opacity == 1.0f))
        canvas.saveLayerAlpha(nullptr, gfx::alphaToByte(std::clamp(opacity, 0.0f, 1.0f)));
    for (const Element& e : elements)
        e.draw(canvas);
    // Undoes the save and, if there was one, the opacity layer too.
    canvas.restoreToCount(saveCount);
}

void WYDrawingData::Element::draw(gfx::Canvas& canvas) const
{
    if (shadow)
    {
        canvas.save();
        const auto& c = shadow->clip;
        canvas.clipRect(gfx::Rect::makeXYWH(float(c[0]), float(c[1]), float(c[2]), float(c[3])), gfx::ClipOp::Intersect,
                        true);
        drawFill(canvas);
        gfx::Paint paint(shadow->colour);
        paint.setAntiAlias(true);
        // The stored radius is halved first: 6 goes into the sigma conversion as 3.
        paint.setMaskFilter(gfx::MaskFilter::makeBlur(gfx::blurRadiusToSigma(float(shadow->radius) * 0.5f), true));
        canvas.drawPath(path, paint);
        // Lifts the clip before the stroke, so the outline is not cut off at the shadow's
        // rectangle.
        canvas.restore();
    }
    else
    {
        drawFill(canvas);
    }
    if (stroke)
    {
        gfx::Paint paint(stroke->colour);
        paint.setAntiAlias(true);
        paint.setStyle(gfx::PaintStyle::Stroke);
        paint.setStrokeWidth(stroke->width);
        paint.setPathEffect(pathEffect);
        canvas.drawPath(path, paint);
    }
}

void WYDrawingData::Element::drawFill(gfx::Canvas& canvas) const
{
    if (fillColour != 0)
    {
        gfx::Paint paint(fillColour);
        paint.setAntiAlias(true);
        paint.setShader(shader);
        paint.setPathEffect(pathEffect);
        paint.setMaskFilter(maskFilter);
        canvas.drawPath(path, paint);
    }
    else if (shader)
    {
        gfx::Paint paint;
        paint.setAntiAlias(true);
        paint.setShader(shader);
        canvas.drawPath(path, paint);
    }
}
