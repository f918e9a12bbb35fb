// SPDX-License-Identifier: MIT
#include "statusbar/StatusImage.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <gmock/gmock.h>

namespace {

QImage imageAt22(const QIcon& icon)
{
    return icon.pixmap(QSize(kStatusImageSize, kStatusImageSize)).toImage();
}

} // namespace

TEST(StatusImage, TheArtworkIn22By22InItsOwnColours)
{
    const QIcon icon = statusItemImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.isMask());
    EXPECT_THAT(icon.availableSizes(), ::testing::Contains(QSize(22, 22)));
    // Named by the installed theme icon too, for StatusNotifierItem hosts that prefer it.
    EXPECT_EQ(icon.name(), QStringLiteral("dev.tarnwick.TarnwickPlus"));

    const QImage image = imageAt22(icon);
    ASSERT_EQ(image.size(), QSize(22, 22));
    // Not a template image: it carries colour, not just a shape.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && pixel.hsvSaturation() > 100)
                ++coloured;
        }
    }
    EXPECT_GT(coloured, 22 * 22 / 3);
}

TEST(StatusImage, MissingArtworkFallsBackToTheNetworkSymbol)
{
    const QIcon fallback = statusItemImage(QStringLiteral(":/icons/no-such-artwork.svg"));
    ASSERT_FALSE(fallback.isNull());
    const QImage image = imageAt22(fallback);
    ASSERT_EQ(image.size(), QSize(22, 22));
    EXPECT_NE(image, imageAt22(statusItemImage()));
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 40); // a symbol, not an empty square
}
