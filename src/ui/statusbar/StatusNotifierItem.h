// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

// The program's one StatusNotifierItem on the session bus, with its menu exported beside it
// (see DBusMenu), for every panel that hosts such items, whether it starts before or after
// the program (as at a login). The item registers with a watcher whenever one appears,
// again when the watcher restarts, and is dropped by the watcher when this object (and its
// own bus connection) goes.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT

public:
    // The watcher's well-known name on the session bus.
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    // Whether a watcher is on the session bus right now. Qt's own tray icon turns itself
    // into a StatusNotifierItem when one is there as it is created.
    static bool watcherPresent();

    // id: the item's stable Id (the application id); title: its Title; iconName: the theme
    // icon hosts look up before the pixmaps.
    StatusNotifierItem(QString id, QString title, QString iconName, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The pixmaps for hosts without the theme icon.
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // Exports menu (a com.canonical.dbusmenu object) at path on the item's connection and
    // names it as the item's Menu. Called before start().
    void setMenu(QObject* menu, const QString& path);

    // Starts following the watcher: registers now if one is there, and each time one
    // appears. Without a session bus it does nothing.
    void start();

    bool isRegistered() const { return m_registered; }

    // What hosts read; public for the bus adaptor.
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString menuPath() const { return m_menuPath; }
    QString iconName() const { return m_iconName; }
    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }

Q_SIGNALS:
    // A host asked for the item's menu (a click on it) at screen position pos; a null pos
    // means the host did not say where.
    void activated(const QPoint& pos);
    // The item was registered with a watcher, or that watcher went away; false is also sent
    // when a watcher refused the item.
    void registeredChanged(bool registered);
    // A host handed over an activation token for the window the next command opens.
    void activationTokenProvided(const QString& token);
    // For the adaptor: what hosts show changed.
    void iconChanged();
    void toolTipChanged();

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    QString m_id;
    QString m_title;
    QString m_menuPath;
    QString m_iconName;
    QIcon m_icon;
    QString m_toolTip;
    QString m_connectionName;
    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_registered = false;
};
