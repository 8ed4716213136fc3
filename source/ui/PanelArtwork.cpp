#include "ui/PanelArtwork.h"

#include "ui/PanelLayout.h"
#include "ui/PanelMetal.h"
#include "ui/PanelPrint.h"
#include "ui/PanelWood.h"

#include <cstring>
#include <future>
#include <system_error>

namespace PanelArtwork
{
namespace
{
constexpr float cheekWidth = static_cast<float>(PanelLayout::cheekWidth);
constexpr float editorWidth = static_cast<float>(PanelLayout::editorWidth);
constexpr float editorHeight = static_cast<float>(PanelLayout::editorHeight);

const juce::Rectangle<float> leftCheek{0.0f, 0.0f, cheekWidth, editorHeight};
const juce::Rectangle<float> rightCheek{editorWidth - cheekWidth, 0.0f, cheekWidth, editorHeight};

/** Everything from the panel body on is drawn in panel coordinates. */
juce::AffineTransform panelTransform()
{
    return juce::AffineTransform::translation(cheekWidth, 0.0f);
}

/** The random numbers and cheek offsets the bake has drawn before it reaches the surface. */
struct BaseInputs
{
    int leftOffset, rightOffset;
    juce::Random surfaceRandom;
};

/** The surround, the cheeks, the panel body and its brushed surface, restricted to the image rows
    firstRow to endRow - 1. Every pixel of those rows comes out as if the whole image were drawn in one pass:
   the same calls run with the same coordinates and random numbers, only the clip is narrower. Returns the
   random generator as the surface left it. */
juce::Random drawBaseRows(juce::Image& image, const BaseInputs& inputs, int firstRow, int endRow)
{
    // The wood is rendered only where it will be seen, with a row to spare either side.
    const auto leftWood = renderWoodRows(leftCheek, inputs.leftOffset, firstRow - 1, endRow + 1);
    const auto rightWood = renderWoodRows(rightCheek, inputs.rightOffset, firstRow - 1, endRow + 1);

    juce::Graphics g(image);
    g.reduceClipRegion(0, firstRow, image.getWidth(), endRow - firstRow);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(imageScale)));

    g.fillAll(juce::Colour(0xff050505));
    drawCheek(g, leftWood, leftCheek, true);
    drawCheek(g, rightWood, rightCheek, false);

    g.addTransform(panelTransform());
    auto random = inputs.surfaceRandom;
    drawBody(g, random, bodyPath());
    return random;
}

void copyRows(const juce::Image& source, juce::Image& target, int firstRow, int endRow)
{
    const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(target, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = static_cast<size_t>(source.getWidth() * from.pixelStride);
    for (int y = firstRow; y < endRow; ++y)
        std::memcpy(to.getLinePointer(y), from.getLinePointer(y), rowBytes);
}

/** Runs a task on a thread of its own, or, when no thread can be started, when its result is asked for. */
template <typename Task> auto startTask(Task&& task)
{
    try
    {
        return std::async(std::launch::async, task);
    }
    catch (const std::system_error&)
    {
        return std::async(std::launch::deferred, task);
    }
}
} // namespace

juce::Image bakeBackground(const PanelMarks& marks)
{
    const auto width = PanelLayout::editorWidth * imageScale;
    const auto height = PanelLayout::editorHeight * imageScale;
    juce::Image image(juce::Image::ARGB, width, height, true);

    // Each cheek's wood takes one number, the left one first; the hairlines take theirs next.
    juce::Random random(1974);
    const auto leftOffset = random.nextInt(10000);
    const auto rightOffset = random.nextInt(10000);
    const BaseInputs inputs{leftOffset, rightOffset, random};

    // Everything up to the surface is most of the work and gives each row the same pixels whatever
    // other rows are drawn, so the lower half of the image is drawn on a second thread, into an image of its
    // own with the same coordinates, and copied back.
    const auto splitRow = height / 2;
    juce::Image lowerImage(juce::Image::ARGB, width, height, false);
    auto lowerHalf = startTask([&lowerImage, &inputs, splitRow, height]
                               { return drawBaseRows(lowerImage, inputs, splitRow, height); });
    random = drawBaseRows(image, inputs, 0, splitRow);
    lowerHalf.get();
    copyRows(lowerImage, image, splitRow, height);

    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(imageScale)));
    g.saveState();
    g.addTransform(panelTransform());

    drawBodyOutline(g, bodyPath());
    drawPrint(g, marks);
    drawScrews(g, random);

    g.restoreState();
    return image;
}
} // namespace PanelArtwork
