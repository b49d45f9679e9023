// The built LV2 binary as a plain LV2 host drives it (no JUCE on this side): the control output
// carries a patch:Set for every parameter after the first blocks, and again after the host asks
// with a patch:Get, with the values the plug-in uses.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Loads the built plug-in with dlopen, gives it the features and ports it runs with, and talks to
// it through atom messages. A block run writes an input sequence, calls the plug-in and decodes
// the patch:Set replies into a map from property URI to value; collecting repeats that for a
// second and merges the maps. One URID map serves both sides, so the numeric ids in the buffers
// mean the same to host and plug-in. The tests check that the host is ready first, then drain
// earlier reports before they trigger and collect the next ones.
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        // Ids start at 1 because LV2 reserves 0 as "no URID". emplace leaves an existing entry
        // alone, so a URI mapped twice keeps its first id, and as entries are not removed, size +
        // 1 is unused: the first URI gets 1, the second 2.
        const auto [it, added] = mUrids.emplace(uri, LV2_URID(mUrids.size() + 1));
        return it->second;
    }
    std::string unmap(LV2_URID urid) const
    {
        for (const auto& [uri, id] : mUrids)
            if (id == urid)
                return uri;
        // An id that was not handed out gives an empty string, not an error.
        return {};
    }
    static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri)
    {
        // LV2 takes a plain function pointer, so the map object travels as the handle that the
        // host's constructor puts in mMap.
        return static_cast<UridMap*>(handle)->map(uri);
    }

private:
    std::map<std::string, LV2_URID> mUrids;
};

// An atom sequence buffer, 8-byte aligned.
struct Sequence
{
    // The size is in bytes and should be a multiple of 8, as the division rounds down: 4096 bytes
    // become 512 zeroed words.
    explicit Sequence(std::size_t bytes) : words(bytes / 8) {}
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
    std::vector<uint64_t> words;
};

class Lv2Host
{
public:
    static constexpr uint32_t kBlock = 256;

    // Each failing step returns early and leaves mInstance null, which ready() reports; a test
    // must check that before it runs a block.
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
        // The option holds a pointer to mBlockLength, not its value, so the number is a member
        // that lives as long as the instance.
        mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, mUrids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       mUrids.map(LV2_ATOM__Int), &mBlockLength};
        // A zeroed entry ends the options array.
        mOptions[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mFeatureList = {{LV2_URID__map, &mMap}, {LV2_BUF_SIZE__boundedBlockLength, nullptr}, {LV2_OPTIONS__options, mOptions}};
        // Pointers into mFeatureList are taken once the list is complete; adding to it later could
        // move the elements and leave these pointers dangling.
        for (auto& f : mFeatureList)
            mFeatures.push_back(&f);
        // The plug-in finds the end of the feature array by this null pointer.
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
        // Activation comes after the ports are connected and before the first run.
        mDescriptor->activate(mInstance);
    }

    // The order matters: the instance is deactivated, then cleaned up, and the library is closed
    // last because the descriptor and its functions live inside it.
    ~Lv2Host()
    {
        if (mInstance != nullptr)
        {
            mDescriptor->deactivate(mInstance);
            mDescriptor->cleanup(mInstance);
        }
        if (mLibrary != nullptr)
            ::dlclose(mLibrary);
    }

    bool ready() const { return mInstance != nullptr; }

    // Runs one block, with a patch:Get in the control input when asked, and returns the values of
    // the patch:Set messages the plug-in wrote (property URI -> value).
    std::map<std::string, float> run(bool patchGet, const std::string& setProperty = {}, float setValue = 0.0f)
    {
        LV2_Atom_Sequence* in = mInput.get();
        in->atom.type = mUrids.map(LV2_ATOM__Sequence);
        // An atom's size leaves out its own 8-byte header, so an empty sequence has size 8, just
        // the sequence body.
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body = {0, 0};
        if (!setProperty.empty())
        {
            // A patch:Set object: (patch:property, a URID) and (patch:value, a float).
            struct PatchSet
            {
                // The fields are laid out as the message lies in memory: a 16-byte event header,
                // an 8-byte object body, then two properties of 16 bytes plus a 4-byte value and 4
                // bytes of padding, 72 bytes in total.
                LV2_Atom_Event event;
                LV2_Atom_Object_Body object;
                LV2_Atom_Property_Body propertyKey;
                uint32_t property, padding;
                LV2_Atom_Property_Body valueKey;
                float value, padding2;
            } set{};
            set.event.body.type = mUrids.map(LV2_ATOM__Object);
            // The event header is not counted: 72 - 16 = 56.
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
            // The size counts from the sequence body, so body + size is the end of what is written
            // so far. The Get lands at byte 16 of an empty buffer, or after the 72 bytes of a Set
            // when both are sent.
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
        // LV2 has the host announce the output's capacity as a Chunk before the run; the plug-in
        // overwrites this header with its own sequence, so it is set again for each block. For
        // 65536 bytes the capacity is 65528.
        out->atom.type = mUrids.map(LV2_ATOM__Chunk);
        out->atom.size = uint32_t(mOutput.words.size() * 8 - sizeof(LV2_Atom));
        mDescriptor->run(mInstance, kBlock);

        std::map<std::string, float> sets;
        const auto* at = reinterpret_cast<const uint8_t*>(&out->body + 1);
        const auto* end = reinterpret_cast<const uint8_t*>(&out->body) + out->atom.size;
        // Stops when less than an event header remains, so an empty sequence gives an empty map.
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
                    // The value's size is rounded up to 8 to reach the next property: a 4-byte
                    // float advances 16 + 8 = 24 bytes.
                    p += sizeof(LV2_Atom_Property_Body) + ((prop->value.size + 7u) & ~7u);
                }
                // A property set twice in one block keeps its later value.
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
            // assign copies the bytes, with their exact length, and replaces what an earlier call
            // put there.
            static_cast<std::string*>(handle)->assign(static_cast<const char*>(value), size);
            return LV2_STATE_SUCCESS;
        };
        state()->save(mInstance, put, &stored, LV2_STATE_IS_POD, mFeatures.data());
        return stored;
    }
    void restore(std::string& stored)
    {
        // Just a pointer is kept, and the callback hands out the string's own bytes, so the
        // caller's string must stay alive and unchanged during the restore.
        mRestoring = &stored;
        const auto get = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                            uint32_t* flags) -> const void* {
            auto* host = static_cast<Lv2Host*>(handle);
            // The key is recognised by a part of its URI; for other keys null tells the plug-in
            // that nothing is stored.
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
        // The loop lasts the full second even after reports arrive, so values spread over several
        // blocks are gathered; a later value for a property replaces the earlier one.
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
    // mMap points at this member, so a host object must not be copied or moved once constructed.
    UridMap mUrids;
    LV2_URID_Map mMap{};
    int32_t mBlockLength = 0;
    LV2_Options_Option mOptions[2]{};
    std::vector<LV2_Feature> mFeatureList;
    std::vector<const LV2_Feature*> mFeatures;
    // Buffers 0 and 1 are the inputs and stay at zero, so the plug-in is fed silence; 2 and 3 take
    // its output.
    std::vector<float> mAudio[4] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock),
                                    std::vector<float>(kBlock)};
    Sequence mInput{4096};
    Sequence mOutput{1 << 16};
    float mLatency = 0.0f, mFreeWheeling = 0.0f, mEnabled = 1.0f;
};

const std::string parameterUri(int index)
{
    return "https://tovarine.com/plugins/kl52:p" + std::to_string(index);
}

TEST(Lv2HostQueries, EveryValueAtTheStartAndAfterAPatchGet)
{
    Lv2Host host;
    ASSERT_TRUE(host.ready());

    const auto atStart = host.collect(false);
    EXPECT_EQ(atStart.size(), 71u) << "patch:Set messages after the first blocks";
    // at() throws for a missing key, so the test stops here with a clear failure instead.
    ASSERT_TRUE(atStart.count(parameterUri(2)));
    EXPECT_FLOAT_EQ(atStart.at(parameterUri(2)), 900.0f) << "A: Time";
    EXPECT_FLOAT_EQ(atStart.at(parameterUri(16)), 50.0f) << "Feedback";

    // The first collection has drained the starting values, so an empty result shows that they are
    // not sent repeatedly.
    EXPECT_TRUE(host.collect(false).empty()) << "nothing new, nothing reported";

    const auto answered = host.collect(true);
    EXPECT_EQ(answered.size(), 71u) << "patch:Set messages after a patch:Get";
    // Compares the URIs and the exact float values, beyond the count checked above.
    EXPECT_EQ(answered, atStart);
}

// A state the host restores is reported whole: A: Time set to 500 through the host, stored, set to
// 700, then the stored state restored; the host is told 500 (and every other value).
TEST(Lv2HostQueries, EveryValueAfterAStateIsRestored)
{
    Lv2Host host;
    ASSERT_TRUE(host.ready());
    // Takes the starting reports out of the way, so that they can't be mistaken for the result of
    // a later step.
    host.collect(false);
    host.run(false, parameterUri(2), 500.0f);
    // Gives the plug-in a second of blocks to take in 500 before its state is saved.
    host.collect(false);
    std::string stored = host.store();
    ASSERT_FALSE(stored.empty());
    host.run(false, parameterUri(2), 700.0f);
    // Reports caused by the change to 700 are discarded here, so what is collected after the
    // restore comes from the restore.
    host.collect(false);

    host.restore(stored);
    const auto restored = host.collect(false);
    EXPECT_EQ(restored.size(), 71u) << "patch:Set messages after a restore";
    ASSERT_TRUE(restored.count(parameterUri(2)));
    EXPECT_FLOAT_EQ(restored.at(parameterUri(2)), 500.0f) << "A: Time as stored";
}

} // namespace
