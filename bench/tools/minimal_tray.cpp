// SPDX-License-Identifier: MIT
// The least a Qt tray program can be: an application and one status icon. The yardstick
// for how long Tarnwick+ takes from exec to an icon in the tray.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <csignal>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setBrush(QColor(0x2f, 0x6f, 0xd6));
        painter.drawRoundedRect(1, 1, 20, 20, 4, 4);
    }
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return QApplication::exec();
}
