/*
 * Draws the preset browser and routes what happens in it. Controller signals come in: a reload
 * queues a rebuild of the list, and a change of the current index scrolls to its row. Toolbar
 * clicks, keys and menu choices go out, as a signal to the owner or as a call that sets the
 * default preset. rebuildList alone creates mList, which is null until a list is built, so the
 * methods that lay out, scroll or update it check for that first.
 */
#include "presets/WYNPresetView.h"

#include <algorithm>

#include "controls/WYNColourIds.h"
#include "controls/WYNPopupMenu.h"
#include "ui/text/WYNTextHelpers.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"

namespace
{
using namespace qzv::gfx;

// These are private-use code points written as UTF-8 bytes, so they show as icons only in a font
// that defines them.
const char* const kSaveGlyph = "\xEE\x88\xBB";   // U+E23B
const char* const kMenuGlyph = "\xEE\x84\x84";   // U+E104
const char* const kCloseGlyph = "\xEE\xA4\x86";  // U+E906

WYNTextStyle glyphStyle(std::uint32_t colour, float size)
{
    return WYNTextStyle(3, colour, 1, 0xff111111, 0, size);
}
}  // namespace

// ------------------------------------------------------------------------------------ toolbar

WYNPresetToolbar::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : mScaffold(scaffold), mLookAndFeel(WYNLookAndFeelWrapper::getInstance())
{
}

void WYNPresetToolbar::Painter::paint(qzv::gfx::Canvas* canvas)
{
    // The painter holds the scaffold weakly and may outlive it; with the scaffold gone there is no
    // width to draw to.
    const auto scaffold = mScaffold.lock();
    if (scaffold == nullptr)
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const Rect band = Rect::makeWH(w, static_cast<float>(WYNPresetView::kBandHeight));
    // The band's shadow falls on the list below it.
    Paint shadow(0xBF000000u);
    // The blur works out at 5 * 0.57735 + 0.5, about 3.39. The shadow has to be drawn before the
    // band, which then covers all of it but the soft edge.
    shadow.setMaskFilter(MaskFilter::makeBlur(5.0f * 0.57735f + 0.5f, true));
    canvas->drawRect(band.makeInset(2.0f, 2.0f), shadow);
    const std::uint32_t fill = findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kListBackground);
    // Alpha is forced to full so that the shadow underneath cannot show through the band.
    canvas->drawRect(band, Paint(fill | 0xFF000000u));
    title.draw(*canvas, {0.0f, 0.0f}, band);
}

// The painter made in the initialiser list is replaced at once: updateTitle builds another with a
// shaped title, and only that one reaches setPainter.
WYNPresetToolbar::WYNPresetToolbar(std::shared_ptr<WYNPresetController> presetController)
    : controller(std::move(presetController)), painter(std::make_shared<Painter>(getScaffold()))
{
    updateTitle();
    setInterceptsMouseClicks(false, false);
}

void WYNPresetToolbar::updateTitle()
{
    // A new painter: the one handed over is never changed.
    painter = std::make_shared<Painter>(getScaffold());
    const auto colour = WYNLookAndFeelWrapper::getInstance()->schemeColour(WYNColourIds::kText);
    painter->title.shape("Presets", WYNTextStyle(2, colour, 1, 0xff111111, 0, 15.0f), {0.0f, 0.0f});
    setPainter(painter);
}

// --------------------------------------------------------------------------------------- view

WYNPresetView::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : mScaffold(scaffold), mLookAndFeel(WYNLookAndFeelWrapper::getInstance())
{
}

void WYNPresetView::Painter::paint(qzv::gfx::Canvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    const std::uint32_t c = findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kRaisedBackground);
    // Keeps the theme's red, green and blue but sets alpha to 0xF2, 242 of 255, so about 5% of
    // what lies behind shows through.
    canvas->drawColor((c & 0x00FFFFFFu) | 0xF2000000u);
}

// Members are initialised in the order the class declares them, so mToolbar copies the controller
// before mController moves it away. Declaring mController above mToolbar would hand the toolbar a
// null pointer.
WYNPresetView::WYNPresetView(std::shared_ptr<WYNPresetController> controller)
    : mToolbar(std::make_shared<WYNPresetToolbar>(controller)), mController(std::move(controller))
{
    // The position in this array matters: makeToolbarButtons passes it to the button,
    // toolbarClicked switches on it, and showPresetMenu opens its menu at entry 1.
    mButtons[0] = {0, nullptr, kSaveGlyph};
    mButtons[1] = {0, nullptr, kMenuGlyph};
    mButtons[2] = {1, nullptr, kCloseGlyph};
    mPainter = std::make_shared<Painter>(getScaffold());
    setPainter(mPainter);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(false);

    mController->mPresetsReloaded.connect(this, &WYNPresetView::presetsReloaded);
    mController->mCurrentIndexChanged.connect(this, &WYNPresetView::scrollToPreset);

    mViewport.mShowHorizontal = false;
    mViewport.mShowVertical = true;
    mViewport.updateVisibleArea();
    // JUCE puts later children in front, so the viewport is added before the toolbar and the
    // buttons that overlap it.
    addAndMakeVisible(mViewport);

    // Must come before the loop below, which uses each button without a null check.
    makeToolbarButtons();
    children.push_back(mToolbar);
    addAndMakeVisible(*mToolbar);
    for (auto& b : mButtons)
    {
        b.button->mClicked.connect(this, &WYNPresetView::toolbarClicked);
        children.push_back(b.button);
        addAndMakeVisible(*b.button);
    }
    rebuildList(false);
}

WYNPresetView::~WYNPresetView()
{
    // JUCE expects no update to be pending when an AsyncUpdater is destroyed, so a queued rebuild
    // is dropped first.
    cancelPendingUpdate();
    mViewport.setViewedComponent(nullptr);
    removeAllChildren();
}

// Runs at construction and again on each theme change. A button is created only the first time,
// which keeps the click connections made in the constructor; the glyph and its colour are set
// every time.
void WYNPresetView::makeToolbarButtons()
{
    const auto colour = WYNLookAndFeelWrapper::getInstance()->schemeColour(WYNColourIds::kText);
    for (std::size_t i = 0; i < mButtons.size(); ++i)
    {
        auto& b = mButtons[i];
        if (b.button == nullptr)
            b.button = std::make_shared<WYNTextButton>(static_cast<unsigned>(i), 1);
        b.button->setButtonData(0, b.glyph, glyphStyle(colour, i == 1 ? 17.0f : 15.0f), false);
        b.button->painterData().shape = WYNTextButton::RoundedRect;
        b.button->publish();
        b.button->mDirty = true;
        b.button->mCyclesOnClick = false;
    }
}

// The ids are positions in mButtons: 0 save, 1 menu, 2 close. The empty argument to showPresetMenu
// is an invalid uuid and so means the current preset.
void WYNPresetView::toolbarClicked(unsigned int, unsigned int id)
{
    switch (id)
    {
        case 0:
            modalRequested.emit(WYNModalSettings(0));
            break;
        case 1:
            showPresetMenu({});
            break;
        case 2:
            closeRequested.emit();
            break;
        default:
            break;
    }
}

// With deferred set, it only posts a request, and several reloads before the message loop gets to
// it end in one rebuild. Otherwise it replaces the list at once, so it must not be called that way
// from the list's own handlers.
void WYNPresetView::rebuildList(bool deferred)
{
    if (deferred)
    {
        // A drop reloads the presets from inside the list's own mouse handler: the list must
        // outlive that handler.
        triggerAsyncUpdate();
        return;
    }
    // Rows are built only for a browser that is shown: a user file of thousands of presets
    // must not slow the editor's opening. Showing it reloads the files, which builds the list.
    if (!isVisible())
    {
        // Rows of presets that may be gone are not kept either.
        mViewport.setViewedComponent(nullptr);
        mList.reset();
        return;
    }
    mList = std::make_shared<WYNPresetComponent>(mController);
    mList->setWantsKeyboardFocus(true);
    for (const auto& header : mList->headers)
        header->presetMenuRequested.connect(this, &WYNPresetView::presetMenuSlot);
    mViewport.setViewedComponent(mList);
    // Before the first layout the width is 0 and rows have no useful positions; resized() then
    // does the same layout and scroll.
    if (getWidth() > 0)
    {
        layoutList();
        if (mController->mCurrent.isValid())
            scrollToPreset(mController->mCurrent.get());
    }
    // JUCE can give keyboard focus only to a component that is on screen.
    if (mList->isShowing())
        mList->grabKeyboardFocus();
    getScaffold()->markDirty();
}

void WYNPresetView::layoutList()
{
    if (mList == nullptr)
        return;
    mList->setSize(getWidth(), mList->getHeight());
    mList->layoutSections();
}

void WYNPresetView::setVisible(bool shouldBeVisible)
{
    // The reload comes before the component turns visible, which works because presetsReloaded
    // defers the rebuild: by the time it runs, isVisible() is true. An immediate rebuild would
    // find the view hidden and drop the list.
    if (shouldBeVisible && !isVisible())
    {
        resetToolbarButtons();
        // The files may have changed in another instance since the browser was last shown.
        mController->reloadPresets();
    }
    juce::Component::setVisible(shouldBeVisible);
}

void WYNPresetView::lookAndFeelChanged()
{
    markDirtyRecursively();
    makeToolbarButtons();
    if (mToolbar != nullptr)
        mToolbar->updateTitle();
    rebuildList(false);
}

// The stored index can be past the end after the presets shrink, so it is checked against the
// size: with 5 presets, index 5 counts as no current preset.
QZVChecked<unsigned int> WYNPresetView::currentIndex() const
{
    if (!mController->mCurrent.isValid() || mController->mCurrent.get() >= mController->mPresets.size())
        return {};
    return QZVChecked<unsigned int>(mController->mCurrent.get(), true);
}

// Kinds are 1 for update, 2 for edit and 3 for delete; saving uses kind 0 without a uuid. They
// differ from the menu ids, where kUpdate is 3, so a menu result must be translated and not passed
// on.
void WYNPresetView::requestDialog(int kind, const juce::String& uuid)
{
    WYNModalSettings settings(kind);
    settings.values[3] = uuid;
    modalRequested.emit(settings);
}

// Returns true for a key it has used, and false lets JUCE offer the key elsewhere. Letters are
// compared as typed, so a capital N is not the shortcut n.
bool WYNPresetView::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        closeRequested.emit();
        return true;
    }
    const auto c = key.getTextCharacter();
    if (c == 'n')
    {
        modalRequested.emit(WYNModalSettings(0));
        return true;
    }
    if (c == 'f')
    {
        makeDefaultByUuid(mController->getLastPresetRecorded());
        return true;
    }
    // The rest acts on the current user preset: without one, keys do nothing.
    const auto current = currentIndex();
    // Validity is tested first because the index is used on mPresets straight after. Factory
    // presets get no edit, update or delete, as in the menu.
    if (!current.isValid() || mController->mPresets[current.get()].sourceKind == WYNPresetController::kFactory)
        return false;
    const auto uuid = mController->getLastPresetRecorded();
    if (c == 'e')
        requestDialog(2, uuid);
    else if (c == 'u')
        requestDialog(1, uuid);
    else if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
        requestDialog(3, uuid);
    else
        return false;
    return true;
}

void WYNPresetView::resized()
{
    const int w = getWidth(), h = getHeight();
    // Twice the band's height: the lower 24 pixels overlap the list and give the shadow room to
    // fall.
    mToolbar->setBounds(0, 0, w, 48);
    int left = 0, right = 0;
    for (auto& b : mButtons)
    {
        // Each button takes 20 pixels plus a gap of 4. At a width of 300 the close button sits at
        // 278 and ends 2 pixels from the edge; the left ones sit at 2 and 26.
        if (b.side == 1)
            b.button->setBounds(w - 22 - 24 * right++, 2, 20, 20);
        else
            b.button->setBounds(2 + 24 * left++, 2, 20, 20);
    }
    mViewport.setBounds(0, kBandHeight, w, std::max(h - kBandHeight, 0));
    // Scrolling reads row positions and the viewport's height, so both bounds and layout must be
    // settled before it.
    layoutList();
    if (mController->mCurrent.isValid())
        scrollToPreset(mController->mCurrent.get());
}

bool WYNPresetView::updatePainter(bool force)
{
    bool any = false;
    // The toolbar and buttons are in children, the list is not and gets its own call. The call
    // stands left of the || so that it runs even when an earlier child has already reported a
    // change.
    if (isShowing() || force)
        for (const auto& child : children)
            any = child->updatePainter(false) || any;
    if (mList != nullptr)
        any = mList->updatePainter(force) || any;
    return any;
}

void WYNPresetView::refresh()
{
    rebuildList(false);
}

void WYNPresetView::handleAsyncUpdate()
{
    // The handler that caused the reload has returned by now, so the old list can be let go.
    rebuildList(false);
}

// Moves the list only as far as needed. With 100 to 300 in view, a row at 500 of height 30 gives
// 330, its bottom at the lower edge; a row at 40 gives 40; a row fully in view changes nothing. An
// index without a row leaves top and height at 0, which scrolls to the top.
void WYNPresetView::scrollToPreset(unsigned int index)
{
    if (mList == nullptr)
        return;
    int top = 0, height = 0;
    for (const auto& header : mList->headers)
        for (const auto& row : header->rows())
            if (row->index() == static_cast<int>(index))
            {
                // A row's position is relative to its header, so the two are added.
                top = header->getY() + row->getY();
                height = row->getHeight();
            }
    const int visibleTop = mViewport.getViewPosition().y;
    const int visibleHeight = mViewport.getContentHolder().getHeight();
    int target;
    if (top + height > visibleTop + visibleHeight)
        target = top + height - visibleHeight;
    else if (top >= visibleTop)
        return;
    else
        target = top;
    mList->setTopLeftPosition(mViewport.viewportPosToCompPos({0, target}));
}

juce::PopupMenu WYNPresetView::buildPresetMenu(unsigned int index) const
{
    juce::PopupMenu menu;
    const bool inRange = index < mController->mPresets.size();
    // Our own header row: the look-and-feel draws it in the theme's text colour (JUCE's section
    // header takes a colour our look-and-feel leaves unset, white on the light theme's grey).
    WYNPopupMenu::addHeader(menu, inRange ? curlyQuoted(mController->mPresets[index].name) : juce::String());
    menu.addItem(kMakeDefault, "Make Default");
    if (inRange && mController->mPresets[index].sourceKind != WYNPresetController::kFactory)
    {
        menu.addItem(kEdit, "Edit");
        menu.addItem(kUpdate, "Update");
        menu.addItem(kDelete, "Delete");
    }
    return menu;
}

// Both ways in end with an index and a uuid. The index serves only to build the menu now; the uuid
// goes to the callback, since a reload while the menu is open can shift indices.
void WYNPresetView::showPresetMenu(QZVChecked<std::string> uuid)
{
    const bool fromRow = uuid.isValid();
    unsigned int index = 0;
    std::string target;
    if (!fromRow)
    {
        // The menu button acts on the current preset; with none there is no menu.
        const auto current = currentIndex();
        if (!current.isValid())
            return;
        index = current.get();
        target = mController->getLastPresetRecorded().toStdString();
    }
    else
    {
        const auto found = mController->findPresetIndex(juce::String::fromUTF8(uuid.get().c_str()));
        if (!found.isValid())
            return;
        index = found.get();
        target = uuid.get();
    }
    auto menu = buildPresetMenu(index);
    juce::PopupMenu::dismissAllActiveMenus();
    menuShown.emit(true);
    auto options = juce::PopupMenu::Options()
                       .withItemThatMustBeVisible(0)
                       .withMaximumNumColumns(1)
                       .withStandardItemHeight(22);
    // From a row, two equal corners make an empty rectangle at the mouse pointer, and the menu
    // opens there. Otherwise it opens at the menu button.
    if (fromRow)
        options = options.withTargetComponent(this).withTargetScreenArea(
            juce::Rectangle<int>(juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition()));
    else
        options = options.withTargetComponent(mButtons[1].button.get());
    // Runs only while the view exists.
    void (*callback)(int, WYNPresetView*, std::string) = [](int result, WYNPresetView* view, std::string id) {
        // JUCE tracks the component weakly and passes null here once it has been deleted.
        if (view != nullptr)
            view->presetMenuResult(result, id);
    };
    menu.showMenuAsync(options, juce::ModalCallbackFunction::forComponent(callback, this, target));
}

void WYNPresetView::presetMenuResult(int result, const std::string& uuid)
{
    // Sent before the early return, so the owner also hears of a menu dismissed without a choice,
    // which JUCE reports as 0.
    menuShown.emit(false);
    if (result <= 0)
        return;
    const juce::String id = juce::String::fromUTF8(uuid.c_str());
    switch (result)
    {
        case kMakeDefault:
            makeDefaultByUuid(id);
            break;
        case kEdit:
            requestDialog(2, id);
            break;
        case kUpdate:
            requestDialog(1, id);
            break;
        case kDelete:
            requestDialog(3, id);
            break;
        default:
            break;
    }
    resetToolbarButtons();
}

void WYNPresetView::makeDefaultByUuid(const juce::String& uuid)
{
    // A uuid no preset has any more names nothing.
    const auto found = mController->findPresetIndex(uuid);
    if (found.isValid())
        mController->setDefaultPreset(found.get());
}

// Ends each button's animations at their final state and clears both records of hovering: the one
// in the painter's data, which needs publish() to take effect, and the button's own flag.
void WYNPresetView::resetToolbarButtons()
{
    for (auto& b : mButtons)
    {
        if (b.button == nullptr)
            continue;
        const auto& painter = b.button->getPainter();
        for (std::size_t i = 0; i < painter->animationCount(); ++i)
        {
            painter->animation(i).running.store(false);
            painter->animation(i).progress.store(1.0f);
        }
        b.button->painterData().isHovered = false;
        b.button->publish();
        b.button->mHovered = false;
        b.button->mDirty = true;
    }
}
