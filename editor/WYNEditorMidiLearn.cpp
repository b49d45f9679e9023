// MIDI learn: the mode with its pink frame, and the menu of learnt sources with their removal.
//
// While the mode is on the processor binds the next unmapped MIDI source to the parameter whose
// control was last clicked or has the keyboard focus. The editor's copy of the map only feeds the menu; the plug-in
// state holds the stored map and the audio thread its own table, which reaches it by a job.

#include "controls/WYNKindSupport.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNMidiLearnOverlay.h"
#include "platform/gfx/Paint.h"

namespace
{
// The banner toolbar's MIDI-learn button and its blink animation.
constexpr int kMidiLearnItem = 19;
constexpr std::size_t kBlinkAnimation = 1;
}  // namespace

// ---- the overlay ------------------------------------------------------------------------------

WYNAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay()
{
    painter.reset();
}

void WYNAudioProcessorEditor::MidiLearnOverlay::parentSizeChanged()
{
    // The content grows and shrinks with the advanced pane after the window's own resize.
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void WYNAudioProcessorEditor::MidiLearnOverlay::Painter::paint(qzv::gfx::Canvas* canvas)
{
    namespace gfx = qzv::gfx;
    if (scaffold == nullptr)
        return;
    const float width = float(scaffold->node.bounds.width);
    const float height = float(scaffold->node.bounds.height);
    gfx::Paint paint;
    paint.setAntiAlias(true);
    paint.setStyle(gfx::PaintStyle::Stroke);
    paint.setStrokeWidth(kStrokeWidth);
    paint.setColor(kColour);
    paint.setMaskFilter(gfx::MaskFilter::makeBlur(gfx::blurRadiusToSigma(kBlurRadius), true));
    canvas->drawRect(gfx::Rect::makeWH(width, height), paint);
}

// ---- the mode ---------------------------------------------------------------------------------

void WYNAudioProcessorEditor::toggleMidiLearn()
{
    setMidiLearnActive(!mMidiLearnActive);
}

void WYNAudioProcessorEditor::setMidiLearnActive(bool learn)
{
    mMidiLearnActive = learn;
    mClickedLearnTarget = -1;
    // The control that has the focus now is the one the next source binds to.
    mProcessor.setMidiLearn(learn, learn ? mSketchHost.mFocusedParameter.get() : -1);

    if (mBannerToolbar != nullptr)
    {
        // The button blinks for as long as the mode is on.
        auto& blink = mBannerToolbar->mItems.at(kMidiLearnItem)->getPainter()->animation(kBlinkAnimation);
        if (learn)
        {
            blink.stop.store(false);
            blink.repeats = 1;
            blink.repeatIncrement = 0;
            blink.restart();
        }
        else if (blink.isRunning())
        {
            blink.stop.store(true);
        }
    }

    for (auto& control : mControls)
    {
        if (control == nullptr)
            continue;
        control->mMidiLearnMode = learn;
        control->setMouseClickGrabsKeyboardFocus(
            takesFocusOnClick(control->mKeyboardFocusMode, learn, control->getParameterIndex()));
        control->updateMouseCursor();
    }
    // Dropped files change no parameter while learning.
    mSketchHost.mMidiLearnActive.store(learn);

    if (learn && mMidiLearnOverlay == nullptr)
    {
        auto overlay = std::make_shared<MidiLearnOverlay>();
        overlay->setInterceptsMouseClicks(false, false);
        overlay->painter = std::make_shared<MidiLearnOverlay::Painter>(overlay->getScaffold().get());
        overlay->setPainter(overlay->painter);
        mMidiLearnOverlay = overlay;
        overlay->setBounds(0, 0, mContent.getWidth(), mContent.getHeight());
        // The last child: above every control, panel and dialog.
        mContent.addAndMakeVisible(*overlay);
    }
    else if (!learn && mMidiLearnOverlay != nullptr)
    {
        mContent.removeChildComponent(mMidiLearnOverlay.get());
        mMidiLearnOverlay.reset();
    }
}

void WYNAudioProcessorEditor::chooseMidiLearnTarget(unsigned parameterIndex)
{
    // The click, not the keyboard focus it may or may not bring, picks the parameter: a host that
    // never hands the editor the keyboard (an embedded window) still learns.
    if (!mMidiLearnActive || parameterIndex >= parameterCount)
        return;
    mClickedLearnTarget = int(parameterIndex);
    mProcessor.setFocusedParameter(mClickedLearnTarget);
}

void WYNAudioProcessorEditor::endMidiLearn()
{
    setMidiLearnActive(false);
}

// ---- the menu ---------------------------------------------------------------------------------

juce::String WYNAudioProcessorEditor::midiSourceText(const MidiMap::key_type& source)
{
    switch (source.first)
    {
        case MidiMessageType::PitchBend: return "Pitch Bend";
        case MidiMessageType::Controller: return "CC #" + juce::String(source.second);
        case MidiMessageType::Note:
            // Flats, with the octave, middle C (60) in octave 4; no name beyond 0..127.
            return "Note " + juce::MidiMessage::getMidiNoteName(source.second, false, true, 4);
        default: return {};
    }
}

juce::PopupMenu WYNAudioProcessorEditor::buildMidiLearnMenu()
{
    // The items' actions run after the menu has closed: the editor may be gone by then.
    juce::Component::SafePointer<WYNAudioProcessorEditor> self(this);
    const auto removal = [self](std::vector<MidiMap::key_type> sources) {
        return [self, sources = std::move(sources)] {
            if (self != nullptr)
                self->removeMidiMappings(sources);
        };
    };

    juce::PopupMenu mapped;
    std::vector<MidiMap::key_type> all;
    for (const auto& [source, index] : mMidiMap)
    {
        juce::String text = midiSourceText(source) + ": ";
        if (index >= 0 && std::size_t(index) < parameterCount)
            text << kinds::displayName(parameterSpecs.at(std::size_t(index)));
        juce::PopupMenu::Item item(text);
        item.isEnabled = true;
        item.isTicked = true;
        item.action = removal({source});
        mapped.addItem(std::move(item));
        all.push_back(source);
    }

    juce::PopupMenu menu;
    if (!all.empty())
        menu.addItem("Clear All", true, false, removal(all));
    // Enabled even when empty (JUCE would grey out a submenu without items).
    juce::PopupMenu::Item list("Mapped (" + juce::String(int(all.size())) + ") ");
    list.itemID = 0;
    list.isEnabled = true;
    list.subMenu = std::make_unique<juce::PopupMenu>(std::move(mapped));
    menu.addItem(std::move(list));
    menu.addSeparator();
    menu.addItem(menuItemId(kToggleMidiLearn, 0), "MIDI Learn" + juce::String::charToString(juce::juce_wchar(0x2026)),
                 true, mMidiLearnActive);
    return menu;
}

void WYNAudioProcessorEditor::removeMidiMappings(const std::vector<MidiMap::key_type>& sources)
{
    {
        auto lock = mProcessor.lockState();
        // The newest stored map: a source learnt while the menu was open stays.
        mMidiMap = mProcessor.pluginState().getMidiMap();
        for (const auto& source : sources)
            mMidiMap.erase(source);
        mProcessor.pluginState().setMidiMap(mMidiMap);
    }
    // A full ring drops the job: the audio thread keeps its previous map until the next one.
    mProcessor.postMidiMap(mMidiMap);
}
