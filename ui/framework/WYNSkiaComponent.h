#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNColourTable.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"
#include "vector/QZVArray.h"

class WYNTexture;
class WYNRenderTarget;
struct WYNRenderNode;

// Where a drawn component sits in the latest render tree: what the tick saw on the message thread.
struct WYNRenderNodeData
{
    struct Bounds
    {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Bounds&) const = default;
    };
    struct FloatRect
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        bool operator==(const FloatRect&) const = default;
    };
    struct FloatPoint
    {
        float x = 0.0f, y = 0.0f;
        bool operator==(const FloatPoint&) const = default;
    };

    float opacity = 1.0f;
    bool visible = false;
    int focusState = 0;
    Bounds bounds;
    FloatPoint position;   // top-left corner in the editor's coordinates
    FloatRect clip;        // visible part, in the component's own coordinates
};

// Every element drawn with the drawing layer. It lives in JUCE's component tree on the message
// thread but never paints through JUCE: it hands an immutable painter to its Scaffold, which the
// OpenGL thread paints into a texture of the component's own when the Scaffold is dirty.
class WYNSkiaComponent : public juce::Component
{
public:
    // What a component looks like. Immutable once handed over, except fields only the render
    // thread touches. Painters must not throw; the render pass still contains one that does.
    class PainterBase
    {
    public:
        virtual ~PainterBase() = default;
        virtual void paint(qzv::gfx::Canvas* canvas) = 0;
    };

    // The render node shared between the component and the render thread. Every field has one
    // writer thread (see each comment); the painter and colour table cross by atomic shared
    // pointer operations, `dirty` by atomic exchanges.
    class Scaffold
    {
    public:
        Scaffold();
        // Flags the node's GPU objects for release by the GPU context (GL objects are never
        // deleted here: this may run on any thread).
        ~Scaffold();
        Scaffold(const Scaffold&) = delete;
        Scaffold& operator=(const Scaffold&) = delete;

        // Message thread: sets one colour slot (see WYNColourTable). Does not mark dirty.
        void setColour(int colourId, std::uint32_t argb);
        // Any thread: ask for a repaint of the texture.
        void markDirty() noexcept { dirty.exchange(true); }

        std::shared_ptr<PainterBase> loadPainter() const { return std::atomic_load(&painter); }
        std::shared_ptr<WYNColourTable> loadColours() const { return std::atomic_load(&colours); }

        bool group = false;                 // owner, once: render the subtree into a target of its own
        bool changed = true;                // render thread
        std::atomic<bool> dirty{true};      // both
        WYNRenderNodeData node;             // render thread
        std::vector<WYNRenderNode> children;  // render thread
        QZVArray<char> pixels;              // render thread: premultiplied BGRA raster
        std::unique_ptr<qzv::gfx::Surface> surface;  // render thread, over `pixels`
        struct Size
        {
            int width = 0, height = 0;
            bool operator==(const Size&) const = default;
        } lastSize;                                           // render thread
        float lastOpacity = 1.0f;                             // render thread
        float lastScale = 1.0f;                               // render thread
        int framesSinceMove = 0;                              // render thread
        // Where the node's texture (or target) was last composited, in physical pixels from
        // the frame's top-left corner: what a change must draw over (render thread).
        QZVChecked<WYNRenderNodeData::FloatRect> lastDrawnArea;
        QZVChecked<WYNRenderNodeData::FloatPoint> lastPosition;  // render thread, physical pixels
        QZVChecked<WYNRenderNodeData::FloatRect> lastClip;       // render thread
        QZVChecked<WYNRenderNodeData::FloatPoint> paintOffset;   // render thread
        std::shared_ptr<PainterBase> painter;       // message thread stores, render thread loads
        std::weak_ptr<WYNTexture> texture;          // render thread; the GPU context owns it
        std::weak_ptr<WYNRenderTarget> renderTarget;  // render thread
        std::mutex colourMutex;                     // message-thread writers only
        std::shared_ptr<WYNColourTable> colours;    // message thread stores, render thread loads
    };

    WYNSkiaComponent();
    ~WYNSkiaComponent() override;

    // The only way a component changes its look: swaps the painter in and marks the node dirty.
    void setPainter(std::shared_ptr<PainterBase> newPainter);

    const std::shared_ptr<Scaffold>& getScaffold() const noexcept { return mScaffold; }

    void visibilityChanged() override;
    void alphaChanged() override;
    // Never paints through JUCE.
    void paint(juce::Graphics&) override {}

private:
    std::shared_ptr<Scaffold> mScaffold;
};

// A component that knows whether its window is shown, from what JUCE tells it when that changes
// (the editor): the components inside it ask it instead of the window system.
class WYNWindowShownSource
{
public:
    virtual ~WYNWindowShownSource() = default;
    // Whether the window this component sits in is on the desktop and not minimised, and every
    // component above this one is visible.
    virtual bool isWindowShown() const noexcept = 0;
};

// JUCE's isShowing without a round trip to the window system: the visible flags up to the
// nearest WYNWindowShownSource, which answers for the window. Outside one, JUCE is asked.
bool isShownWithoutAsking(const juce::Component& component);

// A framework component: per-tick painter updates, enablement and mouse-down bubbling.
class WYNComponent : public WYNSkiaComponent
{
public:
    WYNComponent() = default;
    ~WYNComponent() override = default;

    // A click no framework component handles goes up to the first ancestor that does.
    void mouseDown(const juce::MouseEvent& e) override;
    // A component below a disabled one takes no clicks, for itself or its children.
    void enablementChanged() override;

    // Called when a menu this component opened has closed, before its choice is carried out.
    virtual void menuClosed() {}
    // Rebuilds or republishes the painter when something shown changed (always when forced);
    // true when it did.
    virtual bool updatePainter(bool force);

    WYNSignals::Signal<void()> enablementSignal;
};

// A container that forwards layout and painter updates to its framework children.
class WYNMetaComponent : public WYNComponent
{
public:
    WYNMetaComponent();
    ~WYNMetaComponent() override = default;

    // Not showing and not forced: asks nobody. Otherwise asks every child (never forced) and
    // answers whether any did.
    bool updatePainter(bool force) override;
    // Lets every JUCE child lay itself out (their bounds are theirs to set).
    void resized() override;
    // Marks every framework child below, and the container itself, dirty.
    void markDirtyRecursively();

    std::vector<std::shared_ptr<WYNComponent>> children;
};

// A container whose contents are replaced as a whole; owns framework and plain JUCE components
// alike. As a dialog's form it stacks its children in a centred column and gives Tab its own
// order over the fields.
class WYNGenericForm : public WYNMetaComponent
{
public:
    // Tab and Shift+Tab over the form's fields in the form's order, wrapping at either end and
    // skipping fields that are disabled or do not want the focus. Holds a copy of the order
    // taken when JUCE asks for a traverser.
    class GenericFormFocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit GenericFormFocusTraverser(std::vector<std::shared_ptr<juce::Component>> order)
            : mOrder(std::move(order))
        {
        }
        juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
        juce::Component* getNextComponent(juce::Component* current) override { return step(current, +1); }
        juce::Component* getPreviousComponent(juce::Component* current) override { return step(current, -1); }

    private:
        juce::Component* step(juce::Component* current, int direction) const;
        std::vector<std::shared_ptr<juce::Component>> mOrder;
    };

    ~WYNGenericForm() override;
    void setComponents(const std::vector<std::shared_ptr<juce::Component>>& newComponents);

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Centres the column of non-floating children horizontally (and at the golden section of the
    // free height when mCentreVertically is set) by their transforms; their bounds stay as built.
    void resized() override;

    std::vector<std::shared_ptr<juce::Component>> components;
    std::vector<std::shared_ptr<juce::Component>> mFocusOrder;
    bool mCentreVertically = false;
};

// One visible drawn component in a render tree, with the drawn components below it.
struct WYNRenderNode : WYNRenderNodeData
{
    std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold;
    std::vector<WYNRenderNode> children;
};

// Lets JUCE-painted popups and tooltips draw with the drawing layer: `draw` paints into an image
// of the physical size of `bounds`, which is then drawn into `g` at `bounds`.
void paintSkiaIntoGraphics(juce::Graphics& g, const std::function<void(qzv::gfx::Canvas*)>& draw,
                           juce::Rectangle<float> bounds);
