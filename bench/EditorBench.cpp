#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ui/PanelWood.h"

#include <benchmark/benchmark.h>

namespace
{
/** A layout of the panel: places the children and renders the background image. */
void BM_EditorBakeBackground(benchmark::State& state)
{
    QuorvelStringsProcessor processor;
    QuorvelStringsEditor editor(processor);
    for (auto _ : state)
    {
        editor.resized();
        benchmark::DoNotOptimize(editor.getBackground().getPixelData());
    }
}
// The bake draws on two threads: wall-clock time is what the user waits, process CPU time the work.
BENCHMARK(BM_EditorBakeBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

/** The wood of one cheek alone, the per-pixel part of the bake. */
void BM_EditorCheekWood(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto wood = PanelArtwork::renderWood(76, 940, 4711);
        benchmark::DoNotOptimize(wood.getPixelData());
    }
}
BENCHMARK(BM_EditorCheekWood)->Unit(benchmark::kMillisecond);

/** One full paint of the editor and all its controls, at the resolution of a scale-2 display. */
void BM_EditorPaint(benchmark::State& state)
{
    QuorvelStringsProcessor processor;
    QuorvelStringsEditor editor(processor);
    juce::Image target(juce::Image::ARGB, 2 * editor.getWidth(), 2 * editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        editor.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(target.getPixelData());
    }
}
BENCHMARK(BM_EditorPaint)->Unit(benchmark::kMillisecond);
} // namespace
