// The element reader and the drawing of elements.
#include "ui/drawing/WYDrawingData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/Surface.h"

using nlohmann::json;
namespace gfx = qzv::gfx;

namespace
{

// A 10 x 10 square at (5, 5) as points and verbs.
const char* kSquare = R"("sk_pts": [[5,5],[15,5],[15,15],[5,15]], "sk_verbs": [0,1,1,1,5])";

// Builds an element from the square and the given raw JSON members. The comma is added only when
// there are members, because a trailing one would make json::parse throw.
json element(const std::string& members)
{
    std::string text = "{";
    text.append(kSquare);
    if (!members.empty())
        text.append(", ").append(members);
    text.append("}");
    return json::parse(text);
}

// Reads a single element through the public array reader. An empty result means that the reader
// dropped the element, either as garbled or because of the hidden parameter rule; a caller that
// expects an element has to check first.
std::optional<WYDrawingData::Element> readOne(const json& e, const std::string& theme = "default",
                                              const std::set<int>& hidden = {})
{
    const WYDrawingData d = WYDrawingData::fromJSON(json::array({e}), theme, hidden);
    if (d.elements.empty())
        return std::nullopt;
    EXPECT_EQ(d.elements.size(), 1u);
    return d.elements.front();
}

} // namespace

// One row per style key, read with the default theme. Each row states the full expected style, so
// a key that leaks into an unrelated field fails as well.
TEST(DrawingElements, StyleKeysAreRead)
{
    struct Case
    {
        const char* name;
        std::string members;
        uint32_t fillColour;
        // Kept apart from fillColour because the two can differ: a gradient or an unknown fill
        // kind leaves fillColour at 0 while the fill type is opaque black. For a plain fill both
        // hold the given colour.
        uint32_t fillTypeArgb;
        bool shader;
        std::optional<WYDrawingData::Stroke> stroke;
        std::optional<gfx::PathEffect::Kind> effect;
        float blurSigma; // 0: none
    };
    // Colours are decimal ARGB numbers: 4278255360 is 0xFF00FF00, opaque green, and 4278190335 is
    // 0xFF0000FF, opaque blue. A missing or odd style still yields an element with nothing to
    // fill, not a dropped one. In the blur row a value of 6 becomes a sigma of 2.
    const Case cases[] = {
        {"plain fill", R"("default": {"fill": ["f", 4278255360]})", 0xFF00FF00u, 0xFF00FF00u, false, {}, {}, 0},
        {"fill of colour 0", R"("default": {"fill": ["f", 0]})", 0u, 0u, false, {}, {}, 0},
        {"no fill key", R"("default": {})", 0u, 0u, false, {}, {}, 0},
        {"unknown fill kind", R"("default": {"fill": ["x", 5]})", 0u, 0xFF000000u, false, {}, {}, 0},
        {"empty fill kind", R"("default": {"fill": ["", 5]})", 0u, 0xFF000000u, false, {}, {}, 0},
        {"style not an object", R"("default": 7)", 0u, 0u, false, {}, {}, 0},
        {"no style", "", 0u, 0u, false, {}, {}, 0},
        {"gradient", R"("default": {"fill": ["g", [[4278190335, [0, 0]], [4294901760, [20, 0]]]]})", 0u,
         0xFF000000u, true, {}, {}, 0},
        {"stroke", R"("default": {"stroke": [4278190080, 2.5]})", 0u, 0u, false,
         WYDrawingData::Stroke{2.5f, 0xFF000000u}, {}, 0},
        {"dash", R"("default": {"stroke": [4278190080, 1], "dash": [[4, 2], 1]})", 0u, 0u, false,
         WYDrawingData::Stroke{1.0f, 0xFF000000u}, gfx::PathEffect::Kind::Dash, 0},
        {"odd dash gives no effect", R"("default": {"dash": [[4], 0]})", 0u, 0u, false, {}, {}, 0},
        {"shake replaces dash", R"("default": {"dash": [[4, 2], 0]}, "shake": [5, 1])", 0u, 0u, false, {},
         gfx::PathEffect::Kind::Discrete, 0},
        {"blur sigma is a third", R"("default": {"fill": ["f", 4278190080]}, "blur": [6])", 0xFF000000u,
         0xFF000000u, false, {}, {}, 2.0f},
        {"extra keys ignored", R"("default": {"fill": ["f", 1], "glow": 3}, "tag": "x", "other": [1])", 1u, 1u, false,
         {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto e = readOne(element(c.members));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->fillColour, c.fillColour);
        EXPECT_EQ(e->fillType.colour.getARGB(), c.fillTypeArgb);
        EXPECT_EQ(e->shader != nullptr, c.shader);
        EXPECT_EQ(e->stroke, c.stroke);
        // The outline is expected to mirror the stroke, including having none.
        EXPECT_EQ(e->outline, c.stroke);
        EXPECT_EQ(e->pathEffect != nullptr, c.effect.has_value());
        // EXPECT does not stop the test, so the pointer is checked again before it is used.
        // Otherwise a missing effect would crash instead of being reported.
        if (c.effect && e->pathEffect)
        {
            EXPECT_EQ(e->pathEffect->kind(), *c.effect);
        }
        EXPECT_EQ(e->maskFilter != nullptr, c.blurSigma > 0.0f);
        if (e->maskFilter)
        {
            EXPECT_FLOAT_EQ(e->maskFilter->sigma(), c.blurSigma);
        }
        EXPECT_FALSE(e->shadow.has_value());
    }
}

TEST(DrawingElements, GradientTakesItsColoursAndEnds)
{
    // The third number of the first stop, 9, is ignored: a stop's position is its first two
    // numbers.
    const auto e = readOne(element(R"("default": {"fill": ["g", [[4278190335, [1, 2, 9]], [4294901760, [20, 4]]]]})"));
    ASSERT_TRUE(e && e->shader);
    EXPECT_EQ(e->shader->colors(), (std::vector<gfx::Color>{0xFF0000FFu, 0xFFFF0000u}));
    EXPECT_EQ(e->shader->start(), (gfx::Point{1, 2}));
    EXPECT_EQ(e->shader->end(), (gfx::Point{20, 4}));
}

// A shadow is radius, alpha, clip and colour, in that order. Radius and clip lose their fractions,
// so 1.5 becomes 1 and 30.9 becomes 30.
TEST(DrawingElements, ShadowRadiusAlphaAndClip)
{
    struct Case
    {
        const char* shadow;
        int radius;
        uint32_t colour;
    };
    // 4279312947 is 0xFF112233 and 1122867 is 0x00112233: the colour's own alpha byte is replaced
    // by the second number. 0.3 x 255 is 76.5 and gives 0x4C (76), while 0.5 x 255 is 127.5 and
    // gives 0x80 (128), so the expected halves go to the even number. Alphas of -1 and 2 are
    // clamped to 0 and 255.
    const Case cases[] = {
        {R"([1.5, 0.3, [1, 2, 30.9, 40], 4279312947])", 1, 0x4C112233u},
        {R"([4, 0.5, [1, 2, 30.9, 40], 4279312947])", 4, 0x80112233u},
        {R"([4, -1, [1, 2, 30.9, 40], 4279312947])", 4, 0x00112233u},
        {R"([4, 2, [1, 2, 30.9, 40], 1122867])", 4, 0xFF112233u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shadow);
        const auto e = readOne(element(std::string(R"("default": {"fill": ["f", 4278190080], "shadow": )") + c.shadow + "}"));
        ASSERT_TRUE(e && e->shadow);
        EXPECT_EQ(e->shadow->radius, c.radius);
        EXPECT_EQ(e->shadow->colour, c.colour);
        EXPECT_EQ(e->shadow->clip, (std::array<int, 4>{1, 2, 30, 40}));
        EXPECT_EQ(e->fillColour, 0u) << "a shadowed element draws no plain fill";
    }
}

TEST(DrawingElements, GarbledValuesDropTheirElementOnly)
{
    // Each entry breaks one rule: a wrong type, a missing number, a gradient with a single stop, a
    // negative or huge stroke width, or a colour that is not a 32-bit unsigned integer. 4294967296
    // is one more than the largest colour and must not wrap to 0.
    const char* garbled[] = {
        R"("default": {"fill": ["f", "red"]})",
        R"("default": {"fill": "f"})",
        R"("default": {"fill": ["f"]})",
        R"("default": {"fill": [5, 5]})",
        R"("default": {"fill": ["f", -1]})",
        R"("default": {"fill": ["f", 1.5]})",
        R"("default": {"fill": ["f", 4294967296]})",
        R"("default": {"fill": ["g", [[1, [0, 0]]]]})",
        R"("default": {"fill": ["g", [[1, [0]], [2, [1, 1]]]]})",
        R"("default": {"stroke": ["a", 1]})",
        R"("default": {"stroke": [1]})",
        R"("default": {"stroke": [1, -2]})",
        R"("default": {"dash": [4, 2]})",
        R"("default": {"dash": [[4, "x"], 0]})",
        R"("default": {"shadow": [1, 0.5, [0, 0, 1], 0]})",
        R"("default": {"shadow": [1, 0.5, [0, 0, 1, 1]]})",
        R"("default": {"shadow": ["1", 0.5, [0, 0, 1, 1], 0]})",
        R"("shake": [1])",
        R"("shake": "1, 2")",
        R"("blur": [])",
        R"("blur": ["x"])",
        R"("bounds": [1, 2, 3])",
        R"("bounds": {"x": 1})",
        R"("hideIfParametersVisible": 3)",
        R"("hideIfParametersVisible": ["3"])",
        R"("default": {"stroke": [1, 1e30]})",
    };
    for (const char* members : garbled)
    {
        SCOPED_TRACE(members);
        const json good = element(R"("default": {"fill": ["f", 4278190080]})");
        const json bad = element(members);
        // The bad element sits between two good ones, so a reader that stops at the first error
        // would return one element, not two. Parameter 3 is hidden so that reading the rule 3 or
        // ["3"] leniently as [3] would keep the element and fail the test.
        const WYDrawingData d = WYDrawingData::fromJSON(json::array({good, bad, good}), "default", {3});
        EXPECT_EQ(d.elements.size(), 2u);
    }
    // Elements that are not objects.
    for (const char* value : {R"("text")", "5", "[1, 2]", "true"})
    {
        SCOPED_TRACE(value);
        EXPECT_TRUE(WYDrawingData::fromJSON(json::array({json::parse(value)}), "default", {}).elements.empty());
        // The same value as the whole collection instead of as a member. A scalar has no elements
        // to read, and [1, 2] is a list of two members that are not objects.
        EXPECT_TRUE(WYDrawingData::fromJSON(json::parse(value), "default", {}).elements.empty());
    }
    EXPECT_TRUE(WYDrawingData::fromJSON(json(), "default", {}).elements.empty());
}

// Verbs consume points in order: move (0) and line (1) take one, quadratic (2) two, cubic (4)
// three and close (5) none. Conic (3) and other numbers drop the element.
TEST(DrawingElements, VerbsAndPoints)
{
    struct Case
    {
        const char* name;
        const char* pathJson;
        bool kept;
        // Not checked for rows that are dropped; those carry a 0 as filler.
        size_t points; // points the path keeps
    };
    // With [0,4] and two points, the move takes one and the cubic finds one of the three it needs,
    // so the element is dropped. The verb 256 must not be narrowed to a byte, where it would
    // become 0, a valid move. 1e39 is beyond the largest float, about 3.4e38, and would turn into
    // infinity; 200000 fits a float but exceeds the limit on coordinates.
    const Case cases[] = {
        {"move, line, close", R"("sk_pts": [[0,0],[5,0]], "sk_verbs": [0,1,5])", true, 2},
        {"quadratic takes two", R"("sk_pts": [[0,0],[5,0],[5,5]], "sk_verbs": [0,2])", true, 3},
        {"cubic takes three", R"("sk_pts": [[0,0],[5,0],[5,5],[0,5]], "sk_verbs": [0,4,5])", true, 4},
        {"surplus points ignored", R"("sk_pts": [[0,0],[5,0],[9,9],[8,8]], "sk_verbs": [0,1])", true, 2},
        {"extra numbers in a point", R"("sk_pts": [[0,0,7],[5,0,1,2]], "sk_verbs": [0,1])", true, 2},
        {"two contours", R"("sk_pts": [[0,0],[5,0],[9,9],[8,8]], "sk_verbs": [0,1,5,0,1])", true, 4},
        {"no verbs, no points", R"("sk_pts": [], "sk_verbs": [])", true, 0},
        {"conic is refused", R"("sk_pts": [[0,0],[5,0],[5,5]], "sk_verbs": [0,3])", false, 0},
        {"unknown verb", R"("sk_pts": [[0,0],[5,0]], "sk_verbs": [0,6])", false, 0},
        {"too few points", R"("sk_pts": [[0,0],[5,0]], "sk_verbs": [0,4])", false, 0},
        {"no move first", R"("sk_pts": [[0,0],[5,0]], "sk_verbs": [1,1])", false, 0},
        {"line after close without move", R"("sk_pts": [[0,0],[5,0],[1,1]], "sk_verbs": [0,1,5,1])", false, 0},
        {"verb above a byte", R"("sk_pts": [[0,0]], "sk_verbs": [256])", false, 0},
        {"negative verb", R"("sk_pts": [[0,0]], "sk_verbs": [-1])", false, 0},
        {"fractional verb", R"("sk_pts": [[0,0]], "sk_verbs": [0.5])", false, 0},
        {"points without verbs", R"("sk_pts": [[0,0]])", false, 0},
        {"point with one number", R"("sk_pts": [[0,0],[5]], "sk_verbs": [0,1])", false, 0},
        {"point not numbers", R"("sk_pts": [[0,0],["a",1]], "sk_verbs": [0,1])", false, 0},
        {"huge coordinate", R"("sk_pts": [[0,0],[1e30,1]], "sk_verbs": [0,1])", false, 0},
        {"beyond any drawing", R"("sk_pts": [[0,0],[200000,1]], "sk_verbs": [0,1])", false, 0},
        {"negative beyond any drawing", R"("sk_pts": [[-200000,0],[1,1]], "sk_verbs": [0,1])", false, 0},
        {"overflowing float", R"("sk_pts": [[0,0],[1e39,1]], "sk_verbs": [0,1])", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The element is assembled by hand because element() would add the square's points and
        // verbs, giving duplicate keys.
        const auto e = readOne(json::parse(std::string("{") + c.pathJson + R"(, "default": {"fill": ["f", 1]}})"));
        // ASSERT rather than EXPECT, since the point count below has a meaning only when the
        // outcome is the expected one.
        ASSERT_EQ(e.has_value(), c.kept);
        if (e)
        {
            EXPECT_EQ(e->path.points().size(), c.points);
        }
    }
}

// The fallback goes one way: a theme the element lacks gives its default style, but a missing
// default does not borrow from dark. An unknown theme name, such as sepia, behaves like a missing
// one.
TEST(DrawingElements, ThemeFallsBackToDefaultPerElement)
{
    const json both = element(R"("default": {"fill": ["f", 1]}, "dark": {"fill": ["f", 2]})");
    const json lightOnly = element(R"("default": {"fill": ["f", 1]})");
    const json darkOnly = element(R"("dark": {"fill": ["f", 2]})");
    struct Case
    {
        // A reference to one of the JSON values above, which must outlive the table.
        const json& e;
        const char* theme;
        uint32_t fill;
    };
    const Case cases[] = {{both, "dark", 2u},     {both, "default", 1u},    {lightOnly, "dark", 1u},
                          {lightOnly, "default", 1u}, {darkOnly, "default", 0u}, {darkOnly, "dark", 2u},
                          {both, "sepia", 1u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.theme);
        const auto e = readOne(c.e, c.theme);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->fillColour, c.fill);
    }
}

// An element stays when every parameter it lists is hidden; one visible parameter is enough to
// drop it. Hidden parameters that are not listed make no difference, and an empty list is met by
// any set.
TEST(DrawingElements, HiddenParameterRules)
{
    struct Case
    {
        const char* list;
        std::set<int> hidden;
        bool kept;
    };
    // 4294967299 is 2^32 + 3. Cut to 32 bits it would become 3 and match the hidden parameter, so
    // the row shows that large numbers are not narrowed. -1 matches nothing in the set.
    const Case cases[] = {
        {"[3, 7]", {3, 7}, true}, {"[3, 7]", {3, 7, 9}, true}, {"[3, 7]", {3}, false}, {"[3, 7]", {7}, false},
        {"[3, 7]", {}, false},    {"[]", {}, true},            {"[]", {3}, true},    {"[-1]", {3}, false},
        {"[70]", {70}, true},     {"[4294967299]", {3}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        const auto e = readOne(element(std::string(R"("hideIfParametersVisible": )") + c.list), "default", c.hidden);
        EXPECT_EQ(e.has_value(), c.kept);
    }
}

TEST(DrawingElements, ObjectMembersAreReadInKeyOrder)
{
    // The members are given in the order b, a, c. The JSON library keeps object members sorted by
    // key, so they are read as a, b, c and the fills come out as 1, 2, 3. The order matters
    // because later elements are drawn over earlier ones.
    const json elements = {{"b", element(R"("default": {"fill": ["f", 2]})")},
                           {"a", element(R"("default": {"fill": ["f", 1]})")},
                           {"c", element(R"("default": {"fill": ["f", 3]})")}};
    const WYDrawingData d = WYDrawingData::fromJSON(elements, "default", {});
    ASSERT_EQ(d.elements.size(), 3u);
    EXPECT_EQ(d.elements[0].fillColour, 1u);
    EXPECT_EQ(d.elements[1].fillColour, 2u);
    EXPECT_EQ(d.elements[2].fillColour, 3u);
    EXPECT_EQ(d.opacity, 1.0f);
}

TEST(DrawingElements, BoundsAreKept)
{
    // Five numbers are given; the first four are kept and 99 is ignored. Fewer than four would
    // drop the element.
    const auto e = readOne(element(R"("bounds": [1, 2.5, 30, 40, 99])"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bounds, (std::array<float, 4>{1.0f, 2.5f, 30.0f, 40.0f}));
}

// Paints go where the element's keys say: fill with its effects, gradient alone, stroke with the
// path effect but no blur, shadow clipped.
TEST(DrawingElements, DrawCallsCarryTheRightPaints)
{
    // The first element combines a plain fill with stroke, dash and blur, the second a gradient
    // with stroke, blur and shake, the third a fill with a shadow.
    const json elements = json::array(
        {element(R"("default": {"fill": ["f", 4278190335], "stroke": [4294901760, 2], "dash": [[2, 2], 0]}, "blur": [3])"),
         element(R"("default": {"fill": ["g", [[1, [0, 0]], [2, [9, 0]]]], "stroke": [5, 1]}, "blur": [3], "shake": [4, 1])"),
         element(R"("default": {"fill": ["f", 4278190335], "shadow": [4, 0.5, [2, 3, 10, 11], 4278190080]})")});
    const WYDrawingData d = WYDrawingData::fromJSON(elements, "default", {});
    ASSERT_EQ(d.elements.size(), 3u);
    gfx::RecordingCanvas canvas(100, 100);
    d.draw(canvas);
    const auto paths = canvas.callsOf(gfx::DrawOp::DrawPath);
    // Five paths: fill and stroke for each of the first two elements, and a single shadow path for
    // the third. ASSERT protects the indexing below.
    ASSERT_EQ(paths.size(), 5u);
    // 1: plain fill with dash and blur, then its stroke with the dash only.
    EXPECT_EQ(paths[0]->paint.color(), 0xFF0000FFu);
    EXPECT_EQ(paths[0]->paint.style(), gfx::PaintStyle::Fill);
    EXPECT_TRUE(paths[0]->paint.pathEffect() && paths[0]->paint.maskFilter());
    EXPECT_EQ(paths[1]->paint.style(), gfx::PaintStyle::Stroke);
    EXPECT_EQ(paths[1]->paint.strokeWidth(), 2.0f);
    EXPECT_TRUE(paths[1]->paint.pathEffect());
    // The blur belongs to the plain fill, so the stroke of the same element stays sharp.
    EXPECT_FALSE(paths[1]->paint.maskFilter());
    // 2: the gradient fill has the shader and nothing else; the stroke keeps the jitter.
    EXPECT_TRUE(paths[2]->paint.shader());
    EXPECT_FALSE(paths[2]->paint.pathEffect() || paths[2]->paint.maskFilter());
    EXPECT_EQ(paths[3]->paint.style(), gfx::PaintStyle::Stroke);
    ASSERT_TRUE(paths[3]->paint.pathEffect());
    EXPECT_EQ(paths[3]->paint.pathEffect()->kind(), gfx::PathEffect::Kind::Discrete);
    // 3: only the blurred shadow, inside its clip.
    EXPECT_EQ(paths[4]->paint.color(), 0x80000000u);
    ASSERT_TRUE(paths[4]->paint.maskFilter());
    // The sigma comes from half the shadow's radius: 4 in the document, 2 here.
    EXPECT_FLOAT_EQ(paths[4]->paint.maskFilter()->sigma(), gfx::blurRadiusToSigma(2.0f));
    // The clip's last two numbers are width and height, so it ends at x = 12 and y = 14.
    EXPECT_EQ(paths[4]->clipBounds, gfx::Rect::makeXYWH(2, 3, 10, 11));
    // A fresh canvas has a save count of 1. Still finding 1 shows that the save made for the
    // shadow's clip was undone and does not narrow later drawing.
    EXPECT_EQ(canvas.getSaveCount(), 1);
}

// Two opaque squares overlap between x = 5 and x = 10. The opacity must apply to the finished
// picture, so they are drawn into a layer that is then blended once.
TEST(DrawingElements, OpacityDrawsThroughOneLayer)
{
    const json elements = json::array({json::parse(R"({"sk_pts": [[0,0],[10,0],[10,10],[0,10]], "sk_verbs": [0,1,1,1,5],
                                                        "default": {"fill": ["f", 4294901760]}})"),
                                       json::parse(R"({"sk_pts": [[5,0],[15,0],[15,10],[5,10]], "sk_verbs": [0,1,1,1,5],
                                                        "default": {"fill": ["f", 4278190335]}})")});
    WYDrawingData d = WYDrawingData::fromJSON(elements, "default", {});
    d.opacity = 0.5f;
    auto surface = gfx::Surface::makeRaster(20, 12);
    d.draw(surface->canvas());
    surface->flush();
    // The overlap shows the top element at half alpha, not the two compounded.
    const gfx::Color overlap = surface->getPixel(7, 5);
    EXPECT_NEAR(double(gfx::colorA(overlap)), 128.0, 1.5);
    EXPECT_EQ(gfx::colorB(overlap), 255u);
    EXPECT_EQ(gfx::colorR(overlap), 0u);
    EXPECT_NEAR(double(gfx::colorA(surface->getPixel(2, 5))), 128.0, 1.5);
    EXPECT_EQ(surface->getPixel(18, 5), 0u);

    gfx::RecordingCanvas canvas(20, 12);
    // The same drawing again at full opacity, where a layer would cost memory and time without
    // changing the picture.
    d.opacity = 1.0f;
    d.draw(canvas);
    EXPECT_TRUE(canvas.callsOf(gfx::DrawOp::SaveLayer).empty()) << "no layer at full opacity";
}

TEST(DrawingElements, PixelsOfFillsStrokesAndShadows)
{
    // The first element covers the whole surface with a gradient, the second is a square whose
    // fill depends on the theme, and the third a white square with a black shadow clipped to x
    // from 24 to 30.
    const json elements = json::array(
        {json::parse(R"({"sk_pts": [[0,0],[40,0],[40,20],[0,20]], "sk_verbs": [0,1,1,1,5],
                         "default": {"fill": ["g", [[4278190335, [0, 0]], [4294901760, [40, 0]]]]}})"),
         json::parse(R"({"sk_pts": [[2,2],[12,2],[12,12],[2,12]], "sk_verbs": [0,1,1,1,5],
                         "default": {"fill": ["f", 0]}, "dark": {"fill": ["f", 4278255360]}})"),
         json::parse(R"({"sk_pts": [[24,4],[36,4],[36,16],[24,16]], "sk_verbs": [0,1,1,1,5],
                         "default": {"fill": ["f", 4294967295], "shadow": [2, 1, [24, 4, 6, 12], 4278190080]}})")});
    // The first and third elements have no dark style and fall back to the default, so their
    // checks hold in both themes.
    for (const char* theme : {"default", "dark"})
    {
        SCOPED_TRACE(theme);
        auto surface = gfx::Surface::makeRaster(40, 20);
        WYDrawingData::fromJSON(elements, theme, {}).draw(surface->canvas());
        surface->flush();
        // The gradient runs blue to red from left to right.
        const gfx::Color left = surface->getPixel(0, 18), right = surface->getPixel(39, 18);
        EXPECT_GT(gfx::colorB(left), 240u);
        EXPECT_GT(gfx::colorR(right), 240u);
        // Colour 0 draws nothing: the gradient shows; dark draws green.
        const gfx::Color square = surface->getPixel(7, 7);
        if (std::string(theme) == "dark")
            EXPECT_EQ(square, 0xFF00FF00u);
        else
            EXPECT_NE(square, 0xFF00FF00u);
        // The shadow is black inside its clip; its element's white fill is not drawn.
        EXPECT_LT(gfx::colorR(surface->getPixel(27, 10)), 40u);
        // Outside the clip the gradient is untouched.
        const gfx::Color outside = surface->getPixel(33, 10);
        EXPECT_GT(gfx::colorR(outside), 150u);
        EXPECT_GT(gfx::colorB(outside), 20u);
    }
}
