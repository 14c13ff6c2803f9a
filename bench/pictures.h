// The benchmark pictures: the project's own drawings, and photo-like pictures that ImageMagick
// makes from a plasma fractal of a fixed seed, blurred and reduced to 256 or 16 colours, as
// real photographs are. Their pixels, palettes and GIF87a bytes are kept in memory for the
// comparison decoders and written to disk for lumo and the whole-process runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum PictureId : int {
    PICTURE_PHOTO_1024,        // 1024 x 768 x 256, photo-like: smooth shading with grain
    PICTURE_PHOTO_800,         // 800 x 600 x 256, the same kind
    PICTURE_PHOTO_16,          // 640 x 480 x 16, the same kind in 16 colours
    PICTURE_BANDS_1024,        // 1024 x 768 x 256, flat bands
    PICTURE_NOISE_1024,        // 1024 x 768 x 256, random noise
    PICTURE_INTERLACED,        // 800 x 600 x 256, photo-like, stored interlaced
    PICTURE_MAGICK_1024,       // ImageMagick's photos: 1024 x 768 x 256,
    PICTURE_MAGICK_800,        // 800 x 600 x 256,
    PICTURE_MAGICK_16,         // 640 x 480 x 16,
    PICTURE_MAGICK_INTERLACED, // 800 x 600 x 256 stored interlaced
    PICTURE_VERTICAL_BANDS,    // 1024 x 768 x 256, flat bands 16 pixels wide
    PICTURE_COUNT
};

struct BenchPicture {
    const char* file_name; // an 8.3 name, the same on the host and under DOS
    uint16_t width, height;
    uint16_t colours; // 16 or 256
    bool interlaced;
    Bytes pixels;  // width x height palette indexes, rows top to bottom
    Bytes palette; // colours x RGB
    Bytes gif;     // the whole GIF87a file
};

// Draws picture `id` and encodes it, or has ImageMagick make it; an ImageMagick picture is
// left without pixels when `convert` fails.
BenchPicture make_picture(PictureId id);

// The GIF87a file of one image covering the screen, with a global table of `colours` entries.
// The LZW encoder clears its table when it fills, as common encoders do.
Bytes encode_gif87a(const Bytes& pixels, uint16_t width, uint16_t height, const Bytes& palette,
                    uint16_t colours, bool interlaced);

// Writes the pictures into `directory`; false when a file could not be written.
bool write_pictures(const std::string& directory, std::vector<BenchPicture>& pictures);
