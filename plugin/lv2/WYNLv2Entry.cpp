// The LV2 entry points: JUCE's plug-in and UI descriptors with the parameters as control ports.
//
// JUCE's LV2 wrapper offers the parameters as patch properties, which many hosts never read back
// from a plug-in (their controls stay at what they set, or at 0). Every LV2 host reads control
// ports, so each of the 71 parameters is a control input port here (the Turtle files describe
// them: plugin/tools/qzv_lv2_metadata.cpp), numbered after JUCE's own ports:
// - the plug-in: before JUCE's run, each port whose value changed since the block before (for the
//   first block: whose value is not its declared default) is set on its parameter, so the host's
//   value is what plays; after it, the patch:Set messages JUCE writes for the parameters are taken
//   out of the control output, since no host knows those properties any more;
// - the UI: an input port belongs to the host, so a value the plug-in took from elsewhere (the
//   editor, a preset, undo, a state, a link, a refused value) reaches the host's control through
//   the UI's port writes, from the UI's idle callback, with the editor's gestures as touches.
//   Without a UI open, the host's control keeps its value until the host moves it.
//
// The build renames JUCE's lv2_descriptor and lv2ui_descriptor (plugin/CMakeLists.txt); these
// hand out copies of them whose calls go through here first. The handles stay JUCE's own, so its
// state interface, and its UI's reach into the instance (instance-access), work unchanged. What
// this side keeps per handle sits in fixed tables, read without locks.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "plugin/WYNAudioProcessor.h"

extern "C" const LV2_Descriptor* qzv_juce_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* qzv_juce_lv2ui_descriptor(uint32_t index);

namespace
{

constexpr std::size_t kParameters = parameterCount;
// JUCE's ports after the audio ones: control input and output, latency, free-wheeling, enabled.
constexpr uint32_t kControlOutputAfterAudio = 1;
constexpr uint32_t kParameterPortsAfterAudio = 5;
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// What this side keeps of one plug-in instance. A slot is claimed by instantiate and freed by
// cleanup, the only calls that write its handle (in `handles`, below); the audio class
// (connect_port, run) and the UI only read it.
struct Instance
{
    WYNAudioProcessor* processor = nullptr;
    uint32_t controlOutputPort = UINT32_MAX;
    uint32_t firstParameterPort = UINT32_MAX;
    LV2_URID atomSequence = 0, atomObject = 0, atomBlank = 0, patchSet = 0;
    std::atomic<LV2_Atom_Sequence*> controlOutput{nullptr};
    std::array<std::atomic<const float*>, kParameters> ports{};
    // Each port's value as the latest block read it.
    std::array<std::atomic<float>, kParameters> hostValues{};
    // Odd while a block sets ports' values on their parameters: the UI then compares nothing.
    std::atomic<uint32_t> applying{0};
};

// Instances beyond the table run as JUCE's wrapper alone (parameters at their defaults, the
// ports unread).
constexpr std::size_t kSlots = 256;
std::array<Instance, kSlots> instances;
// Slot k's handle (null: free). Apart from the slots, so that finding one, on every call of every
// instance, reads a few cache lines instead of a line of each slot before it.
std::array<std::atomic<LV2_Handle>, kSlots> handles{};

Instance* find(LV2_Handle handle)
{
    if (handle == nullptr)
        return nullptr;
    for (std::size_t k = 0; k < kSlots; ++k)
        if (handles[k].load(std::memory_order_acquire) == handle)
            return &instances[k];
    return nullptr;
}

const LV2_Descriptor& juceDescriptor()
{
    return *qzv_juce_lv2_descriptor(0);
}

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

LV2_URID map(const LV2_Feature* const* features, const char* uri)
{
    const auto* m = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    return m != nullptr ? m->map(m->handle, uri) : 0;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    LV2_Handle handle = juceDescriptor().instantiate(&juceDescriptor(), rate, bundle, features);
    WYNAudioProcessor* processor = WYNAudioProcessor::lastConstructedOnThisThread();
    if (handle == nullptr || processor == nullptr)
        return handle;
    for (std::size_t k = 0; k < kSlots; ++k)
    {
        LV2_Handle expected = nullptr;
        if (!handles[k].compare_exchange_strong(expected, handle))
            continue;
        Instance& i = instances[k];
        i.processor = processor;
        // JUCE's port order: the audio inputs and outputs, then its control ports.
        const auto audioPorts = uint32_t(processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        i.controlOutputPort = audioPorts + kControlOutputAfterAudio;
        i.firstParameterPort = audioPorts + kParameterPortsAfterAudio;
        i.atomSequence = map(features, LV2_ATOM__Sequence);
        i.atomObject = map(features, LV2_ATOM__Object);
        i.atomBlank = map(features, LV2_ATOM__Blank);
        i.patchSet = map(features, LV2_PATCH__Set);
        i.controlOutput.store(nullptr);
        // The host's ports start at the defaults the bundle declares, as the plug-in's values do:
        // a port the host leaves there does not replace a value the plug-in took from a state.
        for (std::size_t p = 0; p < kParameters; ++p)
        {
            i.ports[p].store(nullptr);
            i.hostValues[p].store(parameterSpecs[p].mDefaultValue);
        }
        break;
    }
    return handle;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (Instance* i = find(handle))
    {
        if (port >= i->firstParameterPort && port - i->firstParameterPort < kParameters)
        {
            i->ports[port - i->firstParameterPort].store(static_cast<const float*>(data), std::memory_order_relaxed);
            return;
        }
        if (port == i->controlOutputPort)
            i->controlOutput.store(static_cast<LV2_Atom_Sequence*>(data), std::memory_order_relaxed);
    }
    juceDescriptor().connect_port(handle, port, data);
}

// Audio thread: each port whose value changed since the block before sets its parameter, as JUCE's wrapper sets a parameter from a host's patch:Set (through
// JUCE's listener calls, which take the processor's listener lock). A value that is already the
// parameter's (the host sending back what the UI wrote) is left alone.
void applyPorts(Instance& i)
{
    i.applying.fetch_add(1, std::memory_order_acq_rel);
    for (std::size_t p = 0; p < kParameters; ++p)
    {
        const float* port = i.ports[p].load(std::memory_order_relaxed);
        if (port == nullptr)
            continue;
        const float value = *port;
        if (!std::isfinite(value) || value == i.hostValues[p].load(std::memory_order_relaxed))
            continue;
        i.hostValues[p].store(value, std::memory_order_relaxed);
        WYNAudioParameter* parameter = i.processor->getParameterByIndex(int(p));
        const auto& range = parameter->getNormalisableRange();
        const float plain = std::clamp(value, range.start, range.end);
        if (parameter->convertFrom0to1(parameter->getValue()) != plain)
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    i.applying.fetch_add(1, std::memory_order_release);
}

// Audio thread: takes JUCE's patch:Set messages out of the control output, keeping every other
// event in its order. Bounded by the events JUCE wrote.
void dropParameterMessages(const Instance& i)
{
    LV2_Atom_Sequence* output = i.controlOutput.load(std::memory_order_relaxed);
    if (output == nullptr || output->atom.type != i.atomSequence || i.patchSet == 0 ||
        output->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return;
    auto* body = reinterpret_cast<uint8_t*>(&output->body);
    uint8_t* const end = body + output->atom.size;
    uint8_t* read = body + sizeof(LV2_Atom_Sequence_Body);
    uint8_t* write = read;
    while (read + sizeof(LV2_Atom_Event) <= end)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(read);
        const std::size_t length =
            std::min<std::size_t>(sizeof(LV2_Atom_Event) + ((event->body.size + 7u) & ~7u), std::size_t(end - read));
        const LV2_Atom& atom = event->body;
        const bool parameterMessage = (atom.type == i.atomObject || atom.type == i.atomBlank) &&
                                      atom.size >= sizeof(LV2_Atom_Object_Body) &&
                                      reinterpret_cast<const LV2_Atom_Object*>(&atom)->body.otype == i.patchSet;
        if (!parameterMessage)
        {
            if (write != read)
                std::memmove(write, read, length);
            write += length;
        }
        read += length;
    }
    output->atom.size = uint32_t(write - body);
}

void run(LV2_Handle handle, uint32_t frames)
{
    Instance* i = find(handle);
    if (i != nullptr)
        applyPorts(*i);
    juceDescriptor().run(handle, frames);
    if (i != nullptr)
        dropParameterMessages(*i);
}

void cleanup(LV2_Handle handle)
{
    if (Instance* i = find(handle))
    {
        handles[std::size_t(i - instances.data())].store(nullptr, std::memory_order_release);
        i->processor = nullptr;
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

// ---------------------------------------------------------------------------------------------
// The UI

const LV2UI_Descriptor& juceUiDescriptor()
{
    return *qzv_juce_lv2ui_descriptor(0);
}

// The editor's gestures, as the processor reports them (message thread for the editor's own;
// any thread in general: atomics only).
class GestureListener : public juce::AudioProcessorListener
{
public:
    static constexpr uint8_t kBegan = 1, kEnded = 2;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { mark(index, kBegan); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { mark(index, kEnded); }

    uint8_t take(std::size_t index) noexcept { return mEvents[index].exchange(0); }

private:
    void mark(int index, uint8_t event) noexcept
    {
        if (index >= 0 && std::size_t(index) < kParameters)
            mEvents[std::size_t(index)].fetch_or(event);
    }

    std::array<std::atomic<uint8_t>, kParameters> mEvents{};
};

// One open UI; claimed by its instantiate, freed by its cleanup (the host's UI thread).
struct Ui
{
    std::atomic<LV2UI_Handle> handle{nullptr};
    Instance* instance = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    GestureListener gestures;
    // The value last written to each port while the host's value still differs (else none).
    std::array<float, kParameters> written{};
    std::array<bool, kParameters> touching{};
};

std::array<Ui, 64> uis;

Ui* findUi(LV2UI_Handle handle)
{
    if (handle == nullptr)
        return nullptr;
    for (Ui& u : uis)
        if (u.handle.load(std::memory_order_acquire) == handle)
            return &u;
    return nullptr;
}

// Two plain values a host shows alike: the value curves' round trip moves a value by a few units
// of its last place, which must not read as a change.
bool sameValue(float a, float b, const juce::NormalisableRange<float>& range)
{
    return std::abs(a - b) <= 1.0e-5f * (range.end - range.start);
}

// UI thread: tells the host each parameter value the plug-in uses that its control does not show
// (skipped while a block is setting ports' values).
void reportToHost(Ui& ui)
{
    Instance& i = *ui.instance;
    if (i.processor == nullptr || ui.write == nullptr)
        return;
    std::array<uint8_t, kParameters> gestures{};
    for (std::size_t p = 0; p < kParameters; ++p)
        gestures[p] = ui.gestures.take(p);

    const uint32_t before = i.applying.load(std::memory_order_acquire);
    std::array<float, kParameters> values{};
    std::array<bool, kParameters> send{};
    if ((before & 1u) == 0)
        for (std::size_t p = 0; p < kParameters; ++p)
        {
            const float host = i.hostValues[p].load(std::memory_order_relaxed);
            if (i.ports[p].load(std::memory_order_relaxed) == nullptr)
                continue;
            WYNAudioParameter* parameter = i.processor->getParameterByIndex(int(p));
            const auto& range = parameter->getNormalisableRange();
            const float plain = parameter->convertFrom0to1(parameter->getValue());
            if (sameValue(plain, host, range))
                ui.written[p] = kNoValue;
            else if (std::isnan(ui.written[p]) || !sameValue(plain, ui.written[p], range))
            {
                values[p] = plain;
                send[p] = true;
            }
        }
    const bool consistent = (before & 1u) == 0 && i.applying.load(std::memory_order_acquire) == before;

    for (std::size_t p = 0; p < kParameters; ++p)
    {
        const uint32_t port = i.firstParameterPort + uint32_t(p);
        if ((gestures[p] & GestureListener::kBegan) != 0 && !ui.touching[p] && ui.touch != nullptr)
        {
            ui.touch->touch(ui.touch->handle, port, true);
            ui.touching[p] = true;
        }
        if (consistent && send[p])
        {
            ui.write(ui.controller, port, sizeof(float), 0, &values[p]);
            ui.written[p] = values[p];
        }
        if ((gestures[p] & GestureListener::kEnded) != 0 && ui.touching[p])
        {
            ui.touch->touch(ui.touch->handle, port, false);
            ui.touching[p] = false;
        }
    }
}

LV2UI_Handle uiInstantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    LV2UI_Handle handle =
        juceUiDescriptor().instantiate(&juceUiDescriptor(), pluginUri, bundle, write, controller, widget, features);
    Instance* instance = find(const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI)));
    if (handle == nullptr || instance == nullptr || instance->processor == nullptr)
        return handle;
    for (Ui& u : uis)
    {
        if (u.handle.load() != nullptr)
            continue;
        u.instance = instance;
        u.write = write;
        u.controller = controller;
        u.touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
        u.written.fill(kNoValue);
        u.touching.fill(false);
        for (std::size_t p = 0; p < kParameters; ++p)
            u.gestures.take(p);
        instance->processor->addListener(&u.gestures);
        u.handle.store(handle, std::memory_order_release);
        break;
    }
    return handle;
}

void uiCleanup(LV2UI_Handle handle)
{
    if (Ui* u = findUi(handle))
    {
        if (u->instance->processor != nullptr)
            u->instance->processor->removeListener(&u->gestures);
        for (std::size_t p = 0; p < kParameters; ++p)
            if (u->touching[p] && u->touch != nullptr)
                u->touch->touch(u->touch->handle, u->instance->firstParameterPort + uint32_t(p), false);
        u->instance = nullptr;
        u->handle.store(nullptr, std::memory_order_release);
    }
    juceUiDescriptor().cleanup(handle);
}

void uiPortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    juceUiDescriptor().port_event(handle, port, size, protocol, buffer);
}

// The idle callback JUCE's UI needs (its message loop runs in it), then the values for the host.
int uiIdle(LV2UI_Handle handle)
{
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(juceUiDescriptor().extension_data(LV2_UI__idleInterface));
    const int result = idle != nullptr ? idle->idle(handle) : 0;
    if (Ui* u = findUi(handle))
        reportToHost(*u);
    return result;
}

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idle{uiIdle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idle;
    return juceUiDescriptor().extension_data(uri);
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

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    if (qzv_juce_lv2ui_descriptor(index) == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor{juceUiDescriptor().URI, uiInstantiate, uiCleanup, uiPortEvent,
                                             uiExtensionData};
    return &descriptor;
}
