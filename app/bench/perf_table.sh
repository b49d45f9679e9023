#!/usr/bin/env bash
# The performance table of the README, from one command: KL52's CPU time per second of audio
# through qzv_host (48 kHz stereo noise, blocks of 256, all the plug-in's threads counted) at its
# defaults and with Tape, Filter and Spring off, beside three delays from Debian; then our building
# blocks beside the libraries made for the same jobs: the converter beside libsoxr (HQ), the
# background convolver beside zita-convolver, the FFT wrapper's real transforms (float and double)
# beside FFTW plans of the same flags. Every time is the best of RUNS runs: other load on the
# machine only ever adds time, so the minimum is the figure least disturbed by it (on a shared
# machine still read it as +-20 %); the FFT ratios time both sides in one loop and give the median.
# A second table sets KL52 beside LSP Artistic Delay at 48, 96 and 192 kHz: playing noise at the
# defaults and with Tape, Filter and Spring off, and silence after a signal (5 s of noise, then
# silence until the output has been exactly zero for 10 s: qzv_host --bench-silence), each as a
# ratio to LSP playing.
# The Debian delays are not part of the setup:
#   apt-get install calf-plugins lsp-plugins-lv2 mda-lv2
# Usage: app/bench/perf_table.sh [BUILD_DIR] [SECONDS] [RUNS]
# PLUGINS_ONLY=1 prints the plug-in tables alone (needs only qzv_host and qzv_plugin_VST3).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
seconds=${2:-10}
runs=${3:-3}
host=$build/app/qzv_host_artefacts/Release/qzv_host
vst3=$build/plugin/qzv_plugin_artefacts/Release/VST3/KL52.vst3
tools=("$host")
[[ -n ${PLUGINS_ONLY:-} ]] || tools+=("$build/dsp/qzv_src_compare_bench" "$build/dsp/qzv_convolver_bench" "$build/vector/qzv_fft_bench")
for tool in "${tools[@]}"; do
  [[ -x $tool ]] || { echo "no $tool: build qzv_host, qzv_plugin_VST3 and the benchmarks first"; exit 1; }
done

# A private HOME: an installed copy in ~/.lv2 must not stand in for the build's bundle.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Best fastest-fifth CPU ms per second of audio over the runs, or "-" when the plug-in is missing.
# RATE (default 48000) sets the host's rate.
plugin_ms() {
  local best=""
  for ((r = 0; r < runs; ++r)); do
    local line
    line=$(HOME=$home "$host" "$@" --rate "${RATE:-48000}" --block 256 --bench "$seconds" 2>&1 | grep '^bench:') || { echo "-"; return; }
    local ms
    ms=$(sed -n 's/.*fastest_cpu_ms_per_s=\([0-9.]*\).*/\1/p' <<<"$line")
    best=$(awk -v a="$ms" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

# Google Benchmark JSON of one program, repeated, for the parser below.
bench_json() {
  "$@" --benchmark_repetitions="$runs" --benchmark_format=json 2>/dev/null
}

ours_default=$(plugin_ms "$vst3")
ours_off=$(plugin_ms "$vst3" --set 23=0 --set 28=0 --set 44=0)
calf=$(plugin_ms http://calf.sourceforge.net/plugins/VintageDelay)
lsp=$(plugin_ms http://lsp-plug.in/plugins/lv2/art_delay_stereo)
mda=$(plugin_ms http://drobilla.net/plugins/mda/Delay)

lsp_uri=http://lsp-plug.in/plugins/lv2/art_delay_stereo
rated=()
for rate in 48000 96000 192000; do
  rated+=("$rate" \
    "$(RATE=$rate plugin_ms "$vst3")" \
    "$(RATE=$rate plugin_ms "$vst3" --set 23=0 --set 28=0 --set 44=0)" \
    "$(RATE=$rate plugin_ms "$vst3" --bench-silence 5)" \
    "$(RATE=$rate plugin_ms $lsp_uri)" \
    "$(RATE=$rate plugin_ms $lsp_uri --bench-silence 5)")
done

src='{"benchmarks": []}' conv=$src fft=$src
if [[ -z ${PLUGINS_ONLY:-} ]]; then
  src=$(bench_json "$build/dsp/qzv_src_compare_bench" --benchmark_filter='Ours|Soxr')
  conv=$(bench_json "$build/dsp/qzv_convolver_bench" --benchmark_filter='StereoLong')
  fft=$(bench_json "$build/vector/qzv_fft_bench" --benchmark_filter='ratioReal<')
fi

python3 - "$ours_default" "$ours_off" "$calf" "$lsp" "$mda" "$src" "$conv" "$fft" "${rated[@]}" <<'PY'
import json, sys
ours_default, ours_off, calf, lsp, mda, src, conv, fft = sys.argv[1:9]
rated = sys.argv[9:]

def values(doc, name, counter):
    return sorted(b[counter] for b in json.loads(doc)["benchmarks"]
                  if b.get("run_type") == "iteration" and b["name"].split("/process_time")[0] == name and counter in b)

def best(doc, name, counter):
    """The smallest time of a benchmark's repetitions, or None."""
    v = values(doc, name, counter)
    return v[0] if v else None

def median(doc, name, counter):
    """The middle of a ratio's repetitions (each already times both sides under the same load)."""
    v = values(doc, name, counter)
    return v[len(v) // 2] if v else None

def ms(v):
    return "-" if v is None else f"{1000.0 * v:.2f}"

def ratio(a, b):
    return "-" if a is None or b is None or b == 0 else f"{a / b:.2f}x"

print("| plug-in (qzv_host, 48 kHz stereo, blocks of 256) | CPU ms per s of audio |")
print("|---|---|")
for name, value in [("KL52 (VST3), defaults", ours_default), ("KL52 (VST3), Tape, Filter and Spring off", ours_off),
                    ("Calf Vintage Delay (LV2)", calf), ("LSP Artistic Delay Stereo (LV2)", lsp), ("mda Delay (LV2)", mda)]:
    print(f"| {name} | {value} |")
print()

def times(a, b):
    try:
        return f"{float(a) / float(b):.1f}x"
    except (ValueError, ZeroDivisionError):
        return "-"

print("| rate (blocks of 256), CPU ms per s of audio | KL52 defaults | KL52 Tape, Filter, Spring off | KL52 silence after the tail | LSP Artistic Delay playing | LSP silence | defaults / LSP | off / LSP | silence / LSP playing |")
print("|---|---|---|---|---|---|---|---|---|")
for k in range(0, len(rated), 6):
    rate, default, off, silence, lsp_playing, lsp_silence = rated[k:k + 6]
    print(f"| {int(rate) // 1000} kHz | {default} | {off} | {silence} | {lsp_playing} | {lsp_silence} | "
          f"{times(default, lsp_playing)} | {times(off, lsp_playing)} | {times(silence, lsp_playing)} |")
print()
if json.loads(src)["benchmarks"] == []:
    sys.exit(0)
print("| block | ours | reference | ours / reference |")
print("|---|---|---|---|")
rows = [("converter 48 -> 96 -> 48 kHz, 64-frame blocks, CPU ms per channel-s", "BM_Ours_RoundTrip2x/64", "BM_Soxr_RoundTrip2x/64", "cpu_per_ch_s", "libsoxr HQ"),
        ("converter 48 -> 96 -> 48 kHz, 512-frame blocks", "BM_Ours_RoundTrip2x/512", "BM_Soxr_RoundTrip2x/512", "cpu_per_ch_s", "libsoxr HQ"),
        ("converter 44.1 -> 48 kHz, 147-frame blocks", "BM_Ours_44k1To48k<float>/147", "BM_Soxr_44k1To48k/147", "cpu_per_ch_s", "libsoxr HQ"),
        ("converter 44.1 -> 48 kHz, 512-frame blocks", "BM_Ours_44k1To48k<float>/512", "BM_Soxr_44k1To48k/512", "cpu_per_ch_s", "libsoxr HQ")]
for label, a, b, counter, ref in rows:
    x, y = best(src, a, counter), best(src, b, counter)
    print(f"| {label} | {ms(x)} | {ms(y)} ({ref}) | {ratio(x, y)} |")
x, y = best(conv, "BM_VBConvStereoLong", "cpu_per_channel_second"), best(conv, "BM_ZitaStereoLong", "cpu_per_channel_second")
print(f"| convolver, 6 s response, 128-frame blocks, CPU ms per channel-s | {ms(x)} | {ms(y)} (zita-convolver) | {ratio(x, y)} |")
for t in ("float", "double"):
    for direction, forward in [("forward", "true"), ("inverse", "false")]:
        for n in (256, 512, 1024, 2048, 4096):
            r = median(fft, f"ratioReal<{t}, {forward}>/{n}", "ours_over_fftw")
            print(f"| FFT real {direction}, {n} points ({t}) | | FFTW, same flags | {'-' if r is None else f'{r:.2f}x'} |")
PY
