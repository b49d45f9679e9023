/*
 * Runs the frames of a set of picture elements: it takes in parameter values and fades them,
 * updates the visible elements, draws the changed ones into raster surfaces of their own and
 * composites the uploaded textures as quads. renderFrame has to come before composite, because it
 * creates the GPU context and rebuilds the visible list that composite, pendingDamage and isBusy
 * walk. updateParameterValues and advanceFade share the fade's state: the first moves the smoothed
 * values, the second the progress. An element whose update or redraw throws is recorded by id, and
 * the later passes leave it out.
 */
#include "visualisers/WYNSketchAbstract.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>

#include "ui/render/GLStateGuard.h"
#include "ui/render/SingleQuadRender.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/render/WYNGPUObjects.h"
#include "ui/text/WYNTaylorExp.h"
#include "productdef/WYValueCurves.h"
#include "vector/vQZV.h"
#include "vector/vQZV_dazftzSentry.h"

using namespace juce::gl;
namespace gfx = qzv::gfx;

namespace
{
// The advanced pane's rectangle on the canvas: it starts at x 562 and is 340 wide.
constexpr float kPaneLeft = 562.0f;
constexpr float kPaneWidth = 340.0f;
// Kind of an element that slides with the advanced pane.
constexpr int32_t kFollowsPane = 4;

// Rethrows the stored exception to get at its text by type. The pointer must not be null; the
// callers here pass std::current_exception() from inside a catch block.
std::string describe(const std::exception_ptr& error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}
}  // namespace

WYNSketchAbstract::WYNSketchAbstract(const Config& config) : mConfig(config), mUseGPU(config.mUseGPU)
{
    mCurrentValues.reserve(kParameterCount);
    mSmoothedValues.reserve(kParameterCount);
    // The views point into this object's own arrays, so whoever reads through them sees each
    // update without a copy. They stay valid because the sketch cannot be copied and the arrays
    // never move.
    for (int i = 0; i < kParameterCount; ++i)
    {
        mCurrentValues.push_back({&mCurrentPlain[i], &mCurrentChanged[i], &mCurrentIncreased[i], &mCurrentDecreased[i]});
        mSmoothedValues.push_back(
            {&mSmoothedPlain[i], &mSmoothedChanged[i], &mSmoothedIncreased[i], &mSmoothedDecreased[i]});
    }
    mGestureParameters.reserve(2 * kParameterCount);
    // The residual is the share of the distance still left after a whole fade. It has to be stored
    // before setFadeTimeMs, which reads it to work out the coefficient.
    mFadeResidual.store(taylorExp(-5.0f));
    setFadeTimeMs(150.0f);
    setFadeTimeMs(100.0f);
}

WYNSketchAbstract::~WYNSketchAbstract() = default;

void WYNSketchAbstract::setSketchControls(const std::vector<std::shared_ptr<WYNComponent>>&) {}
void WYNSketchAbstract::update(float) {}
void WYNSketchAbstract::afterUpdate(float) {}

// The base drops the position and passes on only the tempo, so a sketch that overrides just
// setHostTempo still hears of it.
void WYNSketchAbstract::setHostTimeValues(double, double tempoBpm)
{
    setHostTempo(tempoBpm);
}

void WYNSketchAbstract::setHostTempo(double) {}

bool WYNSketchAbstract::hasFocusedElement()
{
    return mFocusedElement.load() != -1;
}

bool WYNSketchAbstract::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}

void WYNSketchAbstract::filesDropped(const juce::StringArray&, int, int, std::vector<WYNSketchParameterChange>&) {}

void WYNSketchAbstract::resetVisualisers()
{
    for (auto& element : mElements)
        element->resetVisualisation();
    mForceRedraw = true;
    // Starts the one-second interval that renderFrame measures afresh.
    mLastMark = std::chrono::steady_clock::now();
}

void WYNSketchAbstract::themeChanged() {}
void WYNSketchAbstract::paneStateChanged() {}

void WYNSketchAbstract::addElement(std::shared_ptr<QZVSketch> element)
{
    mElements.push_back(std::move(element));
    std::stable_sort(mElements.begin(), mElements.end(),
                     [](const auto& a, const auto& b) { return a->mDrawOrder < b->mDrawOrder; });
    // Room for every element, so updateVisibility can refill the list each frame without
    // allocating.
    mVisibleElements.reserve(mElements.size());
}

// ---- parameter values and the fade --------------------------------------------------------------

void WYNSketchAbstract::setFadeTimeMs(float ms)
{
    // The same time again leaves step and coefficient alone, so a change of mFrameRate or
    // mFadeResidual takes effect only when a different time is set.
    if (ms == mFadeTimeMs.load())
        return;
    mFadeTimeMs.exchange(ms);
    // In double: 0.001 as a float would make 100 ms a hair over six frames, and the fade would
    // need a seventh.
    const float step = float(1.0 / (double(mFrameRate) * double(ms) * 0.001));
    mFadeStep.exchange(step);
    // The power spreads the residual evenly over the frames: 100 ms at 60 Hz is a step of 1/6, and
    // multiplying by the coefficient six times leaves exactly the residual's share.
    mFadeCoefficient.exchange(std::pow(mFadeResidual.load(), step));
}

// The change flags describe a single call, so all are cleared first. The first call copies the
// values with no fade, whatever valuesChanged says; later ones take the pairs that differ and
// restart the fade, and while a fade runs the smoothed values move one step towards the raw ones.
void WYNSketchAbstract::updateParameterValues(bool valuesChanged, WYNSketchValuePairs& pairs)
{
    std::fill(std::begin(mCurrentChanged), std::end(mCurrentChanged), false);
    std::fill(std::begin(mSmoothedChanged), std::end(mSmoothedChanged), false);
    std::fill(std::begin(mCurrentIncreased), std::end(mCurrentIncreased), false);
    std::fill(std::begin(mSmoothedIncreased), std::end(mSmoothedIncreased), false);
    std::fill(std::begin(mCurrentDecreased), std::end(mCurrentDecreased), false);
    std::fill(std::begin(mSmoothedDecreased), std::end(mSmoothedDecreased), false);

    if (mFirstValues)
    {
        // The first values are where the pictures start: nothing to fade from.
        for (int i = 0; i < kParameterCount; ++i)
        {
            const float v = pairs[size_t(i)].load().mLatest;
            mRawValues[i] = mSmoothedNormalised[i] = v;
            mCurrentPlain[i] = mSmoothedPlain[i] = normalisedToSnappedPlain(i, v);
            mCurrentChanged[i] = mSmoothedChanged[i] = true;
        }
        mFirstValues = false;
    }
    else if (valuesChanged)
    {
        // The direction flags accumulate because one call may take a parameter twice: from 0.5,
        // with 1.0 before and 0.2 latest, it goes up and then down, and both flags end up true.
        // Comparing has to come before mRawValues is overwritten.
        auto take = [this](int i, float v) {
            const bool up = v > mRawValues[i];
            const bool down = v < mRawValues[i];
            mCurrentIncreased[i] = mCurrentIncreased[i] || up;
            mCurrentDecreased[i] = mCurrentDecreased[i] || down;
            mSmoothedIncreased[i] = mSmoothedIncreased[i] || up;
            mSmoothedDecreased[i] = mSmoothedDecreased[i] || down;
            mRawValues[i] = v;
            mCurrentPlain[i] = normalisedToSnappedPlain(i, v);
            mCurrentChanged[i] = true;
        };
        for (int i = 0; i < kParameterCount; ++i)
        {
            WYNSketchValuePair pair = pairs[size_t(i)].load();
            if (pair.mBefore != pair.mLatest)
            {
                if (pair.mBefore != mRawValues[i])
                    take(i, pair.mBefore);
                // A pair the editor wrote meanwhile stays as written and is taken next frame.
                WYNSketchValuePair expected = pair;
                // Equal halves mark the jump as used up; otherwise the next call with changed
                // values would go back to mBefore first.
                pairs[size_t(i)].compare_exchange_strong(expected, {pair.mLatest, pair.mLatest});
            }
            if (pair.mLatest != mRawValues[i])
                take(i, pair.mLatest);
        }
        // Progress returns to 0 even in the middle of a fade, but the smoothed values carry on
        // from where they are, so a new target makes no jump.
        mFadeRunning.exchange(true);
        mFadeRestart.exchange(true);
        mFadeValue.exchange(0.0f);
    }

    // advanceFade raises this one call after progress has reached 1. With one call of each per
    // frame, the smoothed values have landed by the time listeners are told.
    if (mFadeCompleted.exchange(false))
        mFadeDone.emit();
    mFadeRestart.exchange(false);
    if (!mFadeRunning.load())
        return;

    // Compared before the smoothing step: the final step makes both values equal, and it must
    // still count as a change so that the plain value is snapped to the grid below.
    for (int i = 0; i < kParameterCount; ++i)
        if (mRawValues[i] != mSmoothedNormalised[i])
            mSmoothedChanged[i] = true;
    // The weights 1 - c and c add up to one, so each step closes a fixed share of the gap and the
    // value only approaches its target. At progress 1 the copy makes it exact.
    if (mFadeValue.load() != 1.0f)
    {
        const float c = mFadeCoefficient.load();
        vQZV_vsMulsMulAdd(mRawValues, 1.0f - c, mSmoothedNormalised, c, mSmoothedNormalised, unsigned(kParameterCount));
    }
    else
    {
        std::copy(std::begin(mRawValues), std::end(mRawValues), std::begin(mSmoothedNormalised));
    }
    for (int i = 0; i < kParameterCount; ++i)
    {
        if (!mSmoothedChanged[i])
            continue;
        // While the value still moves, unsnapped so the picture glides; at rest, on the grid.
        mSmoothedPlain[i] = mSmoothedNormalised[i] != mRawValues[i] ? normalisedToPlain(i, mSmoothedNormalised[i])
                                                                    : normalisedToSnappedPlain(i, mSmoothedNormalised[i]);
    }
}

// Progress is clamped to exactly 1 because updateParameterValues tests for equality with it. The
// call that reaches 1 does not end the fade; the next one does, which leaves a frame in between
// for the final values to be copied.
void WYNSketchAbstract::advanceFade()
{
    if (!mFadeRunning.load())
        return;
    const float value = mFadeValue.load();
    if (value < 1.0f)
    {
        const float next = value + mFadeStep.load();
        mFadeValue.exchange(next >= 1.0f ? 1.0f : next);
        return;
    }
    mFadeRunning.exchange(mFadeRestart.exchange(false));
    mFadeCompleted.exchange(true);
}

// ---- GL resources -------------------------------------------------------------------------------

void WYNSketchAbstract::releaseGLResources()
{
    // Surfaces go before the context object they were made for. Afterwards composite and
    // pendingDamage return at once, until a renderFrame with glChanged set creates a new context.
    for (auto& element : mElements)
        element->releaseSurfaces();
    if (mGPUContext)
    {
        mGPUContext->releaseResources();
        mGPUContext.reset();
    }
}

// ---- failures -----------------------------------------------------------------------------------

void WYNSketchAbstract::hideForGood(const QZVSketch& element, const char* what)
{
    // mVisibleElements is left as it is, since the callers are iterating over it; composite,
    // pendingDamage and isBusy check this set instead.
    mHiddenElementIds.insert(element.mId);
    // emplace keeps the first reason should the same id fail again.
    mHiddenReasons.emplace(element.mId, what);
}

template <typename Fn>
bool WYNSketchAbstract::guarded(QZVSketch& element, const char* what, Fn&& fn)
{
    // One faulty picture must not take the editor's frame (and JUCE's render thread) down with
    // it: it leaves the rendering for the sketch's lifetime, the others go on.
    try
    {
        fn();
        return true;
    }
    catch (...)
    {
        // The text has to be built inside the catch block, while the exception is still current.
        const std::string reason = std::string(what) + ": " + describe(std::current_exception());
        hideForGood(element, reason.c_str());
        return false;
    }
}

std::string WYNSketchAbstract::hiddenReason(int id) const
{
    const auto it = mHiddenReasons.find(id);
    return it == mHiddenReasons.end() ? std::string() : it->second;
}

// ---- frame render -------------------------------------------------------------------------------

bool WYNSketchAbstract::isOutsidePane(const WYSketchSpec& row, bool paneOpen, float paneX) const
{
    if (!row.mInAdvancedPane)
        return false;
    if (!paneOpen)
        return true;
    // Elements in the pane that do not slide with it show whenever it is open.
    if (row.mAttachment != kFollowsPane)
        return false;
    // d is how far the pane has moved from its resting place, and the bounds count from the pane's
    // left edge. With x 10 and width 50, a pane at 502 gives d = -60, and 10 + 50 - 60 = 0 is just
    // outside.
    const float d = paneX - kPaneLeft;
    return row.mBounds.mX + row.mBounds.mWidth + d <= 0.0f || row.mBounds.mX + d >= kPaneWidth;
}

float WYNSketchAbstract::paneOffset(const WYSketchSpec& row) const
{
    const float paneX = mPaneX.load();
    return row.mAttachment == kFollowsPane && paneX != 0.0f ? paneX : 0.0f;
}

void WYNSketchAbstract::updateVisibility(bool glChanged)
{
    // Rebuilt in the order of mElements, so the visible list is sorted by drawing order as well.
    mVisibleElements.clear();
    const bool paneOpen = mPaneOpen.load();
    const float paneX = mPaneX.load();
    for (auto& element : mElements)
    {
        const bool hidden =
            isOutsidePane(element->spec(), paneOpen, paneX) || mHiddenElementIds.count(element->mId) != 0;
        if (hidden)
        {
            // Otherwise a hidden element keeps its surfaces, and showing it again need not build
            // new ones.
            if (glChanged)
                element->releaseSurfaces();
            if (element->mVisible)
            {
                element->mVisible = false;
                element->visibilityChanged();
                // mVisible is read again because visibilityChanged may have altered it.
                if (element->mVisible)
                    element->mNeedsRedraw = true;
            }
            continue;
        }
        mVisibleElements.push_back(element);
        if (!element->mVisible)
        {
            element->mVisible = true;
            element->visibilityChanged();
            if (element->mVisible)
                element->mNeedsRedraw = true;
        }
    }
}

WYNSketchAbstract::OutputPlacement WYNSketchAbstract::placeOutput(const WYRectangle& r, float s)
{
    // The element's rectangle seldom falls on whole device pixels: the texture starts at the pixel
    // below its corner and the canvas is moved by the remaining fraction, so the picture lands
    // exactly where the layout puts it.
    OutputPlacement p;
    p.mOriginX = std::floor(r.mX * s);
    p.mOriginY = std::floor(r.mY * s);
    p.mFractionX = r.mX * s - p.mOriginX;
    p.mFractionY = r.mY * s - p.mOriginY;
    // The fraction is added before rounding up so that the far edge is covered: x 10.5 and width
    // 20 at scale 1.5 start at 15.75, giving origin 15, fraction 0.75 and width ceil(30.75) = 31.
    p.mWidth = int(std::ceil(r.mWidth * s + p.mFractionX));
    p.mHeight = int(std::ceil(r.mHeight * s + p.mFractionY));
    return p;
}

void WYNSketchAbstract::makeOutput(QZVSketch& element)
{
    const WYRectangle& r = sketchSpecs.at(element.mId).mBounds;
    if (!element.mTarget)
    {
        element.mTarget = std::make_shared<SkiaCanvasWithBackingTexture>();
        element.mTarget->mUseGPU = mUseGPU;
    }
    // Without a context the target stays empty, and the redraw mark waits for a frame that can
    // fill it.
    if (!mGPUContext)
    {
        element.mNeedsRedraw = true;
        return;
    }
    SkiaCanvasWithBackingTexture& output = *element.mTarget;
    output.release();

    const float s = mGPUContext->renderScale * 1.0f;
    const OutputPlacement p = placeOutput(r, s);
    const float fx = p.mFractionX;
    const float fy = p.mFractionY;
    const int w = p.mWidth;
    const int h = p.mHeight;
    const float ox = p.mOriginX;
    const float oy = p.mOriginY;
    output.mOrigin[0] = ox;
    output.mOrigin[1] = oy;
    if (w > 0 && h > 0)
    {
        output.mTexture = std::make_shared<WYNTexture>(w, h);
        output.mTexture->position = {ox, oy};
        output.mPixels.allocateArray(unsigned(size_t(w) * size_t(h) * 4));
        output.mPixels.clear();
        // The surface draws straight into mPixels, four bytes per pixel, and renderElement uploads
        // that same buffer. It must therefore stay allocated and in place as long as the surface
        // is in use.
        output.mSurface = gfx::Surface::makeRasterDirect(w, h, gfx::PixelFormat::BGRA8888Premul,
                                                         output.mPixels.data(), size_t(w) * 4);
        if (output.mSurface)
        {
            gfx::Canvas& canvas = output.mSurface->canvas();
            // The translation comes before the scale, so the fraction counts in device pixels and
            // is not scaled itself. After both, elements draw in layout units.
            canvas.translate(fx, fy);
            canvas.scale(s, s);
        }
    }
    element.mNeedsRedraw = true;
}

// Updates everything for the coming composite but draws no element yet. The first active call
// needs glChanged, since only then are the scale taken over and the GPU context created; an
// inactive context skips the whole frame, updates included.
void WYNSketchAbstract::renderFrame(const WYNSketchGLContext* context, bool glChanged)
{
    if (context == nullptr || !context->mActive)
        return;
    if (glChanged)
    {
        const float s = float(context->mRenderingScale) * context->mInterfaceScale;
        // Textures are sized for one scale, so a new one releases them all; the update loop below
        // then makes new ones for the visible elements.
        if (s != mScale)
        {
            for (auto& element : mElements)
                element->releaseSurfaces();
            mScale = s;
        }
        if (!mGPUContext)
            mGPUContext = std::make_unique<WYNGPUContext>();
        mGPUContext->renderScale = mScale;
        mGPUContext->interfaceScale = 1.0f;
        mGPUContext->quad->scale = mScale * mGPUContext->interfaceScale;
        // mUseGPU asks for the drawing layer's GPU back end, which does not exist here: the
        // outputs stay raster and are uploaded (the host reports this in its diagnostics).
    }

    vQZV_dazftzSentry denormals;
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastMark >= std::chrono::seconds(1))
    {
        mForceRedraw = true;
        mLastMark = now;
    }
    try
    {
        update(kFrameSeconds);
    }
    catch (...)
    {
        // The product's own per-frame feed failed: the elements keep what they had this frame.
        mLastUpdateError = describe(std::current_exception());
    }
    updateVisibility(glChanged);
    for (auto& element : mVisibleElements)
    {
        // The output is made before the element's update and under the same guard, so a failed
        // allocation also costs only this element.
        guarded(*element, "update", [&] {
            if (!element->mTarget || !element->mTarget->isValid())
                makeOutput(*element);
            element->update(kFrameSeconds);
        });
    }
    try
    {
        afterUpdate(kFrameSeconds);
    }
    catch (...)
    {
        // Shares its text with the update above: if both fail in one frame, this reason replaces
        // the other.
        mLastUpdateError = describe(std::current_exception());
    }
}

// Draws the visible elements in list order, later ones over earlier ones. With a target only those
// that follow the pane are drawn, without one only the others, so showing both takes two calls.
// Both order limits are inclusive.
void WYNSketchAbstract::composite(WYNRenderTarget* target, int lowestOrder, int highestOrder)
{
    if (!mGPUContext)
        return;
    GLStateGuard framebufferGuard{GL_FRAMEBUFFER_BINDING};
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Without a render target: the framebuffer the frame draws into (the window's, or the
    // editor's picture of it).
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    WYNRenderTarget frame(target != nullptr ? target->framebuffer : GLuint(bound));
    frame.width = target != nullptr ? target->width : float(viewport[2]);
    frame.height = target != nullptr ? target->height : float(viewport[3]);
    // frame lives on this function's stack, so it has to be popped again before the return.
    mGPUContext->pushRenderTarget(&frame);

    for (auto& element : mVisibleElements)
    {
        // The hidden ids are checked again because an element may have failed in its update after
        // the visible list was built.
        if (mHiddenElementIds.count(element->mId) != 0 || element->mDrawOrder < lowestOrder ||
            element->mDrawOrder > highestOrder || (target != nullptr) != (element->spec().mAttachment == kFollowsPane))
            continue;
        if (!element->mTarget)
            continue;
        const bool drawn = guarded(*element, "redraw", [&] {
            bool dirty = element->mNeedsRedraw || element->mDimChanged;
            for (auto& layer : element->mLayers)
            {
                if (layer.mRedrawCheck && layer.mRedrawCheck())
                    layer.mDirty = 2;
                // The || binds tighter than the ?:. Level 2 always redraws; a layer at level 1
                // waits if the element has mMustRedrawOnly set and no redraw is forced, and counts
                // as dirty otherwise. A layer at 0 is not made dirty by force alone.
                if (mForceRedraw || !element->mMustRedrawOnly ? layer.mDirty != 0 : layer.mDirty == 2)
                    dirty = true;
            }
            if (dirty)
                renderElement(*element->mTarget, *element, mForceRedraw);
        });
        if (!drawn)
            continue;
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the outputs hold premultiplied colour
        // The quad is drawn without a redraw too: an unchanged element, or one skipped for its
        // draw time, shows its last texture.
        if (element->mTarget->isValid())
            mGPUContext->quad->draw(*element->mTarget->mTexture);
    }
    mGPUContext->popRenderTarget();
}

void WYNSketchAbstract::Box::add(float l, float t, float r, float b) noexcept
{
    // Written as negations so that NaN edges are turned away along with empty and inverted
    // rectangles.
    if (!(r > l) || !(b > t))
        return;
    Rect next{l, t, r, b};
    // Join every rectangle the new one overlaps (again, since the joined one is larger).
    for (bool joined = true; joined;)
    {
        joined = false;
        for (std::size_t i = 0; i < count; ++i)
        {
            const Rect& o = rects[i];
            // Shared edges count as overlap: (0, 0, 10, 10) and (10, 0, 20, 10) become (0, 0, 20,
            // 10).
            if (o.left <= next.right && next.left <= o.right && o.top <= next.bottom && next.top <= o.bottom)
            {
                next = {std::min(o.left, next.left), std::min(o.top, next.top), std::max(o.right, next.right),
                        std::max(o.bottom, next.bottom)};
                // The last rectangle fills the gap. o refers to this slot, so next must be
                // complete before it is overwritten.
                rects[i] = rects[--count];
                joined = true;
                break;
            }
        }
    }
    // A seventh separate rectangle turns all of them into one bounding box, which keeps count
    // within the array.
    if (count == kMaxRects)
    {
        for (std::size_t i = 0; i < count; ++i)
            next = {std::min(rects[i].left, next.left), std::min(rects[i].top, next.top),
                    std::max(rects[i].right, next.right), std::max(rects[i].bottom, next.bottom)};
        count = 0;
    }
    rects[count++] = next;
}

void WYNSketchAbstract::pendingDamage(Box& box, std::vector<int>& drawn) const
{
    // Only drawn starts afresh; box keeps what the caller has gathered so far.
    drawn.clear();
    if (!mGPUContext)
        return;
    // The elements and the redraw rule of composite (without a render target, every order).
    for (const auto& element : mVisibleElements)
    {
        if (mHiddenElementIds.count(element->mId) != 0 || element->spec().mAttachment == kFollowsPane ||
            !element->mTarget)
            continue;
        drawn.push_back(element->mId);
        bool dirty = element->mNeedsRedraw || element->mDimChanged;
        // A redraw check counts as dirty just by being there, without being called. The reported
        // area can thus be larger than what composite redraws.
        for (const auto& layer : element->mLayers)
            dirty = dirty || layer.mRedrawCheck ||
                    (mForceRedraw || !element->mMustRedrawOnly ? layer.mDirty != 0 : layer.mDirty == 2);
        const auto& output = *element->mTarget;
        if (dirty && output.mTexture)
            box.add(output.mOrigin[0], output.mOrigin[1], output.mOrigin[0] + float(output.mTexture->width),
                    output.mOrigin[1] + float(output.mTexture->height));
    }
}

bool WYNSketchAbstract::isBusy() const
{
    // A completed fade still counts as busy, because the next updateParameterValues has to emit
    // mFadeDone.
    if (mFadeRunning.load() || mFadeCompleted.load())
        return true;
    // Hidden elements are no longer updated and might never settle, so they must not keep the
    // frames running.
    for (const auto& element : mVisibleElements)
        if (mHiddenElementIds.count(element->mId) == 0 && (!element->isSettled() || element->hasPendingRedraw()))
            return true;
    return false;
}

void WYNSketchAbstract::renderElement(SkiaCanvasWithBackingTexture& output, QZVSketch& element, bool force)
{
    if (!output.isValid())
        return;
    const float k = element.mDrawTimeSmoothing;
    // Each skipped frame multiplies the average by k: with k 0.9, 5 ms falls to 4.5 and then 4.05,
    // so two frames are skipped and the third draws. k has to be below 1, or a slow element would
    // never be drawn again.
    if (element.mDrawTimeMs >= kDrawTimeBudgetMs)
    {
        // Too slow lately: skip this frame and let the average decay; the dirty flags stay.
        element.mDrawTimeMs *= k;
        return;
    }
    gfx::Canvas& canvas = output.mSurface->canvas();
    // Src replaces the pixels with transparent ones; blending a transparent colour over them would
    // leave the old picture standing.
    canvas.drawColor(0, gfx::BlendMode::Src);
    const auto start = std::chrono::steady_clock::now();
    // Whatever transform or clip the element leaves behind is undone at the end, since the offset
    // and scale set in makeOutput must last for later frames.
    const int saved = canvas.save();
    element.draw(output.mSurface.get(), force);
    // Flushed first, so that mPixels holds the finished picture when it is uploaded.
    output.mSurface->flush();
    output.mTexture->upload(output.mPixels.data(), output.mOrigin[0], output.mOrigin[1]);
    const float t = float(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                              .count()) * 0.000001f;
    // A running average, k parts old and 1 - k parts new: 2 ms before, 6 ms now and k 0.5 give 4
    // ms. The upload is part of the measured time.
    element.mDrawTimeMs = (element.mDrawTimeMs - t) * k + t;
    // Cleared only after drawing and upload have succeeded.
    element.mNeedsRedraw = false;
    element.mDimChanged = false;
    canvas.restoreToCount(saved);
}
