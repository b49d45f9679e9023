#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "productdef/WYCheckedLookup.h"
#include "productdef/generated/WYParameterIndices.h"

// The host-side description of one parameter: range, steps, names, value texts, the control that
// shows it with that control's geometry and colours, and its relations to other parameters.
//
// Texts are pointers to constant text that lives for the whole process; a copy of a record shares
// them and copies every container deeply. An absent text is the empty text "", never null, so
// readers may print or append any text member without a test.

// x, y, width, height in editor pixels (the canvas is 902 by 360).
struct WYRectangle
{
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;

    friend constexpr bool operator==(const WYRectangle&, const WYRectangle&) = default;
};

using WYColour = std::array<float, 3>; // red, green, blue in 0..1

struct WYTextFont
{
    int32_t mFontId = 0;
    float mSize = 0.0f;
    // Variation-axis tag (up to four characters, packed big-endian when used) to axis coordinate.
    std::map<std::string, float> mAxes;

    friend bool operator==(const WYTextFont&, const WYTextFont&) = default;
};

// A value shown as a word instead of a number.
struct WYValueLabel
{
    float mValue = 0.0f;
    const char* mLabel = "";
};

// A labelled value of a slider's scale and the span of its label along the control's axis.
struct WYScaleMark
{
    float mValue = 0.0f;
    float mStart = 0.0f;
    float mEnd = 0.0f;

    friend constexpr bool operator==(const WYScaleMark&, const WYScaleMark&) = default;
};

// Bus layout indices (0 mono, 1 stereo; -1 any), ordered by input, then output.
struct WYLayoutKey
{
    int32_t mInputLayout = -1;
    int32_t mOutputLayout = -1;

    friend constexpr auto operator<=>(const WYLayoutKey&, const WYLayoutKey&) = default;
};

// Mode 0 pins the parameter to the value, mode 2 pins it and hides its control, any other releases.
struct WYLayoutOverride
{
    int32_t mMode = 0;
    float mValue = 0.0f;
    bool mHasValue = false;

    friend constexpr bool operator==(const WYLayoutOverride&, const WYLayoutOverride&) = default;
};

enum WYUnitKind : int32_t
{
    WYUnitChoice = 0,
    WYUnitPercent = 1,
    WYUnitSwitch = 2,
    WYUnitDecibels = 4,
    WYUnitHertz = 5,
    WYUnitBeatsPerMinute = 6,
    WYUnitPanPercent = 7,
    WYUnitMilliseconds = 8,
    WYUnitRatio = 9,
};

// The editor's control factory picks the control by this; 1, 2, 3 and 13 are indexed controls,
// 7 and 8 toggles.
enum WYControlKind : int32_t
{
    WYControlSlider = 0,
    WYControlIndexed1 = 1,
    WYControlIndexed2 = 2,
    WYControlIndexed3 = 3,
    WYControlNumber = 6,
    WYControlToggle7 = 7,
    WYControlToggle8 = 8,
    WYControlBlank = 11,
    WYControlSketch = 12,
    WYControlIndexed13 = 13,
};

enum WYValueKind : int32_t
{
    WYValueContinuous = 0,
    WYValueDiscrete = 1,
    WYValueContinuousNotAutomatable = 2,
};

enum WYPageGroup : int32_t
{
    WYPageMain = 0,
    WYPagePower = 1,
    WYPageAdvanced = 2,
    WYPageAdvancedOther = 3, // treated like WYPageAdvanced
};

struct WYParameterSpec
{
    int32_t mIndex = 0;
    int32_t mOrderPosition = 0;
    float mDefaultValue = 0.0f;
    float mMinimum = 0.0f;
    float mMaximum = 0.0f;
    bool mIsHorizontal = false;
    // (numerator, denominator) of the normal, the fine and the coarse step.
    std::array<int32_t, 6> mStepFractions{};
    const char* mName = "";
    const char* mIdentifier = "";
    std::vector<int32_t> mExclusiveParameters;
    std::vector<int32_t> mMetaTargets;
    WYColour mColour{};
    WYColour mDarkColour{};
    WYRectangle mBounds;
    WYRectangle mValueArea;
    WYRectangle mFrameArea;
    WYRectangle mAlternateBounds;
    bool mUseAlternateBounds = false;
    std::vector<WYRectangle> mMouseExcludedAreas;
    float mCornerRadius = 0.0f;
    std::vector<const char*> mShortIds;
    int32_t mFlooredParameter = -1;
    int32_t mCappedParameter = -1;
    float mBoundFactor = -1.0f;
    int32_t mUnitKind = 0;
    int32_t mControlKind = 0;
    int32_t mStyle = 0;
    int32_t mValueTextMode = 0;
    std::vector<WYTextFont> mTextFonts;
    // 1 for the momentary switches (kill and hold); they never take part in a linked-value copy.
    int32_t mIsMomentary = 0;
    int32_t mValueKind = 0;
    int32_t mDisplayMode = 0;
    int32_t mPageGroup = 0;
    int32_t mSketchIndex = -1;
    float mTapTempoScale = 0.0f;
    bool mFinerDecimalsBelowTen = false;
    int32_t mHandleSize = 0;
    std::vector<WYRectangle> mValueAreas;
    std::vector<const char*> mValueTexts;
    std::map<std::string, std::vector<std::string>> mTranslatedValueTexts;
    std::vector<const char*> mLabelledTexts;
    const char* mUnit = "";
    const char* mFormat = "";
    std::vector<WYValueLabel> mValueLabels;
    std::vector<std::vector<int32_t>> mShownByValue;
    std::vector<std::vector<int32_t>> mHiddenByValue;
    std::map<float, std::vector<int32_t>> mDimmedByValue;
    std::vector<int32_t> mDimTargets;
    int32_t mCollectsDimmers = 0;
    std::vector<int32_t> mIgnoredDimmers;
    std::map<float, std::vector<int32_t>> mSketchStatesByValue;
    std::vector<int32_t> mSketchTargets;
    std::map<int32_t, std::vector<int32_t>> mLinkMap;
    int32_t mLinkSwitch = 0;
    bool mIsLinkSource = false;
    std::vector<int32_t> mLinkFollowers;
    int32_t mLinkSource = 0;
    bool mIsLinkFollower = false;
    int32_t mFollowerSwitch = 0;
    int32_t mFollowsInverted = 0;
    // Groups of controls whose value a Shift or Command press copies to each other: all three 0
    // for no link. The first number names the group; the second must also match for Shift, the
    // third for Command. No parameter of this product carries one.
    std::array<int32_t, 3> mLinkNumbers{};
    std::map<WYLayoutKey, WYLayoutOverride> mLayoutOverrides;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> mLayoutPairs;
    std::vector<float> mAllowedValues;
    std::vector<WYScaleMark> mScaleMarks;
    float mStepCount = 0.0f;
    std::vector<float> mEntrySnapValues;
    std::vector<std::regex> mEntryCancelPatterns;
    bool mIsInverted = false;
    // Carried for completeness; no product fills it and nothing reads it.
    std::vector<int32_t> mExtraRecords;
    std::vector<bool> mExcludedValueBits;
    int32_t mReservedMarker = -1;
    int32_t mVersionHint = 0;
    bool mMenuUsesLookAndFeelColour = false;
    int32_t mNoteKind = 0;
    int32_t mNoteLine = 0;
    int32_t mNoteColumn = 0;
    bool mIsDelayTime = false;
    std::map<std::string, std::pair<float, float>> mLanguageOffsets;
};

inline constexpr std::size_t parameterCount = wy_parameter::kCount;

using WYParameterSpecTable = WYCheckedArray<WYParameterSpec, parameterCount>;

// Builds the 71 records, index 0 to 70, each completely before the next.
WYParameterSpecTable buildParameterSpecs();

// One shared table for the whole program. As an inline variable it is initialised before any
// static data defined after this header in a file that includes it, so static initialisers of
// other files may already read it.
inline const WYParameterSpecTable parameterSpecs = buildParameterSpecs();
