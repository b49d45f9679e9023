/*
 * Draws the static layout art into an offscreen image and hands that image to JUCE. The setters
 * publish language, theme and hidden set through the data mover, then ask for a repaint. A paint
 * sizes the image, clears it and calls paintSkia, which takes the published data, rebuilds just
 * the cached drawings whose inputs changed, and draws the background before the labels. The
 * surface writes straight into the image's pixels, so the two are made and dropped together.
 */
#include "ui/drawing/WYNLayoutComponent.h"

#include <cmath>

#include "ui/drawing/WYTranslations.h"
#include "productdef/WYNLanguage.h"

WYNSkiaJuceComponent::~WYNSkiaJuceComponent() = default;

void WYNSkiaJuceComponent::paintSkia(qzv::gfx::Canvas&) {}

juce::Point<int> WYNSkiaJuceComponent::imagePixelSize() const
{
    return mImage.isValid() ? juce::Point<int>(mImage.getWidth(), mImage.getHeight()) : juce::Point<int>();
}

void WYNSkiaJuceComponent::paint(juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Point<int> size(getWidth(), getHeight());
    if (size != mImageSize || !mImage.isValid() || s != mScale)
    {
        mImageSize = size;
        // The surface goes first because it points into the pixels of the image released next.
        mSurface.reset();
        mImage = {};
        if (size.x <= 0 || size.y <= 0 || !(s > 0.0f) || !std::isfinite(s))
        {
            mScale = 1.0f;
            return;
        }
        // Rounded up so that a fractional last pixel is not cut off: 101 units at scale 1.25 are
        // 126.25 pixels, so the image is 127 wide.
        const int w = static_cast<int>(std::ceil(static_cast<float>(size.x) * s));
        const int h = static_cast<int>(std::ceil(static_cast<float>(size.y) * s));
        if (w > qzv::gfx::Surface::kMaxDimension || h > qzv::gfx::Surface::kMaxDimension)
            return;
        mScale = s;
        // The pixels start uninitialised, which is fine because each paint clears the canvas
        // before drawing.
        mImage = juce::Image(juce::Image::ARGB, w, h, false);
        // JUCE's ARGB images are premultiplied BGRA in memory on x86, as the drawing layer draws;
        // a software image's pixels stay where they are for its whole life.
        const juce::Image::BitmapData pixels(mImage, juce::Image::BitmapData::readWrite);
        mSurface = qzv::gfx::Surface::makeRasterDirect(w, h, qzv::gfx::PixelFormat::BGRA8888Premul, pixels.data,
                                                       static_cast<size_t>(pixels.lineStride));
        if (!mSurface)
            return;
        mSurface->canvas().scale(s, s); // stays on the canvas for every later paint
    }
    if (!mSurface)
        return;
    qzv::gfx::Canvas& canvas = mSurface->canvas();
    // Saved so that transforms and clips set by paintSkia do not pile up on the lasting base scale
    // from one paint to the next.
    const int saveCount = canvas.save();
    canvas.clear(qzv::gfx::kColorTransparent);
    paintSkia(canvas);
    canvas.restoreToCount(saveCount);
    // Drawing has to reach the pixels before JUCE reads the image below.
    mSurface->flush();
    g.saveState();
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // The target size comes from the image, not the component: 127 pixels at 1.25 are 101.6 units,
    // so image pixels map one to one onto physical pixels instead of being squeezed.
    g.drawImage(mImage, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(mImage.getWidth()) / mScale,
                                               static_cast<float>(mImage.getHeight()) / mScale));
    g.restoreState();
}

WYNTempJuceSkiaComponent::~WYNTempJuceSkiaComponent() = default;

void WYNTempJuceSkiaComponent::mouseDown(const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown(event);
}

void WYNTempJuceSkiaComponent::enablementChanged()
{
    // isEnabled is false when this component's own disabled flag or any ancestor's is set.
    const bool disabledAbove = !isEnabled();
    setInterceptsMouseClicks(!disabledAbove, !disabledAbove);
    enablementSignal.emit();
}

namespace
{

// All layout components share one holder of the shared document, so the document lives while any
// layout does and is parsed once for all of them.
std::shared_ptr<const std::shared_ptr<WYDrawingJSON>> sharedLayoutHolder()
{
    static juce::SpinLock lock;
    static std::weak_ptr<const std::shared_ptr<WYDrawingJSON>> cache;
    const juce::SpinLock::ScopedLockType guard(lock);
    if (auto live = cache.lock())
        return live;
    // This takes the lock inside getInstance while holding the one here, so code running under
    // that lock must not ask for the layout holder.
    auto created = std::make_shared<const std::shared_ptr<WYDrawingJSON>>(WYDrawingJSON::getInstance());
    cache = created;
    return created;
}

} // namespace

WYNLayoutComponent::WYNLayoutComponent(int language, int theme, bool advanced, std::shared_ptr<WYDrawingJSON> drawing)
    : mAdvanced(advanced), mBuiltLanguage(language), mBuiltTheme(theme)
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    mDrawing = drawing ? std::make_shared<const std::shared_ptr<WYDrawingJSON>>(std::move(drawing)) : sharedLayoutHolder();
    // Published at once so that the first paint has data. The built values already match it; it is
    // the empty drawings that trigger the first build.
    mData.staged = Data{language, theme, {}};
    mData.publish();
}

WYNLayoutComponent::~WYNLayoutComponent() = default;

void WYNLayoutComponent::setHiddenParameters(const std::set<int>& hidden)
{
    if (&hidden != &mData.staged.hidden)
        mData.staged.hidden = hidden;
    mData.publish();
    repaint();
}

void WYNLayoutComponent::setLanguage(int language)
{
    {
        // The inner block ends the life of the change object before the repaint is requested.
        auto change = mData.change();
        change->language = language;
    }
    repaint();
}

void WYNLayoutComponent::setTheme(int theme)
{
    {
        auto change = mData.change();
        change->theme = theme;
    }
    repaint();
}

void WYNLayoutComponent::paintSkia(qzv::gfx::Canvas& canvas)
{
    const Data* d = mData.take();
    if (d == nullptr)
        return;
    WYDrawingJSON& drawing = **mDrawing;
    const std::string themeKey = d->theme == 1 ? "dark" : "default";
    const bool themeChanged = d->theme != mBuiltTheme;
    const bool hiddenChanged = d->hidden != mBuiltHidden;

    // Labels depend on all three inputs, the background on theme and hidden set alone. A drawing
    // without elements is built again on each paint.
    if (themeChanged || hiddenChanged || d->language != mBuiltLanguage || mLabels.elements.empty())
    {
        // Must come before load(): the merge publishes a new document, and a pointer loaded
        // earlier would still show the old one.
        if (d->language != WYNLanguage::English)
            ensureTranslationsMerged(drawing);
        const std::string code = WYNLanguage::toLanguageCode(static_cast<WYNLanguage::Language>(d->language));
        const WYDrawingJSON::Document document = drawing.load();
        mLabels = textDrawing(*document, {mAdvanced ? "clump-labels-adv" : "clump-labels"}, code, themeKey, d->hidden);
    }
    if (themeChanged || hiddenChanged || mBackground.elements.empty())
    {
        // Held until fromJSON returns, as bg points into this document.
        const WYDrawingJSON::Document document = drawing.load();
        const nlohmann::json* bg = findDrawingValue(*document, {mAdvanced ? "bg-adv" : "bg"});
        mBackground = bg != nullptr ? WYDrawingData::fromJSON(*bg, themeKey, d->hidden) : WYDrawingData{};
    }
    mBackground.draw(canvas);
    mLabels.draw(canvas);
    mBuiltLanguage = d->language;
    mBuiltTheme = d->theme;
    mBuiltHidden = d->hidden;
}

void paintLayoutIntoImage(juce::Component& component, juce::Image& image, float scale)
{
    juce::Graphics g(image);
    // The scale goes on the context, where paint() reads it as the physical pixel scale, so the
    // art is rasterised at its final size: at 1.5 a 400 x 300 component gets a 600 x 450 image.
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, false);
}
