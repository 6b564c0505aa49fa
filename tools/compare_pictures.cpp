// compare_pictures: exits 0 when two PNG files hold the same pixels, however
// each is encoded, or two GIF animations the same frames for the same times;
// else says where they first differ and how many differ.
// --ignore leaves out COUNT text cells (8x16, 1-based) from COLUMN on in ROW:
// for what depends on the build rather than on the program, such as a code
// address in a report.
//
//   compare_pictures EXPECTED.png ACTUAL.png [--ignore COLUMN,ROW,COUNT]
#include <cstdio>
#include <string>

#include "animation.h"
#include "screen_picture.h"

namespace {

bool is_gif(const char* path) {
    const std::string name = path;
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
}

// Either file as frames: a PNG is one frame.
std::optional<textscreen::host::Animation> read_frames(const char* path, std::string* error) {
    if (is_gif(path)) return textscreen::host::read_gif(path, error);
    auto picture = textscreen::host::read_png(path, error);
    if (!picture) return std::nullopt;
    return textscreen::host::Animation{{std::move(*picture)}, {0}};
}

} // namespace

int main(int argc, char** argv) {
    int ignore_column = 0, ignore_row = 0, ignore_count = 0;
    if (argc != 3 &&
        !(argc == 5 && std::string(argv[3]) == "--ignore" &&
          std::sscanf(argv[4], "%d,%d,%d", &ignore_column, &ignore_row, &ignore_count) == 3)) {
        std::fprintf(
            stderr,
            "usage: compare_pictures EXPECTED.png ACTUAL.png [--ignore COLUMN,ROW,COUNT]\n");
        return 2;
    }
    auto ignored = [&](int x, int y) {
        const int column = x / textscreen::host::cell_width + 1,
                  row = y / textscreen::host::cell_height + 1;
        return row == ignore_row && column >= ignore_column &&
               column < ignore_column + ignore_count;
    };
    std::string error;
    const auto expected_frames = read_frames(argv[1], &error);
    const auto actual_frames = expected_frames ? read_frames(argv[2], &error) : std::nullopt;
    if (!expected_frames || !actual_frames) {
        std::fprintf(stderr, "compare_pictures: %s\n", error.c_str());
        return 1;
    }
    if (expected_frames->frames.size() != actual_frames->frames.size() ||
        expected_frames->hundredths != actual_frames->hundredths) {
        std::fprintf(stderr, "%s has %zu frames, %s %zu, or their times differ\n", argv[1],
                     expected_frames->frames.size(), argv[2], actual_frames->frames.size());
        return 1;
    }
    for (size_t frame = 0; frame < expected_frames->frames.size(); ++frame) {
        const textscreen::host::Picture* expected = &expected_frames->frames[frame];
        const textscreen::host::Picture* actual = &actual_frames->frames[frame];
        if (expected->width != actual->width || expected->height != actual->height) {
            std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", argv[1], expected->width,
                         expected->height, argv[2], actual->width, actual->height);
            return 1;
        }
        long differing = 0;
        int first_x = -1, first_y = -1;
        for (int y = 0; y < expected->height; ++y)
            for (int x = 0; x < expected->width; ++x)
                if (!ignored(x, y) && expected->at(x, y) != actual->at(x, y) && differing++ == 0)
                    first_x = x, first_y = y;
        if (differing) {
            std::fprintf(
                stderr,
                "%s and %s differ in %ld pixels of frame %zu, first at x %d, y %d (text row "
                "%d, column %d): %06X, now %06X\n",
                argv[1], argv[2], differing, frame + 1, first_x, first_y, first_y / 16 + 1,
                first_x / textscreen::host::cell_width + 1, expected->at(first_x, first_y),
                actual->at(first_x, first_y));
            return 1;
        }
    }
    return 0;
}
