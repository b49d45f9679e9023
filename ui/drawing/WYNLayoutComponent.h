#pragma once

#include <memory>
#include <set>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "processor/QZVDataMover.h"
#include "platform/gfx/Surface.h"
#include "processor/WYNSignals.h"

// A JUCE component that paints with our drawing layer into an offscreen JUCE image, which JUCE
// then draws. Used for the static layouts, which the OpenGL frame paints through JUCE into its
// cached background image rather than as drawn components with painters of their own.
class WYNSkiaJuceComponent : public juce::Component
{
public:
    WYNSkiaJuceComponent() = default;
    ~WYNSkiaJuceComponent() override;

    void paint(juce::Graphics& g) override;
    virtual void paintSkia(qzv::gfx::Canvas& canvas);

    // The image's size in pixels (0 x 0 with none): tests and the frame read it.
    juce::Point<int> imagePixelSize() const;

private:
    // The image and its surface are made again only when the size or the pixel scale changes;
    // every paint clears and redraws the whole image.
    std::unique_ptr<qzv::gfx::Surface> mSurface;
    float mScale = 1.0f;
    juce::Image mImage;
    juce::Point<int> mImageSize;
};

// A JUCE-painted component that behaves towards its parent like the drawn components: clicks go
// to the parent, and disabling an ancestor makes it transparent to the mouse.
class WYNTempJuceSkiaComponent : public WYNSkiaJuceComponent
{
public:
    ~WYNTempJuceSkiaComponent() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void enablementChanged() override;

    virtual void menuClosed() {}
    // It has no painter: its drawing travels through JUCE's paint.
    virtual bool updatePainter(bool /*force*/) { return false; }

    WYNSignals::Signal<void()> enablementSignal;
};

// The static art behind the controls: the background and the group labels of the normal or the
// advanced layout, in the language and theme of the moment, without the elements of hidden
// parameters. Set on the message thread, painted on the painting thread; the two share only the
// data mover.
class WYNLayoutComponent : public WYNTempJuceSkiaComponent
{
public:
    struct Data
    {
        int language = 0; // WYNLanguage::Language; 0 is English
        int theme = 0;    // 1 dark, anything else light
        std::set<int> hidden;
    };

    // `drawing` is the shared document instance by default (through the layouts' shared holder);
    // a caller may pass its own, as tests do.
    WYNLayoutComponent(int language, int theme, bool advanced, std::shared_ptr<WYDrawingJSON> drawing = nullptr);
    ~WYNLayoutComponent() override;

    void setHiddenParameters(const std::set<int>& hidden);
    void setLanguage(int language);
    void setTheme(int theme);

    void paintSkia(qzv::gfx::Canvas& canvas) override;

    // Painting-thread view of the cached drawings, for tests.
    const WYDrawingData& background() const { return mBackground; }
    const WYDrawingData& labels() const { return mLabels; }

private:
    const bool mAdvanced;
    QZVDataMover<Data> mData;
    int mBuiltLanguage;
    int mBuiltTheme;
    std::set<int> mBuiltHidden;
    WYDrawingData mBackground;
    WYDrawingData mLabels;
    std::shared_ptr<const std::shared_ptr<WYDrawingJSON>> mDrawing;
};

// Paints a layout into `image` (the frame's background) with the UI scale applied.
void paintLayoutIntoImage(juce::Component& component, juce::Image& image, float scale);
