// N instances of one plug-in (a VST3 bundle, an LV2 bundle or an installed LV2 by its URI) in one
// process, run by one thread through JUCE's hosting as qzv_host loads them: resident memory and
// threads per instance, CPU per instance and the share of real time the one processing thread
// needs. Run by hand (app/bench/instances.sh runs it for KL52 and a reference).
//
//   qzv_instances_bench PLUGIN [--instances N] [--seconds S] [--rate R] [--block B]
//
// Real-time mode; the blocks are paced to real time (after each block of every instance the thread
// sleeps until that block's time has passed) and a block cycle longer than its time counts as late.
// Input: qzv_host's live test signal (a decaying tone burst every half second).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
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
    double busy = 0.0, longest = 0.0;
    long long late = 0;
    const double cpu0 = processCpuSeconds();
    const double thread0 = threadCpuSeconds();
    const double start = now();
    for (long long c = 0; c < cycles; ++c)
    {
        const double t0 = now();
        for (auto& h : hosts)
            h->processLiveBlock();
        const double t1 = now();
        busy += t1 - t0;
        longest = std::max(longest, t1 - t0);
        late += t1 - t0 > blockSeconds ? 1 : 0;
        const double wait = start + double(c + 1) * blockSeconds - now();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    const double audioSeconds = double(cycles) * blockSeconds;
    const double cpu = processCpuSeconds() - cpu0;
    const double threadCpu = threadCpuSeconds() - thread0;
    const ProcessStatus end = readStatus();
    hosts.clear();

    std::vector<double> sorted(instantiateMs.begin() + (instantiateMs.size() > 1 ? 1 : 0), instantiateMs.end());
    std::sort(sorted.begin(), sorted.end());
    const double n = double(instances);
    const double perInstanceMb = n > 1 ? double(loaded.rssKb - afterOne.rssKb) / 1024.0 / (n - 1) : 0.0;
    const double sharedMb = double(afterOne.rssKb - base.rssKb) / 1024.0 - perInstanceMb;
    std::printf("plugin=%s instances=%d rate=%.0f block=%d seconds=%.1f\n", plugin.toRawUTF8(), instances, rate,
                block, audioSeconds);
    std::printf("resident: host %.1f MB, all %.1f MB, peak %.1f MB, per instance %.1f MB (beyond a shared %.1f MB)\n",
                double(base.rssKb) / 1024.0, double(end.rssKb) / 1024.0, double(end.peakKb) / 1024.0,
                perInstanceMb, sharedMb);
    std::printf("threads: host %ld, all %ld, per instance %.2f\n", base.threads, loaded.threads,
                double(loaded.threads - base.threads) / n);
    std::printf("instantiate + prepare + first block: first %.1f ms, second %.1f ms, median of the others %.1f ms\n",
                instantiateMs[0], instantiateMs.size() > 1 ? instantiateMs[1] : 0.0,
                sorted.empty() ? 0.0 : sorted[sorted.size() / 2]);
    std::printf("CPU per instance %.2f ms per s (all threads); processing thread busy %.1f %% of real time "
                "(its CPU %.1f %%), longest cycle %.2f ms of %.2f, late cycles %lld of %lld\n",
                1000.0 * cpu / n / audioSeconds, 100.0 * busy / audioSeconds, 100.0 * threadCpu / audioSeconds,
                1000.0 * longest, 1000.0 * blockSeconds, late, cycles);
    std::printf("bench: instances=%d rss_mb=%.1f peak_mb=%.1f per_instance_mb=%.1f shared_mb=%.1f "
                "threads_per_instance=%.2f cpu_ms_per_s_per_instance=%.3f dsp_share_pct=%.1f "
                "instantiate_first_ms=%.1f instantiate_second_ms=%.1f late=%lld\n",
                instances, double(end.rssKb) / 1024.0, double(end.peakKb) / 1024.0, perInstanceMb, sharedMb,
                double(loaded.threads - base.threads) / n, 1000.0 * cpu / n / audioSeconds,
                100.0 * busy / audioSeconds, instantiateMs[0], instantiateMs.size() > 1 ? instantiateMs[1] : 0.0,
                late);
    return 0;
}
