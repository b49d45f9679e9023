// The layout component: the backgrounds and group labels drawn through JUCE, per theme, language
// and hidden set. Saves the pictures beside the build for people to look at.
#include "ui/drawing/WYNLayoutComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/drawing/WYTranslations.h"
#include "platform/gfx/Surface.h"
#include "productdef/WYNLanguage.h"
#include "productdef/WYParameterSpec.h"

namespace
{

// Colours the generator gives these places (resources/drawing/make_drawing.py).
constexpr uint32_t kFooterLight = 0xFFD8D4DE, kFooterDark = 0xFF111015;
constexpr uint32_t kBarLight = 0xFFE2DFE7, kBarDark = 0xFF19181D;
constexpr uint32_t kPaneTopLight = 0xFFE6E3EA, kPaneTopDark = 0xFF17161B;
constexpr uint32_t kCardLight = 0xFFFBFAFC, kCardDark = 0xFF26252D;

// The free boxes the group labels sit in: "DELAY A" in the normal layout, the panning group in the
// advanced pane.
const juce::Rectangle<int> kDelayALabel{8, 6, 50, 26};
const juce::Rectangle<int> kPanningLabel{656, 2, 96, 12};

int channelDistance(juce::Colour a, uint32_t b)
{
    const juce::Colour c(b);
    return std::max({std::abs(a.getRed() - c.getRed()), std::abs(a.getGreen() - c.getGreen()),
                     std::abs(a.getBlue() - c.getBlue()), std::abs(a.getAlpha() - c.getAlpha())});
}

// Pixels in `box` that differ clearly from the plain card behind them, and their horizontal extent.
struct Ink
{
    int count = 0;
    int left = 1 << 30, right = -1;
};
Ink inkIn(const juce::Image& image, juce::Rectangle<int> box, uint32_t card)
{
    Ink ink;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (channelDistance(image.getPixelAt(x, y), card) > 60)
            {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

class LayoutComponent : public ::testing::Test
{
protected:
    // Both layouts into one picture, the advanced one first, as the editor's frame paints them.
    juce::Image paintBoth(int language, int theme, const std::set<int>& hidden = {}, float scale = 1.0f)
    {
        auto drawing = std::make_shared<WYDrawingJSON>();
        WYNLayoutComponent advanced(language, theme, true, drawing);
        WYNLayoutComponent normal(language, theme, false, drawing);
        juce::Image image(juce::Image::ARGB, juce::roundToInt(902 * scale), juce::roundToInt(360 * scale), true);
        for (WYNLayoutComponent* layout : {&advanced, &normal})
        {
            layout->setBounds(0, 0, 902, 360);
            layout->setHiddenParameters(hidden);
            paintLayoutIntoImage(*layout, image, scale);
        }
        return image;
    }

    static void save(const juce::Image& image, const std::string& name)
    {
        const juce::File folder(QZV_DRAWING_PNG_DIR);
        folder.createDirectory();
        const juce::File file = folder.getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }

    void SetUp() override { ::setenv("QZV_TRANSLATIONS_FILE", QZV_DRAWING_TRANSLATIONS, 1); }
    void TearDown() override { ::unsetenv("QZV_TRANSLATIONS_FILE"); }

    juce::ScopedJuceInitialiser_GUI mJuce;
};

} // namespace

TEST_F(LayoutComponent, BackgroundsAndLabelsInBothThemesAndLanguages)
{
    struct Case
    {
        int language;
        int theme;
        const char* file;
        uint32_t footer, bar, paneTop, card;
    };
    const Case cases[] = {
        {WYNLanguage::English, 0, "layout-light-en.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::English, 1, "layout-dark-en.png", kFooterDark, kBarDark, kPaneTopDark, kCardDark},
        {WYNLanguage::Spanish, 0, "layout-light-es.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::Spanish, 1, "layout-dark-es.png", kFooterDark, kBarDark, kPaneTopDark, kCardDark},
        {WYNLanguage::Korean, 0, "layout-light-ko.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::Japanese, 0, "layout-light-ja.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::Portuguese, 0, "layout-light-pt.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::French, 0, "layout-light-fr.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::Italian, 0, "layout-light-it.png", kFooterLight, kBarLight, kPaneTopLight, kCardLight},
        {WYNLanguage::ChineseSimplified, 0, "layout-light-zh-Hans.png", kFooterLight, kBarLight, kPaneTopLight,
         kCardLight},
        {WYNLanguage::ChineseTraditional, 1, "layout-dark-zh-Hant.png", kFooterDark, kBarDark, kPaneTopDark, kCardDark},
    };
    int delayAExtent[2] = {0, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const juce::Image image = paintBoth(c.language, c.theme, {11, 13});
        save(image, c.file);
        // The main page's footer at its corner (the side column runs to the window's foot beside
        // it), the advanced pane's corner and the toolbar strip.
        EXPECT_LE(channelDistance(image.getPixelAt(499, 359), c.footer), 1);
        EXPECT_LE(channelDistance(image.getPixelAt(250, 322), c.bar), 1);
        EXPECT_LE(channelDistance(image.getPixelAt(901, 0), c.paneTop), 2);
        // The group labels have ink inside their boxes.
        const Ink delayA = inkIn(image, kDelayALabel, c.card);
        const Ink panning = inkIn(image, kPanningLabel, c.card);
        EXPECT_GT(delayA.count, 15);
        EXPECT_GT(panning.count, 15);
        // Nothing spills below the label box: the card there is plain.
        EXPECT_EQ(inkIn(image, {8, 33, 50, 3}, c.card).count, 0);
        // Nor beyond the place the title is given.
        EXPECT_EQ(inkIn(image, {kDelayALabel.getRight(), 6, 4, 26}, c.card).count, 0);
        if (c.language == WYNLanguage::English || c.language == WYNLanguage::Spanish)
            delayAExtent[c.language == WYNLanguage::Spanish] = delayA.right - delayA.left;
    }
    // "RETARDO A" takes the room the layout gives the title, not just what "DELAY A" needs: the
    // longer word is not squeezed to the English one's width.
    EXPECT_GT(delayAExtent[1], delayAExtent[0] + 4);
}

TEST_F(LayoutComponent, HiddenParametersChooseTheTempoPlate)
{
    // The centre of the plate behind the tempo value: purple for BPM (MS hidden), orange for MS.
    struct Case
    {
        std::set<int> hidden;
        int redOverBlue; // sign of red - blue, 0 for the plain card
    };
    const Case cases[] = {{{11}, -1}, {{10}, 1}, {{}, 0}, {{10, 11}, 2}};
    for (const Case& c : cases)
    {
        const juce::Colour p = paintBoth(WYNLanguage::English, 0, c.hidden).getPixelAt(98, 292);
        const int d = p.getRed() - p.getBlue();
        SCOPED_TRACE(d);
        switch (c.redOverBlue)
        {
            case -1: EXPECT_LT(d, -1); break;
            case 1: EXPECT_GT(d, 15); break;
            case 0: EXPECT_LE(channelDistance(p, kCardLight), 2); break;
            default: EXPECT_GT(channelDistance(p, kCardLight), 10); break; // both plates
        }
    }
}

// Without the translations file a further language draws the English group labels, never none.
TEST_F(LayoutComponent, LanguageWithoutDrawingsDrawsTheEnglishLabels)
{
    const juce::Image english = paintBoth(WYNLanguage::English, 0);
    ::setenv("QZV_TRANSLATIONS_FILE", "/nonexistent/0052_i18n.gz", 1);
    auto drawing = std::make_shared<WYDrawingJSON>();
    WYNLayoutComponent normal(WYNLanguage::Korean, 0, false, drawing);
    WYNLayoutComponent advanced(WYNLanguage::Korean, 0, true, drawing);
    juce::Image image(juce::Image::ARGB, 902, 360, true);
    for (WYNLayoutComponent* layout : {&advanced, &normal})
    {
        layout->setBounds(0, 0, 902, 360);
        paintLayoutIntoImage(*layout, image, 1.0f);
        EXPECT_FALSE(layout->labels().elements.empty());
        EXPECT_FALSE(layout->background().elements.empty());
    }
    for (const auto& box : {kDelayALabel, kPanningLabel})
    {
        const Ink shown = inkIn(image, box, kCardLight);
        const Ink wanted = inkIn(english, box, kCardLight);
        EXPECT_GT(shown.count, 30);
        EXPECT_EQ(shown.count, wanted.count);
        EXPECT_EQ(shown.left, wanted.left);
        EXPECT_EQ(shown.right, wanted.right);
    }
    EXPECT_LE(channelDistance(image.getPixelAt(499, 359), kFooterLight), 1);
    EXPECT_FALSE(drawing->load()->at("clump-labels").contains("ko")) << "a lookup inserts nothing";
}

TEST_F(LayoutComponent, RebuildsOnlyWhatChanged)
{
    auto drawing = std::make_shared<WYDrawingJSON>();
    WYNLayoutComponent normal(WYNLanguage::English, 0, false, drawing);
    normal.setBounds(0, 0, 902, 360);
    juce::Image image(juce::Image::ARGB, 902, 360, true);
    const auto paint = [&] { paintLayoutIntoImage(normal, image, 1.0f); };
    const auto ids = [&] {
        return std::pair(normal.background().elements.data(), normal.labels().elements.data());
    };
    paint();
    auto before = ids();
    paint();
    EXPECT_EQ(ids(), before) << "nothing changed: nothing parsed again";

    normal.setLanguage(WYNLanguage::Spanish);
    paint();
    EXPECT_EQ(ids().first, before.first) << "the language plays no part in the background";
    EXPECT_NE(ids().second, before.second);
    EXPECT_FALSE(normal.labels().elements.empty());

    before = ids();
    normal.setTheme(1);
    paint();
    EXPECT_NE(ids().first, before.first);
    EXPECT_NE(ids().second, before.second);
    EXPECT_LE(channelDistance(image.getPixelAt(499, 359), kFooterDark), 1);

    before = ids();
    normal.setHiddenParameters({10});
    paint();
    EXPECT_NE(ids().first, before.first);
    EXPECT_NE(ids().second, before.second);
}

TEST_F(LayoutComponent, ImageFollowsSizeAndPixelScale)
{
    struct Case
    {
        int width;
        float scale;
        juce::Point<int> pixels;
    };
    const Case cases[] = {{902, 1.0f, {902, 360}}, {902, 2.0f, {1804, 720}}, {901, 1.5f, {1352, 540}},
                          {0, 1.0f, {0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        WYNLayoutComponent layout(WYNLanguage::English, 0, false);
        layout.setBounds(0, 0, c.width, 360);
        juce::Image image(juce::Image::ARGB, 1804, 720, true);
        paintLayoutIntoImage(layout, image, c.scale);
        EXPECT_EQ(layout.imagePixelSize(), c.pixels);
        if (c.width > 0)
        {
            EXPECT_LE(channelDistance(image.getPixelAt(juce::roundToInt(498 * c.scale), juce::roundToInt(358 * c.scale)),
                                      kFooterLight),
                      1);
        }
    }
    // At scale 2 the picture is the same at twice the size.
    const juce::Image twice = paintBoth(WYNLanguage::English, 1, {11, 13}, 2.0f);
    save(twice, "layout-dark-en@2x.png");
    EXPECT_LE(channelDistance(twice.getPixelAt(996, 718), kFooterDark), 1);
}

TEST_F(LayoutComponent, TakesNoClicksOrFocus)
{
    WYNLayoutComponent layout(WYNLanguage::English, 0, true);
    bool self = true, children = true;
    layout.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_FALSE(layout.getWantsKeyboardFocus());
    EXPECT_FALSE(layout.updatePainter(true));
}

TEST_F(LayoutComponent, DisablingAnAncestorMakesItTransparentToTheMouse)
{
    juce::Component parent;
    WYNTempJuceSkiaComponent child;
    parent.addAndMakeVisible(child);
    struct Listener : WYNSignals::Trackable
    {
        int signals = 0;
        void on() { ++signals; }
    } listener;
    child.enablementSignal.connect(&listener, &Listener::on);
    parent.setEnabled(false);
    bool self = true, children = true;
    child.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    parent.setEnabled(true);
    child.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
    EXPECT_EQ(listener.signals, 2);
}

// The control labels and choice texts of every language, each in its control's rectangle (their
// drawings are in the control's own space); saved as pictures of the whole panel.
TEST_F(LayoutComponent, ControlTextsFitTheirControls)
{
    auto drawing = std::make_shared<WYDrawingJSON>();
    ASSERT_EQ(mergeTranslationsFile(*drawing, QZV_DRAWING_TRANSLATIONS), WYTranslationsResult::Merged);
    const WYDrawingJSON::Document doc = drawing->load();
    for (const char* code : {"en", "ko", "ja", "pt", "fr", "it", "es", "zh-Hans", "zh-Hant"})
    {
        SCOPED_TRACE(code);
        auto surface = qzv::gfx::Surface::makeRaster(902 * 2, 360 * 2);
        auto& canvas = surface->canvas();
        canvas.clear(kCardLight);
        canvas.scale(2, 2);
        int drawn = 0;
        const auto place = [&](int index, const nlohmann::json* elements) {
            ASSERT_NE(elements, nullptr) << index;
            const WYRectangle r = parameterSpecs.at(static_cast<size_t>(index)).mBounds;
            const WYDrawingData d = WYDrawingData::fromJSON(*elements, "default", {});
            ASSERT_FALSE(d.elements.empty());
            for (const auto& e : d.elements)
            {
                // The ink's bounds lie within the control.
                EXPECT_GE(e.bounds[0], 0.0f) << index;
                EXPECT_GE(e.bounds[1], 0.0f) << index;
                EXPECT_LE(e.bounds[0] + e.bounds[2], r.mWidth + 0.01f) << index;
                EXPECT_LE(e.bounds[1] + e.bounds[3], r.mHeight + 0.01f) << index;
            }
            canvas.save();
            canvas.translate(r.mX, r.mY);
            qzv::gfx::Paint frame(0x40000000);
            frame.setStyle(qzv::gfx::PaintStyle::Stroke);
            canvas.drawRect(qzv::gfx::Rect::makeXYWH(0, 0, r.mWidth, r.mHeight), frame);
            d.draw(canvas);
            canvas.restore();
            ++drawn;
        };
        for (const auto& [index, perLanguage] : doc->at("param-labels").items())
            place(std::stoi(index), findDrawingValue(perLanguage, {code}));
        // The first value's text of each choice, where the value shows; a value drawn as a picture
        // has no language and serves every one, as its readers fall back to English.
        for (const auto& [index, values] : doc->at("param-string-translations").items())
        {
            const nlohmann::json* own = findDrawingValue(values, {"0", code});
            const nlohmann::json* english = findDrawingValue(values, {"0", "en"});
            // The line and power switches set their English state in their own font, and so a
            // further language's word that is the English one; the other words are drawn.
            const int i = std::stoi(index);
            if (own == nullptr && english == nullptr && (i == 0 || i == 1 || i == 6))
                continue;
            place(i, own != nullptr ? own : english);
        }
        surface->flush();
        EXPECT_GT(drawn, 30);
        EXPECT_TRUE(surface->writePng(std::string(QZV_DRAWING_PNG_DIR) + "/control-texts-" + code + ".png"));
    }
}
