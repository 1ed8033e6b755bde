// The one decode of outside pictures: header sizes are checked before any
// pixel buffer exists, in every format the loaders read, and accepted
// pictures come out at the size asked for.
#include "utils/picture_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/pictures.h"

namespace sorvane {
namespace {

using testing::encodePicture;

std::string svgClaiming(int width, int height) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
         std::to_string(height) + "'><rect width='10' height='10' fill='red'/></svg>";
}

TEST(PictureDecode, PicturesOutsideTheLimitsAreRefusedFromTheirHeader) {
  const struct {
    const char* what;
    std::string bytes;
  } bombs[] = {
      {"valid 16000x16000 png", testing::blackPng(16000)},
      {"png claiming 60000x60000", testing::pngClaiming(60000, 60000)},
      {"jpeg claiming 60000x60000", testing::jpegClaiming(60000, 60000)},
      {"svg claiming 60000x60000", svgClaiming(60000, 60000)},
      {"png one pixel high and too wide", testing::pngClaiming(60000, 1)},
  };
  const PictureLimits edgeBound{.maxEdge = 4096};
  for (const auto& bomb : bombs) {
    const DecodedPicture decoded = decodePicture(bomb.bytes, edgeBound, [](int, int) {
      return std::pair{64, 64};
    });
    EXPECT_EQ(decoded.pixbuf, nullptr) << bomb.what;
    EXPECT_TRUE(decoded.refused) << bomb.what;
    EXPECT_EQ(probePicture(bomb.bytes, edgeBound), std::nullopt) << bomb.what;
  }
  // What gets through the bound, and a size asked for beyond it.
  const PictureLimits small{.maxPixels = 100 * 100};
  const std::string square = encodePicture(100, 100, "png");
  EXPECT_EQ(probePicture(square, small), std::pair(100, 100));
  EXPECT_EQ(probePicture(encodePicture(101, 100, "png"), small), std::nullopt);
  const DecodedPicture enlarged = decodePicture(square, small, [](int, int) {
    return std::pair{1000, 1000};
  });
  EXPECT_EQ(enlarged.pixbuf, nullptr);
  EXPECT_TRUE(enlarged.refused);
}

TEST(PictureDecode, AcceptedPicturesComeOutAtTheSizeAskedFor) {
  for (const char* type : {"png", "jpeg", "webp"}) {
    const std::string bytes = encodePicture(1200, 800, type);
    int askedWidth = 0;
    const DecodedPicture decoded = decodePicture(bytes, PictureLimits{}, [&](int width, int) {
      askedWidth = width;
      return std::pair{120, 80};
    });
    ASSERT_NE(decoded.pixbuf, nullptr) << type;
    EXPECT_EQ(askedWidth, 1200) << type << ": asked with the header's size";
    EXPECT_EQ(std::pair(decoded.sourceWidth, decoded.sourceHeight), std::pair(1200, 800)) << type;
    EXPECT_EQ(gdk_pixbuf_get_width(decoded.pixbuf), 120) << type;
    EXPECT_EQ(gdk_pixbuf_get_height(decoded.pixbuf), 80) << type;
    g_object_unref(decoded.pixbuf);
  }
  // Not a picture: nothing, and not counted as refused.
  const DecodedPicture garbage = decodePicture("not a picture", PictureLimits{}, {});
  EXPECT_EQ(garbage.pixbuf, nullptr);
  EXPECT_FALSE(garbage.refused);
}

}  // namespace
}  // namespace sorvane
