/*
 * Builds bars of icon and text buttons from the rows of controlLayouts and keeps their look in
 * step with the theme and the plugin's state. A row's mBar picks the bar, its id the button, and
 * the same row later gives the bounds. addItem both creates and restyles, so a theme change runs
 * it again over the same ids. Undo, A/B and zoom are shown through button states set from outside,
 * while the preset name is drawn once both the name and the modified flag have arrived.
 */
#include "controls/WYNToolbars.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "controls/WYNLookAndFeel.h"
#include "productdef/WYLayoutSpecs.h"

namespace
{
std::string glyph(juce::juce_wchar c)
{
    return juce::String::charToString(c).toStdString();
}

using WYNArgb::withAlpha;

WYNTextStyle glyphStyle(std::uint32_t colour, float size, int font = 3)
{
    return WYNTextStyle(font, colour, 1, 0xFF111111, 0, size);
}

const std::map<int, juce::juce_wchar> kBannerGlyphs{{12, 0xE104}, {13, 0xE11E}, {14, 0xE11B}, {16, 0xE11D},
                                                    {15, 0xE11C}, {19, 0xE120}, {18, 0xE23A}, {17, 0xE23B}};

}  // namespace

// Steps whose window width falls outside the limits are dropped first. With a base of 562 and
// limits of 453 and 800, the steps 100, 120 and 140 remain, as 200 would be 1124 wide. At 100
// percent the window can then grow but not shrink, with 120 as the larger step and 100 as the
// smaller.
WindowScaleSteps windowScaleSteps(int currentPercent, int minimumWidth, int maximumWidth, int baseWidth)
{
    // Products in single precision, as the window width is computed: 0.8 x 562 is 449.6 and so
    // below a 453-pixel minimum.
    const float base = static_cast<float>(baseWidth);
    const float low = static_cast<float>(minimumWidth);
    const float high = static_cast<float>(maximumWidth);
    // Must stay in ascending order: the tie rule and the use of the first and last steps below
    // depend on it.
    const std::pair<int, float> sizes[] = {
        {80, 0.8f * base}, {100, base}, {120, 1.2f * base}, {140, 1.4f * base}, {200, base + base}};
    std::vector<int> steps;
    for (const auto& [percent, width] : sizes)
        if (low <= width && width <= high)
            steps.push_back(percent);
    // No step fits the limits: both directions are off, and 100 fills the two targets.
    if (steps.empty())
        return {false, false, 100.0f, 100.0f};
    // The nearest step; on a tie the smaller one, which comes first.
    std::size_t nearest = 0;
    // At 110 percent, 100 and 120 are equally far; the strict comparison keeps 100.
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (std::abs(steps[i] - currentPercent) < std::abs(steps[nearest] - currentPercent))
            nearest = i;
    // At an end of the list the neighbour is the nearest step itself, so the index stays in range.
    const float smaller = static_cast<float>(steps[nearest > 0 ? nearest - 1 : 0]);
    const float larger = static_cast<float>(steps[std::min(nearest + 1, steps.size() - 1)]);
    // Measured from the actual percentage, not the nearest step: at 135 with 140 as the last step,
    // 140 is nearest, yet the window can still grow to it.
    return {currentPercent < steps.back(), steps.front() < currentPercent, smaller, larger};
}

// ---------------------------------------------------------------------------------------------

WYNToolbar::WYNToolbar(int toolbarId) : mToolbarId(toolbarId)
{
    // Clicks on the bar's empty area pass through to what lies behind, while its buttons still
    // receive theirs.
    setInterceptsMouseClicks(false, true);
    for (const auto& [id, layout] : controlLayouts)
        if (layout.mBar == toolbarId)
            addItem(id);
}

WYNToolbar::~WYNToolbar()
{
    // Detaches the buttons while they still exist; mItems destroys them after this body.
    removeAllChildren();
}

std::uint32_t WYNToolbar::glyphColour() const
{
    return findNodeColour(getScaffold().get(), WYNLookAndFeelWrapper::getInstance().get(), WYNColourIds::kText);
}

std::string WYNToolbar::itemName(int itemId) const
{
    switch (itemId)
    {
        case 4: return "Undo";
        case 5: return "Redo";
        case 6: return "Prev Preset";
        case 7: return "Presets";
        case 8: return "Next Preset";
        case 9:
        case 11: return "Toggle A/B";
        case 12: return "Preferences";
        case 13: return "Diagnostics";
        case 14: return "Manual";
        case 15: return "Language";
        case 16: return "Settings URL";
        case 17:
        case 18: return "Zoom";
        case 19: return "MIDI Learn";
        // Item 10 has no fixed name: its tooltip depends on the copy direction and is set by
        // setItemGlyph.
        default: return {};
    }
}

void WYNToolbar::setItemTooltip(WYNTextButton& button, const juce::String& text)
{
    button.setTooltipText(text);
}

void WYNToolbar::configureGlyphItem(WYNTextButton& button, const std::string& text)
{
    button.painterData().shape = WYNTextButton::RoundedRect;
    button.publish();
    button.setWantsKeyboardFocus(false);
    button.mCyclesOnClick = false;
    // The footer is light grey in the light theme and near black in the dark one: the glyphs take
    // the theme's text colour (white ones vanished on the light footer at 1.4:1); a thin one, the
    // zoom's minus, reaches 3:1 at 100 % only at the text's full strength.
    const std::uint32_t colour = glyphColour();
    const WYNTextStyle style = glyphStyle(colour, 14.0f);
    const int id = static_cast<int>(button.getId());
    if (id == 17 || id == 18)
    {
        // A zoom step that cannot be taken shows faded, as an inactive control.
        button.setButtonData(1, text, style, false);
        // State 0 is the inert one, its glyph at 0x3F of 0xFF, about a quarter of full strength.
        // setScaleReadout switches between the two states.
        button.setButtonData(0, text, glyphStyle(withAlpha(colour, 0x3F), 14.0f), false);
        button.getScaffold()->setColour(WYNTextButton::kBackgroundOff, 0x00FFFFFF);
        button.getScaffold()->setColour(WYNTextButton::kBackgroundOn, 0x00FFFFFF);
        button.addInertState(0);
    }
    else
    {
        button.addButtonData(text, style, false);
    }
}

void WYNToolbar::addItem(int itemId)
{
    // An existing button is reused and restyled, so its current state can survive a theme change.
    auto& slot = mItems[itemId];
    if (slot == nullptr)
        slot = std::make_unique<WYNTextButton>(static_cast<unsigned>(itemId), 2);
    WYNTextButton& b = *slot;
    const std::uint32_t c = glyphColour();
    auto& scaffold = *b.getScaffold();
    b.setWantsKeyboardFocus(false);
    switch (itemId)
    {
        case 4:
        case 5:
        {
            const auto g = glyph(itemId == 4 ? 0xE110 : 0xE111);
            // State 0 stands for nothing to undo or redo: about a third of full strength and
            // inert. undoRedoChanged chooses the state.
            b.setButtonData(0, g, glyphStyle(withAlpha(c, 0x59), 14.0f), false);
            b.setButtonData(1, g, glyphStyle(c, 14.0f), false);
            scaffold.setColour(WYNTextButton::kBackgroundOff, 0x00FFFFFF);
            scaffold.setColour(WYNTextButton::kBackgroundOn, 0x00FFFFFF);
            b.addInertState(0);
            b.painterData().drawOutline = false;
            b.painterData().shape = WYNTextButton::Rect;
            b.mCyclesOnClick = false;
            break;
        }
        case 6:
        case 8:
            b.addButtonData(glyph(itemId == 6 ? 0xE80A : 0xE80B), glyphStyle(c, 18.0f), false);
            b.painterData().shape = WYNTextButton::Rect;
            b.mCyclesOnClick = false;
            scaffold.setColour(WYNTextButton::kHoverBackground, withAlpha(c, 0x26));
            break;
        case 7:
            // Filled just when empty: on a theme change the name already shown is kept here, and
            // refreshPresetName rebuilds it in the new colour.
            if (b.getStates()[0] == nullptr)
                b.addButtonData("", WYNTextStyle(0, c, 1, 0xFF111111, 0, 14.0f), false);
            for (int id : {WYNTextButton::kBackgroundOff, WYNTextButton::kOutlineOff, WYNTextButton::kOutlineOn,
                           WYNTextButton::kHoverOutline})
                scaffold.setColour(id, 0x00FFFFFF);
            scaffold.setColour(WYNTextButton::kBackgroundOn, withAlpha(c, 0x26));
            scaffold.setColour(WYNTextButton::kHoverBackground, withAlpha(c, 0x26));
            b.painterData().shape = WYNTextButton::Rect;
            b.mCyclesOnClick = true;
            break;
        case 9:
        case 11:
        {
            const std::string letter = itemId == 9 ? "A" : "B";
            // The letter not in use is the one to press: softer than the other, still 3:1 on the
            // toolbar in both themes.
            b.setButtonData(0, letter, glyphStyle(withAlpha(c, 0x80), 15.0f), false);
            b.setButtonData(1, letter, glyphStyle(c, 15.0f), false);
            scaffold.setColour(WYNTextButton::kBackgroundOff, 0x00FFFFFF);
            scaffold.setColour(WYNTextButton::kBackgroundOn, 0x00FFFFFF);
            // The outline is switched on for both states but fully transparent in state 0, so it
            // marks the letter in use.
            scaffold.setColour(WYNTextButton::kOutlineOff, withAlpha(c, 0));
            scaffold.setColour(WYNTextButton::kOutlineOn, withAlpha(c, 0x80));
            scaffold.setColour(WYNTextButton::kHoverBackground, withAlpha(c, 0x26));
            b.painterData().shape = WYNTextButton::RoundedRect;
            b.painterData().drawOutline = true;
            b.mCyclesOnClick = false;
            break;
        }
        case 10:
            // The content comes later from setItemGlyph, as it depends on which of A and B is in
            // use.
            b.painterData().shape = WYNTextButton::RoundedRect;
            b.mCyclesOnClick = false;
            break;
        default:
            if (const auto it = kBannerGlyphs.find(itemId); it != kBannerGlyphs.end())
            {
                configureGlyphItem(b, glyph(it->second));
                // Has to follow configureGlyphItem, which sets the flag to false. The four ids are
                // the ones updateItemStates puts back to state 0.
                b.mCyclesOnClick = itemId == 12 || itemId == 13 || itemId == 15 || itemId == 19;
                if (itemId == 19)
                {
                    // Blinks every second once restarted, until its stop flag is set.
                    auto& blink = b.getPainter()->animation(1);
                    blink.setDuration(1000.0f);
                    blink.repeats = 1;
                    blink.repeatIncrement = 0;
                }
            }
            break;
    }
    b.publish();
    setItemTooltip(b, itemName(itemId));
    b.mDirty = true;
    // On a restyle the button is already a child and is not added again.
    if (b.getParentComponent() != this)
        addAndMakeVisible(b);
}

void WYNToolbar::lookAndFeelChanged()
{
    // Colours are stored inside the buttons' text data, so a new theme needs that data made again.
    for (const auto& [id, layout] : controlLayouts)
        if (layout.mBar == mToolbarId)
            addItem(id);
}

void WYNToolbar::resized()
{
    for (auto& [id, button] : mItems)
    {
        // The bar's own position is taken off: an item at x 130 in a bar at x 100 goes to 30.
        // Fractions are cut off.
        const auto& r = controlLayouts.at(id).mBounds;
        button->setBounds(static_cast<int>(r.mX) - getX(), static_cast<int>(r.mY) - getY(), static_cast<int>(r.mWidth),
                          static_cast<int>(r.mHeight));
    }
}

bool WYNToolbar::updatePainter(bool force)
{
    bool any = false;
    // The call stands before the || so that it still runs for the remaining buttons after one has
    // returned true.
    for (auto& [id, button] : mItems)
        any = button->updatePainter(force) || any;
    return any;
}

void WYNToolbar::updateItemStates()
{
    // Looked up with find, since a bar holds just the items of its own rows.
    for (int id : {12, 13, 15, 19})
        if (const auto it = mItems.find(id); it != mItems.end())
            it->second->setState(0, false);
}

void WYNToolbar::setScaleReadout(int percent, int minimumWidth, int maximumWidth, int defaultWidth)
{
    const WindowScaleSteps z = windowScaleSteps(percent, minimumWidth, maximumWidth, defaultWidth);
    // Needs a bar that has both zoom items: at throws std::out_of_range when one is missing.
    auto& larger = *mItems.at(17);
    auto& smaller = *mItems.at(18);
    larger.setState(z.canGrow ? 1 : 0, false);
    smaller.setState(z.canShrink ? 1 : 0, false);
    // A step of 120 reads "Zoom: 1.2x". With no larger step left, the text names the nearest one.
    setItemTooltip(larger, juce::String(itemName(17)) + ": " + juce::String(z.larger / 100.0f, 1) + "x");
    setItemTooltip(smaller, juce::String(itemName(18)) + ": " + juce::String(z.smaller / 100.0f, 1) + "x");
}

WYNBannerToolbar::~WYNBannerToolbar() = default;

// ---------------------------------------------------------------------------------------------

WYNMainToolbar::WYNMainToolbar(bool bIsActive) : WYNToolbar(1)
{
    // The callback holds this, which is why the destructor stops the timer.
    mDelayedRefresh.mFunction = [this] { refreshPresetName(false); };
    // Items 9, 10 and 11 have to exist by now; the base constructor makes them from the rows of
    // bar 1.
    setItemGlyph(bIsActive);
}

WYNMainToolbar::~WYNMainToolbar()
{
    mDelayedRefresh.stopTimer();
}

void WYNMainToolbar::lookAndFeelChanged()
{
    WYNToolbar::lookAndFeelChanged();
    // The middle glyph still carries the old colour after the base call. The flag is read back
    // from item 9, where state 1 means that A is in use, and so false.
    setItemGlyph(mItems.at(9)->getCurrentState() != 1);
    // Makes refreshPresetName rebuild the text although name and flag are unchanged, since its
    // colour is new.
    mNameShown = false;
    if (mPresetName.isValid() && mModified.isValid())
        refreshPresetName(false);
}

// True means B is in use: A goes to state 0, B to state 1, and the middle button offers the copy
// from B to A.
void WYNMainToolbar::setItemGlyph(bool bIsActive)
{
    auto& middle = *mItems.at(10);
    const WYNTextStyle style = glyphStyle(glyphColour(), 17.0f);
    const auto data = WYNTextButton::makeTextData(glyph(bIsActive ? 0xE208 : 0xE207), style);
    for (unsigned s = 0; s < middle.getNumStates(); ++s)
        middle.setStateData(s, data, false);
    mItems.at(9)->setState(bIsActive ? 0 : 1, false);
    mItems.at(11)->setState(bIsActive ? 1 : 0, false);
    setItemTooltip(middle, bIsActive ? "Copy B to A" : "Copy A to B");
}

void WYNMainToolbar::presetNameChanged(const juce::String& name, bool animate)
{
    // The first name passes even if it is empty, because mPresetName is not yet valid.
    if (mPresetName.isValid() && mPresetName.raw() == name)
        return;
    mPresetName.set(name);
    // Without the modified flag the text style is unknown; modifiedChanged draws the name when the
    // flag arrives.
    if (mModified.isValid())
        refreshPresetName(animate);
}

void WYNMainToolbar::modifiedChanged(bool modified)
{
    if (mModified.isValid() && mModified.raw() == modified)
        return;
    mModified.set(modified);
    if (!mPresetName.isValid())
        return;
    // A name on show waits 300 ms before it turns to italics, and a running timer is not
    // restarted. If the flag falls back within that time and the name is the same, nothing visible
    // changes: the refresh finds what is already shown.
    if (modified && mNameShown)
    {
        if (!mDelayedRefresh.isTimerRunning())
            mDelayedRefresh.startTimer(300);
    }
    else
    {
        refreshPresetName(false);
    }
}

void WYNMainToolbar::undoRedoChanged(bool canUndo, bool canRedo)
{
    mItems.at(4)->setState(canUndo ? 1 : 0, false);
    mItems.at(5)->setState(canRedo ? 1 : 0, false);
}

void WYNMainToolbar::refreshPresetName(bool animate)
{
    const juce::String name = mPresetName.get();
    const bool modified = mModified.get();
    // An animated request goes through even when nothing has changed.
    if (mNameShown && name == mShownName && modified == mShownModified && !animate)
        return;
    mShownName = name;
    mShownModified = modified;
    mNameShown = true;
    auto& item = *mItems.at(7);
    auto paragraph = std::make_shared<WYNParagraph>();
    paragraph->reset(true);
    // A modified preset shows its name in italics; a long name ends in an ellipsis.
    paragraph->addText(name.toStdString(), WYNTextStyle(modified ? 1 : 0, glyphColour(), 1, 0xFF111111, 0, 14.0f));
    const auto& r = controlLayouts.at(7).mBounds;
    // 20 pixels narrower than the button: a width of 200 leaves 180 for the name.
    paragraph->layout(r.mWidth - 20.0f);
    auto data = std::make_shared<WYNTextButton::ButtonData>();
    data->paragraph = paragraph;
    // The hidden states get the text first and without animation; the current one comes last, so
    // just the visible change is animated.
    for (unsigned s = 0; s < item.getNumStates(); ++s)
        if (s != item.getCurrentState())
            item.setStateData(s, data, false);
    item.setStateData(item.getCurrentState(), data, animate);
}

// ---------------------------------------------------------------------------------------------

juce::String getTaskButtonLabel(int id)
{
    switch (id)
    {
        case 0: return "Advanced Controls";
        case 2: return "Show Plugin Options";
        case 3: return "Get Current Settings";
        case 20: return "Prerelease Version";
        default: return {};
    }
}

WYNTaskButtons::WYNTaskButtons()
{
    for (const auto& [id, layout] : controlLayouts)
        if (layout.mBar == 0)
            addButton(id);
    setInterceptsMouseClicks(false, true);
}

WYNTaskButtons::~WYNTaskButtons()
{
    removeAllChildren();
}

void WYNTaskButtons::addButton(int id)
{
    const auto& row = controlLayouts.at(id);
    std::unique_ptr<WYNTextButton> button;
    const float size = static_cast<float>(row.mGlyphSize);
    if (id == 0)
    {
        button = std::make_unique<WYNTextButton>(static_cast<unsigned>(row.mId), 2);
        // The glyph in both states: the open pane shows it too, on the darker "on" background.
        button->addButtonData(glyph(0xE118), WYNTextStyle(3, 0xffffffff, 1, 0xff111111, 0, size), false);
        button->setWantsKeyboardFocus(false);
    }
    else if (id == 2 || id == 3 || id == 20)
    {
        button = std::make_unique<WYNTextButton>(static_cast<unsigned>(row.mId), 1);
        const std::string letter = id == 2 ? "D" : id == 3 ? "A" : "G";
        button->setButtonData(0, letter, WYNTextStyle(6, 0xffffffff, 1, 0xff111111, 0, size), false);
        button->mCyclesOnClick = false;
        button->mHandCursor = true;
        button->painterData().shape = WYNTextButton::RoundedRect;
        button->publish();
        button->mDirty = true;
        button->setWantsKeyboardFocus(false);
        if (id == 20)
            button->getScaffold()->setColour(WYNTextButton::kBackgroundOff, 0x1A000000);
    }
    else
    {
        // Other ids of bar 0 get no button and so no entry in mButtons.
        return;
    }
    const juce::String label = getTaskButtonLabel(id);
    if (label != button->getTooltipText())
        button->setTooltipText(label);
    button->painterData().dropShadow = false;
    button->publish();
    button->mDirty = true;
    addAndMakeVisible(*button);
    // Moving the pointer leaves the button at its address, so the child added above stays valid.
    // If the id already has a button, that one is kept, and the new one is taken out before it is
    // destroyed at the end of this function.
    if (mButtons.count(id) == 0)
        mButtons[id] = std::move(button);
    else
        removeChildComponent(button.get());
}

void WYNTaskButtons::resized()
{
    for (auto& [id, button] : mButtons)
    {
        // The lookup finds its row, as addButton has already looked up the same id.
        const auto& r = controlLayouts.at(id).mBounds;
        button->setBounds(static_cast<int>(r.mX) - getX(), static_cast<int>(r.mY), static_cast<int>(r.mWidth),
                          static_cast<int>(r.mHeight));
    }
}

bool WYNTaskButtons::updatePainter(bool force)
{
    // The buttons' own results are not passed on, unlike in WYNToolbar.
    for (auto& [id, button] : mButtons)
        button->updatePainter(force);
    return false;
}
