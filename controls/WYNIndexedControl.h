#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "controls/WYNControl.h"
#include "controls/WYNValueText.h"
#include "ui/drawing/WYDrawingData.h"
#include "processor/QZVDataMover.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

// The control of parameters whose plain values are the whole numbers 0 .. maximum: on/off
// switches, momentary buttons, mode switches and choice boxes. The record's control type decides
// how a press reads (1 switch, 2 mode switch, 3 and 13 choice box with arrow zones at its ends and
// a popup list between them); its style decides how the body is drawn.
class WYNIndexedControl : public WYNControl
{
public:
    class ControlPainter;

    // index 0..70 (above throws std::out_of_range). A null parameter (one missing from the
    // processor) gives an empty, disabled control; that is logged once.
    WYNIndexedControl(WYNAudioParameter* parameter, unsigned index);
    // The same with a record of the layout's own in place of the product's (control type, style,
    // geometry and texts); the parameter's value grid stays that of index.
    WYNIndexedControl(WYNAudioParameter* parameter, unsigned index, const WYParameterSpec& record);
    ~WYNIndexedControl() override;

    // ---- JUCE ----------------------------------------------------------------------------
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // ---- control overrides ---------------------------------------------------------------
    bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override;
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override;
    void stepUp(int modifiers) override;
    void stepDown(int modifiers) override;
    void valueChanged() override;
    bool keyDown(const WYNKeyHandler::HeldKey& key) override;
    void refreshPainterData() override;

    // The current choice (the value on the parameter's fine grid as a whole number), or -1 for a
    // value that names no choice (not a number).
    int currentChoice() const;
    // Builds the list of choices (current one ticked) and shows it against the menu anchor.
    void showChoiceMenu();
    // The answer of a shown list; a null control (deleted meanwhile) ends it at once.
    static void choiceMenuFinished(int result, WYNIndexedControl* control);
    // The list as showChoiceMenu shows it.
    juce::PopupMenu buildChoiceMenu();

    // The drawing of a choice from the shared drawing description, in a language (index into
    // the language codes) and theme (1 dark); empty when there is none. Both threads.
    static WYDrawingData loadChoiceDrawing(unsigned parameterIndex, int valueIndex, int language, int theme);
    // A drawing in one colour: every colour it uses becomes colour (absent ones stay absent) and
    // gradients fill plain.
    static void recolour(WYDrawingData& drawing, std::uint32_t colour);
    // The union of a drawing's element boxes (declared bounds when they have a size, else the
    // path's); empty when no element has a box.
    static qzv::gfx::Rect drawingExtent(const WYDrawingData& drawing);
    // A record text (Latin-1: every byte is its own code point).
    static juce::String recordText(const char* text);
    // The symbol-font glyph of the note a quantise switch stands for; 0 for other controls.
    static juce::juce_wchar noteGlyph(const WYParameterSpec& record);
    // Where content whose own box is `extent` is drawn, in the control's coordinates: centred in
    // the value rectangle, or at its end for the momentary buttons (their label takes the start).
    static qzv::gfx::Rect placeContent(const WYParameterSpec& record, const qzv::gfx::Rect& extent);
    // Whether the body under the content is filled (half opaque or more) at lit amount `lit`:
    // the content then takes the contrasting colour.
    static bool contentOnFill(const WYParameterSpec& record, float lit);
    // A colour that reads on a fill of rgb: white on dark and mid tones, near-black on light.
    static std::uint32_t contrastColour(std::uint32_t rgb);

    std::vector<juce::Rectangle<float>> getValueTextBoxes() override;

    const WYRectangle& getValueRect() const noexcept { return mValueRect; }
    juce::Rectangle<float> getDecrementZone() const noexcept { return mDecrementZone; }
    juce::Rectangle<float> getIncrementZone() const noexcept { return mIncrementZone; }
    const juce::Component& getMenuAnchor() const noexcept { return mMenuAnchor; }
    int getOpenMenus() const noexcept { return mOpenMenus; }
    bool isOverValue() const noexcept { return mOverValue; }
    const std::shared_ptr<ControlPainter>& getIndexedPainter() const noexcept { return mIndexedPainter; }

private:
    static Options makeOptions(const WYParameterSpec& record);
    void build();
    void updateTooltipText(int choice);
    void setHoveredZone(int zone);
    void pulse();
    // Back to the default after a momentary press or key (the default on the fine grid).
    void releaseMomentary();
    void beginMouseGesture();
    void endMouseGesture();
    void pressAction(const juce::MouseEvent& e, int modifiers);
    bool isChoiceBox() const noexcept;

    juce::Component mMenuAnchor;
    WYRectangle mValueRect;
    std::shared_ptr<ControlPainter> mIndexedPainter;
    juce::Rectangle<float> mDecrementZone;
    juce::Rectangle<float> mIncrementZone;
    int mOpenMenus = 0;
    bool mOverValue = false;
    bool mMouseGestureOpen = false;
    bool mReportedBadChoice = false;
    std::int32_t mTextTheme = -1;
};

// Draws the arrows of a choice box, the body by style (with the press pulse) and the current
// choice as its drawing or its text.
class WYNIndexedControl::ControlPainter : public WYNControl::Painter
{
public:
    // The value texts of every choice, shaped on the message thread for one theme.
    struct ChoiceTexts
    {
        std::vector<std::unique_ptr<WYNValueText>> texts;
        // The same texts in the contrasting colour, for a filled body.
        std::vector<std::unique_ptr<WYNValueText>> litTexts;
    };

    ControlPainter(WYNIndexedControl* control, const WYParameterSpec& record, bool parameterMissing, float value);

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    // Message thread: the texts for the next paint.
    void setChoiceTexts(std::shared_ptr<const ChoiceTexts> texts)
    {
        mTexts.staged = std::move(texts);
        mTexts.publish();
    }

    // 0 no zone, 1 decrement, 2 increment; written by the control.
    std::atomic<int> mHoveredZone{0};

    // Render thread (tests read them between paints).
    float zoneHover(int zone) const { return mZoneHover.at(zone); }
    const WYDrawingData& choiceDrawing() const noexcept { return mChoiceDrawing; }
    const qzv::gfx::Path& arrowPath(int zone) const { return zone == 1 ? mArrows[0] : mArrows[1]; }
    // The note symbol of a quantise switch, centred on the origin (empty for other controls).
    const qzv::gfx::Path& notePath() const noexcept { return mNote; }
    // The choice a paint showed last (-1 none).
    int shownChoice() const noexcept { return mShownChoice; }

private:
    void paintArrows(qzv::gfx::Canvas& canvas, std::uint32_t rgb);
    // Returns the lit amount it drew with.
    float paintBody(qzv::gfx::Canvas& canvas, int choice, float pulse, float progress, std::uint32_t rgb);
    void paintContent(qzv::gfx::Canvas& canvas, const Data& data, int choice, float pulse, float lit,
                      std::uint32_t rgb);

    // The painter's own copy: it may outlive the control.
    const WYParameterSpec mRecord;
    const unsigned mIndex;
    const WYRectangle mValueRect;
    const bool mParameterMissing;
    std::map<int, float> mZoneHover{{1, 0.0f}, {2, 0.0f}};
    WYDrawingData mChoiceDrawing;
    struct DrawingKey
    {
        int choice = -2;
        std::int32_t language = -1;
        std::int32_t theme = -1;
        bool operator==(const DrawingKey&) const = default;
    } mDrawingKey;
    // The arrow glyphs' outlines, centred on the origin; shaped once, never while painting.
    qzv::gfx::Path mArrows[2];
    qzv::gfx::Path mNote;
    // The choice drawing in the contrasting colour, for a filled body.
    WYDrawingData mLitChoiceDrawing;
    std::shared_ptr<const qzv::gfx::MaskFilter> mEdgeBlur;
    QZVDataMover<std::shared_ptr<const ChoiceTexts>> mTexts;
    std::shared_ptr<const ChoiceTexts> mShownTexts;
    int mShownChoice = -1;
};
