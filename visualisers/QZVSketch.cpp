#include "visualisers/QZVSketch.h"

#include <algorithm>
#include <new>

#include "controls/WYNControl.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNGPUObjects.h"

namespace gfx = qzv::gfx;

namespace
{
// The strip between the two halves of the editor: its elements always draw with the light theme.
bool liesInStrip(const WYRectangle& r)
{
    return r.mX >= 500.0f && r.mX + r.mWidth <= 562.0f && r.mY >= 0.0f && r.mY + r.mHeight <= 360.0f;
}

// Raster pixels for a w x h surface, aligned like every buffer the vector kernels touch.
// Throws std::bad_alloc when the memory cannot be had.
std::shared_ptr<gfx::Surface> makeRasterOver(QZVArray<char>& pixels, int width, int height)
{
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes > size_t(UINT32_MAX))
        throw std::bad_alloc();
    if (pixels.size() != bytes)
        pixels.allocateArray(unsigned(bytes));
    pixels.clear();
    // BGRA rather than RGBA: it is what the drawing layer renders and the texture upload takes,
    // so neither the layer blit nor the upload swizzles.
    return gfx::Surface::makeRasterDirect(width, height, gfx::PixelFormat::BGRA8888Premul, pixels.data(),
                                          size_t(width) * 4);
}
}  // namespace

// ---- output -------------------------------------------------------------------------------------

bool SkiaCanvasWithBackingTexture::isValid() const
{
    return mTexture != nullptr && mSurface != nullptr && !mPixels.empty();
}

void SkiaCanvasWithBackingTexture::release()
{
    mSurface.reset();
    if (mTexture)
    {
        mTexture->release();
        mTexture.reset();
    }
    mPixels.freeArray();
}

gfx::Canvas* SkiaCanvasWithBackingTexture::canvas() const
{
    return mSurface ? &mSurface->canvas() : nullptr;
}

// ---- layer --------------------------------------------------------------------------------------

QZVSketch::SkiaDrawLayer::SkiaDrawLayer()
{
    // Both defaults refer to this layer, which never moves (see the class comment).
    mComposite = [this](gfx::Canvas* canvas, CanvasDrawFunction& blit) {
        blit(canvas, mUsePaint ? &mPaint : nullptr, mSampling);
    };
    mBlit = [this](gfx::Canvas* canvas, const gfx::Paint* paint, gfx::SamplingOptions sampling) {
        if (!mSurface || canvas == nullptr)
            return;
        const int saved = canvas->save();
        // The layer already carries the element's device transform: draw it in device pixels.
        canvas->resetMatrix();
        mSurface->flush();
        canvas->drawSurface(*mSurface, 0.0f, 0.0f, sampling, paint);
        canvas->restoreToCount(saved);
    };
}

void QZVSketch::SkiaDrawLayer::ensureSurface(gfx::Surface& target)
{
    if (mSurface)
        return;
    // Only raster surfaces exist here, whatever mSurfaceMode asks.
    mSurface = makeRasterOver(mPixels, target.width(), target.height());
    if (!mSurface)
        return;
    gfx::Canvas& canvas = mSurface->canvas();
    canvas.setMatrix(target.canvas().getTotalMatrix());
    canvas.clear(0);
}

// ---- element ------------------------------------------------------------------------------------

QZVSketch::QZVSketch(int id, bool mustRedrawOnly)
    : mId(id), mMustRedrawOnly(mustRedrawOnly), mSpec(&sketchSpecs.at(id)), mInStrip(liesInStrip(mSpec->mBounds))
{
}

QZVSketch::~QZVSketch() = default;

void QZVSketch::update(float) {}

void QZVSketch::releaseSurfaces()
{
    if (mTarget)
        mTarget->release();
    // Pixel buffers stay: the next surface of the same size reuses them.
    for (auto& layer : mLayers)
        layer.mSurface.reset();
}

QZVSketchFocusRing QZVSketch::getFocusRing()
{
    return {};
}

bool QZVSketch::mouseEvent(int, const juce::MouseEvent&, std::vector<WYNSketchParameterChange>&)
{
    return false;
}

void QZVSketch::arrowKeyParameters(const WYNSketchKeyEvent&, std::vector<int>&) {}

QZVChecked<int> QZVSketch::getLinkedParameter()
{
    return QZVChecked<int>(mSpec->mFocusControl, mSpec->mHasFocusControl);
}

bool QZVSketch::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}

bool QZVSketch::keyStateChanged(bool, juce::Component*)
{
    return false;
}

QZVChecked<juce::MouseCursor> QZVSketch::getMouseCursor()
{
    return {};
}

void QZVSketch::draw(gfx::Surface* target, bool force)
{
    const bool anyDirty = force || !mMustRedrawOnly;
    for (auto& layer : mLayers)
    {
        const bool wants = anyDirty ? layer.mDirty != 0 : layer.mDirty == 2;
        // A layer without a callable has nothing to paint, in a full redraw as in any other (the
        // first frame of every element is a full redraw, so calling it would hide the element).
        if (!layer.mDraw || (!mNeedsRedraw && (!wants || isSkippedLive(layer))))
            continue;
        if (target == nullptr)
        {
            layer.mDraw(nullptr);
            layer.mDirty = 0;
            continue;
        }
        layer.ensureSurface(*target);
        if (!layer.mSurface)
            continue;  // no surface could be made: the layer stays dirty and is tried again
        gfx::Canvas& canvas = layer.mSurface->canvas();
        canvas.clear(0);
        layer.mDraw(&canvas);
        layer.mDirty = 0;
    }
    if (target == nullptr)
        return;

    gfx::Canvas& canvas = target->canvas();
    const int saved = canvas.getSaveCount();
    if (mDimmed)
        canvas.saveLayerAlpha(nullptr, 102);  // the alpha of black at 0.4
    for (auto& layer : mLayers)
    {
        if (!layer.mSurface || layer.mHidden || isSkippedLive(layer))
            continue;
        layer.mComposite(&canvas, layer.mBlit);
    }
    canvas.restoreToCount(saved);
}

bool QZVSketch::isSettled() const
{
    return true;
}

bool QZVSketch::hasPendingRedraw() const
{
    if (mNeedsRedraw || mDimChanged)
        return true;
    // The layers the next ordinary redraw would paint; a must-redraw-only element's may-redraw
    // layer waits for the once-a-second forced pass, which needs frames too.
    for (const auto& layer : mLayers)
        if (layer.mDraw && layer.mDirty != 0 && !isSkippedLive(layer))
            return true;
    return false;
}

void QZVSketch::resetVisualisation() {}
void QZVSketch::visibilityChanged() {}
void QZVSketch::themeChanged() {}

void QZVSketch::setFocusedParameter(int parameterIndex)
{
    mFocusedParameter = parameterIndex;
}

void QZVSketch::meteringChanged() {}

void QZVSketch::setDimmed(bool on)
{
    if (on == mDimmedBySketch)
        return;
    mDimmedBySketch = on;
    updateDimmed();
}

void QZVSketch::setDimmedByControls(bool on)
{
    if (on == mDimmedByControls)
        return;
    mDimmedByControls = on;
    updateDimmed();
}

void QZVSketch::updateDimmed()
{
    const bool dimmed = mDimmedBySketch || mDimmedByControls;
    if (dimmed == mDimmed)
        return;
    mDimmed = dimmed;
    mDimChanged = true;
}

bool QZVSketch::hitTest(float x, float y)
{
    const float w = mSpec->mBounds.mWidth;
    const float h = mSpec->mBounds.mHeight;
    if (w <= 0.0f || h <= 0.0f)
        return false;
    return x >= 0.0f && x <= w && y >= 0.0f && y <= h;
}

void QZVSketch::adoptSketchControls(const std::vector<std::shared_ptr<WYNComponent>>& controls)
{
    const auto& wanted = mSpec->mControlParameters;
    for (const auto& component : controls)
    {
        const auto* control = dynamic_cast<const WYNControl*>(component.get());
        if (control != nullptr &&
            std::find(wanted.begin(), wanted.end(), uint32_t(control->getParameterIndex())) != wanted.end())
            mSketchControls.push_back(component);
    }
}

void QZVSketch::setLayersHidden(bool hidden)
{
    for (auto& layer : mLayers)
        layer.mHidden = hidden;
    mNeedsRedraw = true;
}

void QZVSketch::setLayerDrawFunction(unsigned index, const std::function<void(gfx::Canvas*)>& draw)
{
    while (mLayers.size() <= index)
        mLayers.emplace_back();
    SkiaDrawLayer& layer = mLayers[index];
    layer.mDraw = draw;
    layer.mDirty = 2;
    layer.mLiveMeter = mSpec->mMeteringOnly;
}
