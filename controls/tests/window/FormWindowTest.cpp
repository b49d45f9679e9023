// Forms of labelled fields and links: layout, the Tab order, and real typing and drawing in a
// window on the test's own X server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLabelledComponents.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "platform/gfx/RecordingCanvas.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/MiniEditor.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/WidgetTestSupport.h"
#include "productdef/WYProductConstants.h"

using widgets_test::near;
using widgets_test::Panel;

namespace
{
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

std::shared_ptr<juce::Component> box(int x, int y, int w, int h, bool floating = false)
{
    auto c = std::make_shared<juce::Component>();
    c->setBounds(x, y, w, h);
    if (floating)
        c->getProperties().set("floating", true);
    return c;
}

juce::Point<float> placed(const juce::Component& c)
{
    return juce::Point<float>().transformedBy(c.getTransform());
}

}  // namespace

TEST(Form, ColumnIsCentredAndNarrowerFieldsShareItsAxis)
{
    WYNGenericForm form;
    auto wide = box(0, 0, 300, 34), narrow = box(0, 0, 296, 34);
    form.setComponents({narrow, wide});
    form.mCentreVertically = true;
    form.setSize(400, 168);  // free height 168 - 68 = 100
    form.resized();
    EXPECT_EQ(placed(*narrow), juce::Point<float>(52.0f, 38.0f));
    EXPECT_EQ(placed(*wide), juce::Point<float>(50.0f, 72.0f));
    // Bounds stay as built.
    EXPECT_EQ(narrow->getBounds(), juce::Rectangle<int>(0, 0, 296, 34));
}

TEST(Form, FloatingChildrenTakeNoRoom)
{
    WYNGenericForm form;
    auto a = box(0, 0, 100, 20, true), b = box(0, 0, 60, 10, true);
    form.setComponents({a, b});
    form.setSize(200, 100);
    form.resized();
    // Column width 0: each sits at its centred offset with Y = 0.
    EXPECT_EQ(placed(*a), juce::Point<float>(50.0f, 0.0f));
    EXPECT_EQ(placed(*b), juce::Point<float>(70.0f, 0.0f));
    // A zero-sized form lays nothing out.
    form.setSize(0, 100);
    a->setTransform({});
    form.resized();
    EXPECT_TRUE(a->getTransform().isIdentity());
}

TEST(Form, TraverserWrapsSkipsDisabledFieldsAndNeverLoops)
{
    auto one = box(0, 0, 10, 10), two = box(0, 0, 10, 10), three = box(0, 0, 10, 10), outside = box(0, 0, 10, 10);
    for (auto& c : {one, two, three, outside})
        c->setWantsKeyboardFocus(true);
    two->setEnabled(false);
    WYNGenericForm::GenericFormFocusTraverser t({one, two, three});
    EXPECT_EQ(t.getNextComponent(one.get()), three.get());
    EXPECT_EQ(t.getNextComponent(three.get()), one.get());
    EXPECT_EQ(t.getPreviousComponent(one.get()), three.get());
    EXPECT_EQ(t.getPreviousComponent(three.get()), one.get());
    EXPECT_EQ(t.getNextComponent(outside.get()), one.get());
    EXPECT_EQ(t.getPreviousComponent(outside.get()), three.get());
    EXPECT_EQ(t.getDefaultComponent(nullptr), nullptr);
    one->setWantsKeyboardFocus(false);
    three->setEnabled(false);
    EXPECT_EQ(t.getNextComponent(one.get()), nullptr);
    EXPECT_EQ(WYNGenericForm::GenericFormFocusTraverser({}).getNextComponent(nullptr), nullptr);
}

TEST(Link, OpensOnlyTheProductsOwnAddresses)
{
    const std::string page = productWebPage;
    struct Case
    {
        std::string address;
        bool opens;
    };
    const Case cases[] = {
        {page + "/3.15.0?a=1", true},
        {page, true},
        {"http" + page.substr(5) + "/manual/3.15#Mix", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {page + ".evil.example/x", false},
        {page + "@evil.example/x", false},
        {productWebHost + "/other", false},
        {page + "/../../other", false},
        {page + "/a b", false},
        {"ftp" + page.substr(5), false},
    };
    for (const auto& c : cases)
    {
        WYNClickableLink link;
        std::vector<juce::String> opened;
        link.mOpener = [&](const juce::URL& url) { opened.push_back(url.toString(true)); };
        link.setLink("Settings", c.address);
        link.mouseDown(controls_test::mouseEvent(link, {}, {}));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.address;
        if (c.opens && !opened.empty())
        {
            EXPECT_EQ(opened.front(), juce::String(c.address));
        }
    }
}

TEST(LabelledField, EditorSitsRightOfItsLabelAndLetsReturnThrough)
{
    WYNTextEditorWithLabel field("Name", true);
    EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(0, 0, 296, 34));
    EXPECT_EQ(field.mEditor->getBounds(), juce::Rectangle<int>(104, 4, 192, 26));
    EXPECT_FALSE(field.mEditor->mConsumeReturnAndEscape);
    EXPECT_FALSE(field.mEditor->keyPressed({juce::KeyPress::returnKey, juce::ModifierKeys(), '\r'}));
    EXPECT_TRUE(field.mPainter->mOptional);
}

TEST(LabelledField, ACheckBoxSitsRightOfItsLabelAndForwardsPainterUpdates)
{
    auto box = std::make_shared<WYNTextButton>(0, 2);
    box->painterData().shape = WYNTextButton::CheckBox;
    box->publish();
    WYNComponentWithLabel<WYNTextButton> field(box, labelledButtonBounds(), "Default", false);
    EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(0, 0, 300, 34));
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(108, 4, 192, 26));
    EXPECT_TRUE(field.updatePainter(false));  // the new button is dirty
    // Once its painter has run the constructor's pop out, nothing is left to refresh.
    box->getScaffold()->node.bounds = {0, 0, 192, 26};
    for (int frame = 0; frame < 10; ++frame)
    {
        qzv::gfx::RecordingCanvas canvas(192.0f, 26.0f);
        box->getPainter()->paint(&canvas);
    }
    field.updatePainter(false);
    EXPECT_FALSE(field.updatePainter(false));
    box->setState(1, false);
    EXPECT_TRUE(field.updatePainter(false));
    WYNComponentWithLabel<WYNTextButton> empty(nullptr, labelledButtonBounds(), "None", false);
    EXPECT_FALSE(empty.updatePainter(true));
}

namespace
{
// A dialog-like form in a real window: three labelled fields, a disabled one between the second
// and the third, and a link that floats.
class FormWindow : public ::testing::TestWithParam<int>
{
protected:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 220;

    void build(int darkMode)
    {
        mLookAndFeel = WYNLookAndFeelWrapper::getInstance();
        mLookAndFeel->setDarkMode(darkMode);
        mEditor = std::make_unique<MiniEditor>(kWidth, kHeight, juce::Colours::black);
        ASSERT_TRUE(mEditor->window().waitForContext());
        mPanel = std::make_unique<Panel>(mLookAndFeel->schemeColour(WYNColourIds::kPanelBackground));
        mPanel->setBounds(0, 0, kWidth, kHeight);
        mEditor->content().addAndMakeVisible(*mPanel);
        name = std::make_shared<WYNTextEditorWithLabel>("Name", false);
        note = std::make_shared<WYNTextEditorWithLabel>("Note", true);
        locked = std::make_shared<WYNTextEditorWithLabel>("Author", false);
        url = std::make_shared<WYNTextEditorWithLabel>("URL", false);
        locked->mEditor->setEnabled(false);
        link = std::make_shared<WYNClickableLink>();
        link->setBounds(0, 0, 120, 30);
        link->getProperties().set("floating", true);
        link->setLink("Open", productWebPage);
        form = std::make_shared<WYNGenericForm>();
        form->setComponents({name, note, locked, url, link});
        form->mFocusOrder = {name->mEditor, note->mEditor, locked->mEditor, url->mEditor};
        form->mCentreVertically = true;
        mEditor->content().addAndMakeVisible(*form);
        form->setBounds(0, 0, kWidth, kHeight);
        // The form is the focus container whose order Tab follows.
        form->setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    }
    void TearDown() override
    {
        if (mEditor)
            mEditor->content().removeAllChildren();
        form.reset();
        mPanel.reset();
        mEditor.reset();
        if (mLookAndFeel)
            mLookAndFeel->setDarkMode(2);
    }

    void press(const juce::KeyPress& key)
    {
        auto* peer = mEditor->content().getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyPress(key);
    }
    void type(const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            press({static_cast<int>(c), juce::ModifierKeys(), c});
        }
    }
    std::vector<std::uint32_t> frame()
    {
        form->updatePainter(true);
        return mEditor->tickAndCapture();
    }

    std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    std::unique_ptr<MiniEditor> mEditor;
    std::unique_ptr<Panel> mPanel;
    std::shared_ptr<WYNTextEditorWithLabel> name, note, locked, url;
    std::shared_ptr<WYNClickableLink> link;
    std::shared_ptr<WYNGenericForm> form;
};
}  // namespace

TEST_P(FormWindow, TabMovesThroughTheFieldsInOrderAndTypingReachesTheFocusedOne)
{
    build(GetParam());
    name->mEditor->grabKeyboardFocus();
    GLTestWindow::pump(50);
    ASSERT_TRUE(name->mEditor->hasKeyboardFocus(false));
    type("Warm");
    press({juce::KeyPress::tabKey, juce::ModifierKeys(), 0});
    EXPECT_TRUE(note->mEditor->hasKeyboardFocus(false));
    type(juce::String::fromUTF8("הד"));
    press({juce::KeyPress::tabKey, juce::ModifierKeys(), 0});
    // The disabled field is skipped.
    EXPECT_TRUE(url->mEditor->hasKeyboardFocus(false));
    press({juce::KeyPress::tabKey, juce::ModifierKeys(), 0});
    EXPECT_TRUE(name->mEditor->hasKeyboardFocus(false));  // wraps to the first
    press({juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0});
    EXPECT_TRUE(url->mEditor->hasKeyboardFocus(false));  // and back to the last
    press({juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0});
    EXPECT_TRUE(note->mEditor->hasKeyboardFocus(false));
    EXPECT_EQ(name->mEditor->getText(), "Warm");
    EXPECT_EQ(note->mEditor->getText(), juce::String::fromUTF8("הד"));
    EXPECT_EQ(locked->mEditor->getText(), "");
}

TEST_P(FormWindow, AFocusedFieldDrawsItsTextSelectionAndCaret)
{
    const int mode = GetParam();
    build(mode);
    name->mEditor->grabKeyboardFocus();
    GLTestWindow::pump(50);
    type("Warm tape");
    // Select "tape" with Shift+Control+Left.
    press({juce::KeyPress::leftKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier), 0});
    ASSERT_EQ(name->mEditor->getSelectionStart(), 5);
    note->mEditor->setText(juce::String::fromUTF8("Delay שלום 250"));
    url->mEditor->mPlaceholder = "Address";
    url->mEditor->updateTextLayout();

    auto px = frame();
    px = frame();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
    const auto at = [&](int x, int y) { return GLTestWindow::pixelAt(px, kWidth, x, y); };

    // Where the name field's editor is on screen.
    const auto origin = mEditor->content().getLocalPoint(name->mEditor.get(), juce::Point<int>());
    const auto& d = name->mEditor->getPainter()->mData.staged;
    // Inside the selection box: the highlight over the field colour, not the field colour.
    const int sx = origin.x + static_cast<int>(d.selectionRect.left) + 2;
    const int sy = origin.y + static_cast<int>(d.selectionRect.centerY());
    const std::uint32_t field = mLookAndFeel->schemeColour(WYNColourIds::kAccentDark);
    // A spot in the field right of the text: the field colour.
    EXPECT_TRUE(near(at(origin.x + 150, origin.y + 13), field, 12)) << std::hex << at(origin.x + 150, origin.y + 13);
    EXPECT_FALSE(near(at(sx, sy), field, 12)) << std::hex << at(sx, sy);
    // The focused outline (white, 2 px) along the field's top edge.
    EXPECT_TRUE(near(at(origin.x + 96, origin.y + 3), 0xFFFFFFFF, 60)) << std::hex << at(origin.x + 96, origin.y + 3);
    // The label's white text left of the field.
    int labelInk = 0;
    const auto labelOrigin = mEditor->content().getLocalPoint(name.get(), juce::Point<int>());
    for (int y = labelOrigin.y + 8; y < labelOrigin.y + 28; ++y)
        for (int x = labelOrigin.x; x < labelOrigin.x + 60; ++x)
            labelInk += near(at(x, y), 0xFFFFFFFF, 40) ? 1 : 0;
    EXPECT_GT(labelInk, 20);

    // The caret: after collapsing the selection, a caret column shows in the text colour.
    press({juce::KeyPress::endKey, juce::ModifierKeys(), 0});
    ASSERT_TRUE(name->mEditor->hasKeyboardFocus(false));
    ASSERT_EQ(name->mEditor->getCaretPosition(), 9);
    const auto& d2 = name->mEditor->getPainter()->mData.staged;
    const int cx = origin.x + static_cast<int>(d2.caretRect.left);
    const int cy = origin.y + static_cast<int>(d2.caretRect.centerY());
    // The caret is 2 px wide at a fractional x: one of the pixels it spans is fully covered. The
    // render thread may paint more frames than the one captured, and every paint moves the blink
    // on, so a slow machine can land in the blink's dark half: restart the blink and look again.
    bool caretSeen = false;
    for (int attempt = 0; attempt < 12 && !caretSeen; ++attempt)
    {
        name->mEditor->getPainter()->mBlinkReset.store(true);
        px = frame();
        for (int x = cx - 1; x <= cx + 2; ++x)
            caretSeen = caretSeen || near(at(x, cy), 0xFFFFFFFF, 60);
    }
    EXPECT_TRUE(caretSeen) << std::hex << at(cx, cy) << " " << at(cx + 1, cy);
    // Beyond the caret, the field colour again.
    EXPECT_TRUE(near(at(cx + 8, cy), field, 12)) << std::hex << at(cx + 8, cy);

    // Reselect for the picture people look at.
    press({juce::KeyPress::leftKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier), 0});
    name->mEditor->getPainter()->mBlinkReset.store(true);
    px = frame();
    ASSERT_TRUE(GLTestWindow::writePng(px, kWidth, kHeight,
                                       testOutputPath(mode == 1 ? "controls_form_dark.png" : "controls_form_light.png")));
}

INSTANTIATE_TEST_SUITE_P(Scheme, FormWindow, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});
