// The mixer's cost: one second of 48 kHz stereo with all 32 voices playing
// (half at rate 1, half resampled, gains and pans moving every buffer), mixed
// in device buffers of 512 frames, as SDL's audio thread asks for it. The
// budget is 2 % of a core: 20 ms of CPU a second of sound.
//   build/bench/rink_client_bench --benchmark_filter=Mixer
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "client/audio.h"
#include "client/mixer.h"

namespace {

Mixer mixer;
int16_t clip_samples[MIXER_RATE * 2];

void BM_MixerSecondOf32Voices(benchmark::State &state)
{
    for (int i = 0; i < MIXER_RATE * 2; i++)
        clip_samples[i] = (int16_t)(12000 * std::sin(0.05 * i) * std::sin(0.0007 * i));
    for (MixerClip &c : mixer.clips)
        c = MixerClip{clip_samples, MIXER_RATE * 2};
    mixer_reset(mixer);
    mixer_set_volumes(mixer, 0.8f, 1, 0.7f);
    std::vector<float> out(AUDIO_DEVICE_FRAMES * MIXER_CHANNELS);
    float sink = 0;
    for (auto _ : state) {
        for (int done = 0; done < MIXER_RATE; done += AUDIO_DEVICE_FRAMES) {
            // Every voice is a loop (the first update starts it) following the play.
            for (int v = 0; v < MIXER_VOICES; v++) {
                const float pan = std::sin(0.001f * (float)done + (float)v);
                const float rate = v % 2 ? 0.9f + 0.01f * (float)v : 1.0f;
                mixer_push(mixer, MixerCommand{MIX_SET, (uint8_t)(v % BUS_COUNT), 1, (int16_t)(v % SOUND_COUNT),
                                               (uint32_t)(v + 1), 0.05f + 0.001f * (float)v, pan, rate});
            }
            mixer_render(mixer, out.data(), AUDIO_DEVICE_FRAMES);
            sink += out[0];
        }
        state.counters["voices"] = mixer_voices_playing(mixer);
    }
    benchmark::DoNotOptimize(sink);
    // CPU time per second of sound (20 ms is 2 % of a core).
    state.counters["cpu_per_sound_second"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerSecondOf32Voices)->Unit(benchmark::kMillisecond);

}  // namespace
