#pragma once

#include "ui/PanelModel.h"
#include "vst3/PanelPictures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vst3
{
/** What the panel shows: the frame of each of the panel model's controls. */
using PanelFrames = std::array<int, panel::numControls>;

/** The panel composed from its pictures into pixels of its own: the background, then each control's
    frame over it in the model's stacking order. Its pixels are made once, so composing allocates
    nothing. */
class PanelCanvas
{
public:
    explicit PanelCanvas(std::shared_ptr<const PictureSet> pictureSet);

    /** The pictures of a model's control, by its name; null when the module has none. */
    static const ControlPictures* picturesOf(const panel::Control& control);

    /** Draws the panel showing these frames (each clamped to its sheet). */
    void compose(const PanelFrames& frames);

    int width() const { return pixelWidth; }
    int height() const { return pixelHeight; }
    int scale() const { return pictures->scale(); }
    /** Premultiplied BGRA, rows from the top; every pixel opaque. */
    const std::uint32_t* pixels() const { return canvas.data(); }

private:
    /** Copies or blends (source over) a w x h area of a picture at (sx, sy) to the canvas at (dx, dy),
        all in pixels; the parts outside either are left out. */
    void draw(const Picture& from, int sx, int sy, int w, int h, int dx, int dy, bool blend);
    void drawSheet(const Sheet& sheet, int frame, int left = 0, int width = -1);
    void drawFader(const ControlPictures& control, int frame);

    std::shared_ptr<const PictureSet> pictures;
    int pixelWidth;
    int pixelHeight;
    std::vector<std::uint32_t> canvas;
    /** Each model control's pictures. */
    std::array<const ControlPictures*, panel::numControls> controls{};
};
} // namespace vst3
