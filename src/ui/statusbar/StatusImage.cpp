// SPDX-License-Identifier: MIT
#include "statusbar/StatusImage.h"

#include "platform/AppIdentifier.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

// The resources live in a static library; nothing would pull them into the program
// unless something refers to them.
static void initResources()
{
    // The static local runs the lambda on the first call only, so later calls do not register the
    // resources again.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Renders at 1x and 2x so that the image stays sharp on high-density screens.
QIcon renderedIcon(const std::function<void(QPainter&, const QRectF&)>& draw)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        // Each pass paints at the status item's side times the scale: 22 × 22 on the first pass
        // and 44 × 44 on the second.
        QImage image(kStatusImageSize * scale, kStatusImageSize * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block, so painting has ended before the image is turned
            // into a pixmap.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter, QRectF(0, 0, image.width(), image.height()));
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        // A ratio of 2 makes the 44-pixel pixmap count as 22 logical pixels, so the icon offers
        // both under one size.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Our own "network" symbol: three linked nodes, for desktops whose theme has none.
QIcon drawnNetworkSymbol()
{
    return renderedIcon([](QPainter& painter, const QRectF& rect) {
        // The drawing is laid out on a 22-unit grid; at 2x the rect is 44 wide, so unit is 2 and
        // every coordinate doubles.
        const qreal unit = rect.width() / kStatusImageSize;
        const QColor ink(0x3b, 0x44, 0x4f);
        painter.setPen(QPen(ink, 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(11 * unit, 8 * unit), QPointF(11 * unit, 12 * unit));
        painter.drawLine(QPointF(5 * unit, 12 * unit), QPointF(17 * unit, 12 * unit));
        painter.drawLine(QPointF(5 * unit, 12 * unit), QPointF(5 * unit, 14 * unit));
        painter.drawLine(QPointF(17 * unit, 12 * unit), QPointF(17 * unit, 14 * unit));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const qreal side = 6 * unit;
        // The top node spans x 8 to 14, centred on the stem at x 11, and ends at y 8, where the
        // stem starts.
        painter.drawRoundedRect(QRectF(8 * unit, 2 * unit, side, side), unit, unit);
        painter.drawRoundedRect(QRectF(2 * unit, 14 * unit, side, side), unit, unit);
        painter.drawRoundedRect(QRectF(14 * unit, 14 * unit, side, side), unit, unit);
    });
}

// Paints another icon's pixmaps and names a theme icon besides: Qt's StatusNotifierItem
// sends QIcon::name() as the item's IconName and the pixmaps as its IconPixmap.
class NamedIconEngine final : public QIconEngine
{
public:
    NamedIconEngine(QIcon icon, QString name)
        : m_icon(std::move(icon))
        , m_name(std::move(name))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_icon.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_icon.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale goes to QIcon::pixmap as the device pixel ratio, so a 2x request can pick the
        // 44-pixel image.
        return m_icon.pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_icon.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    bool isNull() override { return m_icon.isNull(); }
    QString key() const override { return QStringLiteral("NamedIconEngine"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_icon, m_name); }

private:
    QIcon m_icon;
    QString m_name;
};

QIcon networkSymbol()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("network-wired"));
    if (themed.isNull())
        return drawnNetworkSymbol();
    // The theme icon is painted into the same 1x and 2x pixmaps as the drawn symbol, so both
    // fallbacks come in the same sizes.
    return renderedIcon(
        [&themed](QPainter& painter, const QRectF& rect) { themed.paint(&painter, rect.toRect()); });
}

} // namespace

QIcon applicationIcon()
{
    initResources();
    QSvgRenderer renderer(QString::fromLatin1(kAppIconPath));
    // An artwork that is missing or does not parse falls back to the network symbol, as the status
    // image does.
    if (!renderer.isValid())
        return networkSymbol();
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // The painter is ended before the image is read; otherwise painting would still be active
        // on it.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon statusItemImage(const QString& artworkPath)
{
    initResources();
    // A missing file and artwork that cannot be parsed both fall back to the same symbol.
    if (!QFile::exists(artworkPath))
        return networkSymbol();
    QSvgRenderer renderer(artworkPath);
    if (!renderer.isValid())
        return networkSymbol();
    const QIcon drawn =
        renderedIcon([&renderer](QPainter& painter, const QRectF& rect) { renderer.render(&painter, rect); });
    // Wrapping adds a name to the drawn pixmaps, so QIcon::name() returns the program's identifier
    // while painting still uses the pixmaps.
    return QIcon(new NamedIconEngine(drawn, QString::fromLatin1(kAppIdentifier)));
}
