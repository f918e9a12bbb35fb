// SPDX-License-Identifier: MIT
#include "statusbar/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

} // namespace

// The item's bus types; named, as the bus's introspection data shows their names.
namespace statusnotifier {

// One image of the item: width, height and ARGB32 pixels in network byte order.
struct ItemPixmap
{
    int width = 0;
    int height = 0;
    QByteArray data;
};
using ItemPixmaps = QList<ItemPixmap>;

struct ItemToolTip
{
    QString iconName;
    ItemPixmaps pixmaps;
    QString title;
    QString text;
};

} // namespace statusnotifier

Q_DECLARE_METATYPE(statusnotifier::ItemPixmap)
Q_DECLARE_METATYPE(statusnotifier::ItemToolTip)

namespace statusnotifier {

QDBusArgument& operator<<(QDBusArgument& argument, const ItemPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ItemPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.data;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ItemToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ItemToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<ItemPixmap>();
        qDBusRegisterMetaType<ItemPixmaps>();
        qDBusRegisterMetaType<ItemToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace statusnotifier

namespace {

using statusnotifier::ItemPixmap;
using statusnotifier::ItemPixmaps;
using statusnotifier::ItemToolTip;

// The sizes panels ask for most; each host scales the nearest one.
ItemPixmaps pixmapsOf(const QIcon& icon)
{
    ItemPixmaps pixmaps;
    if (icon.isNull())
        return pixmaps;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        const QImage image =
            icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        ItemPixmap pixmap{image.width(), image.height(), {}};
        pixmap.data.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            qToBigEndian<quint32>(line, image.width(),
                                  pixmap.data.data() + static_cast<qsizetype>(y) * image.width() * 4);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

} // namespace

// The org.kde.StatusNotifierItem interface, read by hosts through the bus.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(ItemPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(ItemPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(ItemPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(ItemToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    QString iconName() const { return m_item->iconName(); }
    ItemPixmaps iconPixmap() const { return pixmapsOf(m_item->icon()); }
    ItemPixmaps noPixmaps() const { return {}; }
    ItemToolTip toolTip() const { return {QString(), {}, m_item->toolTip(), QString()}; }
    // A left click opens the menu too, as on every other platform: hosts draw the exported
    // menu themselves, at the icon, which is the only place a Wayland panel can put it.
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menu() const
    {
        return QDBusObjectPath(m_item->menuPath().isEmpty() ? QStringLiteral("/NO_DBUSMENU")
                                                            : m_item->menuPath());
    }

public Q_SLOTS:
    // Hosts that do not draw the exported menu ask the program to show it.
    void Activate(int x, int y) { Q_EMIT m_item->activated(point(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT m_item->activated(point(x, y)); }
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}
    void ProvideXdgActivationToken(const QString& token) { Q_EMIT m_item->activationTokenProvided(token); }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    static QPoint point(int x, int y) { return x == 0 && y == 0 ? QPoint() : QPoint(x, y); }

    StatusNotifierItem* m_item;
};

bool StatusNotifierItem::watcherPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService));
}

StatusNotifierItem::StatusNotifierItem(QString id, QString title, QString iconName, QObject* parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_iconName(std::move(iconName))
    , m_connectionName(QStringLiteral("tarnwick-status-notifier-%1").arg(reinterpret_cast<quintptr>(this)))
    // A connection of its own: closing it is what tells the watcher the item is gone.
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    statusnotifier::registerTypes();
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterObject(QString::fromLatin1(kItemPath));
        if (!m_menuPath.isEmpty())
            m_connection.unregisterObject(m_menuPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void StatusNotifierItem::setIcon(const QIcon& icon)
{
    m_icon = icon;
    Q_EMIT iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& text)
{
    m_toolTip = text;
    Q_EMIT toolTipChanged();
}

void StatusNotifierItem::setMenu(QObject* menu, const QString& path)
{
    if (!m_connection.isConnected())
        return;
    // The menu's own Qt signals stay off the bus; those of the interface are scriptable.
    if (m_connection.registerObject(path, menu,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportScriptableSignals |
                                        QDBusConnection::ExportAllProperties))
        m_menuPath = path;
}

void StatusNotifierItem::start()
{
    if (!m_connection.isConnected() || m_watcher != nullptr)
        return;
    if (!m_connection.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportAdaptors))
        return;
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), m_connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    // Every new owner gets the item, also one that takes the name straight from the last
    // (a watcher restarting), which tells of neither a registration nor an unregistration.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    setRegistered(false);
                else
                    registerWithWatcher();
            });
    if (m_connection.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)))
        registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    // The unique name: watchers then look for the item at the standard path.
    call.setArguments({m_connection.baseService()});
    auto* pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        setRegistered(!finished->isError());
    });
}

void StatusNotifierItem::setRegistered(bool registered)
{
    // A refusal is told even when nothing was registered before: the XEmbed icon is then needed.
    if (registered == m_registered && registered)
        return;
    m_registered = registered;
    Q_EMIT registeredChanged(registered);
}

#include "StatusNotifierItem.moc"
