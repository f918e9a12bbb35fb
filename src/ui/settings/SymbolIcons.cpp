// SPDX-License-Identifier: MIT
#include "settings/SymbolIcons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStandardPaths>

// Resources in a static library are registered only when something references them.
static void initSymbolResources()
{
    // Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
    Q_INIT_RESOURCE(settings_icons);
}

namespace {

// Theme names chosen for a flat, one-colour drawing at small sizes; symbols no theme
// draws that way come from our own SVGs.
const QHash<QString, QString>& themeNames()
{
    // Built once on first use. Keys are symbol names; values are theme icon names. A symbol not
    // listed here can only come from the resources.
    static const QHash<QString, QString> names{
        {"network", "globe"},           {"folder", "folder"},         {"paintbrush", "draw-brush"},
        {"trash", "edit-delete"},       {"eye.slash", "view-hidden"}, {"folder.badge.plus", "folder-new"},
        {"speedometer", "speedometer"},
    };
    return names;
}

QString resourcePath(const QString& symbolName)
{
    // For example, "gear" gives ":/icons/settings-gear.svg".
    return QStringLiteral(":/icons/settings-%1.svg").arg(symbolName);
}

// Draws a base icon as a silhouette in one colour; the disabled mode fades it.
class TintedIconEngine final : public QIconEngine
{
public:
    TintedIconEngine(QIcon base, std::function<QColor()> color)
        : m_base(std::move(base))
        , m_color(std::move(color))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Paints at device resolution. A 16 × 16 rect on a 2× screen asks for a 32 × 32 pixmap,
        // which is marked with ratio 2 so it covers 16 logical pixels.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap tinted = pixmap(rect.size() * ratio, mode, state);
        tinted.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, tinted);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The base is always drawn in Normal mode, because only its shape is used. The disabled
        // look comes from the alpha below.
        QPixmap shape = m_base.pixmap(size, QIcon::Normal, state);
        // A base that cannot draw at this size gives a null pixmap, returned untinted.
        if (shape.isNull())
            return shape;
        // The colour is read on every draw, so a function-based icon follows palette changes.
        QColor color = m_color();
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        QPainter painter(&shape);
        // SourceIn keeps each pixel's coverage but replaces its colour. Transparent areas stay
        // transparent, and the shape becomes a one-colour silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), color);
        return shape;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_base.actualSize(size, mode, state);
    }

    // The clone shares the same base icon and colour function.
    QIconEngine* clone() const override { return new TintedIconEngine(m_base, m_color); }
    QString key() const override { return QStringLiteral("TintedIconEngine"); }

private:
    QIcon m_base;
    std::function<QColor()> m_color;
};

} // namespace

void ensureIconTheme()
{
    // The lambda runs once per process, however many icons are requested.
    static const bool done = [] {
        initSymbolResources();
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList xdgIcons = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
        // XDG icon folders and ~/.icons are appended after the existing paths, skipping
        // duplicates, so the platform's own paths keep priority.
        for (const QString& path : xdgIcons + QStringList{QDir::homePath() + "/.icons"}) {
            if (!paths.contains(path))
                paths.append(path);
        }
        QIcon::setThemeSearchPaths(paths);
        // hicolor is only the base every theme inherits, not a theme of its own.
        const QString platformTheme = QIcon::themeName();
        // A platform theme that is set and is not hicolor is left alone.
        if (platformTheme.isEmpty() || platformTheme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        // A desktop theme without one of our names falls back to breeze before hicolor.
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(done);
}

QStringList symbolIconCandidates(const QString& symbolName)
{
    QStringList result;
    // The theme name comes first and the resource path second, so a theme icon wins when both
    // exist.
    if (const auto it = themeNames().constFind(symbolName); it != themeNames().cend())
        result.append(*it);
    // Looks in the compiled-in resources, not on disk.
    if (QFile::exists(resourcePath(symbolName)))
        result.append(resourcePath(symbolName));
    return result;
}

QIcon symbolIcon(const QString& symbolName)
{
    ensureIconTheme();
    for (const QString& candidate : symbolIconCandidates(symbolName)) {
        // A leading ':' marks a resource path. The table's theme names have none, so they go
        // through the theme lookup.
        QIcon icon = candidate.startsWith(':') ? QIcon(candidate) : QIcon::fromTheme(candidate);
        // A candidate the theme or resources cannot supply gives a null icon, and the next
        // candidate is tried.
        if (!icon.isNull())
            return icon;
    }
    // Null when no candidate gave an icon.
    return {};
}

QIcon symbolIcon(const QString& symbolName, const QColor& color)
{
    // The fixed colour is captured by value in a function that always returns it.
    return symbolIcon(symbolName, [color] { return color; });
}

QIcon symbolIcon(const QString& symbolName, std::function<QColor()> color)
{
    QIcon base = symbolIcon(symbolName);
    // A null base is returned unwrapped, so callers' isNull checks still work.
    if (base.isNull())
        return base;
    // The QIcon takes ownership of the new engine.
    return QIcon(new TintedIconEngine(std::move(base), std::move(color)));
}
