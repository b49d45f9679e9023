// N instances of one plug-in (a VST3 bundle, an LV2 bundle or an installed LV2 by its URI) in one
// process, run by one thread through JUCE's hosting as qzv_host loads them: resident memory and
// threads per instance, CPU per instance and the share of real time the one processing thread
// needs. Run by hand (app/bench/instances.sh runs it for KL52 and a reference).
//
//   qzv_instances_bench PLUGIN [--instances N] [--seconds S] [--rate R] [--block B]
//
// Real-time mode; the blocks are paced to real time (after each block of every instance the thread
// sleeps until that block's time has passed) and a block cycle longer than its time counts as late;
// each instance's block is timed too, to show each late cycle beside its longest block
// (qzv::bench::CycleLog).
// Input: white noise, the same block for every instance and every cycle, as
// qzv_lv2_instances_bench gives: the host copies it into each instance's buffer, so the thread's
// time holds what a host does per block and no signal generation.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/bench/ProcessMeasures.h"
#include "app/qzv_host/PluginHost.h"

namespace
{

using qzv::bench::now;
using qzv::bench::processCpuSeconds;
using qzv::bench::ProcessStatus;
using qzv::bench::readStatus;
using qzv::bench::threadCpuSeconds;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s PLUGIN [--instances N] [--seconds S] [--rate R] [--block B]\n", argv[0]);
        return 2;
    }
    const juce::String plugin = argv[1];
    int instances = 16;
    double seconds = 10.0;
    double rate = 48000.0;
    int block = 256;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        const juce::String value = argv[i + 1];
        if (key == "--instances")
            instances = std::max(1, value.getIntValue());
        else if (key == "--seconds")
            seconds = std::max(0.5, value.getDoubleValue());
        else if (key == "--rate")
            rate = std::max(8000.0, value.getDoubleValue());
        else if (key == "--block")
            block = std::clamp(value.getIntValue(), 1, 8192);
        else
            return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // The noise of qzv_lv2_instances_bench, sample for sample.
    juce::AudioBuffer<float> noise(1, block);
    {
        std::mt19937 random(52);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int i = 0; i < block; ++i)
            noise.setSample(0, i, uniform(random));
    }
    const ProcessStatus base = readStatus();
    std::vector<std::unique_ptr<qzv::host::PluginHost>> hosts;
    std::vector<double> instantiateMs;
    ProcessStatus afterOne;
    for (int n = 0; n < instances; ++n)
    {
        const double start = now();
        auto host = std::make_unique<qzv::host::PluginHost>();
        if (auto failure = host->load(plugin, rate, block, true))
        {
            std::fprintf(stderr, "instance %d: %s\n", n + 1, failure->message.c_str());
            return 4;
        }
        host->setLiveLoop(noise);
        host->processLiveBlock();
        instantiateMs.push_back(1000.0 * (now() - start));
        hosts.push_back(std::move(host));
        if (n == 0)
        {
            qzv::host::pumpMessages(1500);
            afterOne = readStatus();
        }
    }
    qzv::host::pumpMessages(1500);
    const int blocksPerSecond = int(rate / block);
    for (int b = 0; b < blocksPerSecond; ++b)
        for (auto& h : hosts)
            h->processLiveBlock();
    const ProcessStatus loaded = readStatus();

    const auto cycles = static_cast<long long>(seconds * rate / block);
    const double blockSeconds = double(block) / rate;
    qzv::bench::CycleLog log(std::size_t(cycles), hosts.size());
    const double cpu0 = processCpuSeconds();
    const double thread0 = threadCpuSeconds();
    const double start = now();
    for (long long c = 0; c < cycles; ++c)
    {
        const double t0 = now();
        for (auto& h : hosts)
        {
            const double b0 = now();
            h->processLiveBlock();
            log.block(now() - b0);
        }
        log.cycle(now() - t0);
        const double wait = start + double(c + 1) * blockSeconds - now();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    const double audioSeconds = double(cycles) * blockSeconds;
    const double cpu = processCpuSeconds() - cpu0;
    const double threadCpu = threadCpuSeconds() - thread0;
    const ProcessStatus end = readStatus();
    hosts.clear();

    qzv::bench::printInstancesSummary({.plugin = plugin.toRawUTF8(),
                                       .instances = unsigned(instances),
                                       .rate = rate,
                                       .block = unsigned(block),
                                       .base = base,
                                       .afterOne = afterOne,
                                       .loaded = loaded,
                                       .end = end,
                                       .instantiateMs = instantiateMs,
                                       .instantiateWhat = "instantiate + prepare + first block",
                                       .audioSeconds = audioSeconds,
                                       .cpu = cpu,
                                       .threadCpu = threadCpu,
                                       .blockSeconds = blockSeconds,
                                       .cycles = static_cast<unsigned long long>(cycles),
                                       .cycleSpread = log.summarise(blockSeconds)});
    return 0;
}
