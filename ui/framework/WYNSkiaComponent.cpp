/*
 * Carries the look of JUCE components to a renderer on another thread and arranges components in
 * containers. A painter or colour table is swapped atomically into the shared scaffold, and a
 * dirty flag asks for the repaint. Containers pass painter updates and dirty marks to their
 * framework children, but layout to all their JUCE children. paintSkiaIntoGraphics stands apart
 * from this: it draws at once into an image for code that paints through JUCE.
 */
#include "ui/framework/WYNSkiaComponent.h"

#include <algorithm>
#include <cmath>

#include "ui/render/WYNGPUObjects.h"

WYNSkiaComponent::Scaffold::Scaffold() = default;

WYNSkiaComponent::Scaffold::~Scaffold()
{
    if (auto t = texture.lock())
        t->requestRelease();
    if (auto r = renderTarget.lock())
        r->requestRelease();
}

void WYNSkiaComponent::Scaffold::setColour(int colourId, std::uint32_t argb)
{
    // Serialises writers. Without it, two threads adding colours could both copy the same old
    // table, and the later store would lose the other's entry.
    std::lock_guard lock(colourMutex);
    auto table = std::atomic_load(&colours);
    if (table)
    {
        const int i = table->find(colourId);
        if (i >= 0)
        {
            // A known colour changes in place through its atomic slot, so a reader already holding
            // the table can see it.
            auto& slot = table->values[static_cast<std::size_t>(i)];
            if (slot.load() != argb)
                slot.exchange(argb);
            return;
        }
    }
    // A new id never grows the published table. A longer copy replaces it, and a reader holding
    // the old one can finish with it.
    auto entries = table ? table->entries() : std::vector<WYNColourTable::Entry>{};
    entries.emplace_back(colourId, argb);
    std::atomic_store(&colours, std::make_shared<WYNColourTable>(entries));
}

WYNSkiaComponent::WYNSkiaComponent() : mScaffold(std::make_shared<Scaffold>())
{
    setOpaque(true);
}

WYNSkiaComponent::~WYNSkiaComponent() = default;

void WYNSkiaComponent::setPainter(std::shared_ptr<PainterBase> newPainter)
{
    // The render thread keeps its own reference while it paints the old one.
    auto previous = std::atomic_exchange(&mScaffold->painter, std::move(newPainter));
    previous.reset();
    // Raised after the exchange. If it came first, a render pass could take the flag, paint the
    // old painter and not be asked again.
    mScaffold->markDirty();
}

void WYNSkiaComponent::visibilityChanged()
{
    mScaffold->markDirty();
}

void WYNSkiaComponent::alphaChanged()
{
    mScaffold->markDirty();
}

bool isShownWithoutAsking(const juce::Component& component)
{
    for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return false;
        if (const auto* source = dynamic_cast<const WYNWindowShownSource*>(c))
            return source->isWindowShown();
    }
    return component.isShowing();
}

void WYNComponent::mouseDown(const juce::MouseEvent& e)
{
    // The event goes up unchanged, so its position stays relative to the component first clicked.
    if (auto* parent = getParentComponent())
        parent->mouseDown(e);
}

void WYNComponent::enablementChanged()
{
    bool disabledAbove = false;
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
        {
            disabledAbove = true;
            break;
        }
    setInterceptsMouseClicks(!disabledAbove, !disabledAbove);
    // Emitted last, so listeners find the mouse handling already updated.
    enablementSignal.emit();
}

bool WYNComponent::updatePainter(bool)
{
    return false;
}

WYNMetaComponent::WYNMetaComponent()
{
    setInterceptsMouseClicks(false, true);
}

bool WYNMetaComponent::updatePainter(bool force)
{
    if (!force && !isShownWithoutAsking(*this))
        return false;
    bool any = false;
    // The call stands before `|| any` so that each child is updated; the other way round, the
    // first true would skip the rest.
    for (auto& child : children)
        any = child->updatePainter(false) || any;
    return any;
}

void WYNMetaComponent::resized()
{
    // Called directly because JUCE calls resized only when a size changes, and the children's
    // sizes are not touched here.
    for (auto* child : getChildren())
        child->resized();
}

void WYNMetaComponent::markDirtyRecursively()
{
    for (auto& child : children)
    {
        if (auto meta = std::dynamic_pointer_cast<WYNMetaComponent>(child))
            meta->markDirtyRecursively();
        else
            child->getScaffold()->markDirty();
    }
    getScaffold()->markDirty();
}

WYNGenericForm::~WYNGenericForm()
{
    // Detaches the children while `components` still holds them; that list is destroyed before the
    // juce::Component base.
    removeAllChildren();
}

void WYNGenericForm::setComponents(const std::vector<std::shared_ptr<juce::Component>>& newComponents)
{
    // Runs backwards because each removal shifts the later indexes. It must come before the lists
    // are cleared, which may destroy the children.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    components.clear();
    children.clear();
    components = newComponents;
    for (auto& c : components)
    {
        // Plain JUCE components are kept alive and shown through `components`, but take no part in
        // painter updates or dirty marks.
        if (auto framework = std::dynamic_pointer_cast<WYNComponent>(c))
            children.push_back(framework);
        c->setVisible(true);
        addAndMakeVisible(*c);
    }
    markDirtyRecursively();
}

std::unique_ptr<juce::ComponentTraverser> WYNGenericForm::createKeyboardFocusTraverser()
{
    return std::make_unique<GenericFormFocusTraverser>(mFocusOrder);
}

juce::Component* WYNGenericForm::GenericFormFocusTraverser::step(juce::Component* current, int direction) const
{
    const int n = static_cast<int>(mOrder.size());
    if (n == 0)
        return nullptr;
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (mOrder[static_cast<std::size_t>(i)].get() == current)
            at = i;
    // Not in the list: start before the first (forwards) or after the last (backwards).
    if (at < 0)
        at = direction > 0 ? -1 : n;
    // One round at most: a list where nothing can take the focus gives none.
    for (int k = 0; k < n; ++k)
    {
        // Adding n before the second remainder handles stepping back from the first field: with n
        // = 4, at = 0 and direction -1, -1 becomes 3. The last round comes back to the current
        // field, so a lone focusable field returns itself.
        at = ((at + direction) % n + n) % n;
        juce::Component* candidate = mOrder[static_cast<std::size_t>(at)].get();
        if (candidate != nullptr && candidate->getWantsKeyboardFocus() && candidate->isEnabled())
            return candidate;
    }
    return nullptr;
}

void WYNGenericForm::resized()
{
    const int W = getWidth(), H = getHeight();
    if (W < 1 || H < 1)
        return;
    const auto isFloating = [](const juce::Component* c) {
        return static_cast<bool>(c->getProperties().getWithDefault("floating", false));
    };
    int column = 0;
    for (auto* child : getChildren())
        if (!isFloating(child))
            column = std::max(column, child->getRight());
    // Halves round away from zero.
    const auto roundAway = [](double v) { return static_cast<int>(std::round(v)); };
    std::vector<juce::Point<int>> offsets;
    int y = 0;
    for (auto* child : getChildren())
    {
        // Centres each child in the column: a right edge of 60 in a column of 100 moves it by 20.
        offsets.emplace_back(roundAway((column - child->getRight()) / 2.0), y);
        // getBottom includes the child's own y, which therefore acts as a gap above it: y 8 and
        // height 20 advance the stack by 28. A floating child advances nothing, so the next one
        // starts at the same height.
        if (!isFloating(child))
            y += child->getBottom();
    }
    // With a height of 500 and a stack of 300, the free 200 puts the top at 76.
    const int top = mCentreVertically ? roundAway((H - y) * 0.38196602) : 0;
    const int left = roundAway((W - column) / 2.0);
    int i = 0;
    for (auto* child : getChildren())
    {
        const auto o = offsets[static_cast<std::size_t>(i++)];
        // getRight and getBottom ignore the transform, so repeated layouts start from the same
        // numbers and do not drift.
        child->setTransform(juce::AffineTransform::translation(static_cast<float>(o.x + left),
                                                               static_cast<float>(o.y + top)));
    }
}

void paintSkiaIntoGraphics(juce::Graphics& g, const std::function<void(qzv::gfx::Canvas*)>& draw,
                           juce::Rectangle<float> bounds)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (bounds.getWidth() == 0.0f || bounds.getHeight() == 0.0f)
        return;
    // Rounds up in logical units, then in pixels: a width of 10.2 at scale 1.5 becomes 11, then
    // 16.5, then 17 pixels.
    const int w = static_cast<int>(std::ceil(std::ceil(bounds.getWidth()) * s));
    const int h = static_cast<int>(std::ceil(std::ceil(bounds.getHeight()) * s));
    if (w <= 0 || h <= 0)
        return;
    juce::Image image(juce::Image::ARGB, w, h, true);
    {
        // The scope ends the pixel access before the image is drawn. The surface writes straight
        // into this memory, so it must not outlive `data`.
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
        // JUCE's ARGB images are premultiplied BGRA in memory on x86, the drawing layer's layout.
        auto surface = qzv::gfx::Surface::makeRasterDirect(w, h, qzv::gfx::PixelFormat::BGRA8888Premul, data.data,
                                                           static_cast<size_t>(data.lineStride));
        if (surface)
        {
            surface->canvas().scale(s, s);
            draw(&surface->canvas());
            surface->flush();
        }
    }
    g.saveState();
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // Uses the pixel size divided by the scale, not the size of `bounds`, so that image pixels map
    // one to one and are not stretched.
    g.drawImage(image, juce::Rectangle<float>(bounds.getX(), bounds.getY(), static_cast<float>(w) / s,
                                              static_cast<float>(h) / s));
    g.restoreState();
}
