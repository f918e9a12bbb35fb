// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

// A StatusNotifierItem of the program's own on the session bus, for panels whose
// StatusNotifierWatcher appears after the program started.
//
// Qt's QSystemTrayIcon decides once per process, when the first tray icon is created,
// whether it is a StatusNotifierItem on D-Bus or an XEmbed icon, and keeps that answer for
// the rest of the run. At a login the panel often starts after the program; without this
// item the program would then stay an XEmbed icon, which such panels show poorly or not
// at all. The item registers with a watcher whenever one appears and is dropped by the
// watcher when this object (and its own bus connection) goes.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT

public:
    // The watcher's well-known name on the session bus.
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    // Whether a watcher with a host that shows items is on the session bus right now: the
    // question Qt asks when its first tray icon is created.
    static bool hostAvailable();

    // title: the item's Title; iconName: the theme icon hosts look up before the pixmaps.
    StatusNotifierItem(QString title, QString iconName, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The pixmaps for hosts without the theme icon.
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // Starts following the watcher: registers now if one is there, and each time one
    // appears. Without a session bus it does nothing.
    void start();

    bool isRegistered() const { return m_registered; }

    // What hosts read; public for the bus adaptor.
    QString title() const { return m_title; }
    QString iconName() const { return m_iconName; }
    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }

Q_SIGNALS:
    // A host asked for the item's menu (a click on it) at screen position pos; a null pos
    // means the host did not say where.
    void activated(const QPoint& pos);
    // The item was registered with a watcher, or that watcher went away.
    void registeredChanged(bool registered);
    // For the adaptor: what hosts show changed.
    void iconChanged();
    void toolTipChanged();

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    QString m_title;
    QString m_iconName;
    QIcon m_icon;
    QString m_toolTip;
    QString m_connectionName;
    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_registered = false;
};
