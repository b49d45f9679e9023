/*
 * Builds, draws and drives the preset list: a stack of sections, each with a header, its rows and
 * an overlay that marks where a dragged row would land. Mouse events travel from a row through
 * rowMouse to its section, which asks the controller to load or move a preset; the controller's
 * signals then come back to rows, sections and list. Heights travel the other way: a section that
 * opens or closes emits sizeChanged, and the list lays out the rows for its width and stacks
 * everything again. Components pass state to their painters through atomics.
 */
#include "presets/WYNPresetComponent.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNColourIds.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"

namespace
{
using namespace qzv::gfx;

// Only the low eight bits of alpha survive the shift: 0x80 on 0xFF112233 gives 0x80112233.
std::uint32_t alphaReplaced(std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

// Each of red, green and blue scaled towards black (light) or towards white (dark) by k.
std::uint32_t shade(std::uint32_t argb, float k, bool dark)
{
    std::uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float c = static_cast<float>((argb >> shift) & 0xFFu);
        // With k = 0.8 a channel of 200 becomes 160 in a light scheme, and 255 - 55 * 0.8 = 211 in
        // a dark one. The alpha byte was copied before the loop and is not scaled.
        const float v = dark ? 255.0f - (255.0f - c) * k : c * k;
        out |= static_cast<std::uint32_t>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
    }
    return out;
}

WYNTextStyle textStyle(int font, std::uint32_t colour, float size, int alignment)
{
    return WYNTextStyle(font, colour, alignment, 0xff111111, 0, size);
}
}  // namespace

// ---------------------------------------------------------------------------------------- row

WYNPresetElement::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold, int rowIndex)
    : index(rowIndex), mScaffold(scaffold), mLookAndFeel(WYNLookAndFeelWrapper::getInstance())
{
}

void WYNPresetElement::Painter::paint(qzv::gfx::Canvas* canvas)
{
    // The painter holds the scaffold weakly, so a paint that comes after the component has gone
    // draws nothing.
    const auto scaffold = mScaffold.lock();
    if (scaffold == nullptr)
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const float h = static_cast<float>(scaffold->node.bounds.height);
    // The selection is drawn before the default mark and the text, since it fills the whole row
    // and would cover them.
    if (currentIndex.load() == index)
    {
        const std::uint32_t c = findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kSelection);
        canvas->drawRect(Rect::makeWH(w, h), Paint(c));
        // The darker bar at the left edge: five sixths of each channel.
        std::uint32_t bar = 0xFF000000u;
        // The product is cut to a whole number, so 200 becomes 166. The bar is opaque whatever
        // alpha the selection colour has.
        for (int shift = 0; shift < 24; shift += 8)
            bar |= static_cast<std::uint32_t>(static_cast<int>(((c >> shift) & 0xFFu) * 0.8333333f)) << shift;
        canvas->drawRect(Rect::makeWH(4.0f, h), Paint(bar));
    }
    if (defaultIndex.load() == index)
        WYNLookAndFeel::drawSimpleText(canvas, "\xEE\xA4\x87",
                                       findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kText),
                                       {4.0f, 0.0f}, {28.0f, 20.0f}, 18.0f);
    // Pairs with the atomic_store in layoutForWidth. The local pointer keeps this paragraph alive
    // until the paint ends, even if a new layout replaces it meanwhile.
    const auto p = std::atomic_load(&paragraph);
    if (p != nullptr && !p->isEmpty())
        p->paint(*canvas, static_cast<float>(kTextLeft), 1.25f);
}

WYNPresetElement::WYNPresetElement(std::shared_ptr<WYNPresetController> controller, WYNPresetController::Preset preset,
                                   int index)
    : mController(std::move(controller)), mPreset(std::move(preset)), mIndex(index)
{
    mPainter = std::make_shared<Painter>(getScaffold(), index);
    setPainter(mPainter);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
}

WYNPresetElement::~WYNPresetElement() = default;

// Returns the row's height at the given width and resizes the row to it. The text is laid out only
// when the width differs from that of the cached layout, so repeated calls from layoutSections
// cost little.
int WYNPresetElement::layoutForWidth(int width)
{
    if (width != mLayoutWidth)
    {
        const auto scheme = WYNLookAndFeelWrapper::getInstance();
        const std::uint32_t text = scheme->schemeColour(WYNColourIds::kText);
        auto paragraph = std::make_shared<WYNParagraph>();
        paragraph->reset(false);
        paragraph->addText(mPreset.name.toStdString(), textStyle(0, text, 14.0f, 0));
        if (mPreset.note.isNotEmpty())
        {
            // thin space, en dash, thin space
            paragraph->addText("\xE2\x80\x89\xE2\x80\x93\xE2\x80\x89", textStyle(1, alphaReplaced(text, 0x40u), 14.0f, 0));
            paragraph->addText(mPreset.note.toStdString(), textStyle(1, alphaReplaced(text, 0x80u), 14.0f, 0));
        }
        paragraph->layout(static_cast<float>(width - kScrollBarRoom - kTextLeft));
        const auto* laidOut = paragraph->getParagraph();
        // The fraction is dropped before the 3 pixels of padding are added: a text height of 17.6
        // gives a row of 20. Without a laid-out paragraph the row is 3 high.
        mTextHeight = laidOut != nullptr ? static_cast<int>(laidOut->height()) : 0;
        mLayoutWidth = width;
        // Stored only after the layout is complete, so the painter sees either the old paragraph
        // or the finished new one.
        std::atomic_store(&mPainter->paragraph, std::move(paragraph));
    }
    // Setting the bounds runs resized, which drops the cached layout; keep it.
    const int height = mTextHeight + 3;
    const int keptWidth = mLayoutWidth, keptHeight = mTextHeight;
    setBounds(getX(), getY(), width, height);
    mLayoutWidth = keptWidth;
    mTextHeight = keptHeight;
    return height;
}

void WYNPresetElement::mouseDown(const juce::MouseEvent& e)
{
    // Press and drag both arrive at the section with false as the last argument; handleRowMouse
    // tells them apart by asking the event whether the mouse was dragged since the press.
    rowMouse.emit(mPreset.uuid.toStdString(), e, false);
}

void WYNPresetElement::mouseDrag(const juce::MouseEvent& e)
{
    rowMouse.emit(mPreset.uuid.toStdString(), e, false);
}

void WYNPresetElement::mouseUp(const juce::MouseEvent& e)
{
    rowMouse.emit(mPreset.uuid.toStdString(), e, true);
}

void WYNPresetElement::resized()
{
    // Zero marks the cached layout as stale, so the next layoutForWidth with a real width builds
    // the text again.
    mLayoutWidth = 0;
    mTextHeight = 0;
}

void WYNPresetElement::modifiedChanged(bool modified)
{
    // The signal reaches each row, but the flag concerns only the current preset. The other rows
    // take false, which also clears a row that was current and modified before.
    const bool current = mController->mCurrent.isValid() && mController->mCurrent.get() == static_cast<unsigned>(mIndex);
    const bool value = current && modified;
    if (value == mModified)
        return;
    mModified = value;
    // Called directly for its side effect: the bounds stay as they are and just the cached layout
    // is dropped.
    resized();
    getScaffold()->markDirty();
}

void WYNPresetElement::currentPresetChanged(unsigned int index)
{
    // Only the index is stored here. The repaint comes from
    // WYNPresetComponent::currentPresetChanged, which is connected to the same signal.
    mPainter->currentIndex.exchange(static_cast<std::int32_t>(index));
}

void WYNPresetElement::defaultPresetChanged()
{
    // The signal carries no index, so the controller must have updated mDefaultIndex before it
    // emits.
    mPainter->defaultIndex.exchange(static_cast<std::int32_t>(mController->mDefaultIndex));
}

// -------------------------------------------------------------------------------- drop marker

WYNHeaderElement::DraggableElement::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : mScaffold(scaffold), mLookAndFeel(WYNLookAndFeelWrapper::getInstance())
{
}

void WYNHeaderElement::DraggableElement::Painter::paint(qzv::gfx::Canvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    if (scaffold == nullptr || !markerVisible.load())
        return;
    Paint paint(findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kAccent));
    paint.setStyle(PaintStyle::Stroke);
    paint.setStrokeWidth(3.0f);
    // The marker is in the overlay's own coordinates, not the section's; handleRowMouse converts
    // it. The stroke is centred on y, with 1.5 pixels on either side.
    const float y = static_cast<float>(marker.load());
    canvas->drawLine(0.0f, y, static_cast<float>(scaffold->node.bounds.width), y, paint);
}

WYNHeaderElement::DraggableElement::DraggableElement(std::vector<std::shared_ptr<WYNPresetElement>> rowList)
    : rows(std::move(rowList)), painter(std::make_shared<Painter>(getScaffold()))
{
    setPainter(painter);
    // The overlay lies over the rows, so it must let the mouse through or they would stop
    // receiving the events that drive the drag.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
}

void WYNHeaderElement::DraggableElement::beginDrag(unsigned int position)
{
    // A single row has nowhere to go and a position past the end has no row. In both cases
    // dragging stays false, which the caller checks after the call.
    if (rows.size() < 2 || position >= rows.size())
        return;
    sourcePosition = position;
    dragging = true;
    setVisible(true);
}

// Resets the source and offset along with the marker, so whoever needs the drop result must read
// sourcePosition and call dropTarget first.
void WYNHeaderElement::DraggableElement::endDrag()
{
    painter->markerVisible.store(false);
    setVisible(false);
    sourcePosition = 0;
    dragOffset = 0;
    dragging = false;
    getScaffold()->markDirty();
}

// ------------------------------------------------------------------------------------ section

WYNHeaderElement::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : mScaffold(scaffold), mLookAndFeel(WYNLookAndFeelWrapper::getInstance())
{
}

void WYNHeaderElement::Painter::paint(qzv::gfx::Canvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    if (scaffold == nullptr)
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const float h = static_cast<float>(scaffold->node.bounds.height);
    const std::uint32_t base = findNodeColour(scaffold.get(), mLookAndFeel.get(), WYNColourIds::kRaisedBackground);
    const bool dark = mLookAndFeel->isDark();
    // The header darkens downwards in a light scheme: a base channel of 200 runs from 181 at the
    // top to 173 at the bottom, with 160 for the separating lines. In a dark scheme the same
    // factors lighten it.
    const Color colours[2] = {shade(base, 0.9090909f, dark), shade(base, 0.8695652f, dark)};
    const std::uint32_t line = shade(base, 0.8f, dark);
    Paint gradient;
    gradient.setShader(Shader::makeLinear({0.0f, 0.0f}, {0.0f, 20.0f}, colours, nullptr, 2));
    canvas->drawRect(Rect::makeWH(w, 20.0f), gradient);
    if (!lastSection.load())
        canvas->drawRect(Rect::makeLTRB(0.0f, h - 1.0f, w, h), Paint(line));
    if (expanded.load())
        canvas->drawRect(Rect::makeLTRB(0.0f, 20.0f, w, 21.0f), Paint(line));
    name.draw(*canvas, {0.0f, 0.0f}, Rect::makeLTRB(20.0f, 0.0f, w + 20.0f, 20.0f));
}

WYNHeaderElement::WYNHeaderElement(std::shared_ptr<WYNPresetController> controller, unsigned int sectionIndex,
                                   bool readOnly, int firstIndex)
    : mController(std::move(controller)), mSectionIndex(sectionIndex), mReadOnly(readOnly), mFirstIndex(firstIndex)
{
    // build must follow the constructor: the rows, the overlay, the arrow's setup and the signal
    // connections are made there, and the painter is attached at its end.
    mPainter = std::make_shared<Painter>(getScaffold());
}

WYNHeaderElement::~WYNHeaderElement()
{
    // Detaches the children while the members that own them still exist.
    removeAllChildren();
}

void WYNHeaderElement::build(const WYNPresetController::Section& section,
                             const std::vector<WYNPresetController::Preset>& presets, bool lastSection)
{
    const auto scheme = WYNLookAndFeelWrapper::getInstance();
    const std::uint32_t text = scheme->schemeColour(WYNColourIds::kText);
    const std::uint32_t current = mController->mCurrent.get();
    for (int i = 0; i < section.presetCount; ++i)
    {
        // Rows carry their index in the controller's whole list, not in the section. A section
        // that claims more than the list holds is cut short: first index 10 and count 5 with 12
        // presets give rows 10 and 11.
        const int index = mFirstIndex + i;
        if (index < 0 || static_cast<std::size_t>(index) >= presets.size())
            break;
        auto row = std::make_shared<WYNPresetElement>(mController, presets[static_cast<std::size_t>(index)], index);
        mController->mModifiedChanged.connect(row.get(), &WYNPresetElement::modifiedChanged);
        mController->mCurrentIndexChanged.connect(row.get(), &WYNPresetElement::currentPresetChanged);
        mController->mDefaultPresetChanged.connect(row.get(), &WYNPresetElement::defaultPresetChanged);
        // The signals report only later changes, so a new row's painter gets the present default
        // and current index by hand.
        row->getPainter()->defaultIndex.store(static_cast<std::int32_t>(mController->mDefaultIndex));
        row->getPainter()->currentIndex.store(static_cast<std::int32_t>(current));
        mRows.push_back(row);
        row->rowMouse.connect(this, &WYNHeaderElement::handleRowMouse);
    }
    for (const auto& row : mRows)
    {
        children.push_back(row);
        addAndMakeVisible(*row);
    }
    // Made after the loop because it takes a copy of the finished row list. Read-only sections get
    // one too, since handleRowMouse looks at its dragging flag there as well; it is just not added
    // as a child.
    mOverlay = std::make_unique<DraggableElement>(mRows);
    mOverlay->setVisible(false);

    mPainter->name.shape(section.name.toStdString(), textStyle(0, text, 14.0f, 0), {0.0f, 0.0f});

    const WYNTextStyle glyph = textStyle(3, text, 13.0f, 1);
    // The state numbers must match applyExpanded, which sets 1 for expanded and 0 for collapsed.
    mArrow.setButtonData(0, "\xEE\x84\x94", glyph, false);  // collapsed
    mArrow.setButtonData(1, "\xEE\x84\x93", glyph, false);  // expanded
    mArrow.setWantsKeyboardFocus(false);
    mArrow.setBounds(0, 0, 20, 20);
    // No background in either state.
    mArrow.getScaffold()->setColour(WYNTextButton::kBackgroundOn, 0x00000000);
    mArrow.getScaffold()->setColour(WYNTextButton::kHoverBackground, 0x00000000);
    // The arrow's state is set by applyExpanded from the section's flag; a button that also cycled
    // by itself could get out of step with it.
    mArrow.mCyclesOnClick = false;
    mArrow.mDirty = true;
    mArrow.mClicked.connect(this, &WYNHeaderElement::arrowClicked);
    addAndMakeVisible(mArrow);

    // The rows have no laid-out heights yet, so the size set here is provisional. The list
    // connects to sizeChanged only after build returns and computes the real heights in
    // layoutSections.
    applyExpanded(section.expanded);

    mController->mSectionExpanded.connect(this, &WYNHeaderElement::expandedChanged);
    mPainter->lastSection.store(lastSection);
    // Added after the rows and the arrow so that it lies in front of them, and without being made
    // visible: beginDrag shows it.
    if (!mReadOnly)
        addChildComponent(*mOverlay);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setPainter(mPainter);
}

bool WYNHeaderElement::isExpanded() const
{
    // The controller's list can become shorter than the one this section was built from; an index
    // past its end counts as collapsed.
    return mSectionIndex < mController->mSections.size() && mController->mSections[mSectionIndex].expanded;
}

void WYNHeaderElement::mouseDown(const juce::MouseEvent&)
{
    // Rows and arrow receive their own clicks, so this sees just the rest of the section, mainly
    // the header strip.
    toggleExpanded();
    getScaffold()->markDirty();
}

void WYNHeaderElement::resized()
{
    // Stacks the rows at the heights they have now. Moving a row without changing its size does
    // not trigger its resized, so the cached text layouts survive.
    int y = kHeaderHeight + 1;
    for (const auto& row : mRows)
    {
        row->setTopLeftPosition(0, y);
        y += row->getHeight();
    }
    if (mOverlay != nullptr)
        mOverlay->setBounds(0, kHeaderHeight, getWidth(), std::max(getHeight() - kHeaderHeight, 0));
}

bool WYNHeaderElement::updatePainter(bool force)
{
    bool any = false;
    if (isShowing() || force)
        for (const auto& child : children)
            any = child->updatePainter(false) || any;
    return mArrow.updatePainter(force) || any;
}

void WYNHeaderElement::toggleExpanded()
{
    if (mSectionIndex >= mController->mSections.size())
        return;
    auto& section = mController->mSections[mSectionIndex];
    // The flag lives in the controller's section and must change before applyExpanded runs,
    // because the list's response to sizeChanged reads it through isExpanded and not from the
    // argument.
    section.expanded = !section.expanded;
    applyExpanded(section.expanded);
}

void WYNHeaderElement::expandedChanged(unsigned int sectionIndex)
{
    if (sectionIndex == mSectionIndex)
        applyExpanded(isExpanded());
}

void WYNHeaderElement::applyExpanded(bool expanded)
{
    for (const auto& row : mRows)
        row->setVisible(expanded);
    // The bottom of the last row is only as fresh as the last layout. The sizeChanged signal below
    // makes the list measure the rows again and correct the height.
    const int height = expanded && !mRows.empty() ? mRows.back()->getBottom() : kHeaderHeight;
    setBounds(getX(), getY(), getWidth(), height);
    mArrow.setState(expanded ? 1u : 0u, false);
    mPainter->expanded.store(expanded);
    sizeChanged.emit();
}

// Finds the gap where the dragged row would be inserted, counted before the row is taken out: 0 is
// above the first row, mRows.size() below the last, -1 means no target. With rows 20 high at 21,
// 41 and 61, row 0 dragged down by 25 has its top at 46; the first middle not above that is row
// 1's at 51, and moving down adds one, so the result is 2. Row 2 dragged up by 25 has its top at
// 36 and gives 1.
int WYNHeaderElement::dropTarget() const
{
    const auto& o = *mOverlay;
    if (o.sourcePosition >= mRows.size())
        return -1;
    const int dragTop = mRows[o.sourcePosition]->getY() + o.dragOffset;
    for (std::size_t k = 0; k < mRows.size(); ++k)
        if (dragTop <= mRows[k]->getY() + mRows[k]->getHeight() / 2)
            return static_cast<int>(k) + (o.dragOffset >= 0 ? 1 : 0);
    return -1;
}

QZVChecked<unsigned int> WYNHeaderElement::uuidlessRowIndex(const juce::MouseEvent& e) const
{
    const auto& presets = mController->mPresets;
    for (const auto& row : mRows)
        if (row.get() == e.eventComponent && row->index() >= 0)
        {
            // The preset at the row's index must still lack a uuid. If it has one, the list has
            // changed under the row and the index no longer identifies the preset.
            const auto index = static_cast<std::size_t>(row->index());
            if (index < presets.size() && presets[index].uuid.isEmpty())
                return QZVChecked<unsigned int>(static_cast<unsigned int>(index), true);
        }
    return {};
}

void WYNHeaderElement::handleRowMouse(std::string uuid, const juce::MouseEvent& e, bool mouseUp)
{
    // A row whose preset left the list (a reload the list has not followed yet) does nothing.
    // A preset without a uuid (older or hand-edited files) is known by its row's list index.
    const auto found = uuid.empty() ? uuidlessRowIndex(e) : mController->findPresetIndex(juce::String::fromUTF8(uuid.c_str()));
    if (!found.isValid())
    {
        // Ends a drag in progress too, so the marker does not stay on screen for a row that can no
        // longer be moved.
        if (mOverlay->dragging)
            mOverlay->endDrag();
        return;
    }
    if (mouseUp)
    {
        if (mReadOnly || !mOverlay->dragging)
            return;
        // Source and target are read before endDrag, which resets both the position and the offset
        // they come from.
        const int source = static_cast<int>(mOverlay->sourcePosition);
        const int t = dropTarget();
        const int first = mFirstIndex;
        mOverlay->endDrag();
        // The gaps directly above and below the source leave the row where it is, so neither
        // causes a move.
        if (t >= 0 && (t < source || t > source + 1))
        {
            // Taking the row out shifts the later ones up by one: source 1 dropped at gap 4 ends
            // at position 3. The position counts within the section, whereas the first argument of
            // movePreset is an index in the whole list; with a first index of 10 the call is
            // movePreset(11, 3).
            const unsigned position = static_cast<unsigned>(t > source ? t - 1 : t);
            // Rewrites the user file and reloads: the browser replaces this list afterwards.
            mController->movePreset(static_cast<unsigned>(first + source), position);
        }
        return;
    }
    if (e.mods.isPopupMenu())
    {
        presetMenuRequested.emit(uuid);
        return;
    }
    if (uuid.empty())
        mController->loadPreset(found.get(), 1, true);
    else
        mController->loadPresetByUuid(uuid);
    if (mReadOnly || !e.mouseWasDraggedSinceMouseDown())
        return;
    if (!mOverlay->dragging)
    {
        // Negative when the preset now stands before this section's first index. A position past
        // the last row is refused by beginDrag, hence the second check of dragging.
        const int position = static_cast<int>(found.get()) - mFirstIndex;
        if (position < 0)
            return;
        mOverlay->beginDrag(static_cast<unsigned>(position));
        if (!mOverlay->dragging)
            return;
    }
    // Both positions are relative to the row, which stays in place while only the marker moves, so
    // the difference is the full distance since the press.
    mOverlay->dragOffset = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    const int source = static_cast<int>(mOverlay->sourcePosition);
    const int t = dropTarget();
    auto& painter = *mOverlay->painter;
    if (t < 0 || (t >= source && t <= source + 1))
        painter.markerVisible.store(false);
    else
    {
        // Converts from section to overlay coordinates: a row at 61 under an overlay that starts
        // at 20 gives 41. The gap after the last row has no row below it and uses the overlay's
        // bottom edge.
        const int y = static_cast<std::size_t>(t) < mRows.size() ? mRows[static_cast<std::size_t>(t)]->getY() - mOverlay->getY()
                                                                 : mOverlay->getHeight();
        // The position is stored before the flag, so a painter that sees the marker turned on also
        // finds its new place.
        painter.marker.store(y);
        painter.markerVisible.store(true);
    }
    mOverlay->getScaffold()->markDirty();
}

// ------------------------------------------------------------------------------------- list

WYNPresetComponent::WYNPresetComponent(std::shared_ptr<WYNPresetController> controller)
    : mController(std::move(controller))
{
    mController->mCurrentIndexChanged.connect(this, &WYNPresetComponent::currentPresetChanged);
    // Copies, so the indices and references used in the loop stay valid whatever happens to the
    // controller's own lists meanwhile.
    const auto sections = mController->mSections;
    const auto presets = mController->mPresets;
    for (std::size_t s = 0; s < sections.size(); ++s)
    {
        const auto& section = sections[s];
        auto header = std::make_shared<WYNHeaderElement>(mController, static_cast<unsigned>(s),
                                                         section.sourceKind == WYNPresetController::kFactory,
                                                         section.firstPreset);
        header->build(section, presets, s + 1 == sections.size());
        headers.push_back(header);
        children.push_back(header);
        addAndMakeVisible(*header);
        header->sizeChanged.connect(this, &WYNPresetComponent::sectionSizeChanged);
    }
    // The list itself takes no clicks, but its sections and their children do.
    setInterceptsMouseClicks(false, true);
}

WYNPresetComponent::~WYNPresetComponent()
{
    removeAllChildren();
}

bool WYNPresetComponent::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool back = code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey;
    const bool forward = code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey;
    // A key that is not used returns false, which lets JUCE offer it to the parent component. The
    // same happens at both ends of the list, where there is no preset to step to.
    if ((!back && !forward) || !mController->mCurrent.isValid())
        return false;
    // The index runs over the whole list, so stepping crosses from one section into the next,
    // collapsed ones included.
    const unsigned current = mController->mCurrent.get();
    if (back && current > 0)
        return mController->loadPreset(current - 1, 1, true);
    if (forward && current + 1 < mController->mPresets.size())
        return mController->loadPreset(current + 1, 1, true);
    return false;
}

void WYNPresetComponent::resized()
{
    int y = 0;
    for (const auto& header : headers)
    {
        header->setTopLeftPosition(0, y);
        y += header->getHeight();
    }
}

void WYNPresetComponent::currentPresetChanged(unsigned int)
{
    layoutSections();
    markDirtyRecursively();
}

void WYNPresetComponent::sectionSizeChanged()
{
    // No loop arises: layoutSections sets the sections' bounds, and resizing a section does not
    // emit sizeChanged.
    layoutSections();
}

void WYNPresetComponent::layoutSections()
{
    const int width = getWidth();
    int total = 0;
    for (const auto& header : headers)
    {
        int height = 21;
        if (header->isExpanded())
        {
            // The two extra pixels are the line under the header and the section's bottom line.
            // With a header of 20 and three rows of 20 the height is 82: the rows fill 21 to 81
            // and the bottom line takes the last pixel.
            height = WYNHeaderElement::kHeaderHeight + 2;
            for (const auto& row : header->rows())
                height += row->layoutForWidth(width);
        }
        header->setBounds(header->getX(), header->getY(), width, height);
        total += height;
    }
    setBounds(getX(), getY(), width, total);
    // Same size: JUCE does not call resized, but the rows may have changed height.
    resized();
    // A section can also keep its size while its rows trade heights, so each one is made to stack
    // its rows again.
    for (const auto& header : headers)
        header->resized();
}
