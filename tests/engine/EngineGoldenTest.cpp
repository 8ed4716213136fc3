#include "EngineTestSupport.h"
#include "GoldenScenes.h"
#include "engine/VectorMaths.h"
#include "params/FactoryPrograms.h"
#include "params/HostValue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace engine_testing;

// The recorded renders of tests/golden/ played through the engine alone, as on every machine the
// engine is built for. The processor hands the engine the values a host parameter holds after the
// framework's normalised round trip, which may differ from the written value in the last bit; the
// host's side is reproduced here, so on the machine that recorded them the engine matches exactly.
// Elsewhere the maths libraries differ in the last bits, hence the tolerance.
namespace
{
constexpr float tolerance = 1e-5f;

/** The host's writes of a scene, in order: its program's, then its settings. */
std::vector<std::pair<const char*, float>> writes(const golden::Scene& scene)
{
    std::vector<std::pair<const char*, float>> list;
    if (scene.program >= 0)
    {
        const auto& program = params::kPresets[static_cast<size_t>(scene.program)];
        for (const auto index : params::programWriteOrder)
            list.emplace_back(params::spec(index).id, program[index]);
    }
    list.insert(list.end(), scene.settings.begin(), scene.settings.end());
    return list;
}

/** The values a scene's writes leave in the host's parameters. */
qs::ParameterValues hostValues(const golden::Scene& scene)
{
    std::vector<params::HostValue> parameters(params::specs.begin(), params::specs.end());
    for (const auto& [id, value] : writes(scene))
        parameters[static_cast<size_t>(indexOf(id))].write(value);

    qs::ParameterValues values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameters[i].get();
    return values;
}

/** The scene through the engine, block by block, each block's channels one after the other. */
std::vector<float> render(const golden::Scene& scene,
                          const qs::VectorMaths& maths = qs::VectorMaths::chosen())
{
    auto engine = std::make_unique<qs::Engine>();
    engine->prepare(scene.rate, scene.block, maths);
    const auto values = hostValues(scene);
    const auto phrase = golden::phrase(scene.rate);
    const int total = golden::totalSamples(scene);
    const int channels = scene.mono ? 1 : 2;

    std::vector<float> out;
    out.reserve(static_cast<size_t>(total * channels));
    std::vector<float> left, right;
    for (int start = 0; start < total; start += scene.block)
    {
        const int n = std::min(scene.block, total - start);
        std::vector<qs::MidiEvent> events;
        for (const auto& message : phrase)
            if (message.position >= start && message.position < start + n)
                events.push_back({message.bytes, 3, message.position - start});
        left.assign(static_cast<size_t>(n), 0.0f);
        right.assign(static_cast<size_t>(n), 0.0f);
        engine->setParameters(values);
        engine->process(left.data(), scene.mono ? nullptr : right.data(), n, events);
        out.insert(out.end(), left.begin(), left.end());
        if (!scene.mono)
            out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

std::string goldenPath(const golden::Scene& scene)
{
    return std::string(QS_GOLDEN_DIR) + "/" + scene.name + ".f32";
}

std::vector<float> recording(const golden::Scene& scene)
{
    std::ifstream file(goldenPath(scene), std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    const auto bytes = static_cast<size_t>(file.tellg());
    std::vector<float> samples(bytes / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return file ? samples : std::vector<float>{};
}

class EngineGoldenRender : public testing::TestWithParam<size_t>
{
};

TEST(EngineGoldenRenders, HostRoundTripMovesPlainValuesByAtMostTheirLastBits)
{
    // The reproduction of the host's side must keep every value where it was written, or the
    // renders below would compare different settings.
    for (const auto& scene : golden::scenes())
    {
        const auto values = hostValues(scene);
        for (const auto& [id, written] : writes(scene))
        {
            const float held = values[static_cast<size_t>(indexOf(id))];
            EXPECT_NEAR(held, written, std::abs(written) * 4 * FLT_EPSILON) << scene.name << " " << id;
        }
    }
}

TEST_P(EngineGoldenRender, MatchesTheRecording)
{
    const auto& scene = golden::scenes()[GetParam()];
    const auto rendered = render(scene);

    // The processor's golden test records the same files from the same samples.
    const char* writeGolden = std::getenv("QS_WRITE_GOLDEN");
    if (writeGolden != nullptr && std::string(writeGolden) == "1")
    {
        std::ofstream file(goldenPath(scene), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(rendered.data()),
                   static_cast<std::streamsize>(rendered.size() * sizeof(float)));
        ASSERT_TRUE(file.good()) << "cannot write " << goldenPath(scene);
        GTEST_SKIP() << "recorded " << goldenPath(scene);
    }

    const auto expected = recording(scene);
    ASSERT_FALSE(expected.empty()) << "cannot read " << goldenPath(scene);
    ASSERT_EQ(expected.size(), rendered.size());

    const auto difference = golden::compare(rendered, expected.data());
    const float worst = difference.largest;
    const size_t worstAt = difference.at;
    const int differing = difference.samples;
    EXPECT_LE(worst, tolerance) << scene.name << " differs most at sample " << worstAt;
    EXPECT_GT(peak(rendered), 0.01f) << scene.name << " is silent";
    // The scripts that run the suite on other machines collect this line.
    std::printf("golden %s: largest difference %.3g at sample %zu, %d of %zu samples differ\n", scene.name,
                static_cast<double>(worst), worstAt, differing, rendered.size());
    RecordProperty("largest_difference", std::to_string(worst));
}

TEST_P(EngineGoldenRender, SoundsTheSameOnEveryArchitecture)
{
    const auto& scene = golden::scenes()[GetParam()];
    const auto widest = render(scene);
    for (unsigned version : machineArchitectures())
    {
        const auto rendered =
            render(scene, qs::VectorMaths::chosen(qs::VectorMaths::Functions::vectorLibrary, version));
        const auto difference = golden::compare(rendered, widest.data());
        std::printf("%s on architecture %u: largest difference %.3g from the widest\n", scene.name, version,
                    static_cast<double>(difference.largest));
        EXPECT_LE(difference.largest, 1e-6f) << scene.name << " on architecture " << version;
    }
}

TEST_P(EngineGoldenRender, MatchesTheRecordingWithTheCLibrarysFunctions)
{
    // The recordings were made with the C library's functions; with them the engine's restructured
    // stages give the recorded samples exactly on the recording machine.
    const auto& scene = golden::scenes()[GetParam()];
    const auto rendered = render(scene, qs::VectorMaths::chosen(qs::VectorMaths::Functions::cLibrary));
    const auto expected = recording(scene);
    ASSERT_EQ(expected.size(), rendered.size());
    const auto difference = golden::compare(rendered, expected.data());
    std::printf("golden %s with the C library: largest difference %.3g\n", scene.name,
                static_cast<double>(difference.largest));
    EXPECT_LE(difference.largest, tolerance) << scene.name << " at sample " << difference.at;
}

INSTANTIATE_TEST_SUITE_P(Scenes, EngineGoldenRender, testing::Range<size_t>(0, golden::scenes().size()),
                         [](const testing::TestParamInfo<size_t>& param)
                         {
                             std::string name = golden::scenes()[param.param].name;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
} // namespace
