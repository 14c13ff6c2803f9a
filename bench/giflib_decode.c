/* The memory baseline: decodes a GIF file with giflib's DGifSlurp and nothing else. */
#include <gif_lib.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    int error = 0;
    GifFileType* gif;
    if (argc != 2) {
        fprintf(stderr, "usage: giflib_decode FILE.GIF\n");
        return 2;
    }
    gif = DGifOpenFileName(argv[1], &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        fprintf(stderr, "giflib: %s\n", GifErrorString(gif ? gif->Error : error));
        return 1;
    }
    printf("%d x %d, %d image(s)\n", gif->SWidth, gif->SHeight, gif->ImageCount);
    DGifCloseFile(gif, &error);
    return 0;
}
