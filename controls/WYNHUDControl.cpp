/*
 * Runs a panel of buttons, each standing for the states of one parameter. A click becomes a
 * normalised value sent through mValueSelected, and parameterChanged() carries values the other
 * way, into button states and tooltips. Entries, buttons and remembered values are parallel lists
 * joined by index, which is also the button's id. Some entries remember the last value outside
 * state 1, so that switching back restores it. The panel's painter draws only the background and
 * inner edge.
 */
#include "controls/WYNHUDControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/WYNKindSupport.h"
#include "ui/drawing/WYTranslations.h"
#include "platform/gfx/Paint.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
// Checked before a parameter index reaches the product tables.
bool knownParameter(std::uint32_t index)
{
    return index < parameterCount;
}

juce::String latin1(const char* text)
{
    juce::String out;
    // Each byte is taken as one character code. The unsigned cast keeps bytes above 127 from
    // turning negative, and a null text gives an empty string.
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        out += static_cast<juce::juce_wchar>(static_cast<unsigned char>(*c));
    return out;
}
}  // namespace

const char* WYNHUDControl::languageCode(int language)
{
    static constexpr const char* codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    // An unknown language gives an empty code, not English.
    return language >= 0 && language <= 12 ? codes[language] : "";
}

// ---- construction ----------------------------------------------------------------------------

WYNHUDControl::WYNHUDControl(const Spec& spec, std::shared_ptr<WYDrawingJSON> drawings)
    : mOrigin(spec.mBounds), mEntries(spec.mEntries), mDrawings(std::move(drawings))
{
    if (mDrawings == nullptr)
        mDrawings = WYDrawingJSON::getInstance();
    setBounds(static_cast<int>(mOrigin.mX), static_cast<int>(mOrigin.mY), static_cast<int>(mOrigin.mWidth),
              static_cast<int>(mOrigin.mHeight));

    for (std::size_t k = 0; k < mEntries.size(); ++k)
    {
        const Entry& e = mEntries[k];
        if (!knownParameter(e.parameterIndex))
            juce::Logger::writeToLog("Heads-up panel: entry " + juce::String(k) + " names parameter "
                                     + juce::String(e.parameterIndex) + ", which does not exist; its button does nothing");
        auto button = std::make_unique<WYNTextButton>(static_cast<unsigned>(k), static_cast<unsigned>(e.states.size()));
        button->mCyclesOnClick = true;
        button->painterData().shape = WYNTextButton::RoundedRect;
        button->publish();
        button->painterData().dropShadow = true;
        button->publish();
        button->getScaffold()->setColour(WYNTextButton::kBackgroundOn, 0x00000000);
        button->getScaffold()->setColour(WYNTextButton::kOutlineOn, 0x00000000);
        // Entry rectangles share the panel's coordinate system, while child bounds are relative to
        // the panel, hence the subtraction. An entry at x = 110 in a panel at x = 100 lands at 10.
        button->setBounds(static_cast<int>(e.rect.mX - mOrigin.mX), static_cast<int>(e.rect.mY - mOrigin.mY),
                          static_cast<int>(e.rect.mWidth), static_cast<int>(e.rect.mHeight));
        button->mDirty = true;
        addAndMakeVisible(*button);
        mButtons.push_back(std::move(button));
        // Pushed for every entry, remembering or not, to keep the indices aligned. A value equal
        // to that of state 0 means that nothing else has been remembered yet.
        mRememberedValues.push_back(e.remembersValue && !e.states.empty() ? e.states[0].plainValue : 0.0f);
    }
    for (auto& button : mButtons)
        button->mClicked.connect(this, &WYNHUDControl::stateClicked);

    mPainter = std::make_shared<Painter>(getScaffold());
    setPainter(mPainter);
}

WYNHUDControl::~WYNHUDControl()
{
    // The buttons belong to mButtons, so they leave the component tree before that list is
    // destroyed.
    removeAllChildren();
}

// ---- values ----------------------------------------------------------------------------------

void WYNHUDControl::stateClicked(unsigned state, unsigned buttonId)
{
    const auto it = std::find_if(mButtons.begin(), mButtons.end(), [buttonId](const auto& b) { return b->getId() == buttonId; });
    if (it == mButtons.end())
        return;
    const auto k = static_cast<std::size_t>(it - mButtons.begin());
    const Entry& e = mEntries[k];
    // A panel entry naming no parameter was reported when it was built; its clicks set nothing.
    if (state >= e.states.size() || !knownParameter(e.parameterIndex))
        return;
    float v = e.states[state].plainValue;
    // State 0 of a remembering entry stands for whatever the parameter had before state 1.
    if (e.remembersValue && e.states.size() > 1 && v != e.states[1].plainValue
        && mRememberedValues[k] != e.states[0].plainValue)
        v = mRememberedValues[k];
    const auto index = static_cast<std::int32_t>(e.parameterIndex);
    const float n = plainToNormalised(index, v);
    // The tooltip is updated here, ahead of any answer through parameterChanged().
    updateValueText(state, k);
    mValueSelected.emit(e.parameterIndex, n);
}

void WYNHUDControl::parameterChanged(unsigned index, float normalised)
{
    // A value that is no number would become the remembered value and go back to the host.
    if (!std::isfinite(normalised))
        return;
    // Only the first entry naming this parameter follows the change.
    const auto it = std::find_if(mEntries.begin(), mEntries.end(), [index](const Entry& e) { return e.parameterIndex == index; });
    if (it == mEntries.end() || !knownParameter(index))
        return;
    const auto k = static_cast<std::size_t>(it - mEntries.begin());
    const Entry& e = *it;
    const auto i = static_cast<std::int32_t>(index);
    // Snapped to the parameter's grid first, because the comparison with state 1 below is exact.
    float p = snapPlainValueAt(i, 0, normalisedToPlain(i, normalised));
    long state = 0;
    if (e.remembersValue)
    {
        if (e.states.size() > 1 && p == e.states[1].plainValue)
        {
            state = 1;
        }
        else
        {
            state = 0;
            // Recorded for every value other than that of state 1, so it is what the parameter had
            // before state 1 was chosen.
            mRememberedValues[k] = p;
        }
    }
    else
    {
        // Rejected before the cast, since converting a value that is not finite to an integer is
        // undefined and a negative one names no state.
        if (!std::isfinite(p) || p < 0.0f)
            return;
        // Here the plain value is itself the state number: 2.0 selects state 2.
        state = static_cast<long>(p);
    }
    // A value beyond the entry's states leaves button and tooltip as they were.
    if (static_cast<std::size_t>(state) >= e.states.size())
        return;
    mButtons[k]->setState(static_cast<unsigned>(state), false);
    updateValueText(static_cast<unsigned>(state), k);
}

void WYNHUDControl::updateValueText(unsigned state, std::size_t entry)
{
    const Entry& e = mEntries.at(entry);
    juce::String text = kinds::displayName(parameterSpecs.at(e.parameterIndex));
    const char* label = state < e.states.size() ? e.states[state].label : nullptr;
    // Without a label the tooltip is the parameter's name alone.
    if (label != nullptr && *label != 0)
        text += juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + latin1(label);
    auto& button = *mButtons.at(entry);
    if (text != button.getTooltipText())
        button.setTooltipText(text);
}

// ---- drawings --------------------------------------------------------------------------------

void WYNHUDControl::loadDrawings(int language)
{
    const std::string code = languageCode(language);
    // Has to precede load(), so that the document includes the translated drawings. English needs
    // no merge.
    if (language != 0)
        ensureTranslationsMerged(*mDrawings);
    const auto document = mDrawings->load();
    for (std::size_t k = 0; k < mEntries.size(); ++k)
    {
        const std::string entryKey = std::to_string(k);
        for (std::size_t s = 0; s < mEntries[k].states.size(); ++s)
        {
            const std::string stateKey = std::to_string(s);
            // The path is built from positions: entry 2, state 1 is looked up under
            // "hud-controls", "2", "1".
            WYDrawingData drawing = textDrawing(*document, {"hud-controls", entryKey, stateKey}, code, "default", {});
            if (drawing.elements.empty() && !mReportedMissingDrawing)
            {
                // One line per panel: a whole missing language would otherwise repeat it per state.
                mReportedMissingDrawing = true;
                juce::Logger::writeToLog(juce::String("Heads-up panel: no drawing for entry ") + entryKey + ", state "
                                         + stateKey + ", language \"" + code + "\"; the button stays empty");
            }
            // An empty drawing is set as well, so a button does not keep the picture of the
            // previous language.
            if (s < mButtons[k]->getNumStates())
                mButtons[k]->setStateData(static_cast<unsigned>(s),
                                          WYNTextButton::makeDrawingData(std::move(drawing)),
                                          false);
        }
    }
}

bool WYNHUDControl::updatePainter(bool force)
{
    // The force flag is passed on to each button; the panel itself reports false in every case.
    for (auto& button : mButtons)
        button->updatePainter(force);
    return false;
}

// ---- painter (render thread) -----------------------------------------------------------------

WYNHUDControl::Painter::Painter(std::weak_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : mScaffold(std::move(scaffold)), mBlur(qzv::gfx::MaskFilter::makeBlur(qzv::gfx::blurRadiusToSigma(1.0f)))
{
}

void WYNHUDControl::Painter::paint(qzv::gfx::Canvas* canvas)
{
    using namespace qzv::gfx;
    // The painter holds the scaffold weakly, so it may be gone by now. Locking keeps it alive for
    // the length of this paint.
    const auto scaffold = mScaffold.lock();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const float h = static_cast<float>(scaffold->node.bounds.height);
    const RRect outline = RRect::makeRectXY(Rect::makeWH(w, h), 2.0f, 2.0f);
    const int saved = canvas->save();
    // The clip follows the same outline as the stroke, so only the stroke's inner half and its
    // inward blur remain, which looks like a soft inner shadow.
    canvas->clipRRect(outline, true);
    // Black at alpha 13 of 255, about 5 percent; the edge below uses 43, about 17 percent.
    canvas->drawRect(Rect::makeWH(w, h), Paint(0x0D000000u));
    Paint stroke(0x2B000000u);
    stroke.setAntiAlias(true);
    stroke.setStyle(PaintStyle::Stroke);
    stroke.setStrokeWidth(1.0f);
    stroke.setMaskFilter(mBlur);
    canvas->drawRRect(outline, stroke);
    canvas->restoreToCount(saved);
}
