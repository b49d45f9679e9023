// The LV2 entry point: JUCE's plug-in descriptor with one addition, an answer to a host's
// patch:Get. JUCE's LV2 wrapper offers the parameters as patch properties but reads only patch:Set
// from the host; a host that asks for the properties' values (patch:Get, with no property: all of
// them) is answered with a patch:Set for every parameter after the block that brought the request.
//
// The build renames JUCE's own lv2_descriptor (plugin/CMakeLists.txt); this one hands out a copy of
// it whose run looks through the control input first. The handle stays JUCE's own, so its state
// interface and its UI (which reaches the instance through instance-access) work unchanged; what
// run needs per handle (the control input, the processor) sits in a fixed table, read without
// locks.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include "plugin/WYNAudioProcessor.h"

extern "C" const LV2_Descriptor* qzv_juce_lv2_descriptor(uint32_t index);

namespace
{

// What run needs of one instance. A slot is claimed by instantiate and freed by cleanup, the only
// calls that write the handle; connect_port and run (the audio class) only read it.
struct Instance
{
    std::atomic<LV2_Handle> handle{nullptr};
    std::atomic<const LV2_Atom_Sequence*> control{nullptr};
    WYNAudioProcessor* processor = nullptr;
    uint32_t controlPort = UINT32_MAX;
    LV2_URID atomObject = 0, atomBlank = 0, patchGet = 0;
};

// Instances beyond the table run as JUCE's wrapper alone: without answers to patch:Get.
std::array<Instance, 256> instances;

Instance* find(LV2_Handle handle)
{
    for (Instance& i : instances)
        if (i.handle.load(std::memory_order_acquire) == handle)
            return &i;
    return nullptr;
}

const LV2_Descriptor& juceDescriptor()
{
    return *qzv_juce_lv2_descriptor(0);
}

LV2_URID map(const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
        {
            const auto* m = static_cast<const LV2_URID_Map*>((*f)->data);
            return m->map(m->handle, uri);
        }
    return 0;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    LV2_Handle handle = juceDescriptor().instantiate(&juceDescriptor(), rate, bundle, features);
    WYNAudioProcessor* processor = WYNAudioProcessor::lastConstructedOnThisThread();
    if (handle == nullptr || processor == nullptr)
        return handle;
    for (Instance& i : instances)
    {
        LV2_Handle expected = nullptr;
        if (!i.handle.compare_exchange_strong(expected, handle))
            continue;
        i.processor = processor;
        // JUCE's port order: the audio inputs and outputs, then the control input.
        i.controlPort = uint32_t(processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        i.atomObject = map(features, LV2_ATOM__Object);
        i.atomBlank = map(features, LV2_ATOM__Blank);
        i.patchGet = map(features, LV2_PATCH__Get);
        i.control.store(nullptr);
        break;
    }
    return handle;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (Instance* i = find(handle); i != nullptr && port == i->controlPort)
        i->control.store(static_cast<const LV2_Atom_Sequence*>(data), std::memory_order_relaxed);
    juceDescriptor().connect_port(handle, port, data);
}

void run(LV2_Handle handle, uint32_t frames)
{
    if (Instance* i = find(handle); i != nullptr && i->patchGet != 0)
        if (const LV2_Atom_Sequence* control = i->control.load(std::memory_order_relaxed))
        {
            // The events follow the sequence's body, each padded to 8 bytes.
            const auto* at = reinterpret_cast<const uint8_t*>(&control->body + 1);
            const auto* end = reinterpret_cast<const uint8_t*>(&control->body) + control->atom.size;
            while (at + sizeof(LV2_Atom_Event) <= end)
            {
                const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
                const LV2_Atom& body = event->body;
                if ((body.type == i->atomObject || body.type == i->atomBlank) && body.size >= sizeof(LV2_Atom_Object_Body) &&
                    reinterpret_cast<const LV2_Atom_Object*>(&body)->body.otype == i->patchGet)
                    i->processor->requestHostReportOfAllParameters();
                at += sizeof(LV2_Atom_Event) + ((body.size + 7u) & ~7u);
            }
        }
    juceDescriptor().run(handle, frames);
}

void cleanup(LV2_Handle handle)
{
    if (Instance* i = find(handle))
    {
        i->processor = nullptr;
        i->control.store(nullptr);
        i->handle.store(nullptr, std::memory_order_release);
    }
    juceDescriptor().cleanup(handle);
}

void activate(LV2_Handle handle)
{
    juceDescriptor().activate(handle);
}

void deactivate(LV2_Handle handle)
{
    juceDescriptor().deactivate(handle);
}

const void* extensionData(const char* uri)
{
    return juceDescriptor().extension_data(uri);
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (qzv_juce_lv2_descriptor(index) == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{juceDescriptor().URI, instantiate, connectPort, activate,
                                           run,        deactivate,  cleanup,     extensionData};
    return &descriptor;
}
