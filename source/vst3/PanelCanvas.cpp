/*
 * Composes the panel in software into one buffer of 32-bit pixels. The constructor sizes the
 * buffer from the picture set's scale and looks up each control's pictures once, so compose only
 * follows stored pointers. compose lays down the background, then sends each control through
 * drawSheet or drawFader, which turn editor units into pixels and leave clipping and blending to
 * draw.
 */
#include "vst3/PanelCanvas.h"

#include <algorithm>
#include <cstring>

namespace vst3
{
namespace
{
/** Source over destination, premultiplied, channel by channel with rounding. */
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination)
{
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    if (alpha == 0)
        return destination;
    const std::uint32_t keep = 255 - alpha;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const std::uint32_t d = (destination >> shift) & 0xff;
        const std::uint32_t s = (source >> shift) & 0xff;
        // Approximates a rounded division by 255 with shifts. Destination 255 under alpha 128
        // gives keep 127 and v = 32512, which comes to 127; a source channel of 64 then makes 191.
        // The alpha channel makes 128 + 127 = 255, so an opaque canvas stays opaque.
        const std::uint32_t v = d * keep + 127;
        // The cap at 255 stops a channel brighter than its alpha from carrying into the next one.
        result |= std::min<std::uint32_t>(255, s + ((v + (v >> 8)) >> 8)) << shift;
    }
    return result;
}
} // namespace

// The set must not be null, as its scale is read at once. Members initialise in declaration order,
// so pictures must stay declared before the sizes, and the sizes before canvas.
PanelCanvas::PanelCanvas(std::shared_ptr<const PictureSet> pictureSet)
    : pictures(std::move(pictureSet)), pixelWidth(pictureWidth * pictures->scale()),
      pixelHeight(pictureHeight * pictures->scale()),
      canvas(static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight), 0xff000000u)
{
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i] = picturesOf(panel::controls()[i]);
}

const ControlPictures* PanelCanvas::picturesOf(const panel::Control& control)
{
    for (const auto& pictured : controlPictures)
        if (std::strcmp(pictured.name, control.name) == 0)
            return &pictured;
    return nullptr;
}

void PanelCanvas::draw(const Picture& from, int sx, int sy, int w, int h, int dx, int dy, bool blend)
{
    // Clip to the picture, then to the canvas.
    const int left = std::max({0, -sx, -dx});
    const int top = std::max({0, -sy, -dy});
    // These limits are offsets within the area, not positions in either picture: with dx = -5,
    // left is at least 5. An area wholly outside leaves right at or below left, hence the max
    // before the copy's size is made unsigned.
    const int right = std::min({w, from.width - sx, pixelWidth - dx});
    const int bottom = std::min({h, from.height - sy, pixelHeight - dy});
    for (int y = top; y < bottom; ++y)
    {
        const auto* source = from.pixels.data() + static_cast<std::size_t>(sy + y) * from.width + sx;
        auto* target = canvas.data() + static_cast<std::size_t>(dy + y) * pixelWidth + dx;
        if (!blend)
            std::memcpy(target + left, source + left,
                        static_cast<std::size_t>(std::max(0, right - left)) * 4);
        else
            for (int x = left; x < right; ++x)
                target[x] = over(source[x], target[x]);
    }
}

void PanelCanvas::drawSheet(const Sheet& sheet, int frame, int left, int width)
{
    const int s = pictures->scale();
    if (width < 0)
        width = sheet.bounds.width;
    frame = std::clamp(frame, 0, sheet.frames - 1);
    const int w = width * s;
    const int h = sheet.bounds.height * s;
    // Frames run row by row: with 3 columns, frame 7 is in column 1 of row 2, so it starts at (w,
    // 2h).
    draw((*pictures)[sheet.picture], frame % sheet.columns * w, frame / sheet.columns * h, w, h,
         (sheet.bounds.x + left) * s, sheet.bounds.y * s, true);
}

void PanelCanvas::drawFader(const ControlPictures& control, int frame)
{
    // The slot either side of the window round the cap, then the window.
    const int s = pictures->scale();
    // Clamped here as well as in drawSheet, because the frame indexes offsets first.
    frame = std::clamp(frame, 0, control.sheet.frames - 1);
    const auto& slot = (*pictures)[control.slotPicture];
    const int left = control.offsets[frame] * s;
    const int right = left + control.window * s;
    const int x = control.sheet.bounds.x * s;
    const int y = control.sheet.bounds.y * s;
    // The slot is left out under the window, so no pixel is blended from both. At scale 2, offset
    // 10 and window 20 give slot up to 20, window from 20 to 60, then slot again.
    draw(slot, 0, 0, left, slot.height, x, y, true);
    draw(slot, right, 0, slot.width - right, slot.height, x + right, y, true);
    drawSheet(control.sheet, frame, control.offsets[frame], control.window);
}

void PanelCanvas::compose(const PanelFrames& frames)
{
    // Copied rather than blended, so the previous frame does not show through it.
    const auto& background = (*pictures)[backgroundPicture];
    draw(background, 0, 0, background.width, background.height, 0, 0, false);
    // The model's controls are in stacking order, bottom first.
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        const auto* control = controls[i];
        if (control == nullptr)
            continue;
        if (control->slotPicture >= 0)
            drawFader(*control, frames[i]);
        else
            drawSheet(control->sheet, frames[i]);
    }
}
} // namespace vst3
