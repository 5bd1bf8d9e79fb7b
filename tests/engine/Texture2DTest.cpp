// Pictures in and out: a PNG keeps every pixel, a JPEG keeps the size and roughly the
// colours, and a texture that holds no picture is refused.

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/Texture2D.h"

namespace moon {
namespace {

// A gradient with a translucent corner, so both alpha and colour are tested.
Texture2D Gradient(int width, int height) {
    Texture2D texture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = texture.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            pixel[2] = 128;
            pixel[3] = x < 4 && y < 4 ? 64 : 255;
        }
    }
    return texture;
}

TEST(Texture2DTest, APngKeepsEveryPixelAndAJpegTheSizeAndColours) {
    Texture2D picture = Gradient(40, 24);
    auto png = picture.EncodeToPNG();
    ASSERT_TRUE(png) << png.error();
    auto fromPng = Texture2D::Decode(*png);
    ASSERT_TRUE(fromPng) << fromPng.error();
    EXPECT_EQ(fromPng->width, 40);
    EXPECT_EQ(fromPng->height, 24);
    EXPECT_EQ(fromPng->pixels, picture.pixels);

    auto jpg = picture.EncodeToJPG();
    ASSERT_TRUE(jpg) << jpg.error();
    auto fromJpg = Texture2D::Decode(*jpg);
    ASSERT_TRUE(fromJpg) << fromJpg.error();
    ASSERT_EQ(fromJpg->pixels.size(), picture.pixels.size());
    long worst = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        if (i % 4 == 3) continue;  // a JPEG has no alpha
        worst = std::max(worst, std::labs(static_cast<long>(fromJpg->pixels[i]) - picture.pixels[i]));
    }
    EXPECT_LT(worst, 40) << "a smooth gradient survives the default quality";
    EXPECT_LT(picture.EncodeToJPG(10)->size(), jpg->size()) << "a lower quality is smaller";
}

TEST(Texture2DTest, ATextureWithoutAPictureIsRefused) {
    for (const Texture2D& texture : {Texture2D{}, Texture2D{2, 2, std::vector<std::uint8_t>(3)}}) {
        EXPECT_FALSE(texture.EncodeToPNG());
        EXPECT_FALSE(texture.EncodeToJPG());
    }
}

}  // namespace
}  // namespace moon
