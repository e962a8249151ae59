// Test pictures: PNG files read back as 8-bit RGB, and a run's picture
// compared with a reviewed expected one in tests/golden/. Running the tests
// with ZEMBRA_UPDATE_GOLDEN=1 writes the expected pictures from the current
// runs instead of comparing; look at each one before committing it.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};

inline bool ReadPicture(const std::string& path, Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Compares the picture file `path` with tests/golden/<name>.png (the folder
// is ZEMBRA_GOLDEN_DIR). When they differ, the run's picture is kept as
// <keep_dir>/<name>.actual.png; `context` (what the run printed) goes into a
// failure message.
inline void ExpectGoldenPicture(const std::string& path, const std::string& name, const std::string& keep_dir,
                                const std::string& context = "")
{
    const std::string golden = std::string(ZEMBRA_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("ZEMBRA_UPDATE_GOLDEN");
    if (update && *update && std::strcmp(update, "0") != 0) {
        ASSERT_TRUE(WriteBytes(golden, ReadBytes(path))) << golden;
        std::printf("wrote %s\n", golden.c_str());
        return;
    }
    Picture actual, expected;
    ASSERT_TRUE(ReadPicture(path, actual)) << "no picture " << path << "; " << context;
    ASSERT_TRUE(ReadPicture(golden, expected)) << "no expected picture " << golden;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (std::memcmp(actual.At(x, y), expected.At(x, y), 3) != 0 && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
    if (differing) {
        const std::string kept = keep_dir + "/" + name + ".actual.png";
        WriteBytes(kept, ReadBytes(path));
        ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at (" << first_x << ", " << first_y
                      << "); this run's picture is in " << kept;
    }
}
