/*
 * Saves parameter values and plug-in state to a binary blob and reads them back, checking the
 * exact bytes, the restored values and what the host and the state's listeners are told.
 * writeStateBlob and readStateBlob carry the round trips, while blobOf wraps hand-written XML so
 * that input our writer would not make can be read too. The later tests put single attributes
 * straight into a state through replaceElement and check how lock lists, MIDI maps and the pane
 * flags are understood. Refused blobs must leave parameters and state as they were; accepted ones
 * may be damaged in part and still restore the rest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/WYNPluginState.h"
#include "plugin/tests/ParameterSetFixture.h"
#include "productdef/WYProductConstants.h"

namespace
{

// The size is passed along, so zero bytes in the header or at the end do not cut the string short
// and offsets in it equal offsets in the blob.
std::string blobText(const juce::MemoryBlock& blob)
{
    return std::string(static_cast<const char*>(blob.getData()), blob.getSize());
}

// A blob around an XML text, laid out as the host stores it.
juce::MemoryBlock blobOf(const std::string& xml)
{
    juce::MemoryBlock blob;
    // Appended in the machine's own byte order; on a little-endian machine the four bytes in
    // memory read "VC2!", which the byte test below expects at the start of a written blob.
    const uint32_t magic = 0x21324356;
    // Counts the closing zero as well, so it is one more than our writer stores: for a text of 100
    // characters this says 101, while writeStateBlob says 100 (blob size less 9). The reader has
    // to accept both.
    const auto length = static_cast<uint32_t>(xml.size() + 1);
    blob.append(&magic, 4);
    blob.append(&length, 4);
    blob.append(xml.data(), xml.size());
    // The one byte of an empty literal is its terminator, so this adds the closing zero.
    blob.append("", 1);
    return blob;
}

// Connected to a state's mStateChanged, it shows how often the signal fired, so a test can tell
// one notification from none or several.
struct SignalCounter : WYNSignals::Trackable
{
    void changed() { ++count; }
    int count = 0;
};

// Ends in a space and not in a line break, as the writer's one-line XML does. The byte comparison
// below depends on that space.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The lock list as it stands inside an attribute: quotes escaped, and the keys 0 to 70 sorted as
// text, so "10" to "19" come between "1" and "2".
const char* const allUnlocked =
    "{&quot;0&quot;:false,&quot;1&quot;:false,&quot;10&quot;:false,&quot;11&quot;:false,&quot;12&quot;:false,"
    "&quot;13&quot;:false,&quot;14&quot;:false,&quot;15&quot;:false,&quot;16&quot;:false,&quot;17&quot;:false,"
    "&quot;18&quot;:false,&quot;19&quot;:false,&quot;2&quot;:false,&quot;20&quot;:false,&quot;21&quot;:false,"
    "&quot;22&quot;:false,&quot;23&quot;:false,&quot;24&quot;:false,&quot;25&quot;:false,&quot;26&quot;:false,"
    "&quot;27&quot;:false,&quot;28&quot;:false,&quot;29&quot;:false,&quot;3&quot;:false,&quot;30&quot;:false,"
    "&quot;31&quot;:false,&quot;32&quot;:false,&quot;33&quot;:false,&quot;34&quot;:false,&quot;35&quot;:false,"
    "&quot;36&quot;:false,&quot;37&quot;:false,&quot;38&quot;:false,&quot;39&quot;:false,&quot;4&quot;:false,"
    "&quot;40&quot;:false,&quot;41&quot;:false,&quot;42&quot;:false,&quot;43&quot;:false,&quot;44&quot;:false,"
    "&quot;45&quot;:false,&quot;46&quot;:false,&quot;47&quot;:false,&quot;48&quot;:false,&quot;49&quot;:false,"
    "&quot;5&quot;:false,&quot;50&quot;:false,&quot;51&quot;:false,&quot;52&quot;:false,&quot;53&quot;:false,"
    "&quot;54&quot;:false,&quot;55&quot;:false,&quot;56&quot;:false,&quot;57&quot;:false,&quot;58&quot;:false,"
    "&quot;59&quot;:false,&quot;6&quot;:false,&quot;60&quot;:false,&quot;61&quot;:false,&quot;62&quot;:false,"
    "&quot;63&quot;:false,&quot;64&quot;:false,&quot;65&quot;:false,&quot;66&quot;:false,&quot;67&quot;:false,"
    "&quot;68&quot;:false,&quot;69&quot;:false,&quot;7&quot;:false,&quot;70&quot;:false,&quot;8&quot;:false,"
    "&quot;9&quot;:false}";

// Every parameter value of a set, as normalised values.
std::array<float, parameterCount> valuesOf(ParameterSet& set)
{
    // Takes getValue, what the host reads, and not the snapped value, so comparing two of these
    // arrays also catches a change too small to move a parameter to another grid step.
    std::array<float, parameterCount> values{};
    for (std::size_t i = 0; i < parameterCount; ++i)
        values[i] = set[i].getValue();
    return values;
}

} // namespace

TEST(PluginState, NewStateHoldsLastPresetVersionAndAllUnlocked)
{
    WYNPluginState state;
    // Attributes are checked by position as well as by name, because their order goes into the
    // saved bytes.
    const juce::XmlElement& e = state.getStateElement();
    EXPECT_EQ(e.getTagName(), "PluginState");
    ASSERT_EQ(e.getNumAttributes(), 3);
    EXPECT_EQ(e.getAttributeName(0), "LastPresetRecorded");
    EXPECT_EQ(e.getAttributeValue(0), "");
    EXPECT_EQ(e.getAttributeName(1), "InstantiationVersion");
    EXPECT_EQ(e.getAttributeValue(1), "3.15.0");
    EXPECT_EQ(e.getAttributeName(2), "ParameterLockStates");
    const juce::String locks = e.getAttributeValue(2);
    EXPECT_TRUE(locks.startsWith("{\"0\":false,\"1\":false,\"10\":false"));
    EXPECT_TRUE(locks.endsWith("\"8\":false,\"9\":false}"));
    EXPECT_EQ(state.getParameterLockStates(), ParameterLockStates{});
    EXPECT_TRUE(state.getMidiMap().empty());
    // With neither pane attribute among the three above, the answer is simply the argument, the
    // user's preference; hence the two opposite results from one state.
    EXPECT_FALSE(state.isAdvancedPaneOpen(false));
    EXPECT_TRUE(state.isAdvancedPaneOpen(true));
}

TEST(PluginState, BlobBytesAreJucesBinaryXmlOfOurElement)
{
    ParameterSet set;
    // Values with short, exact texts where the curve allows it.
    set[0].setValue(1.0f);                  // "1.0"
    // These values have texts that can be written down by hand, so the expected XML below does not
    // rest on number conversion alone.
    set[std::size_t(indexOf("Mix"))].setValue(0.25f); // "0.25"
    set[std::size_t(indexOf("Kill All"))].setValue(0.0f); // "0.0"
    WYNPluginState state;
    // Holds the characters XML must escape in an attribute; the expected text below has them as
    // &amp;, &quot;, &lt; and &gt;.
    state.setLastPresetRecorded("a&b\"<c>");

    juce::MemoryBlock blob;
    writeStateBlob(state, set.pointers, blob);
    const std::string bytes = blobText(blob);

    // Eight header bytes and the closing zero make 9. It must hold before going on, since a
    // shorter blob would make the unsigned "size - 9" below wrap round to a huge number.
    ASSERT_GT(bytes.size(), 9u);
    EXPECT_EQ(bytes.substr(0, 4), "VC2!");
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, 4);
    EXPECT_EQ(length, bytes.size() - 9);
    EXPECT_EQ(bytes.back(), '\0');

    std::string expected = declaration + "<MYPLUGINSETTINGS";
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        // The float is widened to double before it becomes text, so most values have long
        // decimals. The expected text comes from the same JUCE conversion, except for the three
        // values spelled out next.
        std::string value = juce::var(double(set[i].getValue())).toString().toStdString();
        if (i == 0 || int32_t(i) == indexOf("Kill All"))
            value = i == 0 ? "1.0" : "0.0";
        if (int32_t(i) == indexOf("Mix"))
            value = "0.25";
        expected += " _" + std::to_string(i) + "=\"" + value + "\"";
    }
    expected += "><PluginState LastPresetRecorded=\"a&amp;b&quot;&lt;c&gt;\" InstantiationVersion=\"3.15.0\" "
                "ParameterLockStates=\"";
    expected += allUnlocked;
    expected += "\"/></MYPLUGINSETTINGS>";
    // Leaves out the 8 header bytes and the closing zero: a blob of 1009 bytes gives the 1000
    // characters of XML from offset 8.
    EXPECT_EQ(bytes.substr(8, bytes.size() - 9), expected);
}

TEST(PluginState, RoundTripRestoresValuesLocksMidiMapPresetAndPane)
{
    ParameterSet source;
    WYNPluginState state;
    // 37 and 101 have no common factor, so the 71 values all differ: 0, 0.37, 0.74, then 111 % 101
    // = 10 gives 0.10. Two parameters swapped on the way would show.
    for (std::size_t i = 0; i < parameterCount; ++i)
        source[i].setValue(float((i * 37) % 101) / 100.0f);
    ParameterLockStates locks{};
    // Includes 70, the last parameter, and 10, whose key sorts before "2" and "3" in the text;
    // mixing up text order and index order would lock the wrong ones.
    locks[3] = locks[10] = locks[70] = true;
    state.setParameterLockStates(locks);
    const MidiMap map{{{MidiMessageType::Controller, 7}, 18}, {{MidiMessageType::Note, 60}, 19},
                      {{MidiMessageType::PitchBend, -1}, 2}};
    state.setMidiMap(map);
    state.setLastPresetRecorded("8583f061-d9bf-4791-8c99-e2765c43590f");
    state.setAdvancedPaneOpen(1);

    juce::MemoryBlock blob;
    writeStateBlob(state, source.pointers, blob);

    // A fresh set and state hold defaults, so what matches the source afterwards must have come
    // out of the blob.
    ParameterSet target;
    WYNPluginState restored;
    SignalCounter counter;
    restored.mStateChanged.connect(&counter, &SignalCounter::changed);
    ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), restored, target.pointers));
    // One signal for the whole restore, not one for each attribute, so a listener finds the state
    // complete when it is called.
    EXPECT_EQ(counter.count, 1);
    // Compared exactly: the decimal text must carry enough digits to give back the very same
    // float.
    EXPECT_EQ(valuesOf(target), valuesOf(source));
    EXPECT_EQ(restored.getParameterLockStates(), locks);
    EXPECT_EQ(restored.getMidiMap(), map);
    EXPECT_EQ(restored.getLastPresetRecorded(), "8583f061-d9bf-4791-8c99-e2765c43590f");
    EXPECT_TRUE(restored.isAdvancedPaneOpen(false));
    EXPECT_EQ(restored.getStateElement().getStringAttribute("InstantiationVersion"), "3.15.0");

    // And written again, the bytes are the same.
    juce::MemoryBlock again;
    // Equal bytes also prove that attribute order and number texts survive, so saving again
    // without changes gives the host an identical blob.
    writeStateBlob(restored, target.pointers, again);
    EXPECT_EQ(again, blob);
}

TEST(PluginState, MissingOrEmptyVersionBecomesTheFirstRecordedRelease)
{
    // A new state starts with version 3.15.0, so finding 3.6.4 after the read shows that the
    // restored element replaced the new one and was then completed, not merged with it.
    for (const char* child : {"<PluginState LastPresetRecorded=\"x\"/>",
                              "<PluginState InstantiationVersion=\"\" LastPresetRecorded=\"x\"/>"})
    {
        ParameterSet set;
        WYNPluginState state;
        const auto blob = blobOf(declaration + "<MYPLUGINSETTINGS>" + child + "</MYPLUGINSETTINGS>");
        ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
        EXPECT_EQ(state.getStateElement().getStringAttribute("InstantiationVersion"), "3.6.4");
        EXPECT_EQ(state.getLastPresetRecorded(), "x");

        // The version filled in is saved as it is; writing does not raise it to the current one.
        juce::MemoryBlock saved;
        writeStateBlob(state, set.pointers, saved);
        EXPECT_NE(blobText(saved).find("InstantiationVersion=\"3.6.4\""), std::string::npos);
    }
}

TEST(PluginState, RootTagIsMatchedWithoutCaseAndAnyOtherRootChangesNothing)
{
    ParameterSet set;
    WYNPluginState state;
    const int32_t mix = indexOf("Mix");
    // Both the root and its child are in another case than the writer uses, and both must be
    // found: the value comes from the root, the preset name from the child.
    const auto lower = blobOf(declaration + "<myPluginSettings _" + std::to_string(mix) +
                              "=\"0.75\"><pluginstate LastPresetRecorded=\"low\" InstantiationVersion=\"3.9.0\"/></myPluginSettings>");
    ASSERT_TRUE(readStateBlob(lower.getData(), int(lower.getSize()), state, set.pointers));
    EXPECT_FLOAT_EQ(set[std::size_t(mix)].getValue(), 0.75f);
    EXPECT_EQ(state.getLastPresetRecorded(), "low");

    // Taken after the first restore, so 0.75 and "low" are what the refused blob must not disturb.
    const auto before = valuesOf(set);
    // Well-formed, with a usable value and a state child, so the root's name is the one reason
    // left to refuse it.
    const auto other = blobOf(declaration + "<OTHERSETTINGS _" + std::to_string(mix) +
                              "=\"0.1\"><PluginState LastPresetRecorded=\"other\"/></OTHERSETTINGS>");
    EXPECT_FALSE(readStateBlob(other.getData(), int(other.getSize()), state, set.pointers));
    EXPECT_EQ(valuesOf(set), before);
    EXPECT_EQ(state.getLastPresetRecorded(), "low");
}

TEST(PluginState, RootWithoutPluginStateRestoresParametersOnly)
{
    ParameterSet set;
    WYNPluginState state;
    // Set beforehand so that the test can see the old map survive: without a PluginState child the
    // state is neither replaced nor cleared.
    state.setMidiMap({{{MidiMessageType::Controller, 1}, 5}});
    SignalCounter counter;
    state.mStateChanged.connect(&counter, &SignalCounter::changed);
    ParameterEvents events;
    const auto five = std::size_t(5);
    set[five].addListener(&events);
    const float fiveBefore = set[five].getValue();

    const auto blob = blobOf(declaration + "<MYPLUGINSETTINGS _3=\"0.5\"/>");
    ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
    // The read succeeds, yet the state did not change, so its listeners must not be called.
    EXPECT_EQ(counter.count, 0);
    EXPECT_FLOAT_EQ(set[3].getValue(), 0.5f);
    // "_5" missing: the value stays, the host still hears of it.
    EXPECT_EQ(set[five].getValue(), fiveBefore);
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.values[0], fiveBefore);
    EXPECT_EQ(state.getMidiMap(), (MidiMap{{{MidiMessageType::Controller, 1}, 5}}));
    // The set is declared first and so outlives the listener; taking the pointer out here keeps it
    // from dangling.
    set[five].removeListener(&events);
}

TEST(PluginState, ValuesOutsideZeroToOneAreClampedByTheParameter)
{
    ParameterSet set;
    WYNPluginState state;
    // 1e300 is far beyond a float but still a finite double, so it counts as too large and gives
    // the maximum. A text such as 1e400, which overflows a double too, is treated as damaged in a
    // later test and gives the default.
    const auto blob = blobOf(declaration + "<MYPLUGINSETTINGS _3=\"7.5\" _4=\"-2\" _5=\"1e300\"/>");
    ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
    EXPECT_EQ(set[3].getSnappedValue(), parameterMaximum(3));
    EXPECT_EQ(set[4].getSnappedValue(), parameterMinimum(4));
    EXPECT_EQ(set[5].getSnappedValue(), parameterMaximum(5));
}

// The rational curves have poles past 1: a restored value above 1 is the maximum, and the host
// hears of the value the parameter now holds, never of the raw number.
TEST(PluginState, RestoredValuesAboveTheRangeAreTheMaximumAndTheHostHearsTheClampedValue)
{
    for (const char* name : {"Tempo BPM", "Tempo MS", "Feedback", "Glide Time"})
    {
        ParameterSet set;
        WYNPluginState state;
        const int32_t index = indexOf(name);
        ParameterEvents events;
        set[std::size_t(index)].addListener(&events);
        const auto blob = blobOf(declaration + "<MYPLUGINSETTINGS _" + std::to_string(index) + "=\"1.2\"/>");
        ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
        EXPECT_EQ(set[std::size_t(index)].getSnappedValue(), parameterMaximum(index)) << name;
        // The stored value itself is clamped, not just the plain value worked out from it;
        // otherwise 1.2 would be read back here and saved again.
        EXPECT_EQ(set[std::size_t(index)].getValue(), 1.0f) << name;
        // Exactly one event: reporting 1.2 first and then correcting it to 1.0 would fail here.
        ASSERT_EQ(events.values.size(), 1u) << name;
        EXPECT_EQ(events.values[0], 1.0f) << name;
        set[std::size_t(index)].removeListener(&events);
    }
}

// What the host set is what it reads back, before and after a save and restore, for switches,
// choices and stepped values; the DSP reads the grid value throughout.
TEST(PluginState, OffGridValuesReadBackAsSetAfterARoundTrip)
{
    const std::pair<const char*, float> settings[] = {
        {"Master On/Off", 0.506f}, {"Ping Pong", 0.3f}, {"Tempo Mode", 0.61f}, {"HQ Mode", 0.77f},
        {"Mix", 0.12345f},         {"Tempo BPM", 0.3001f}, {"Filter Freq", 0.7777f},
    };
    ParameterSet from;
    WYNPluginState fromState;
    for (const auto& [name, value] : settings)
        from[std::size_t(indexOf(name))].setValue(value);
    juce::MemoryBlock blob;
    writeStateBlob(fromState, from.pointers, blob);

    ParameterSet to;
    WYNPluginState toState;
    ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), toState, to.pointers));
    for (const auto& [name, value] : settings)
    {
        const auto i = std::size_t(indexOf(name));
        // Exact comparison on purpose. A switch set to 0.506 must read back as 0.506 and not as
        // its nearest step, or a host would see its own automation value change.
        EXPECT_EQ(from[i].getValue(), value) << name;
        EXPECT_EQ(to[i].getValue(), value) << name;
        EXPECT_EQ(to[i].getSnappedValue(), from[i].getSnappedValue()) << name;
        // The expected grid value is worked out separately: the normalised value goes through the
        // parameter's curve first and is snapped afterwards, in plain units.
        EXPECT_EQ(to[i].getSnappedValue(), snapPlainValue(int32_t(i), normalisedToPlain(int32_t(i), value))) << name;
    }
    juce::MemoryBlock again;
    writeStateBlob(toState, to.pointers, again);
    EXPECT_EQ(again, blob);
}

TEST(PluginState, DamagedBlobsAreRefusedAndChangeNothing)
{
    ParameterSet set;
    WYNPluginState state;
    state.setLastPresetRecorded("keep");
    state.setMidiMap({{{MidiMessageType::Note, 40}, 9}});
    juce::MemoryBlock good;
    writeStateBlob(state, set.pointers, good);
    const std::string goodBytes = blobText(good);

    // Takes the bytes as they are, header included, whereas blobOf puts a correct header around a
    // text.
    const auto raw = [](const std::string& bytes) {
        juce::MemoryBlock b;
        b.append(bytes.data(), bytes.size());
        return b;
    };
    std::string wrongMagic = goodBytes;
    wrongMagic[0] = 'X';
    std::string zeroLength = goodBytes;
    std::memset(zeroLength.data() + 4, 0, 4);
    std::string negativeLength = goodBytes;
    // Four bytes of 0xff are -1 when the length is read as a signed number and about 4.29 billion
    // when unsigned; either way it must be refused.
    std::memset(negativeLength.data() + 4, 0xff, 4);
    std::string shortLength = goodBytes;
    // Still a plausible length, but the text it covers stops halfway, so the refusal has to come
    // from the unfinished XML.
    const uint32_t half = uint32_t(goodBytes.size() / 2);
    std::memcpy(shortLength.data() + 4, &half, 4);
    std::string badUtf8 = goodBytes;
    badUtf8[goodBytes.find("keep")] = char(0xC3); // a lead byte without its continuation

    // The truncated blobs keep their full length field, which then promises more than there is.
    // Cutting at 70 bytes lands inside the first value: 8 header bytes, 39 of declaration, 17 for
    // the root's name and 5 for the start of "_0" make 69, leaving one character of the value. The
    // document type case defines an entity that refers to itself, which must not be expanded
    // without end.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", raw("")},
        {"eight bytes", raw(goodBytes.substr(0, 8))},
        {"wrong magic", raw(wrongMagic)},
        {"zero length", raw(zeroLength)},
        {"negative length", raw(negativeLength)},
        {"length cuts the text", raw(shortLength)},
        {"truncated", raw(goodBytes.substr(0, goodBytes.size() - 20))},
        {"truncated in a value", raw(goodBytes.substr(0, 70))},
        {"not UTF-8", raw(badUtf8)},
        {"not XML", blobOf("MYPLUGINSETTINGS _3=0.5")},
        {"document type", blobOf(declaration + "<!DOCTYPE a [<!ENTITY e \"&e;\">]><MYPLUGINSETTINGS _3=\"&e;\"/>")},
        {"deep nesting", blobOf(declaration + "<MYPLUGINSETTINGS>" + [] {
             // 5000 elements opened and none closed: the reader must give up on them without
             // running out of stack.
             std::string s;
             for (int i = 0; i < 5000; ++i)
                 s += "<a>";
             return s;
         }())},
    };

    // Connected after the setup above, so the count covers just the refused reads.
    SignalCounter counter;
    state.mStateChanged.connect(&counter, &SignalCounter::changed);
    const auto before = valuesOf(set);
    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseStateBlob(blob.getData(), int(blob.getSize())).has_value());
        EXPECT_FALSE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
        EXPECT_EQ(valuesOf(set), before);
        EXPECT_EQ(state.getLastPresetRecorded(), "keep");
        EXPECT_EQ(state.getMidiMap(), (MidiMap{{{MidiMessageType::Note, 40}, 9}}));
    }
    EXPECT_EQ(counter.count, 0);
    // A null pointer is refused whatever size comes with it.
    EXPECT_FALSE(parseStateBlob(nullptr, 100).has_value());

    // The undamaged blob still reads.
    EXPECT_TRUE(readStateBlob(good.getData(), int(good.getSize()), state, set.pointers));
}

// One damaged value (not a finite number) loses only itself: it gives its parameter's default,
// every other value and the plug-in state are restored, and the host is told of all 71.
TEST(PluginState, DamagedValueGivesItsDefaultAndTheRestIsRestored)
{
    const int32_t mix = indexOf("Mix"), lineATime = indexOf(parameterSpecs[2].mName), damagedIndex = indexOf("Feedback");
    // The whole text must be a finite decimal number: "0.5abc" is not taken as 0.5, hexadecimal is
    // not accepted, and 1e400 overflows a double.
    const char* const damagedTexts[] = {"abc", "0.5abc", "", " ", "nan", "-nan", "inf", "-inf", "1e400", "0x10"};
    for (const char* damagedText : damagedTexts)
    {
        SCOPED_TRACE(std::string("value \"") + damagedText + "\"");
        ParameterSet set;
        WYNPluginState state;
        // Away from the defaults first: the damaged value must give the default, not keep this.
        set[std::size_t(damagedIndex)].setValue(0.9f);
        set[std::size_t(mix)].setValue(0.9f);
        ASSERT_FLOAT_EQ(set[std::size_t(damagedIndex)].getValue(), 0.9f);
        // One listener for each parameter, so a missing report can be traced to its index.
        std::vector<ParameterEvents> events(parameterCount);
        for (std::size_t i = 0; i < parameterCount; ++i)
            set[i].addListener(&events[i]);

        // The damaged value stands between two good ones, so the reader has to carry on after it
        // to reach the third.
        const auto blob = blobOf(declaration + "<MYPLUGINSETTINGS _" + std::to_string(mix) + "=\"0.25\" _" +
                                 std::to_string(damagedIndex) + "=\"" + damagedText + "\" _" +
                                 std::to_string(lineATime) +
                                 "=\"0.75\"><PluginState LastPresetRecorded=\"restored\"/></MYPLUGINSETTINGS>");
        const auto parsed = parseStateBlob(blob.getData(), int(blob.getSize()));
        ASSERT_TRUE(parsed.has_value());
        // The flag is needed beside the empty value: a missing attribute leaves a parameter as it
        // is, a damaged one sets it to its default, and an empty value alone could not tell them
        // apart.
        EXPECT_TRUE(parsed->damaged[std::size_t(damagedIndex)]);
        EXPECT_FALSE(parsed->values[std::size_t(damagedIndex)].has_value());
        EXPECT_FALSE(parsed->damaged[std::size_t(mix)]);

        EXPECT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
        EXPECT_FLOAT_EQ(set[std::size_t(mix)].getValue(), 0.25f);
        EXPECT_FLOAT_EQ(set[std::size_t(lineATime)].getValue(), 0.75f);
        const auto& damaged = set[std::size_t(damagedIndex)];
        EXPECT_TRUE(std::isfinite(damaged.getValue()));
        EXPECT_FLOAT_EQ(damaged.getValue(), damaged.getDefaultValue());
        EXPECT_FLOAT_EQ(damaged.getValue(), plainToNormalised(damagedIndex, parameterSpecs[std::size_t(damagedIndex)].mDefaultValue));
        EXPECT_EQ(state.getLastPresetRecorded(), "restored");
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            // Must stop the test when nothing was reported, because back() on an empty vector is
            // undefined. Parameters that the blob does not mention are checked as well.
            ASSERT_FALSE(events[i].values.empty()) << "parameter " << i << " not reported to the host";
            EXPECT_EQ(events[i].values.back(), set[i].getValue()) << "parameter " << i;
            set[i].removeListener(&events[i]);
        }
    }
}

TEST(PluginState, BlobLongerThanItsLengthFieldReadsOnlyTheLength)
{
    ParameterSet set;
    WYNPluginState state;
    juce::MemoryBlock blob;
    writeStateBlob(state, set.pointers, blob);
    // Sixteen characters without a terminator, placed after the blob's own closing zero and so
    // outside the stored length.
    blob.append("trailing garbage", 16);
    EXPECT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
}

namespace
{

// A plug-in state restored from an element carrying one attribute.
void restoreWith(WYNPluginState& state, const char* attribute, const juce::String& value)
{
    // Works on an element in memory, so the value needs no XML escaping and reaches the state
    // exactly as the test wrote it.
    juce::XmlElement element("PluginState");
    element.setAttribute("InstantiationVersion", "3.15.0");
    element.setAttribute(attribute, value);
    state.replaceElement(element);
}

} // namespace

TEST(PluginState, LockStatesReadUpToTheFirstBadEntry)
{
    struct LockCase
    {
        const char* text;
        std::vector<std::size_t> locked;
    };
    // Entries count in parameter order from "0" and the first one missing or not a boolean ends
    // the reading: "1" alone locks nothing, and a 5 at "1" hides the valid "2". A text that is not
    // strict JSON, such as one with a comment, or not an object gives no locks at all.
    const LockCase cases[] = {
        {"{\"0\":true,\"1\":true}", {0, 1}},
        {"{\"0\":true,\"1\":5,\"2\":true}", {0}},
        {"{\"1\":true}", {}},
        {"{\"0\":true,\"1\":false,\"2\":true,\"3\":null}", {0, 2}},
        {"not json", {}},
        {"[true,true]", {}},
        {"{\"0\":true /* comment */}", {}},
        {"", {}},
    };
    for (const LockCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        WYNPluginState state;
        restoreWith(state, "ParameterLockStates", c.text);
        ParameterLockStates expected{};
        for (const std::size_t i : c.locked)
            expected[i] = true;
        EXPECT_EQ(state.getParameterLockStates(), expected);
    }
}

// A lock list of far more members than parameters is damaged: what it says of the parameters
// it names within the first few hundred members is kept, the rest is never read, and the list is
// put back as our writer makes it. A value of thousands of XML entities in any other attribute
// (which the XML reader takes quadratic time over) is left out. The other values are restored.
TEST(PluginState, OversizedLockListsAndAttributesAreReadBoundedAndTheRestRestored)
{
    // Lets JSON stand inside a double-quoted attribute. It also makes each quote an entity, and
    // these are what makes long values slow to read.
    const auto quoted = [](const std::string& json) {
        std::string out;
        for (const char c : json)
            out += c == '"' ? std::string("&quot;") : std::string(1, c);
        return out;
    };
    // keys members "first" .. "first + keys - 1", each true; real parameters only where they fall.
    const auto list = [](int first, int keys, const std::string& head) {
        std::string json = "{" + head;
        // The first member gets no comma before it: first 5 and keys 2 give {"5":true,"6":true}.
        for (int i = first; i < first + keys; ++i)
            json += (i == first && head.empty() ? "\"" : ",\"") + std::to_string(i) + "\":true";
        return json + "}";
    };
    struct Case
    {
        const char* what;
        std::string attributes; // of the PluginState element
        std::vector<std::size_t> locked;
        // True where the list is oversized, so the stored text must be the writer's own form and
        // not the text that came in.
        bool listRewritten;
    };
    // Its keys start at 1000, well past the last parameter, so none of them names one. The cases
    // cut off its opening or closing brace to join real keys before or after it.
    const std::string tail = list(1000, 200000, "");
    std::vector<std::size_t> every;
    for (std::size_t i = 0; i < parameterCount; ++i)
        every.push_back(i);
    const Case cases[] = {
        {"200,000 keys after the parameters'", "ParameterLockStates=\"" + quoted(list(0, 200000, "")) + "\"", every, true},
        {"a few parameters, then 200,000 other keys",
         "ParameterLockStates=\"" + quoted("{\"0\":true,\"1\":false,\"2\":true," + tail.substr(1)) + "\"", {0, 2}, true},
        {"the parameters' keys only after the first hundreds of members",
         "ParameterLockStates=\"" + quoted(list(1000, 200000, "").substr(0, tail.size() - 1) + ",\"0\":true}") + "\"",
         {}, true},
        {"in single quotes", "ParameterLockStates='" + list(0, 5000, "") + "'", every, true},
        {"another attribute of 20,000 entities",
         "Junk=\"" + quoted(std::string(40000, '"')) + "\" ParameterLockStates=\"" + quoted("{\"0\":true}") + "\"", {0},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParameterSet set;
        WYNPluginState state;
        const std::string xml = declaration + "<MYPLUGINSETTINGS _18=\"0.25\"><PluginState InstantiationVersion=\"3.15.0\" "
                                + c.attributes + "/></MYPLUGINSETTINGS>";
        const juce::MemoryBlock blob = blobOf(xml);
        ASSERT_TRUE(readStateBlob(blob.getData(), int(blob.getSize()), state, set.pointers));
        // The value sits on the root, outside the oversized element, and must come through in
        // every case.
        EXPECT_FLOAT_EQ(set[18].getValue(), 0.25f);
        ParameterLockStates expected{};
        for (const std::size_t i : c.locked)
            expected[i] = true;
        EXPECT_EQ(state.getParameterLockStates(), expected);
        const juce::String stored = state.getStateElement().getStringAttribute("ParameterLockStates");
        if (c.listRewritten)
        {
            // Our writer's list: one member per parameter, however long the list was.
            WYNPluginState written;
            // Puts the expected locks through the normal setter of a fresh state, so the
            // comparison follows the writer's format without spelling it out.
            written.setParameterLockStates(expected);
            EXPECT_EQ(stored, written.getStateElement().getStringAttribute("ParameterLockStates"));
        }
        // Just the last case carries this attribute; there it must be gone, while the short lock
        // list beside it was still read.
        EXPECT_FALSE(state.getStateElement().hasAttribute("Junk"));
    }
}

TEST(PluginState, LockStatesAreWrittenCompactInKeyTextOrder)
{
    WYNPluginState state;
    ParameterLockStates locks{};
    locks[2] = locks[10] = true;
    state.setParameterLockStates(locks);
    const std::string text = state.getStateElement().getStringAttribute("ParameterLockStates").toStdString();
    // The opening quote is part of each searched key below, so "2" cannot be found inside "12" or
    // "1" inside "11".
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_LT(text.find("\"10\":true"), text.find("\"2\":true"));
    EXPECT_LT(text.find("\"1\":false"), text.find("\"10\":true"));
    EXPECT_EQ(state.getParameterLockStates(), locks);
}

TEST(PluginState, MidiMapIsWrittenAsCompactSortedEntries)
{
    WYNPluginState state;
    // Given in the opposite order to show the sorting: controllers are type 1 and notes type 2, so
    // the controller comes first. Each entry is [[type, number], parameter].
    state.setMidiMap({{{MidiMessageType::Note, 60}, 19}, {{MidiMessageType::Controller, 7}, 18}});
    EXPECT_EQ(state.getStateElement().getStringAttribute("MidiMap"), "[[[1,7],18],[[2,60],19]]");
    // An empty map is written as an empty list; the attribute stays.
    state.setMidiMap({});
    EXPECT_EQ(state.getStateElement().getStringAttribute("MidiMap"), "[]");
    const MidiMap self{{{MidiMessageType::PitchBend, -1}, 4}};
    state.setMidiMap(self);
    // Hands the state the very map it has just returned; the entry must survive that.
    state.setMidiMap(state.getMidiMap());
    EXPECT_EQ(state.getMidiMap(), self);
}

TEST(PluginState, MidiMapReadsUpToTheFirstMalformedEntryAndDropsImpossibleOnes)
{
    using T = MidiMessageType;
    struct MapCase
    {
        const char* text;
        MidiMap expected;
    };
    // When a source appears twice the later entry wins, so controller 7 ends at 20. 4294967303 is
    // 2^32 + 7: cut to 32 bits it would pass for controller 7, so the range must be checked before
    // narrowing. An object's values are read like list entries, but JSON that does not parse, such
    // as a list left open, gives an empty map and not the part before the error.
    const MapCase cases[] = {
        {"[[[1,7],18],\"x\",[[2,60],19]]", {{{T::Controller, 7}, 18}}},
        {"[[[1,7],18],[[1,7],20]]", {{{T::Controller, 7}, 20}}},
        {"[[[0,-1],3],[[3,0],4]]", {{{T::PitchBend, -1}, 3}, {{T::Other, 0}, 4}}},
        // Parameter outside 0..70, unknown type, numbers no MIDI message carries: dropped, and
        // reading goes on.
        {"[[[1,7],71],[[1,8],-1],[[9,1],3],[[-1,1],3],[[1,128],4],[[2,-5],4],[[0,5],6],[[3,2],6],"
         "[[1,4294967303],6],[[2,60],19]]",
         {{{T::Note, 60}, 19}}},
        // Malformed: non-integers and wrong shapes end the reading.
        {"[[[1,7],18],[[1,8.5],19],[[2,60],19]]", {{{T::Controller, 7}, 18}}},
        {"[[[1,7],18],[[1,8],19,1],[[2,60],19]]", {{{T::Controller, 7}, 18}}},
        {"[[[1,7,3],18]]", {}},
        {"{\"a\":[[1,7],18],\"b\":[[2,60],19]}", {{{T::Controller, 7}, 18}, {{T::Note, 60}, 19}}},
        {"[[1,7],18]", {}},
        {"null", {}},
        {"[[[1,7],18]", {}},
        {"", {}},
    };
    for (const MapCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        WYNPluginState state;
        restoreWith(state, "MidiMap", c.text);
        EXPECT_EQ(state.getMidiMap(), c.expected);
    }
}

TEST(PluginState, RestoreForgetsTheCachedMidiMap)
{
    WYNPluginState state;
    state.setMidiMap({{{MidiMessageType::Controller, 1}, 1}});
    // Replaces the element behind the map set above. A state still answering from its earlier map
    // would return controller 1 here.
    restoreWith(state, "MidiMap", "[[[2,61],20]]");
    EXPECT_EQ(state.getMidiMap(), (MidiMap{{{MidiMessageType::Note, 61}, 20}}));
}

TEST(PluginState, AdvancedPaneFollowsTheStateThenThePreference)
{
    struct PaneCase
    {
        const char* open;   // "AdvancedPaneOpen", null when absent
        const char* isOpen; // "AdvancedPaneIsOpen", null when absent
        bool preference;
        bool expected;
    };
    // AdvancedPaneOpen decides whenever it is there, even against the other attribute.
    // AdvancedPaneIsOpen counts only when it says open: its "0" leaves the choice to the
    // preference, as the two cases with opposite preferences show. Leading spaces and words such
    // as "yes" or "T" are understood too.
    const PaneCase cases[] = {
        {"1", "0", false, true},       {"0", "1", true, false},      {" yes", nullptr, false, true},
        {"T", nullptr, false, true},   {"no", nullptr, true, false}, {nullptr, "1", false, true},
        {nullptr, "0", true, true},    {nullptr, "0", false, false}, {nullptr, nullptr, true, true},
        {nullptr, nullptr, false, false},
    };
    for (const PaneCase& c : cases)
    {
        juce::XmlElement element("PluginState");
        // A null leaves the attribute out altogether, which is not the same as setting an empty
        // one.
        if (c.open != nullptr)
            element.setAttribute("AdvancedPaneOpen", c.open);
        if (c.isOpen != nullptr)
            element.setAttribute("AdvancedPaneIsOpen", c.isOpen);
        WYNPluginState state;
        state.replaceElement(element);
        EXPECT_EQ(state.isAdvancedPaneOpen(c.preference), c.expected)
            << (c.open ? c.open : "-") << " " << (c.isOpen ? c.isOpen : "-") << " " << c.preference;
    }

    WYNPluginState state;
    // Closing writes both attributes. The "0" in AdvancedPaneOpen is what overrules the preference
    // below; the other attribute's "0" alone would let the pane open.
    state.setAdvancedPaneOpen(0);
    EXPECT_EQ(state.getStateElement().getStringAttribute("AdvancedPaneOpen"), "0");
    EXPECT_EQ(state.getStateElement().getStringAttribute("AdvancedPaneIsOpen"), "0");
    EXPECT_FALSE(state.isAdvancedPaneOpen(true));
}
