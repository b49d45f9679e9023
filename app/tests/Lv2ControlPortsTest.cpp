// The built LV2 binary as a plain LV2 host drives it (no JUCE on this side): the parameters are
// control ports, whose values play; the control output carries no parameter messages; and the
// plug-in's UI writes the values the plug-in uses (a restored state, a refused value) to the
// host's ports.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include "ui/tests/harness/XvfbDisplay.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto [it, added] = mUrids.emplace(uri, LV2_URID(mUrids.size() + 1));
        return it->second;
    }
    std::string unmap(LV2_URID urid) const
    {
        for (const auto& [uri, id] : mUrids)
            if (id == urid)
                return uri;
        return {};
    }
    static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*>(handle)->map(uri);
    }

private:
    std::map<std::string, LV2_URID> mUrids;
};

// An atom sequence buffer, 8-byte aligned.
struct Sequence
{
    explicit Sequence(std::size_t bytes) : words(bytes / 8) {}
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
    std::vector<uint64_t> words;
};

class Lv2Host
{
public:
    static constexpr uint32_t kBlock = 256;

    Lv2Host()
    {
        mLibrary = ::dlopen(QZV_LV2_BUNDLE "/libKL52.so", RTLD_NOW | RTLD_LOCAL);
        if (mLibrary == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(::dlsym(mLibrary, "lv2_descriptor"));
        mDescriptor = entry != nullptr ? entry(0) : nullptr;
        if (mDescriptor == nullptr)
            return;
        mMap = {&mUrids, &UridMap::callback};
        mBlockLength = int32_t(kBlock);
        mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, mUrids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       mUrids.map(LV2_ATOM__Int), &mBlockLength};
        mOptions[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mFeatureList = {{LV2_URID__map, &mMap}, {LV2_BUF_SIZE__boundedBlockLength, nullptr}, {LV2_OPTIONS__options, mOptions}};
        for (auto& f : mFeatureList)
            mFeatures.push_back(&f);
        mFeatures.push_back(nullptr);
        mInstance = mDescriptor->instantiate(mDescriptor, 48000.0, QZV_LV2_BUNDLE, mFeatures.data());
        if (mInstance == nullptr)
            return;
        // JUCE's port order: two audio inputs, two outputs, control in and out, latency,
        // free-wheeling, enabled.
        for (uint32_t port = 0; port < 4; ++port)
            mDescriptor->connect_port(mInstance, port, mAudio[port].data());
        mDescriptor->connect_port(mInstance, 4, mInput.get());
        mDescriptor->connect_port(mInstance, 5, mOutput.get());
        mDescriptor->connect_port(mInstance, 6, &mLatency);
        mDescriptor->connect_port(mInstance, 7, &mFreeWheeling);
        mDescriptor->connect_port(mInstance, 8, &mEnabled);
        // The parameters' ports follow, p0..p70, at the plug-in's defaults as the bundle declares
        // them (Mix 50 %, Feedback 50 %, A: Time 900, Pan Link A/B on, A: Panner -100, B: 100).
        mPorts.fill(0.0f);
        mPorts[0] = mPorts[1] = mPorts[6] = mPorts[23] = mPorts[28] = mPorts[32] = mPorts[41] = mPorts[44] = 1.0f;
        mPorts[2] = 900.0f;
        mPorts[16] = mPorts[18] = 50.0f;
        mPorts[35] = -100.0f;
        mPorts[36] = 100.0f;
        for (uint32_t p = 0; p < mPorts.size(); ++p)
            mDescriptor->connect_port(mInstance, kFirstParameterPort + p, &mPorts[p]);
        mDescriptor->activate(mInstance);
    }

    ~Lv2Host()
    {
        closeUi();
        if (mInstance != nullptr)
        {
            mDescriptor->deactivate(mInstance);
            mDescriptor->cleanup(mInstance);
        }
        if (mLibrary != nullptr)
            ::dlclose(mLibrary);
    }

    bool ready() const { return mInstance != nullptr; }

    static constexpr uint32_t kFirstParameterPort = 9;
    float& port(int parameter) { return mPorts.at(std::size_t(parameter)); }
    // The audio of the latest block, left channel; the next block's input, both channels.
    const std::vector<float>& output() const { return mAudio[2]; }
    void setInput(float first) { std::fill(mAudio[0].begin(), mAudio[0].end(), 0.0f);
                                 std::fill(mAudio[1].begin(), mAudio[1].end(), 0.0f);
                                 mAudio[0][0] = mAudio[1][0] = first; }

    // The plug-in's UI, open on the X server in DISPLAY inside a window of ours; its port writes
    // (port index -> latest value) and touches. Runs the UI's idle callback when asked.
    bool openUi()
    {
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(::dlsym(mLibrary, "lv2ui_descriptor"));
        mUiDescriptor = entry != nullptr ? entry(0) : nullptr;
        mX = ::XOpenDisplay(nullptr);
        if (mUiDescriptor == nullptr || mX == nullptr)
            return false;
        mParent = ::XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, 1200, 800, 0, 0, 0);
        ::XMapWindow(mX, mParent);
        ::XFlush(mX);
        mTouch = {this, [](LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
                      static_cast<Lv2Host*>(handle)->mTouches.push_back({port, grabbed});
                  }};
        mUiFeatureList = {{LV2_URID__map, &mMap}, {LV2_INSTANCE_ACCESS_URI, mInstance},
                          {LV2_UI__parent, reinterpret_cast<void*>(mParent)}, {LV2_UI__touch, &mTouch}};
        for (auto& f : mUiFeatureList)
            mUiFeatures.push_back(&f);
        mUiFeatures.push_back(nullptr);
        LV2UI_Widget widget = nullptr;
        const auto write = [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                              const void* buffer) {
            if (protocol == 0 && size == sizeof(float))
                static_cast<Lv2Host*>(controller)->mWrites[port] = *static_cast<const float*>(buffer);
        };
        mUi = mUiDescriptor->instantiate(mUiDescriptor, mDescriptor->URI, QZV_LV2_BUNDLE, write, this, &widget,
                                         mUiFeatures.data());
        mIdle = static_cast<const LV2UI_Idle_Interface*>(mUiDescriptor->extension_data(LV2_UI__idleInterface));
        return mUi != nullptr && mIdle != nullptr;
    }
    void closeUi()
    {
        if (mUi != nullptr)
            mUiDescriptor->cleanup(mUi);
        mUi = nullptr;
        if (mX != nullptr)
        {
            ::XDestroyWindow(mX, mParent);
            ::XCloseDisplay(mX);
        }
        mX = nullptr;
    }
    // Blocks and idle callbacks for up to two seconds, until the UI wrote value to the port of
    // parameter (the host then takes it into the port, as hosts do); whether it did.
    bool uiWrites(int parameter, float value)
    {
        const uint32_t index = kFirstParameterPort + uint32_t(parameter);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until)
        {
            run(false);
            mIdle->idle(mUi);
            if (const auto it = mWrites.find(index); it != mWrites.end() && std::abs(it->second - value) < 1e-3f)
            {
                port(parameter) = it->second;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const std::map<uint32_t, float>& uiWrites() const { return mWrites; }
    void forgetUiWrites() { mWrites.clear(); }

    // Runs one block, with a patch:Get in the control input when asked, and returns the values of
    // the patch:Set messages the plug-in wrote (property URI -> value).
    std::map<std::string, float> run(bool patchGet, const std::string& setProperty = {}, float setValue = 0.0f)
    {
        LV2_Atom_Sequence* in = mInput.get();
        in->atom.type = mUrids.map(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body = {0, 0};
        if (!setProperty.empty())
        {
            // A patch:Set object: (patch:property, a URID) and (patch:value, a float).
            struct PatchSet
            {
                LV2_Atom_Event event;
                LV2_Atom_Object_Body object;
                LV2_Atom_Property_Body propertyKey;
                uint32_t property, padding;
                LV2_Atom_Property_Body valueKey;
                float value, padding2;
            } set{};
            set.event.body.type = mUrids.map(LV2_ATOM__Object);
            set.event.body.size = uint32_t(sizeof(PatchSet) - sizeof(LV2_Atom_Event));
            set.object.otype = mUrids.map(LV2_PATCH__Set);
            set.propertyKey.key = mUrids.map(LV2_PATCH__property);
            set.propertyKey.value = {sizeof(uint32_t), mUrids.map(LV2_ATOM__URID)};
            set.property = mUrids.map(setProperty.c_str());
            set.valueKey.key = mUrids.map(LV2_PATCH__value);
            set.valueKey.value = {sizeof(float), mUrids.map(LV2_ATOM__Float)};
            set.value = setValue;
            std::memcpy(reinterpret_cast<uint8_t*>(in + 1), &set, sizeof set);
            in->atom.size += uint32_t(sizeof set);
        }
        if (patchGet)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&in->body) + in->atom.size);
            event->time.frames = 0;
            event->body.type = mUrids.map(LV2_ATOM__Object);
            event->body.size = sizeof(LV2_Atom_Object_Body);
            auto* object = reinterpret_cast<LV2_Atom_Object_Body*>(event + 1);
            object->id = 0;
            object->otype = mUrids.map(LV2_PATCH__Get);
            in->atom.size += uint32_t(sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body));
        }
        LV2_Atom_Sequence* out = mOutput.get();
        out->atom.type = mUrids.map(LV2_ATOM__Chunk);
        out->atom.size = uint32_t(mOutput.words.size() * 8 - sizeof(LV2_Atom));
        mDescriptor->run(mInstance, kBlock);

        std::map<std::string, float> sets;
        const auto* at = reinterpret_cast<const uint8_t*>(&out->body + 1);
        const auto* end = reinterpret_cast<const uint8_t*>(&out->body) + out->atom.size;
        while (at + sizeof(LV2_Atom_Event) <= end)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype == mUrids.map(LV2_PATCH__Set))
            {
                // The object's properties: (key, context, value atom) each, padded to 8 bytes.
                const auto* p = reinterpret_cast<const uint8_t*>(&object->body + 1);
                const auto* objectEnd = reinterpret_cast<const uint8_t*>(&object->body) + object->atom.size;
                std::string property;
                float value = 0.0f;
                while (p + sizeof(LV2_Atom_Property_Body) <= objectEnd)
                {
                    const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(p);
                    if (prop->key == mUrids.map(LV2_PATCH__property))
                        property = mUrids.unmap(reinterpret_cast<const LV2_Atom_URID*>(&prop->value)->body);
                    else if (prop->key == mUrids.map(LV2_PATCH__value))
                        value = reinterpret_cast<const LV2_Atom_Float*>(&prop->value)->body;
                    p += sizeof(LV2_Atom_Property_Body) + ((prop->value.size + 7u) & ~7u);
                }
                sets[property] = value;
            }
            at += sizeof(LV2_Atom_Event) + ((event->body.size + 7u) & ~7u);
        }
        return sets;
    }

    // The plug-in's state through the LV2 state interface: its one property (JUCE's state string)
    // as stored, and restored from it.
    std::string store()
    {
        std::string stored;
        const auto put = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                            uint32_t) -> LV2_State_Status {
            static_cast<std::string*>(handle)->assign(static_cast<const char*>(value), size);
            return LV2_STATE_SUCCESS;
        };
        state()->save(mInstance, put, &stored, LV2_STATE_IS_POD, mFeatures.data());
        return stored;
    }
    void restore(std::string& stored)
    {
        mRestoring = &stored;
        const auto get = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                            uint32_t* flags) -> const void* {
            auto* host = static_cast<Lv2Host*>(handle);
            if (host->mUrids.unmap(key).find("StateString") == std::string::npos)
                return nullptr;
            *size = host->mRestoring->size();
            *type = host->mUrids.map(LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD;
            return host->mRestoring->data();
        };
        state()->restore(mInstance, get, this, 0, mFeatures.data());
    }

    // Blocks (with the plug-in's own message thread given time between them) until the plug-in has
    // reported something or a second has passed; what it reported.
    std::map<std::string, float> collect(bool patchGetFirst)
    {
        std::map<std::string, float> all = run(patchGetFirst);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& [property, value] : run(false))
                all[property] = value;
        }
        return all;
    }

private:
    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*>(mDescriptor->extension_data(LV2_STATE__interface));
    }

    std::string* mRestoring = nullptr;
    void* mLibrary = nullptr;
    const LV2_Descriptor* mDescriptor = nullptr;
    LV2_Handle mInstance = nullptr;
    UridMap mUrids;
    LV2_URID_Map mMap{};
    int32_t mBlockLength = 0;
    LV2_Options_Option mOptions[2]{};
    std::vector<LV2_Feature> mFeatureList;
    std::vector<const LV2_Feature*> mFeatures;
    std::vector<float> mAudio[4] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock),
                                    std::vector<float>(kBlock)};
    Sequence mInput{4096};
    Sequence mOutput{1 << 16};
    float mLatency = 0.0f, mFreeWheeling = 0.0f, mEnabled = 1.0f;
    std::array<float, 71> mPorts{};

    const LV2UI_Descriptor* mUiDescriptor = nullptr;
    LV2UI_Handle mUi = nullptr;
    const LV2UI_Idle_Interface* mIdle = nullptr;
    Display* mX = nullptr;
    Window mParent = 0;
    LV2UI_Touch mTouch{};
    std::vector<LV2_Feature> mUiFeatureList;
    std::vector<const LV2_Feature*> mUiFeatures;
    std::map<uint32_t, float> mWrites;

public:
    std::vector<std::pair<uint32_t, bool>> mTouches;
};

// The largest magnitude in the latest block's output.
float peak(const std::vector<float>& audio)
{
    float p = 0.0f;
    for (const float v : audio)
        p = std::max(p, std::abs(v));
    return p;
}

// An impulse through the plug-in at the ports' values, after half a second of silence for the
// values to settle: the dry impulse's level in the following blocks (the echoes come later).
float dryLevel(Lv2Host& host)
{
    host.setInput(0.0f);
    for (int b = 0; b < 100; ++b)
        host.run(false);
    host.setInput(1.0f);
    host.run(false);
    float level = peak(host.output());
    host.setInput(0.0f);
    for (int b = 0; b < 8; ++b)
    {
        host.run(false);
        level = std::max(level, peak(host.output()));
    }
    return level;
}

TEST(Lv2ControlPorts, TheHostsPortValuesPlay)
{
    Lv2Host host;
    ASSERT_TRUE(host.ready());
    host.port(18) = 0.0f;
    EXPECT_GT(dryLevel(host), 0.3f) << "Mix 0 %: the dry impulse";
    host.port(18) = 100.0f;
    EXPECT_LT(dryLevel(host), 1e-3f) << "Mix 100 %: no dry signal";
    host.port(18) = 0.0f;
    EXPECT_GT(dryLevel(host), 0.3f) << "Mix back at 0 %";
}

// The parameters are ports only: the plug-in sends no patch:Set for them, at the start (the
// first blocks) or when a port moves.
TEST(Lv2ControlPorts, NoParameterMessagesInTheControlOutput)
{
    Lv2Host host;
    ASSERT_TRUE(host.ready());
    EXPECT_TRUE(host.collect(false).empty());
    host.port(18) = 20.0f;
    EXPECT_TRUE(host.collect(false).empty());
}

// With the UI open, a value the plug-in took from elsewhere reaches the host's port through the
// UI's writes: a state restored (Mix 100 % while the port says 50), a value refused (B: Panner
// follows A: Panner while Pan Link A/B is on). Values the host set itself are not written back.
TEST(Lv2ControlPorts, TheUiWritesWhatPlaysToTheHostsPorts)
{
    XvfbDisplay display("1600x1000x24");
    ASSERT_TRUE(display.isRunning());
    Lv2Host host;
    ASSERT_TRUE(host.ready());
    host.port(18) = 100.0f;
    host.collect(false);
    std::string stored = host.store();
    ASSERT_FALSE(stored.empty());
    host.port(18) = 50.0f;
    host.collect(false);

    ASSERT_TRUE(host.openUi());
    host.port(16) = 20.0f;
    host.collect(false);
    host.forgetUiWrites();

    host.restore(stored);
    EXPECT_TRUE(host.uiWrites(18, 100.0f)) << "Mix as restored, written to its port";
    EXPECT_EQ(host.uiWrites().count(Lv2Host::kFirstParameterPort + 16), 1u)
        << "Feedback as restored (50 %), where the host had set 20";
    EXPECT_LT(dryLevel(host), 1e-3f) << "Mix 100 % plays";

    host.forgetUiWrites();
    host.port(36) = 20.0f;
    EXPECT_TRUE(host.uiWrites(36, 100.0f)) << "B: Panner refused while Pan Link A/B is on: its value written back";
    EXPECT_EQ(host.uiWrites().size(), 1u) << "only the value the host does not show";
}

} // namespace
