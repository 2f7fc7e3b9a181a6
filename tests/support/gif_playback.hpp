#pragma once
// A GIF recording played back as a viewer shows it, with giflib: each frame
// drawn over the picture so far (transparent pixels keep what was there),
// then handed on with its delay. Needs giflib.

#include "platform/palette.hpp"

#include <string>
#include <vector>

#include <gif_lib.h>

namespace ormit::test {

struct GifCanvas {
    int width = 0;
    int height = 0;
    // Kept from one playback to the next, so that repeated runs reuse it.
    std::vector<platform::Rgb> pixels;
};

// Plays the file at path onto canvas, calling on_frame(canvas, delay_cs)
// after each frame. Returns what is wrong with the file (it does not open
// or decode, a frame lies outside the picture, an index is beyond its
// colours, a frame is not left in place), empty when nothing is.
template<typename OnFrame> std::string play_gif(const std::string& path, GifCanvas& canvas, OnFrame on_frame)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr)
        return "cannot open " + path;
    std::string wrong;
    if (DGifSlurp(gif) != GIF_OK)
        wrong = "the recording does not decode";
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height), {});
    for (int i = 0; wrong.empty() && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control {};
        DGifSavedExtensionToGCB(gif, i, &control);
        if (control.DisposalMode != DISPOSE_DO_NOT)
            wrong = "frame " + std::to_string(i) + " is not left in place";
        if (desc.Left < 0 || desc.Top < 0 || desc.Left + desc.Width > canvas.width
            || desc.Top + desc.Height > canvas.height)
            wrong = "frame " + std::to_string(i) + " lies outside the picture";
        // Along raw rows: a canvas holds hundreds of thousands of pixels.
        const GifByteType* raster = image.RasterBits;
        for (int y = 0; wrong.empty() && y < desc.Height; ++y) {
            platform::Rgb* row
                = canvas.pixels.data() + static_cast<std::ptrdiff_t>(desc.Top + y) * canvas.width + desc.Left;
            for (int x = 0; x < desc.Width; ++x, ++raster) {
                const int index = *raster;
                if (index == control.TransparentColor)
                    continue;
                if (index >= colours->ColorCount) {
                    wrong = "frame " + std::to_string(i) + " has an index beyond its colours";
                    break;
                }
                const GifColorType c = colours->Colors[index];
                row[x] = platform::Rgb { c.Red, c.Green, c.Blue };
            }
        }
        if (wrong.empty())
            on_frame(static_cast<const GifCanvas&>(canvas), control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return wrong;
}

} // namespace ormit::test
