#include "TestHelpers.h"
#include "params/FactoryPrograms.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// Every factory program covers one combination of registers, ensemble, phaser colour and filter:
// each must play finite and bounded, stereo on a stereo bus and as its left channel on a mono one.
class ProgramRender : public testing::TestWithParam<int>
{
};

TEST_P(ProgramRender, PlaysBoundedOnStereoAndMonoBuses)
{
    const int program = GetParam();
    auto stereo = makeProcessor(48000.0, 480);
    auto mono = makeProcessor(48000.0, 480, true);
    stereo->setCurrentProgram(program);
    mono->setCurrentProgram(program);
    const std::vector<Event> chord{{0, noteOn(36)}, {0, noteOn(48)}, {7, noteOn(55)}, {9, noteOn(64)}, {90, noteOn(76)}};

    bool differs = false;
    float loudest = 0.0f;
    for (int block = 0; block < 30; ++block)
    {
        const auto s = renderBlock(*stereo, 480, block == 0 ? chord : std::vector<Event>{}, 2);
        const auto m = renderBlock(*mono, 480, block == 0 ? chord : std::vector<Event>{}, 1);
        for (int i = 0; i < 480; ++i)
        {
            const float l = s.getSample(0, i);
            const float r = s.getSample(1, i);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            ASSERT_LE(std::max(std::abs(l), std::abs(r)), 1.0f);
            ASSERT_EQ(m.getSample(0, i), l) << "program " << program << " block " << block;
            differs = differs || std::abs(l - r) > 1.0e-6f;
            loudest = std::max(loudest, std::abs(l));
        }
    }
    const auto& row = params::kPresets[static_cast<size_t>(program)];
    EXPECT_GT(loudest, 0.01f) << row.name;
    // The ensemble or the phaser is what makes the two sides differ.
    EXPECT_EQ(differs, row.isOn(params::ensemble) || row.isOn(params::phaser)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(FactoryPrograms, ProgramRender, testing::Range(0, params::numPrograms));
} // namespace
