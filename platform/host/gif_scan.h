// The converter's own look at a picture file before any run: its logical screen and how its
// blocks end, read as GIF lays them out. The program decodes the picture; this only tells the
// converter which mode holds it, whether the file holds all of it and whether it is animated.
// It walks the blocks itself: the host may not include the program's loader and its reader.
#pragma once
#include <cstdint>
#include <string>

struct GifScan {
    bool is_gif = false; // a GIF87a or GIF89a signature and a whole screen descriptor
    bool gif89 = false;
    uint16_t width = 0; // the logical screen
    uint16_t height = 0;
    int images = 0;          // image descriptors whose data is there whole
    bool ends_early = false; // the file ends inside a block, or before any image is whole
    bool animated = false;   // GIF89a where an image with a graphic control extension (and so
                             // a delay) has another image after it
};

// Reads the blocks of the file at path up to its trailer or its end; false when it cannot be
// read (errno says why).
bool scan_gif(const std::string& path, GifScan& scan);
