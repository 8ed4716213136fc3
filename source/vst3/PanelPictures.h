#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vst3
{
/** A rectangle in the editor's units (panel x + the cheek's width). */
struct PictureBounds
{
    int x, y, width, height;
};

/** A sheet of frames: the picture, where the frames are shown, how many and how many a row. */
struct Sheet
{
    int picture;
    PictureBounds bounds;
    int frames;
    int columns;
};

/** One control's pictures (by the panel model's name for it), as the tool's web-assets command
    draws them with the editor's own code. */
struct ControlPictures
{
    const char* name;
    Sheet sheet;
    /** A fader's slot without its cap, or -1; its sheet holds only a window `window` units wide
        round the cap, which starts offsets[frame] units into the fader. */
    int slotPicture;
    int window;
    const short* offsets;
};

#include "PanelPictureTable.inc"

/** A decoded picture: premultiplied BGRA pixels, rows from the top. */
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

/** The panel's pictures at one scale, decoded from the module's resources with the system's imaging
    component. Views of the same scale share one set, since a set takes tens of megabytes. */
class PictureSet
{
public:
    /** The set for scale 1 or 2, decoded on first use; null when a picture cannot be had. */
    static std::shared_ptr<const PictureSet> get(int scale);

    const Picture& operator[](int index) const { return pictures[static_cast<std::size_t>(index)]; }
    int scale() const { return pixelScale; }

private:
    std::vector<Picture> pictures;
    int pixelScale = 1;
};
} // namespace vst3
