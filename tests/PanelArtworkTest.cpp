/*
 * Checks the panel's baked background pixel by pixel, then the wood drawing beneath it. The
 * fixture's tests read the image of one shared editor, baked at two pixels per editor unit, and
 * look for outlines, colours and marks at known places. The remaining tests need no editor: they
 * hold the row-at-a-time noise and wood rendering against plain one-pixel versions written here,
 * woodNoise feeding woodPixel. A change to the wood's formula therefore has to be made in both
 * places.
 */
#include "ui/PanelArtwork.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ui/Panel.h"
#include "ui/PanelWood.h"
#include "ui/WoodNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Compared as a whole 32-bit ARGB value, so a pixel that is not fully opaque fails as well.
constexpr std::uint32_t surround = 0xff050505;

// One processor and one editor serve the whole suite, so a test that lays the editor out changes
// the image later tests read. Each test fetches it through image() and relies on nothing left by
// another.
class PanelArtworkTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        processor = std::make_unique<QuorvelStringsProcessor>();
        editor = std::make_unique<QuorvelStringsEditor>(*processor);
    }
    static void TearDownTestSuite()
    {
        // The editor was built on a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    static const juce::Image& image() { return editor->getBackground(); }

    static std::unique_ptr<QuorvelStringsProcessor> processor;
    static std::unique_ptr<QuorvelStringsEditor> editor;
};

std::unique_ptr<QuorvelStringsProcessor> PanelArtworkTest::processor;
std::unique_ptr<QuorvelStringsEditor> PanelArtworkTest::editor;

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    // Rows are compared one by one over their used bytes only, since a line may end in padding
    // with arbitrary content. For the full ARGB panel that is 2472 * 4 = 9888 bytes a row.
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = static_cast<size_t>(a.getWidth() * da.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), rowBytes) != 0)
            return false;
    return true;
}

/** How far a point lies outside a rounded rectangle (negative inside). */
float outsideDistance(juce::Point<float> p, juce::Rectangle<float> r, float corner)
{
    // Shrinking the rectangle by the corner radius leaves a core whose distance, less the radius,
    // is the distance to the rounded edge. For the left cheek with radius 7 the core starts at
    // 7.5, so the point (0.25, 0.25) is hypot(7.25, 7.25) - 7, about 3.25 outside. Anywhere inside
    // the core the result is just -corner, not the true depth.
    const auto inner = r.reduced(corner);
    const auto dx = std::max({inner.getX() - p.x, 0.0f, p.x - inner.getRight()});
    const auto dy = std::max({inner.getY() - p.y, 0.0f, p.y - inner.getBottom()});
    return std::hypot(dx, dy) - corner;
}

TEST_F(PanelArtworkTest, IsTwiceTheEditorAndTheSameOnEveryBake)
{
    // A copied juce::Image shares its pixels by reference count, so this handle keeps the first
    // bake alive when the editor replaces its own.
    const auto first = image();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 2472);
    EXPECT_EQ(first.getHeight(), 940);
    EXPECT_EQ(first.getFormat(), juce::Image::ARGB);

    editor->resized();
    // Equality of images asks whether they share the same pixel data, not whether they look alike;
    // samePixels does the latter.
    EXPECT_FALSE(image() == first) << "a layout renders a new image";
    EXPECT_TRUE(samePixels(image(), first));

    QuorvelStringsEditor another(*processor);
    EXPECT_TRUE(samePixels(another.getBackground(), first));
}

TEST_F(PanelArtworkTest, NothingReachesOutsideTheCheeksAndThePanel)
{
    // Editor units. Each outline is stroked centred on its path, so a stroke's half width and a
    // pixel of smoothing may lie outside; everything further out is the bare surround.
    const juce::Rectangle<float> leftCheek(0.5f, 0.5f, 37.0f, 469.0f),
        rightCheek(1198.5f, 0.5f, 37.0f, 469.0f);
    const juce::Rectangle<float> panel(41.0f, 3.0f, 1154.0f, 464.0f);
    const auto& img = image();
    int checked = 0;
    for (int y = 0; y < img.getHeight(); ++y)
    {
        for (int x = 0; x < img.getWidth(); ++x)
        {
            // The centre of the pixel in editor units.
            const juce::Point<float> p((static_cast<float>(x) + 0.5f) / 2.0f,
                                       (static_cast<float>(y) + 0.5f) / 2.0f);
            if (outsideDistance(p, leftCheek, 7.0f) < 1.0f || outsideDistance(p, rightCheek, 7.0f) < 1.0f ||
                outsideDistance(p, panel, 6.0f) < 1.5f)
                continue;
            // Counted because the loop would also pass if the outlines swallowed the whole image.
            // Halfway down, only columns 77 and 78 get here between the left cheek and the panel:
            // their centres, 38.75 and 39.25, are 1.25 and 1.75 from the cheek's edge at 37.5 and
            // at least 1.75 from the panel's at 41.
            ++checked;
            ASSERT_EQ(img.getPixelAt(x, y).getARGB(), surround) << "pixel " << x << ", " << y;
        }
    }
    // The gaps beside the panel, the strips above and below it and the rounded corners.
    EXPECT_GT(checked, 2 * 470 * 2 + 2 * 2300);
}

TEST_F(PanelArtworkTest, CheeksAreWoodToTheirRoundedEdges)
{
    const auto& img = image();
    for (const auto cheekX : {0, 1198})
    {
        for (const auto& [ux, uy] :
             {std::pair{19, 235}, std::pair{4, 20}, std::pair{34, 450}, std::pair{19, 2}})
        {
            const auto c = img.getPixelAt(2 * (cheekX + ux), 2 * uy);
            EXPECT_NE(c.getARGB(), surround) << cheekX + ux << ", " << uy;
            EXPECT_GT(c.getRed(), c.getBlue()) << "brown wood at " << cheekX + ux << ", " << uy;
        }
        // The very corners are cut round.
        EXPECT_EQ(img.getPixelAt(2 * cheekX, 0).getARGB(), surround);
        // A cheek is 38 units or 76 pixels wide, so this is its last column on the image's last
        // row, the corner diagonally opposite the one above.
        EXPECT_EQ(img.getPixelAt(2 * cheekX + 75, 939).getARGB(), surround);
    }
}

TEST_F(PanelArtworkTest, LogoBoxIsCentredOnPanelX640)
{
    // The box's top edge runs along panel y 30 to 32.2; find its solid run on image row 62.
    const auto& img = image();
    // Row 62 covers units 31 to 31.5, wholly within the edge, so its pixels carry the legend
    // colour unblended and can be compared exactly.
    const auto row = 62;
    int first = -1, last = -1;
    // Panel x 0 lies at editor x 38. Only the first and last match are kept, so a gap between them
    // goes unnoticed until the loop at the end.
    for (int x = 2 * (38 + 300); x < 2 * (38 + 980); ++x)
    {
        if (img.getPixelAt(x, row).getARGB() == Panel::legend.getARGB())
        {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    ASSERT_GE(first, 0);
    // The run includes both ends, hence the + 1. A run from 1000 to 1711 would have its middle at
    // 1356 pixels, which is 678 editor units and panel x 640.
    const auto centrePanelX = (static_cast<float>(first + last + 1) / 2.0f) / 2.0f - 38.0f;
    EXPECT_NEAR(centrePanelX, 640.0f, 0.5f);
    EXPECT_GT(last - first, 2 * 200) << "the box spans both words";
    // The edge is solid all the way along.
    for (int x = first; x <= last; ++x)
        ASSERT_EQ(img.getPixelAt(x, row).getARGB(), Panel::legend.getARGB()) << x;
}

TEST_F(PanelArtworkTest, FaderScalesStartAndEndWhereTheFadersReport)
{
    // Panel fader left edges; the travel is inset by the cap's thumb radius at both ends.
    const auto& img = image();
    for (int child = 3; child <= 6; ++child)
    {
        // The faders are found by child index, so adding or reordering the editor's children
        // breaks this: the cast throws if the child is no slider.
        auto& fader = dynamic_cast<juce::Slider&>(*editor->getChildComponent(child));
        const auto tickY = fader.getY() + fader.getHeight() / 2 + 26 + 3;
        for (const auto value : {fader.getMinimum(), fader.getMaximum()})
        {
            // The slider reports a position relative to itself, so its own x is added to reach
            // editor units. This ties the painted scale to the live control.
            const auto tickX = static_cast<float>(fader.getX()) + fader.getPositionOfValue(value);
            const auto onTick = img.getPixelAt(juce::roundToInt(2.0f * tickX), 2 * tickY);
            // Eight pixels to the right must be dark, or a broad bright patch would pass for a
            // tick.
            const auto beside = img.getPixelAt(juce::roundToInt(2.0f * (tickX + 4.0f)), 2 * tickY);
            EXPECT_GT(onTick.getBrightness(), 0.6f) << child << " at " << tickX;
            EXPECT_LT(beside.getBrightness(), 0.3f) << child << " beside " << tickX;
        }
    }
}

TEST(WoodHash, MixesTheLatticePointAndSeed)
{
    // Values worked out by hand with 32-bit wrap-around arithmetic.
    EXPECT_EQ(PanelArtwork::woodHash(0, 0, 0), 0.0f);
    EXPECT_EQ(PanelArtwork::woodHash(1, 2, 3), 33375.0f / 65535.0f);
    EXPECT_EQ(PanelArtwork::woodHash(-5, 7, 1974), 47079.0f / 65535.0f);
    EXPECT_EQ(PanelArtwork::woodHash(123456, -98765, 10030), 25610.0f / 65535.0f);
}

/** The wood's noise at one point, written plainly: the reference the row-at-a-time noise must match
    term for term. */
float woodNoise(float x, float y, int seed)
{
    const auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    auto sum = 0.0f;
    auto amplitude = 0.5f;
    for (int o = 0; o < PanelArtwork::woodOctaveCount; ++o)
    {
        // Floor, not a plain cast, keeps the fraction between 0 and 1 left of the origin: -0.25
        // belongs to cell -1 with fraction 0.75, where a cast would give cell 0.
        const auto xi = std::floor(x);
        const auto yi = std::floor(y);
        const auto sx = smooth(x - xi);
        const auto sy = smooth(y - yi);
        const auto ix = static_cast<int>(xi);
        const auto iy = static_cast<int>(yi);
        const auto s = seed + PanelArtwork::woodOctaveSeedStep * o;
        const auto h00 = PanelArtwork::woodHash(ix, iy, s), h10 = PanelArtwork::woodHash(ix + 1, iy, s);
        const auto h01 = PanelArtwork::woodHash(ix, iy + 1, s),
                   h11 = PanelArtwork::woodHash(ix + 1, iy + 1, s);
        // Bilinear blending of the four corners, multiplied out; with sx and sy both 1 everything
        // cancels but h11. The order of the terms matters, because the rows are compared for exact
        // equality and another order may round differently.
        sum += amplitude * (h00 + (h10 - h00) * sx + (h01 - h00) * sy + (h00 - h10 - h01 + h11) * sx * sy);
        // The weights 0.5, 0.25 and so on add up to less than 1, which keeps the sum below 1 while
        // the hashes stay within 0 and 1.
        amplitude *= 0.5f;
        x *= PanelArtwork::woodOctaveGain;
        y *= PanelArtwork::woodOctaveGain;
    }
    return sum;
}

TEST(WoodNoise, RowsMatchThePlainNoiseAndStaySmoothWithinTheirRange)
{
    constexpr int width = 300;
    // Fine steps across a row (a thousandth of a cell per pixel in the lowest octave), coarse ones
    // down the rows, so the rows cover much of the noise's range.
    const PanelArtwork::NoiseField field{0.002f, 0.31f, 3};
    constexpr int offset = 1234;
    PanelArtwork::RowNoise rows(field, width, offset);
    float lowest = 1.0f, highest = 0.0f;
    for (int row = 0; row < 400; row += 7)
    {
        const auto fy = static_cast<float>(row) / 2.0f;
        const float* values = rows.compute(fy);
        for (int px = 0; px < width; ++px)
        {
            const auto fx = static_cast<float>(px) * 0.5f;
            ASSERT_EQ(values[px], woodNoise(field.scaleX * fx, field.scaleY * fy, offset + field.seedOffset))
                << px << ", " << row;
            lowest = std::min(lowest, values[px]);
            highest = std::max(highest, values[px]);
            // Neighbouring pixels differ a little: the lattice values are blended, not jumped between.
            if (px > 0)
            {
                EXPECT_LT(std::abs(values[px] - values[px - 1]), 0.05f);
            }
        }
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highest, 1.0f);
    // A nearly flat field would satisfy the smoothness and range checks, so a real spread is
    // demanded too.
    EXPECT_GT(highest - lowest, 0.3f);
}

float power(float v, int n)
{
    return std::pow(v, static_cast<float>(n));
}

/** One wood pixel worked out the plain way, one woodNoise call after another. */
juce::Colour woodPixel(int px, int py, int off)
{
    const auto fx = static_cast<float>(px) / 2.0f, fy = static_cast<float>(py) / 2.0f;
    const auto s = std::sin(0.004f * fy + static_cast<float>(off));
    const auto q1 = woodNoise(0.035f * fx, 0.006f * fy, off);
    // The bent grain coordinate: x pushed sideways by noise and by a slow sine down the board.
    // Rings, fine grain, base tone and flecks all derive from it, so they bend together.
    const auto warp = 22.0f * q1 + 6.0f * s + fx;
    const auto g = 0.55f * warp;
    // The high power turns a smooth wave into thin lines: 0.9 falls to about 0.39 and 0.5 to about
    // 0.002.
    const auto rings =
        power(0.5f + 0.5f * std::sin(g + 2.5f * woodNoise(0.08f * fx, 0.02f * fy, off + 3)), 9);
    const auto fine =
        power(0.5f + 0.5f * std::sin(6.0f * woodNoise(0.2f * fx, 0.03f * fy, off + 5) + 3.3f * g), 14);
    const auto q4 = woodNoise(0.06f * fx, 0.012f * fy, off + 9);
    // The limit is needed, as the sum runs from -0.15 to 1.3 for q4 between 0 and 1. A low q4
    // darkens twice: it picks the darker base here and adds to p2 below.
    const auto p1 =
        juce::jlimit(0.0f, 1.0f, 1.2f * q4 - 0.15f + 0.25f * power(0.5f + 0.5f * std::sin(0.27f * g), 2));
    auto colour = juce::Colour(0xff5e3519).interpolatedWith(juce::Colour(0xff8a5634), p1);
    const auto p2 = juce::jlimit(0.0f, 1.0f, 0.28f * fine + 0.75f * rings + 0.18f * (1.0f - q4));
    colour = colour.interpolatedWith(juce::Colour(0xff2c160a), p2);
    // One hash decides for a whole cell, about 2.9 units high, so flecks are short dashes rather
    // than single pixels.
    if (PanelArtwork::woodHash(static_cast<int>(3.0f * warp), static_cast<int>(0.35f * fy), off + 31) >
        0.965f)
        colour = colour.interpolatedWith(juce::Colour(0xff2c160a), 0.35f);
    return colour;
}

TEST(CheekWood, RowAtATimeRenderingMatchesThePlainFormula)
{
    // 0 and 9999 are the ends of the range nextInt(10000) can deliver as an offset.
    for (const auto off : {0, 4711, 9999})
    {
        const auto wood = PanelArtwork::renderWood(76, 940, off);
        ASSERT_EQ(wood.getFormat(), juce::Image::RGB);
        int flecks = 0, roundedOtherWay = 0, checked = 0;
        for (int py = 0; py < 940; py += 3)
        {
            for (int px = 0; px < 76; ++px)
            {
                const auto expected = woodPixel(px, py, off);
                const auto actual = wood.getPixelAt(px, py);
                // Integer powers by multiplication may round a channel the other way.
                ASSERT_NEAR(actual.getRed(), expected.getRed(), 1) << off << ": " << px << ", " << py;
                ASSERT_NEAR(actual.getGreen(), expected.getGreen(), 1) << off << ": " << px << ", " << py;
                ASSERT_NEAR(actual.getBlue(), expected.getBlue(), 1) << off << ": " << px << ", " << py;
                // The lighter browns have red 0x5e and 0x8a, and the 0.35 fleck blend alone only
                // brings 0x5e down to about 0x4c. Red below 0x40 therefore needs the dark grain of
                // p2.
                flecks += actual.getRed() < 0x40 ? 1 : 0;
                roundedOtherWay += actual == expected ? 0 : 1;
                ++checked;
            }
        }
        EXPECT_GT(flecks, 0) << "the darkest grain shows somewhere";
        // 314 rows of 76 pixels make 23864 checks, so at most 237 may differ at all.
        EXPECT_LT(roundedOtherWay, checked / 100);
    }
}
} // namespace

namespace
{
TEST(CheekWood, FillsExactlyItsAreaAndDrawsOneNumber)
{
    juce::Image image(juce::Image::ARGB, 200, 1000, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        juce::Random random(1974);
        PanelArtwork::drawCheekWood(g, random, {10.0f, 5.0f, 38.0f, 470.0f});

        // A second generator with the same seed makes the one expected draw; the next numbers
        // agree only if both have advanced equally. Otherwise whatever draws from the generator
        // after the wood would change.
        juce::Random expected(1974);
        expected.nextInt(10000);
        EXPECT_EQ(random.nextInt(), expected.nextInt()) << "the wood takes exactly one number";
    }
    const juce::Rectangle<int> area(20, 10, 76, 940);
    // Doubled, the area falls on whole pixels, so no partly covered edge is accepted.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), area.contains(x, y) ? 255 : 0) << x << ", " << y;
}
} // namespace
