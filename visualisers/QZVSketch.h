#pragma once
// A sketch element: one live picture of the editor (a level meter, a delay-line picture, the
// delay-time readout...). It owns an ordered list of draw layers; each layer paints into an
// offscreen raster surface of its own and is repainted only when marked dirty. Redrawing the
// element repaints its dirty layers and then composites all of them, in list order, onto the
// element's output, which the sketch container uploads into one texture and draws as one quad.
//
// Everything here runs on the OpenGL render thread, or on the message thread while the host holds
// its recursive sketch mutex; no member is atomic.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Surface.h"
#include "processor/QZVChecked.h"
#include "productdef/WYLayoutSpecs.h"
#include "vector/QZVArray.h"
#include "visualisers/WYNSketchTypes.h"

class WYNComponent;
class WYNTexture;

// Draws something onto a canvas with an optional paint and the given sampling.
using CanvasDrawFunction =
    std::function<void(qzv::gfx::Canvas*, const qzv::gfx::Paint*, qzv::gfx::SamplingOptions)>;

// The element's output: the raster surface its layers are composited into and the texture that
// surface is uploaded to. Created and sized by the container's frame render.
//
// There is no GPU back end for the drawing layer here, so the output is always raster; mUseGPU
// records what the container was asked for so diagnostics can say the raster path was taken.
struct SkiaCanvasWithBackingTexture
{
    bool mUseGPU = false;
    float mOrigin[2] = {0.0f, 0.0f};  // device-pixel position of the element in the frame
    std::shared_ptr<qzv::gfx::Surface> mSurface;
    std::shared_ptr<WYNTexture> mTexture;
    // BGRA pixels, the layout the texture upload takes, so no swizzle stands between the two.
    QZVArray<char> mPixels;

    // Surface, texture and pixels all present.
    bool isValid() const;
    // Drops the surface, releases the texture's GL object and empties the pixels (GL thread).
    void release();
    // The output canvas, or null when there is no surface.
    qzv::gfx::Canvas* canvas() const;
};

class QZVSketch
{
public:
    // One draw layer. Never copied: the element keeps its layers in a deque, whose elements stay
    // where they are when it grows at the end, so the default composite and blit may point at it.
    struct SkiaDrawLayer
    {
        SkiaDrawLayer();
        SkiaDrawLayer(const SkiaDrawLayer&) = delete;
        SkiaDrawLayer& operator=(const SkiaDrawLayer&) = delete;

        // Makes the layer's surface, as large as the target surface and carrying its canvas's
        // transform, when it has none yet. Throws std::bad_alloc when the pixels cannot be had.
        void ensureSurface(qzv::gfx::Surface& target);

        int mSurfaceMode = 0;  // 2 asks for a raster surface whatever the target; raster is all we have
        std::shared_ptr<qzv::gfx::Surface> mSurface;
        QZVArray<char> mPixels;
        std::function<void(qzv::gfx::Canvas*)> mDraw;
        int mDirty = 0;  // 0 clean, 1 may redraw, 2 must redraw
        std::function<bool()> mRedrawCheck;
        qzv::gfx::SamplingOptions mSampling;
        qzv::gfx::Paint mPaint;
        bool mUsePaint = false;
        bool mLiveMeter = false;
        bool mHidden = false;
        std::function<void(qzv::gfx::Canvas*, CanvasDrawFunction&)> mComposite;
        CanvasDrawFunction mBlit;
    };

    // Throws std::out_of_range ("map::at:  key not found") when the layout has no row for id.
    QZVSketch(int id, bool mustRedrawOnly);
    virtual ~QZVSketch();
    QZVSketch(const QZVSketch&) = delete;
    QZVSketch& operator=(const QZVSketch&) = delete;

    virtual void update(float frameSeconds);
    virtual void releaseSurfaces();
    virtual QZVSketchFocusRing getFocusRing();
    // kind: 0 enter, 1 exit, 2 down, 3 up, 4 move, 5 drag; the event is in element coordinates.
    virtual bool mouseEvent(int kind, const juce::MouseEvent& event, std::vector<WYNSketchParameterChange>& changes);
    virtual void arrowKeyParameters(const WYNSketchKeyEvent& key, std::vector<int>& parameters);
    virtual QZVChecked<int> getLinkedParameter();
    virtual bool keyPressed(const juce::KeyPress& key, juce::Component* origin);
    virtual bool keyStateChanged(bool keyDown, juce::Component* origin);
    virtual QZVChecked<juce::MouseCursor> getMouseCursor();
    // Repaints the dirty layers and composites them onto the target's canvas; with a null target
    // only the draw callables run (with a null canvas) so they can update their state. The target
    // is a surface rather than a bare canvas because the layers take its size.
    virtual void draw(qzv::gfx::Surface* target, bool force);
    virtual void resetVisualisation();
    virtual void visibilityChanged();
    virtual void themeChanged();
    virtual void setFocusedParameter(int parameterIndex);
    virtual void meteringChanged();
    virtual void setDimmed(bool on);
    // Both edges included; a row without area never hits.
    virtual bool hitTest(float x, float y);
    virtual void adoptSketchControls(const std::vector<std::shared_ptr<WYNComponent>>& controls);
    virtual void setLayersHidden(bool hidden);
    // Whether the element's picture changes only with new input (meter records, values,
    // settings): false while it moves on by itself from frame to frame (a falling meter, a
    // fading glow). The editor draws no frame for an element that is settled and has nothing
    // waiting (hasPendingRedraw).
    virtual bool isSettled() const;

    // Whether the element or one of its layers waits for a redraw (the frame composites only
    // elements that do; a throttled one waits for a later frame).
    bool hasPendingRedraw() const;

    // Installs the callable of layer index, adding empty layers up to it; the layer must redraw.
    void setLayerDrawFunction(unsigned index, const std::function<void(qzv::gfx::Canvas*)>& draw);
    // The host's side of the dim requests (the controls' one), same rule as setDimmed.
    void setDimmedByControls(bool on);

    const WYSketchSpec& spec() const { return *mSpec; }

    const int mId;
    const bool mMustRedrawOnly;
    const WYSketchSpec* const mSpec;
    const bool mInStrip;
    std::vector<std::shared_ptr<WYNComponent>> mSketchControls;
    float mDrawTimeSmoothing = 0.7356422f;
    bool mNeedsRedraw = false;
    bool mDimChanged = false;
    int mDrawOrder = 0;
    int mLanguage = 12;
    bool mDark = false;
    bool mMeteringOn = true;
    bool mDoubleClickEntry = false;
    int mFocusedParameter = -1;
    bool mVisible = false;
    bool mDimmedBySketch = false;
    bool mDimmedByControls = false;
    bool mDimmed = false;
    std::shared_ptr<SkiaCanvasWithBackingTexture> mTarget;
    std::deque<SkiaDrawLayer> mLayers;
    float mDrawTimeMs = 0.0f;

private:
    bool isSkippedLive(const SkiaDrawLayer& layer) const { return !mMeteringOn && layer.mLiveMeter; }
    void updateDimmed();
};
