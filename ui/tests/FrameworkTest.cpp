#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ui/framework/WYNColourTable.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/tests/harness/GLTestWindow.h"

namespace
{
// Counts its instances, so a test can see painters being released.
struct CountingPainter : WYNSkiaComponent::PainterBase
{
    // Shared by all instances and kept between tests, so each test that reads it sets it to 0
    // first.
    static inline std::atomic<int> alive{0};
    int tag;
    explicit CountingPainter(int t) : tag(t) { ++alive; }
    ~CountingPainter() override { --alive; }
    void paint(qzv::gfx::Canvas*) override {}
};

// A component that answers its painter update with a fixed value and counts the questions.
struct Probe : WYNComponent
{
    bool answer = false;
    int asked = 0;
    int forcedAsks = 0;
    bool updatePainter(bool force) override
    {
        ++asked;
        // Forced questions are counted apart, so a test can tell whether a container passes its
        // own force flag down.
        forcedAsks += force ? 1 : 0;
        return answer;
    }
};

// A container that remembers whether a click reached it.
struct ClickSink : WYNMetaComponent
{
    int clicks = 0;
    // Does not call the base class, so a click that bubbles up ends here.
    void mouseDown(const juce::MouseEvent&) override { ++clicks; }
};
}  // namespace

// Id 1 appears twice in the input. The later pair wins, so its colour is 0xff0000aa rather than
// 0xff000001. size() still reports the four pairs given, while entries() lists three, one per id.
TEST(FrameworkColourTable, BuildSortsIdsAndLaterPairsWin)
{
    const WYNColourTable table({{5, 0xff000005}, {1, 0xff000001}, {3, 0xff000003}, {1, 0xff0000aa}});
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.ids.front(), 1);
    EXPECT_EQ(table.ids.back(), 5);
    EXPECT_EQ(table.colour(1), 0xff0000aau);
    EXPECT_EQ(table.colour(3), 0xff000003u);
    // Id 4 lies between known ids but is absent, so the caller's fallback comes back unchanged.
    EXPECT_EQ(table.colour(4, 0x12345678u), 0x12345678u);
    const auto entries = table.entries();
    const std::vector<WYNColourTable::Entry> want{{1, 0xff0000aa}, {3, 0xff000003}, {5, 0xff000005}};
    EXPECT_EQ(entries, want);
}

TEST(FrameworkScaffold, SetColourUpdatesInPlaceOrPublishesANewTable)
{
    WYNSkiaComponent::Scaffold s;
    EXPECT_EQ(s.loadColours(), nullptr);
    s.setColour(2, 0xff112233);
    // Holding this reference keeps the first table alive, so a later equal pointer really means
    // the same table and not a new one at a reused address.
    const auto first = s.loadColours();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->colour(2), 0xff112233u);

    s.setColour(2, 0xff112233);  // same value: nothing changes
    EXPECT_EQ(s.loadColours(), first);
    EXPECT_EQ(first->colour(2), 0xff112233u);

    s.setColour(2, 0xff445566);  // new value, known id: same table, updated in place
    // A reader that already holds the table sees the new colour without loading it again.
    EXPECT_EQ(s.loadColours(), first);
    EXPECT_EQ(first->colour(2), 0xff445566u);

    // Adding an id changes the table's size, so it is done in a new table and not under a reader
    // that still holds the old one.
    s.setColour(7, 0xff000007);  // new id: a new table with every earlier id
    const auto second = s.loadColours();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->colour(2), 0xff445566u);
    EXPECT_EQ(second->colour(7), 0xff000007u);
    EXPECT_EQ(first->colour(7, 1u), 1u);  // the old table is untouched
}

TEST(FrameworkComponent, ReplacingThePainterTwiceKeepsOnlyTheNewestAndMarksDirty)
{
    CountingPainter::alive = 0;
    WYNComponent c;
    auto scaffold = c.getScaffold();
    // exchange reads the flag and clears it in one step, so the later check can only be satisfied
    // by the painter changes.
    EXPECT_TRUE(scaffold->dirty.exchange(false));  // a new component starts dirty
    c.setPainter(std::make_shared<CountingPainter>(1));
    c.setPainter(std::make_shared<CountingPainter>(2));
    EXPECT_TRUE(scaffold->dirty.load());
    // No frame was drawn between the two calls, yet the first painter is already gone: the
    // scaffold held its last reference.
    EXPECT_EQ(CountingPainter::alive.load(), 1);
    auto painter = std::dynamic_pointer_cast<CountingPainter>(scaffold->loadPainter());
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->tag, 2);
}

TEST(FrameworkComponent, RenderThreadReferenceKeepsAReplacedPainterAlive)
{
    CountingPainter::alive = 0;
    WYNComponent c;
    c.setPainter(std::make_shared<CountingPainter>(1));
    auto held = c.getScaffold()->loadPainter();  // what the render thread holds while painting
    c.setPainter(std::make_shared<CountingPainter>(2));
    // Two are alive: the old painter through the held reference and the new one through the
    // scaffold. Dropping the held reference destroys the old one at once.
    EXPECT_EQ(CountingPainter::alive.load(), 2);
    held.reset();
    EXPECT_EQ(CountingPainter::alive.load(), 1);
}

TEST(FrameworkComponent, VisibilityAndAlphaChangesMarkDirty)
{
    WYNComponent c;
    auto s = c.getScaffold();
    s->dirty = false;
    // A JUCE component starts invisible, so this is a real change of state.
    c.setVisible(true);
    EXPECT_TRUE(s->dirty.exchange(false));
    c.setAlpha(0.5f);
    EXPECT_TRUE(s->dirty.exchange(false));
    // Opacity as reported to JUCE does not follow alpha: the component still says opaque at 0.5.
    EXPECT_TRUE(c.isOpaque());
}

TEST(FrameworkMetaComponent, HiddenContainerAsksNobodyUnlessForced)
{
    WYNMetaComponent meta;  // never on screen: not showing
    auto a = std::make_shared<Probe>();
    auto b = std::make_shared<Probe>();
    b->answer = true;
    meta.children = {a, b};
    // The second child would answer true, so false shows that the container returned before asking
    // it.
    EXPECT_FALSE(meta.updatePainter(false));
    EXPECT_EQ(a->asked + b->asked, 0);

    EXPECT_TRUE(meta.updatePainter(true));
    EXPECT_EQ(a->asked, 1);
    EXPECT_EQ(b->asked, 1);
    // Force only gets the container past its own visibility test; the children receive false and
    // decide for themselves.
    EXPECT_EQ(a->forcedAsks + b->forcedAsks, 0);  // children are never forced
}

TEST(FrameworkMetaComponent, EveryChildIsAskedEvenAfterATrueAnswer)
{
    WYNMetaComponent meta;
    auto a = std::make_shared<Probe>();
    auto b = std::make_shared<Probe>();
    a->answer = true;
    meta.children = {a, b};
    // The first child already answers true, so a short-circuiting loop would leave the second at 0
    // questions. Updating may change a child's state, which is why none may be skipped.
    EXPECT_TRUE(meta.updatePainter(true));
    EXPECT_EQ(b->asked, 1);
    a->answer = false;
    // With both answers false the result is false even when forced: forcing does not count as a
    // change.
    EXPECT_FALSE(meta.updatePainter(true));
}

TEST(FrameworkMetaComponent, MarkDirtyRecursivelyReachesEveryLevel)
{
    auto outer = std::make_shared<WYNMetaComponent>();
    auto inner = std::make_shared<WYNMetaComponent>();
    auto leaf = std::make_shared<Probe>();
    auto other = std::make_shared<Probe>();
    inner->children = {leaf};
    outer->children = {inner, other};
    // The list needs an explicit base pointer type because the four objects have different
    // classes. The tree is three levels deep, with one leaf below the inner container and one
    // beside it.
    for (WYNSkiaComponent* c : std::initializer_list<WYNSkiaComponent*>{outer.get(), inner.get(), leaf.get(), other.get()})
        c->getScaffold()->dirty = false;
    outer->markDirtyRecursively();
    for (WYNSkiaComponent* c : std::initializer_list<WYNSkiaComponent*>{outer.get(), inner.get(), leaf.get(), other.get()})
        EXPECT_TRUE(c->getScaffold()->dirty.load());
}

TEST(FrameworkComponent, DisablingAParentStopsClicksBelowIt)
{
    WYNMetaComponent parent;
    WYNComponent child;
    WYNComponent grandChild;
    parent.addAndMakeVisible(child);
    child.addAndMakeVisible(grandChild);
    int signalled = 0;
    struct Listener : WYNSignals::Trackable
    {
        int* count;
        void on() { ++*count; }
    } listener;
    listener.count = &signalled;
    // Connected to the grandchild, so a count shows that the change travels down two levels.
    grandChild.enablementSignal.connect(&listener, &Listener::on);

    parent.setEnabled(false);
    // Preset to true so that the false results must have been written by the query.
    bool self = true, kids = true;
    grandChild.getInterceptsMouseClicks(self, kids);
    EXPECT_FALSE(self);
    EXPECT_FALSE(kids);
    child.getInterceptsMouseClicks(self, kids);
    EXPECT_FALSE(self);
    // At least one signal is required; the exact number is left open.
    EXPECT_GE(signalled, 1);

    parent.setEnabled(true);
    // Both flags are false from the previous query, so true here must be freshly written.
    grandChild.getInterceptsMouseClicks(self, kids);
    EXPECT_TRUE(self);
    EXPECT_TRUE(kids);
    parent.removeAllChildren();
    child.removeAllChildren();
}

TEST(FrameworkComponent, UnhandledMouseDownBubblesToTheFirstAncestorThatHandlesIt)
{
    ClickSink sink;
    WYNComponent middle;
    WYNComponent leaf;
    sink.setBounds(0, 0, 100, 100);
    middle.setBounds(0, 0, 50, 50);
    leaf.setBounds(0, 0, 20, 20);
    sink.addAndMakeVisible(middle);
    middle.addAndMakeVisible(leaf);
    // Built by hand with the leaf as both event component and originator, at (5, 5) inside it, as
    // a single click without a drag.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &leaf, &leaf, juce::Time::getCurrentTime(), {5.0f, 5.0f},
                             juce::Time::getCurrentTime(), 1, false);
    // Called directly, so JUCE's own hit testing and dispatch play no part. Neither the leaf nor
    // the middle component handles the click, and the sink must receive it exactly once.
    leaf.mouseDown(e);
    EXPECT_EQ(sink.clicks, 1);
    middle.removeAllChildren();
    sink.removeAllChildren();
}

TEST(FrameworkGenericForm, SetComponentsTwiceKeepsOnlyTheSecondSet)
{
    WYNGenericForm form;
    auto plain = std::make_shared<juce::Component>();
    auto drawn = std::make_shared<Probe>();
    form.setComponents({plain, drawn});
    EXPECT_EQ(form.getNumChildComponents(), 2);
    // The plain JUCE component joins the JUCE hierarchy but not this list, which holds the
    // framework's own components that take part in painter updates.
    EXPECT_EQ(form.children.size(), 1u);

    auto second = std::make_shared<Probe>();
    drawn->getScaffold()->dirty = false;
    // Cleared so that the flag checked below comes from joining the form, not from construction.
    second->getScaffold()->dirty = false;
    form.setComponents({second});
    // Stops here on a wrong count, because the next line reads child 0.
    ASSERT_EQ(form.getNumChildComponents(), 1);
    EXPECT_EQ(form.getChildComponent(0), second.get());
    ASSERT_EQ(form.children.size(), 1u);
    EXPECT_EQ(form.children[0], second);
    EXPECT_EQ(form.components.size(), 1u);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->getScaffold()->dirty.load());
    // The test still owns the old component, so it can confirm that the form detached it and left
    // no parent pointer behind.
    EXPECT_EQ(plain->getParentComponent(), nullptr);
}

TEST(FrameworkPaintIntoGraphics, ZeroSizedBoundsDrawNothing)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        bool drawn;
    };
    // Zero width and zero height are tried separately, since either alone must prevent drawing.
    // The third case has a fractional width to exercise the rounding up.
    const Case cases[] = {{{0.0f, 0.0f, 0.0f, 10.0f}, false},
                          {{0.0f, 0.0f, 10.0f, 0.0f}, false},
                          {{2.0f, 3.0f, 10.5f, 4.0f}, true}};
    for (const Case& c : cases)
    {
        // The image starts fully transparent, so a pixel that nothing touched reads 0.
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(image);
        int calls = 0;
        paintSkiaIntoGraphics(
            g,
            [&](qzv::gfx::Canvas* canvas) {
                ++calls;
                // Fills the whole canvas, so the coloured area in the image shows how large a
                // canvas was supplied.
                canvas->drawColor(0xff20c040);
            },
            c.bounds);
        EXPECT_EQ(calls, c.drawn ? 1 : 0);
        // Pixel (4, 5) lies within the third case's bounds, which run from x 2 to 12.5 and y 3 to
        // 7.
        const juce::Colour inside = image.getPixelAt(4, 5);
        EXPECT_EQ(inside.getARGB(), c.drawn ? 0xff20c040u : 0u);
        // The image is ceil(ceil(10.5) x 1) = 11 wide: it covers x 2..12, not beyond.
        EXPECT_EQ(image.getPixelAt(14, 5).getARGB(), 0u);
    }
}
