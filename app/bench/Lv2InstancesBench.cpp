// N instances of one LV2 plug-in in one process, run by one thread, as a plain lilv host would:
// resident memory and threads per instance, CPU per instance and the share of real time the one
// processing thread needs. Run by hand (app/bench/instances.sh runs it for KL52 and a reference).
//
//   qzv_lv2_instances_bench URI [--instances N] [--seconds S] [--rate R] [--block B] [--footprint C]
//                               [--cold C] [--paced 0|1]
//
// --footprint C: after the measured run, C more cycles, each after clearing the pages' referenced
// bits (/proc/self/clear_refs), and the memory a cycle touches: the process's referenced pages after
// it (/proc/self/smaps_rollup), per instance. Pages, not cache lines: a page read once counts whole.
// With QZV_FOOTPRINT_SMAPS=FILE, the last cycle's /proc/self/smaps goes to FILE (which mappings).
// --cold C: then C more cycles, each after writing 64 MB (more than the caches hold), timed, and
// right after each the same cycle again: the median cycle from cold caches and from warm ones,
// per instance. At many instances a cycle finds little of an instance in the caches, so what a
// block costs cold is what it costs there.
//
// LV2_PATH says where the bundles are (lilv's own rule). The blocks are paced to real time: after
// each block of every instance the thread sleeps until that block's time has passed, so the
// plug-ins' own threads get what they would get in a live host; a block cycle that takes longer
// than its time counts as late; each instance's block is timed too, and the summary shows the
// cycles' spread and each late cycle beside its longest block (qzv::bench::CycleLog), so that a
// cycle the machine held stands apart from one the work made late. With --paced 0 the cycles run
// back to back instead: what the blocks cost while nothing else runs between them, against which
// the paced figure shows what the pauses cost (caches other work used meanwhile). Input: white
// noise, the same in every instance.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/bench/ProcessMeasures.h"

namespace
{

struct UridMap
{
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<UridMap*>(handle);
        std::lock_guard lock(self->mutex);
        auto [it, added] = self->ids.try_emplace(uri, LV2_URID(self->ids.size() + 1));
        return it->second;
    }
};

using qzv::bench::now;
using qzv::bench::processCpuSeconds;
using qzv::bench::ProcessStatus;
using qzv::bench::readStatus;
using qzv::bench::threadCpuSeconds;

constexpr uint32_t kAtomCapacity = 65536;

struct Instance
{
    LilvInstance* lilv = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atomIn, atomOut;
};

struct Setup
{
    const char* uri = nullptr;
    uint32_t instances = 16;
    double seconds = 10.0;
    double rate = 48000.0;
    uint32_t block = 256;
    uint32_t footprintCycles = 0;
    uint32_t coldCycles = 0;
    bool paced = true;
};

// Kilobytes of the process's pages referenced since the last clear.
long referencedKb()
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long kb = -1;
    while (in >> key)
    {
        if (key == "Referenced:")
            in >> kb;
        std::getline(in, key);
    }
    return kb;
}

bool clearReferenced()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "1\n";
    out.flush();
    return bool(out);
}

bool parse(int argc, char** argv, Setup& s)
{
    if (argc < 2)
        return false;
    s.uri = argv[1];
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--instances")
            s.instances = uint32_t(std::max(1, std::atoi(value)));
        else if (key == "--seconds")
            s.seconds = std::max(0.5, std::atof(value));
        else if (key == "--rate")
            s.rate = std::max(8000.0, std::atof(value));
        else if (key == "--block")
            s.block = uint32_t(std::clamp(std::atoi(value), 1, 8192));
        else if (key == "--footprint")
            s.footprintCycles = uint32_t(std::clamp(std::atoi(value), 0, 100000));
        else if (key == "--paced")
            s.paced = std::atoi(value) != 0;
        else if (key == "--cold")
            s.coldCycles = uint32_t(std::clamp(std::atoi(value), 0, 100000));
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Setup setup;
    if (!parse(argc, argv, setup))
    {
        std::fprintf(stderr, "usage: %s URI [--instances N] [--seconds S] [--rate R] [--block B]\n", argv[0]);
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, setup.uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "no LV2 plug-in %s on LV2_PATH\n", setup.uri);
        return 4;
    }

    UridMap urids;
    LV2_URID_Map map{&urids, &UridMap::map};
    const int32_t block = int32_t(setup.block);
    const float rate = float(setup.rate);
    const LV2_URID intType = UridMap::map(&urids, LV2_ATOM__Int);
    const LV2_URID floatType = UridMap::map(&urids, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
         &block},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
         &block},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
         &block},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"),
         sizeof(float), floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const LV2_URID chunkType = UridMap::map(&urids, LV2_ATOM__Chunk);
    const LV2_URID sequenceType = UridMap::map(&urids, LV2_ATOM__Sequence);

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());

    const ProcessStatus base = readStatus();
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<double> instantiateMs;
    ProcessStatus afterOne;

    // Noise, the same block for every instance and every cycle (what the plug-ins hear is noise).
    std::vector<float> noise(setup.block);
    std::mt19937 random(52);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (float& x : noise)
        x = uniform(random);

    auto runCycle = [&](size_t count, qzv::bench::CycleLog* log = nullptr) {
        for (size_t i = 0; i < count; ++i)
        {
            Instance& in = *instances[i];
            for (auto& a : in.audioIn)
                std::memcpy(a.data(), noise.data(), noise.size() * sizeof(float));
            for (auto& a : in.atomIn)
            {
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a.data());
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            for (auto& a : in.atomOut)
            {
                auto* atom = reinterpret_cast<LV2_Atom*>(a.data());
                atom->size = kAtomCapacity - sizeof(LV2_Atom);
                atom->type = chunkType;
            }
            const double t0 = log != nullptr ? now() : 0.0;
            lilv_instance_run(in.lilv, setup.block);
            if (log != nullptr)
                log->block(now() - t0);
        }
    };

    for (uint32_t n = 0; n < setup.instances; ++n)
    {
        const double start = now();
        auto in = std::make_unique<Instance>();
        in->lilv = lilv_plugin_instantiate(plugin, setup.rate, features);
        if (in->lilv == nullptr)
        {
            std::fprintf(stderr, "instance %u failed to instantiate\n", n + 1);
            return 4;
        }
        in->controls.assign(ports, 0.0f);
        for (uint32_t p = 0; p < ports; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            void* where = nullptr;
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                auto& list = input ? in->audioIn : in->audioOut;
                list.emplace_back(setup.block, 0.0f);
                where = list.back().data();
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                auto& list = input ? in->atomIn : in->atomOut;
                list.emplace_back(kAtomCapacity, uint8_t(0));
                where = list.back().data();
            }
            else
            {
                // Control ports (and anything else) get a float; inputs at their defaults.
                in->controls[p] = input && lilv_port_is_a(plugin, port, controlClass) ? defaults[p] : 0.0f;
                where = &in->controls[p];
            }
            lilv_instance_connect_port(in->lilv, p, where);
        }
        lilv_instance_activate(in->lilv);
        instances.push_back(std::move(in));
        // The first block is part of getting an instance going.
        runCycle(instances.size());
        instantiateMs.push_back(1000.0 * (now() - start));
        if (n == 0)
        {
            // What the plug-in's own loading threads leave behind once they are done.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            afterOne = readStatus();
        }
    }

    // Every instance's background loading settles before the measured run.
    const uint32_t blocksPerSecond = uint32_t(setup.rate / setup.block);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (uint32_t b = 0; b < blocksPerSecond; ++b)
        runCycle(instances.size());
    const ProcessStatus loaded = readStatus();

    const uint64_t cycles = uint64_t(setup.seconds * setup.rate / setup.block);
    const double blockSeconds = double(setup.block) / setup.rate;
    qzv::bench::CycleLog log(cycles, instances.size());
    const double cpu0 = processCpuSeconds();
    const double thread0 = threadCpuSeconds();
    const double start = now();
    for (uint64_t c = 0; c < cycles; ++c)
    {
        const double t0 = now();
        runCycle(instances.size(), &log);
        log.cycle(now() - t0);
        const double deadline = start + double(c + 1) * blockSeconds;
        const double wait = deadline - now();
        if (wait > 0 && setup.paced)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    const double audioSeconds = double(cycles) * blockSeconds;
    const double cpu = processCpuSeconds() - cpu0;
    const double threadCpu = threadCpuSeconds() - thread0;
    const ProcessStatus end = readStatus();

    // What one cycle touches: the referenced pages after it, cleared before it (the clearing and
    // the reading are outside the cycle; what they touch themselves is in the figure, a few pages).
    std::vector<long> touchedKb;
    for (uint32_t c = 0; c < setup.footprintCycles; ++c)
    {
        if (!clearReferenced())
            break;
        runCycle(instances.size());
        touchedKb.push_back(referencedKb());
        std::this_thread::sleep_for(std::chrono::duration<double>(blockSeconds));
    }
    std::sort(touchedKb.begin(), touchedKb.end());

    std::vector<double> coldUs, warmUs;
    if (setup.coldCycles > 0)
    {
        std::vector<uint8_t> evict(size_t(64) << 20, 1);
        for (uint32_t c = 0; c < setup.coldCycles; ++c)
        {
            for (size_t k = 0; k < evict.size(); k += 64)
                evict[k] = uint8_t(evict[k] + c);
            const double t0 = now();
            runCycle(instances.size());
            const double t1 = now();
            runCycle(instances.size());
            const double t2 = now();
            coldUs.push_back(1e6 * (t1 - t0) / double(instances.size()));
            warmUs.push_back(1e6 * (t2 - t1) / double(instances.size()));
            std::this_thread::sleep_for(std::chrono::duration<double>(blockSeconds));
        }
        std::sort(coldUs.begin(), coldUs.end());
        std::sort(warmUs.begin(), warmUs.end());
    }
    if (const char* dump = std::getenv("QZV_FOOTPRINT_SMAPS"); dump != nullptr && !touchedKb.empty())
    {
        std::ifstream from("/proc/self/smaps");
        std::ofstream to(dump);
        to << from.rdbuf();
    }

    for (auto& in : instances)
    {
        lilv_instance_deactivate(in->lilv);
        lilv_instance_free(in->lilv);
    }
    qzv::bench::printInstancesSummary({.plugin = setup.uri,
                                       .instances = setup.instances,
                                       .rate = setup.rate,
                                       .block = setup.block,
                                       .base = base,
                                       .afterOne = afterOne,
                                       .loaded = loaded,
                                       .end = end,
                                       .instantiateMs = instantiateMs,
                                       .instantiateWhat = "instantiate + first block",
                                       .audioSeconds = audioSeconds,
                                       .cpu = cpu,
                                       .threadCpu = threadCpu,
                                       .blockSeconds = blockSeconds,
                                       .cycles = static_cast<unsigned long long>(cycles),
                                       .cycleSpread = log.summarise(blockSeconds)});
    const double n = double(setup.instances);
    if (!touchedKb.empty())
        std::printf("footprint: cycles=%zu touched_kb_per_cycle_median=%ld min=%ld max=%ld per_instance_kb=%.0f\n",
                    touchedKb.size(), touchedKb[touchedKb.size() / 2], touchedKb.front(), touchedKb.back(),
                    double(touchedKb[touchedKb.size() / 2]) / n);
    if (!coldUs.empty())
        std::printf("cold: cycles=%zu cold_us_per_instance_block_median=%.1f q1=%.1f q3=%.1f warm_median=%.1f "
                    "q1=%.1f q3=%.1f\n",
                    coldUs.size(), coldUs[coldUs.size() / 2], coldUs[coldUs.size() / 4], coldUs[coldUs.size() * 3 / 4],
                    warmUs[warmUs.size() / 2], warmUs[warmUs.size() / 4], warmUs[warmUs.size() * 3 / 4]);

    for (LilvNode* node : {uri, audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(node);
    lilv_world_free(world);
    return 0;
}
