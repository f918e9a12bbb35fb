// SPDX-License-Identifier: MIT
#include "statusbar/DBusMenu.h"

#include "logging/Logger.h"
#include "statusbar/TrayMenu.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QTimer>

// Written as (id, properties, array of variants), with each child wrapped in its own variant.
// Wrapping a child relies on the type being registered with registerTypes.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given explicitly, so an item without children still writes an empty
    // array of variants.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // Cleared first, so reading into a reused item does not keep its old children.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuLayoutItem childItem;
        // Each child variant carries a nested argument, read recursively into a fresh item.
        child.variant().value<QDBusArgument>() >> childItem;
        item.children.append(childItem);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The (id, properties) pair that GetGroupProperties returns for each item.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    // Fields are written in the same order the reader below expects: id, event id, data,
    // timestamp.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

using Shortcut = QList<QStringList>;

void registerTypes()
{
    // Registration runs once per process, however many menus are created.
    static const bool done = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        // Shortcuts travel as an array of string arrays: one inner list per key combination.
        qDBusRegisterMetaType<Shortcut>();
        // By the names the signatures use, for the bus's introspection and calls.
        qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
        return true;
    }();
    Q_UNUSED(done);
}

// Hosts read "_" as the mark of an access key; a name like "my_server" must show as it is.
QString label(const QString& text)
{
    QString escaped = text;
    // Each underscore is doubled, so "my_server" is sent as "my__server". The copy leaves the
    // caller's text unchanged.
    return escaped.replace(u'_', QStringLiteral("__"));
}

// The key names hosts look up (the X keysym names), modifiers first.
Shortcut shortcutOf(const QKeySequence& sequence)
{
    Shortcut shortcut;
    // One inner list per combination of the sequence. For example, Ctrl+Shift+Q gives [["Control",
    // "Shift", "Q"]].
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        QStringList keys;
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        if (modifiers & Qt::ControlModifier)
            keys << QStringLiteral("Control");
        if (modifiers & Qt::AltModifier)
            keys << QStringLiteral("Alt");
        if (modifiers & Qt::ShiftModifier)
            keys << QStringLiteral("Shift");
        if (modifiers & Qt::MetaModifier)
            keys << QStringLiteral("Super");
        switch (combination.key()) {
        // Comma and period are spelled out, because PortableText would give the characters "," and
        // ".".
        case Qt::Key_Comma:
            keys << QStringLiteral("comma");
            break;
        case Qt::Key_Period:
            keys << QStringLiteral("period");
            break;
        default:
            keys << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        }
        shortcut << keys;
    }
    return shortcut;
}

QVariantMap filtered(const QVariantMap& properties, const QStringList& names)
{
    // An empty name list means every property is sent.
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    // Requested names the item does not have are skipped; no error is raised.
    for (const QString& name : names) {
        if (properties.contains(name))
            kept.insert(name, properties.value(name));
    }
    return kept;
}

QVariantMap rootProperties()
{
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

DBusMenuLayoutItem layoutOf(const MenuEntry& row, int depth, const QStringList& names)
{
    DBusMenuLayoutItem item{row.id, filtered(DBusMenu::propertiesOf(row), names), {}};
    // Depth 0 gives the item alone, and depth 1 adds its direct children. A negative depth never
    // reaches 0, so −1 returns the whole subtree.
    if (depth != 0) {
        for (const MenuEntry& child : row.children)
            item.children.append(layoutOf(child, depth - 1, names));
    }
    return item;
}

} // namespace

DBusMenu::DBusMenu(TrayMenu& menu, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_menu(menu)
    , m_logger(logger)
{
    // Types are registered before any bus call can need them.
    registerTypes();
    // Every build whose rows differ tells the hosts to read the layout again.
    connect(&m_menu, &TrayMenu::layoutChanged, this,
            [this](uint revision) { Q_EMIT LayoutUpdated(revision, 0); });
}

QVariantMap DBusMenu::propertiesOf(const MenuEntry& row)
{
    QVariantMap properties;
    // A separator carries only its type: no label, enabled flag or shortcut.
    if (row.kind == MenuEntry::Kind::separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), label(row.text));
    properties.insert(QStringLiteral("enabled"), row.enabled);
    if (row.kind == MenuEntry::Kind::submenu)
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (!row.shortcut.isEmpty())
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcutOf(row.shortcut)));
    return properties;
}

bool DBusMenu::knownId(int id) const
{
    // Id 0 is the root and is always known; any other id must name a row of the current menu.
    return id == 0 || m_menu.row(id) != nullptr;
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayoutItem& layout)
{
    if (parentId == 0) {
        layout = {0, filtered(rootProperties(), propertyNames), {}};
        // The root itself uses one level of depth. Depth 1 therefore returns the top rows without
        // their children.
        if (recursionDepth != 0) {
            for (const MenuEntry& row : m_menu.rows())
                layout.children.append(layoutOf(row, recursionDepth - 1, propertyNames));
        }
    } else if (const MenuEntry* row = m_menu.row(parentId)) {
        layout = layoutOf(*row, recursionDepth, propertyNames);
    } else if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu item with id %1").arg(parentId));
    }
    // The current revision is returned in every case.
    return m_menu.revision();
}

DBusMenuItemList DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    DBusMenuItemList items;
    // Unknown ids are skipped, so the list can be shorter than ids.
    for (const int id : ids) {
        if (id == 0)
            items.append({0, filtered(rootProperties(), propertyNames)});
        else if (const MenuEntry* row = m_menu.row(id))
            items.append({id, filtered(propertiesOf(*row), propertyNames)});
    }
    return items;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    // Reuses the group lookup with one id and one name, so the root and row rules stay the same.
    const DBusMenuItemList items = GetGroupProperties({id}, {name});
    if (items.isEmpty() || !items.first().properties.contains(name)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("No property %1 on item %2").arg(name).arg(id));
        // An empty string is returned alongside the error reply, so there is always a value.
        return QDBusVariant(QVariant(QString()));
    }
    return QDBusVariant(items.first().properties.value(name));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    // Only "clicked" acts; every other event id is ignored.
    if (eventId == QStringLiteral("clicked"))
        clicked(id);
}

QList<int> DBusMenu::EventGroup(const DBusMenuEventList& events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        // Unknown ids are reported and still passed on. The click is then logged as ignored when
        // activate finds no command.
        if (!knownId(event.id))
            idErrors.append(event.id);
        Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return idErrors;
}

void DBusMenu::clicked(int id)
{
    // After the reply: a command may open a window or end the program.
    QTimer::singleShot(0, this, [this, id] {
        // activate returns false when the id names no command in the current menu. The click is
        // then only logged at debug level.
        if (!m_menu.activate(id))
            TW_LOG(m_logger, LogLevel::debug,
                   QStringLiteral("A menu click on item %1 was ignored: no such command in the current menu")
                       .arg(id));
    });
}

bool DBusMenu::AboutToShow(int id)
{
    // Only the root is rebuilt; any other id reports that no update is needed.
    if (id != 0)
        return false;
    Q_EMIT aboutToShowRequested();
    // Built anew from the current processes and projects: the host should read it again.
    return true;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    QList<int> updatesNeeded;
    for (const int id : ids) {
        // Unknown ids go to idErrors. Known ids that report a rebuild, which only the root does,
        // go to updatesNeeded.
        if (!knownId(id))
            idErrors.append(id);
        else if (AboutToShow(id))
            updatesNeeded.append(id);
    }
    return updatesNeeded;
}
