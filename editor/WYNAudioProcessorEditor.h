#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include "controls/WYNControl.h"
#include "ui/drawing/WYNLayoutComponent.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNFocusRingParent.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNRenderTree.h"
#include "editor/WYNDiagnosticInfo.h"
#include "editor/WYNDiagnosticReport.h"
#include "editor/WYNEditorParts.h"
#include "editor/WYNModalViewer.h"
#include "presets/WYNUserPrefs.h"
#include "processor/WYNSignals.h"
#include "plugin/WYNAudioProcessor.h"
#include "visualisers/WYNSketchPublic.h"

class WYNLookAndFeel;
class WYNHUDControl;
class WYNPresetView;
class WYNPresetController;
class WYNTaskButtons;
class WYNMainToolbar;
class WYNBannerToolbar;
class WYNGPUContext;
class WYNTextButton;

// The plug-in's editor window. It owns everything the user sees: the two drawn backgrounds, the
// panel containers with one control per parameter, the heads-up panel, toolbars, task buttons,
// preset browser, modal viewer, tooltip window, focus ring and the live pictures. It lives on the
// message thread, ticks every 16 ms there (timerCallback) and draws on JUCE's OpenGL thread as the
// renderer of its own context (renderOpenGL); the two meet only through atomics, the render-tree
// mover and the visualiser host's mutex.
//
// Every rectangle is given in the 902 x 360 design space; the content container is scaled by the
// window scale as a whole, so the controls never see physical pixels.
class WYNAudioProcessorEditor : public juce::AudioProcessorEditor,
                                public WYNPopupMenuHandler,
                                public WYNSignals::Trackable,
                                public juce::FileDragAndDropTarget,
                                public juce::Timer,
                                public juce::OpenGLRenderer,
                                public juce::FocusChangeListener,
                                public juce::DarkModeSettingListener,
                                public WYNWindowShownSource
{
public:
    enum WYNModalState : int
    {
        None = 0,
        PresetBrowser = 1,
        PresetDialog = 2,
    };

    // A value that remembers its previous value and which way the last change went. "First"
    // makes the next change be taken as it is, without a direction.
    struct TrackedDouble
    {
        double value = 0.0;
        double previous = 0.0;
        bool changed = false;
        bool first = true;
        bool rising = false;
        bool falling = false;

        void set(double v) noexcept
        {
            if (first)
            {
                value = previous = v;
                first = false;
                changed = true;
                return;
            }
            if (v == value)
                return;
            // Several changes within one tick keep every direction they went: a later change
            // must not hide an earlier one the tick has not seen yet.
            rising = rising || v > value;
            falling = falling || v < value;
            value = v;
            changed = true;
        }
        // End of a tick: the change has been seen.
        void settle() noexcept
        {
            changed = rising = falling = false;
            previous = value;
        }
    };

    // The nine value fields of the processor's host-data record, as the tick last saw them.
    struct HostData
    {
        uint32_t dspBlockSize = 0;
        int32_t hostBlockSize = 0;
        double dspSampleRate = 0.0;
        double hostSampleRate = 0.0;
        int32_t inputChannels = 0;
        int32_t outputChannels = 0;
        int32_t latency = 0;
        int32_t inputLayoutIndex = -1;
        int32_t outputLayoutIndex = -1;
        bool received = false;

        static HostData from(const WYNAudioProcessor::AudioParamsForUI& record) noexcept;
        bool sameValues(const HostData& other) const noexcept;
    };

    struct Size
    {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // The two layouts painted by JUCE into one software image at the frame's physical size. The
    // tick paints it on the message thread, which owns the layout components, and hands it over
    // whole; the frame only uploads it into its texture when `serial` is new.
    struct BackgroundPicture
    {
        juce::Image image;
        std::uint64_t serial = 0;  // 0: nothing painted yet
        bool opaque = false;       // every pixel's alpha full: it covers whatever lies under it
    };

    using ModalStackEntry = std::tuple<WYNModalState, bool, WYNModalViewer::ModalSettings>;

    class MidiLearnOverlay;
    class WYNKeyboardFocusTraverser;

    // Design sizes of the window, before the window scale.
    static constexpr int kOpenWidth = 902;
    static constexpr int kClosedWidth = 562;
    static constexpr int kHeight = 360;
    static constexpr int kTimerPeriodMs = 16;
    // The scale range the window can take (the UIScale preference's range, as a factor).
    static constexpr float kMinimumScale = 0.8f;
    static constexpr float kMaximumScale = 2.0f;
    // The advanced-pane button among the task buttons.
    static constexpr int kAdvancedPaneButton = 0;

    explicit WYNAudioProcessorEditor(WYNAudioProcessor& owner);
    ~WYNAudioProcessorEditor() override;

    // ---- juce::Component -------------------------------------------------------------------
    void mouseDown(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex(juce::Component& component) override;
    void setScaleFactor(float newScale) override;

    // ---- tick and frame ----------------------------------------------------------------------
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    // Tick side: repaints the background picture when the layouts, the window's physical size or
    // a scale changed, and hands it to the frame; true when it handed over a new one.
    bool refreshBackgroundPicture();
    // Tick side: whether the picture may differ from the last frame's, so that a frame is
    // needed: the tree just built (in the mover's write slot) against the one published last, a
    // node waiting for a repaint, a new background, the frame's own wish for more frames, or new
    // input for the visualisers.
    bool frameNeeded(const WYNRenderTree& tree, bool newBackground);
    // Message thread: a frame is wanted whatever the tick finds (tests, and benchmarks that
    // measure a frame). Frames JUCE asks for itself (exposure, resizing) are drawn as well.
    void requestFrame() noexcept { mFramesRequested.fetch_add(1); }

    // ---- window state (WYNWindowShownSource) -------------------------------------------------
    // From what JUCE reported last: no round trip to the window system.
    bool isWindowShown() const noexcept override { return mWindowShown; }
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    // ---- file drops, focus and appearance ---------------------------------------------------
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void darkModeSettingChanged() override;

    // ---- language, theme ---------------------------------------------------------------------
    // The interface language the editor uses (WYNLanguage::Language): the preference, or the
    // system's language when the preference is automatic; English for languages without texts.
    int resolveLanguage() const;
    // The same rule for a given preference and system language text.
    static int resolveLanguage(int preference, const juce::String& systemLanguage);
    // The DarkMode preference with "follow the system" resolved.
    int resolveDarkMode() const;

    // ---- control factory ---------------------------------------------------------------------
    void createControls();

    // ---- advanced pane and window size --------------------------------------------------------
    void setAdvancedPaneOpen(bool open, bool force);
    bool isAdvancedPaneOpen() const noexcept { return mAdvancedPaneOpen; }
    // Sizes the window to the open or closed design width times scale by 360 times scale, within
    // the window's limits; stores the scale reached in mContentScale; true when the window got
    // that size.
    bool setWindowScale(bool advancedPaneOpen, float scale);

    // ---- signal handlers ------------------------------------------------------------------------
    void refreshMidiMap();
    void hudValueChanged(int index, float value);
    // One parameter's new normalised value (and the second value the pictures keep) reaches the
    // control, the pictures, the heads-up panel, the preset controller and dependent controls.
    void parameterValueChanged(int index, float value, float second);
    void abActionTriggered(WYNControl::ABAction action);
    void toolbarItemClicked(int itemId, int state);
    void toolbarItemOptionClicked(int itemId);
    void toolbarItemCommandClicked(int itemId);
    void taskButtonClicked(int buttonId, int state);

    // ---- modal switching ------------------------------------------------------------------------
    void setModalState(WYNModalState state, bool remember, const WYNModalViewer::ModalSettings& settings);
    void pushModalState(WYNModalState state, const WYNModalViewer::ModalSettings& settings);
    void popModalState();
    void popModalStates(unsigned count);
    void showModal(std::shared_ptr<juce::Component> modal, const WYNModalViewer::ModalSettings& settings);
    // Loads the preset recorded as last loaded again, with its values; an unknown preset leaves
    // the parameters as they are.
    void reloadRecordedPreset();

    // ---- toolbar actions (WYNEditorToolbar.cpp) ------------------------------------------------
    // Toolbar item ids with an action of their own.
    enum ToolbarItem : int
    {
        kItemUndo = 4,
        kItemRedo = 5,
        kItemPreviousPreset = 6,
        kItemPresetName = 7,
        kItemNextPreset = 8,
        kItemABSwitch = 9,
        kItemABSecondMode = 10,
        kItemABSwitchRight = 11,
        kItemSettingsMenu = 12,
        kItemDiagnosticsMenu = 13,
        kItemManual = 14,
        kItemLanguageMenu = 15,
        kItemSettingsURL = 16,
        kItemLargerWindow = 17,
        kItemSmallerWindow = 18,
        kItemMidiLearnMenu = 19,
    };
    // Task buttons with an action.
    enum TaskButton : int
    {
        kTaskAdvancedPane = 0,
        kTaskPluginOptions = 2,
        kTaskCurrentSettings = 3,
        kTaskPrerelease = 20,
    };
    // The width limits a host allows a window, and the width the scale percent applies to.
    struct WindowScaleLimits
    {
        int minimumWidth = 100;
        int maximumWidth = 2000;
        int baseWidth = kClosedWidth;
    };
    WindowScaleLimits windowScaleLimits() const;
    // The top-left corner of a toolbar item's design rectangle, where its menu opens; (0, 0) for
    // an id without a layout.
    static juce::Point<int> toolbarMenuAnchor(int itemId);
    // The menus the banner toolbar opens, and which one an item opens where; none for an item
    // without a menu.
    enum class ToolbarMenu
    {
        Settings,
        Diagnostics,
        Language,
        MidiLearn,
    };
    struct ToolbarMenuRequest
    {
        ToolbarMenu menu;
        juce::Point<int> anchor;
    };
    static std::optional<ToolbarMenuRequest> toolbarMenuFor(int itemId);
    juce::PopupMenu buildToolbarMenu(ToolbarMenu menu);
    // Where the plug-in menu of the options button opens: below the button's left edge.
    static juce::Point<int> pluginMenuAnchor();
    // The pre-release page of this product.
    static juce::URL prereleaseAddress();
    // Sets the window to percent of its design size (as factor, which may differ slightly for
    // the smallest size); on success the UIScale preference, the look-and-feel and the zoom
    // readout follow.
    bool applyWindowScale(float factor, int percent);
    // The larger or smaller window step from the current UIScale.
    void stepWindowScale(bool larger);
    // The zoom items' states and tooltips for the current scale and pane.
    void updateScaleReadout();

    // ---- focus (WYNEditorFocus.cpp) -------------------------------------------------------------
    // The focused parameter (-1 for none) for the pictures and for MIDI learn.
    void setFocusedParameter(int parameterIndex);

    // ---- preset URL -----------------------------------------------------------------------------
    // The URL of 71 plain values; the processor's current setting as a URL; a pasted text applied
    // as one undoable step (false, changing nothing, when the text is not this product's URL).
    static juce::String settingsToURL(const std::array<float, parameterCount>& values);
    static juce::String currentSettingsURL(const WYNAudioProcessor& processor);
    bool applySettingsURL(const juce::String& text);
    // The menu's copy and paste actions, through the clipboard functions below.
    void copySettingsURLToClipboard();
    bool pasteSettingsURLFromClipboard();

    // ---- diagnostics ---------------------------------------------------------------------------
    DiagnosticMap collectDiagnosticInfo(bool brief);
    void copyDiagnosticsToClipboard();
    // The diagnostics popup; building it switches the load measurements on, and the menu result
    // handler switches them off (stopDiagnosticsMeasurements) when the menu closes.
    juce::PopupMenu getDiagnosticsMenu();
    void stopDiagnosticsMeasurements();
    // The OpenGL renderer and version the diagnostics report; the frame sets them when a context
    // is created (OpenGL thread), the diagnostics read them (message thread).
    void setGLDescription(const juce::String& renderer, const juce::String& version);

    // The system clipboard, replaceable so tests see what is copied without a desktop.
    std::function<void(const juce::String&)> mCopyToClipboard = [](const juce::String& text) {
        juce::SystemClipboard::copyTextToClipboard(text);
    };
    std::function<juce::String()> mReadClipboard = [] { return juce::SystemClipboard::getTextFromClipboard(); };

    // ---- menus (WYNEditorMenu.cpp) ------------------------------------------------------------
    // What the menu result handler learns about where a menu was opened.
    // The component is held weakly: it may go while its menu is open.
    struct PopupInfo
    {
        juce::Component::SafePointer<WYNComponent> component;
        QZVChecked<int> parameter;
        QZVChecked<int> sketch;
    };
    // Every editor menu item that triggers an action carries an id pairing the action number
    // with a choice index (Cantor pairing), so one result handler serves every menu.
    enum MenuAction : int
    {
        kCopyURL = 1,
        kPasteURL = 2,
        kResetAll = 3,
        kNoAction = 4,
        kReloadPreset = 5,
        kCreatePreset = 6,
        kUpdatePreset = 7,
        kResetToDefault = 8,
        kShowInManual = 9,
        kOpenWebPage = 10,
        kAdvancedPanePref = 11,
        kKeyboardFocusPref = 12,
        kToggleMetering = 13,
        kToggleScrolling = 14,
        kToggleTooltips = 15,
        kGranularityPref = 16,
        kToggleHoverMarkers = 17,
        kWindowSize80 = 18,
        kWindowSize200 = 22,
        kLanguagePref = 23,
        kToggleLock = 24,
        kDarkModePref = 25,
        kDiagnostics = 26,
        kReadManual = 27,
        kGpuPref = 28,
        kToggleMidiLearn = 29,
    };
    struct MenuChoice
    {
        int action = 0;
        int choice = 0;
        bool operator==(const MenuChoice&) const = default;
    };
    static int menuItemId(int action, int choice) noexcept;
    // The action and choice of a chosen id; nothing for an id whose action is out of range.
    static std::optional<MenuChoice> decodeMenuItemId(int id) noexcept;
    // The context menu at a point of mContent, for the component the click came from (or none).
    void showPopupMenu(juce::Point<int> position, juce::Component* source);
    // The context menu's content for that point; `info` learns what the click hit.
    juce::PopupMenu buildPopupMenu(juce::Point<int> position, juce::Component* source, PopupInfo& info);
    // A ready-made menu at a point of mContent, answered by the same result handler.
    void showMenuAt(const juce::PopupMenu& menu, juce::Point<int> position);
    static void popupMenuFinished(int result, WYNAudioProcessorEditor* editor, PopupInfo info);
    // Editor menus shown and not yet answered (a replaced menu answers after its successor opened).
    int mOpenEditorMenus = 0;
    // Carries out one decoded menu choice.
    void runMenuAction(MenuChoice choice, const PopupInfo& info);
    juce::PopupMenu buildLanguageMenu();
    void toggleParameterLock(int parameterIndex);
    void resetAllToDefaults();
    // Opens one of the product's web addresses (manual, product page) with the desktop's opener.
    void openWebAddress(const juce::URL& address);
    // The desktop's opener, replaceable so tests see what would be opened.
    std::function<void(const juce::URL&)> mOpenURL = [](const juce::URL& url) { url.launchInDefaultBrowser(); };

    // ---- settings menu (WYNEditorSettings.cpp) -------------------------------------------------
    // The "Preferences" menu; dark mode as a submenu of three choices where the system has a dark
    // appearance to follow (macOS 10.14 on), else as one switch.
    juce::PopupMenu buildSettingsMenu();
    juce::PopupMenu buildSettingsMenu(bool darkModeChoices);
    static bool offersDarkModeChoices(int operatingSystemType);
    // Whether a control takes the keyboard focus on a click, for the keyboard-entry mode and the
    // learn mode (HQ Mode never does while learning: switching it rebuilds the engine).
    static bool takesFocusOnClick(int keyEntry, bool learning, unsigned parameterIndex);
    void setLanguage(int languageIndex);
    void setDarkMode(int mode);
    void setGranularity(int granularity);
    void setDoubleClickKeyEntry(int mode);
    void setUIScale(float percent);
    void toggleMetering();
    void toggleScrolling();
    void toggleTooltips();
    void toggleHoverMarkers();
    // Every control rebuilds its texts and drawings for the language, theme and hover markers.
    void refreshControlLooks();

    // ---- MIDI learn (WYNEditorMidiLearn.cpp) ----------------------------------------------------
    // Switches learn mode: the processor, the controls, the pictures, the banner's learn button
    // and the pink frame over the content.
    void toggleMidiLearn();
    void setMidiLearnActive(bool active);
    // A control was pressed while learning: its parameter is the one the next source binds to.
    void chooseMidiLearnTarget(unsigned parameterIndex);
    // Ends MIDI learn mode (the processor stops listening for a source).
    void endMidiLearn();
    juce::PopupMenu buildMidiLearnMenu();
    void removeMidiMappings(const std::vector<MidiMap::key_type>& sources);
    // "Pitch Bend", "CC #74", "Note C4"; empty for other messages.
    static juce::String midiSourceText(const MidiMap::key_type& source);

    // ---- members, in construction order -------------------------------------------------------
    MidiMap mMidiMap;
    bool mSystemDarkMode = false;
    WYNAudioProcessor& mProcessor;
    WYNUserPrefs mPrefs;
    int mGpuAcceleration = 1;
    std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    TrackedDouble mHostTempo;
    std::shared_ptr<WYNAudioProcessor::CPUUsage> mDspUsage;
    std::shared_ptr<WYNAudioProcessor::CPUUsage> mGpuUsage;
    juce::OpenGLContext mGLContext;
    // The background picture in the frame's OpenGL texture (render thread), and the serial of the
    // picture it holds (0: none; written by the render thread, atomic so that others may watch).
    juce::Image mBackgroundImage;
    std::atomic<std::uint64_t> mUploadedBackground{0};
    WYNSketchPublic mSketchHost;
    bool mSketchHasHostData = false;
    // Consecutive frames in which the visualiser host had no sketch (render thread).
    int mFramesWithoutSketch = 0;
    std::vector<std::shared_ptr<juce::Component>> mExtraPanels;
    // Hears every press inside the content, so that a Shift or Command press on a control reaches
    // the linked-value copy although the control handles the press itself (Shift also starts a
    // coarse drag there). Declared before the containers: it outlives their listener lists.
    struct LinkedPressListener : juce::MouseListener
    {
        explicit LinkedPressListener(WYNAudioProcessorEditor& e) : editor(e) {}
        void mouseDown(const juce::MouseEvent& e) override { editor.handleLinkedPress(e); }
        WYNAudioProcessorEditor& editor;
    };
    LinkedPressListener mLinkedPressListener{*this};
    // The records the linked-value copy reads in place of the controls' own, when set; the
    // product's records carry no links, so only records made elsewhere (tests) exercise the copy.
    const WYParameterSpecTable* mLinkRecords = nullptr;
    // The press last handled, so that one also forwarded up to the editor is copied once.
    const juce::Component* mLinkedPressComponent = nullptr;
    juce::Time mLinkedPressTime;
    WYNMetaComponent mAdvancedPanel;
    WYNMetaComponent mContent;
    WYNMetaComponent mMainPanel;
    WYNMetaComponent mMasterPanel;
    WYNMetaComponent mBottomPanel;
    WYNLayoutComponent mLayout;
    WYNLayoutComponent mAdvancedLayout;
    std::shared_ptr<WYNHUDControl> mHud;
    std::shared_ptr<WYNPresetView> mPresetView;
    std::shared_ptr<WYNTaskButtons> mTaskButtons;
    std::shared_ptr<WYNMainToolbar> mMainToolbar;
    std::shared_ptr<WYNBannerToolbar> mBannerToolbar;
    std::unique_ptr<WYNModalViewer> mModalViewer;
    WYNTooltipWindow mTooltipWindow;
    std::vector<std::shared_ptr<WYNControl>> mControls;
    std::set<int> mHiddenParameters;
    Size mBackgroundSize;
    std::shared_ptr<WYNPresetController> mPresetController;
    bool mAdvancedPaneOpen = false;
    std::atomic<WYNModalState> mModalState{None};
    WYNModalViewer::ModalSettings mModalSettings;
    std::deque<ModalStackEntry> mModalStack;
    std::atomic<int> mGLState{0};
    std::atomic<bool> mBackgroundDirty{true};
    // Physical size and the two scales the last background picture was painted for (message
    // thread), and the hand-over of the pictures to the frame.
    float mBackgroundScale = 0.0f;
    float mBackgroundContentScale = 0.0f;
    std::uint64_t mBackgroundSerial = 0;
    QZVDataMover<BackgroundPicture> mBackgroundPicture;
    // The viewport the frame last set the quad renderer and the visualisers up for (render thread).
    Size mFrameViewport;
    // The frame's own picture of the window (render thread), where the window's buffer cannot be
    // trusted to keep the last frame: every frame draws into it, only where something changed
    // when just a few visualisers did, and copies it into the window's framebuffer. With it, what
    // the last frame drew (into whichever picture): whether the picture is whole, the visualisers
    // it drew and the top-level nodes.
    std::shared_ptr<WYNRenderTarget> mFramePicture;
    bool mFramePictureValid = false;
    // The window's back buffer still holds the last frame when the next begins (render thread,
    // read once per context): a frame then draws straight into it, only where something changed,
    // and the editor's own picture is not made.
    bool mWindowKeepsLastFrame = false;
    // The uploaded background covers every pixel (render thread): a frame draws it over what was
    // there without clearing first.
    bool mBackgroundOpaque = false;
    std::vector<int> mLastDrawnElements;
    std::vector<const void*> mLastRoots;
    // Set by the message thread when the window is sized, read by every OpenGL frame.
    std::atomic<float> mContentScale{1.0f};
    float mHostScaleFactor = 1.0f;
    Size mRequestedSize;
    HostData mHostData;
    std::unique_ptr<WYNGPUContext> mGpuContext;
    std::shared_ptr<WYNFocusRingParent> mFocusRing;
    QZVDataMover<WYNRenderTree> mRenderTree;
    // Steady-clock nanoseconds at which the last frame began; 0 before the first.
    std::atomic<std::int64_t> mLastFrameStart{0};
    // The frames' share of the time, for the diagnostics (render thread).
    FrameTimeShare mFrameTimeShare;
    bool mMidiLearnActive = false;
    // The parameter whose control was last pressed while learning, -1 before any: the learn target
    // until another control takes the keyboard focus.
    int mClickedLearnTarget = -1;
    std::shared_ptr<MidiLearnOverlay> mMidiLearnOverlay;

    // Frames the tick asked for (message thread) and how many of those requests the frames that
    // started had seen (render thread, at each frame's start): while they differ a frame is owed.
    std::atomic<std::uint64_t> mFramesRequested{1};
    std::atomic<std::uint64_t> mFramesAnswered{0};
    // Set by the render thread after a frame whose picture may still change with no new input:
    // a moved node awaiting its repaint, pictures still animating, a frame that ended early.
    std::atomic<bool> mFrameWanted{true};
    // The tree the tick published last (message thread; never the slot it writes next).
    const WYNRenderTree* mPublishedTree = nullptr;
    // The meter channel of the audio settings the tick saw last: its fresh mark tells the tick
    // that the visualisers have something new to show.
    std::weak_ptr<MeterMessaging> mMeterChannel;

    // Frame health, kept by the render thread and watched by the tick: frames completed, nodes
    // whose painting failed and was skipped, and when the tick began waiting for a first frame.
    std::atomic<std::int64_t> mFramesRendered{0};
    std::atomic<std::int64_t> mFrameFailures{0};
    std::int64_t mFrameWaitStart = 0;
    // Set by the message thread just before JUCE lets the context go (the editor closing, or its
    // window no longer able to hold one), cleared once it can hold one again. JUCE's detach
    // waits for the frame being drawn; on a starved machine one frame can take minutes, so the
    // frame ends at its next step, with its render targets popped, instead of drawing on.
    std::atomic<bool> mStopDrawing{false};

    // Written by the OpenGL thread once per context, read by the diagnostics; never taken by the
    // render path.
    std::mutex mGLDescriptionMutex;
    juce::String mGLRenderer;
    juce::String mGLVersion;

private:
    // Follows the editor's and its ancestors' visibility and the window's minimised state
    // through JUCE's notifications (message thread).
    class WindowWatcher : public juce::ComponentListener
    {
    public:
        explicit WindowWatcher(WYNAudioProcessorEditor& e) : mEditor(e) {}
        ~WindowWatcher() override { forget(); }
        // Listens to `from` and every component above it, instead of those it listened to.
        void watch(juce::Component& from);
        void forget();
        void componentVisibilityChanged(juce::Component&) override;
        void componentParentHierarchyChanged(juce::Component&) override;
        void componentBeingDeleted(juce::Component& c) override;

    private:
        WYNAudioProcessorEditor& mEditor;
        std::vector<juce::Component::SafePointer<juce::Component>> mWatched;
    };
    WindowWatcher mWindowWatcher{*this};
    bool mWindowShown = false;
    void refreshWindowShown(bool ancestorsChanged);
    // mStopDrawing from the test JUCE's attachment makes: a context is kept only while the editor
    // has a size and it and every component above it are visible, up to a window.
    void refreshStopDrawing();

    void buildModalViewer();
    void connectToolbarItem(WYNTextButton& item);
    void applyParameterLockStates();
    void pushAllParameterValues();
    // Shift or Command held on a control that carries a link: copies its value to the controls
    // linked with it and returns true (the press needs nothing else from the editor).
    bool handleLinkedPress(const juce::MouseEvent& e);
    void copyLinkedValue(WYNControl& pressed, juce::ModifierKeys modifiers);
    const WYParameterSpec& linkRecord(const WYNControl& control) const;
    void moveFocusOutOfAdvancedPane();
    WYNControl::LanguageSettings languageSettings() const;
    bool readAdvancedPaneChoice() const;
    void storeAdvancedPaneState(bool open);

    JUCE_DECLARE_NON_COPYABLE(WYNAudioProcessorEditor)
};

// Tab and Shift-Tab move through the controls in the product's parameter order, wrapping, and skip
// controls that cannot take the focus now: the closed pane's, hidden, disabled or covered ones.
class WYNAudioProcessorEditor::WYNKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    WYNKeyboardFocusTraverser(WYNAudioProcessorEditor* editorIn,
                              const std::vector<std::shared_ptr<WYNControl>>* controlsIn, bool advancedPaneOpenIn)
        : editor(editorIn), controls(controlsIn), advancedPaneOpen(advancedPaneOpenIn)
    {
    }

    juce::Component* getDefaultComponent(juce::Component* parent) override;
    juce::Component* getNextComponent(juce::Component* current) override;
    juce::Component* getPreviousComponent(juce::Component* current) override;

    // Whether the control at this place of the parameter order can take the focus now.
    bool focusable(int position) const;

    WYNAudioProcessorEditor* editor;
    const std::vector<std::shared_ptr<WYNControl>>* controls;
    bool advancedPaneOpen;

private:
    WYNControl* controlAt(int position) const;
    juce::Component* step(juce::Component* current, int direction) const;
};
