// SPDX-License-Identifier: MIT
#include "tray/DisplayCheck.h"

#include <QByteArray>
#include <QStringList>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef TARNWICK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

bool x11DisplayOpens()
{
    // With no DISPLAY there is no X server to try; without xcb headers, a set DISPLAY counts as
    // enough.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
#ifdef TARNWICK_HAVE_XCB
    // The same connection the xcb plugin makes, authorisation included, closed again.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through the error state rather than a null pointer, so the
    // connection is disconnected either way.
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
#else
    return true;
#endif
}

bool waylandDisplayOpens()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    // A relative name lives under XDG_RUNTIME_DIR: "wayland-0" with "/run/user/1000" gives
    // "/run/user/1000/wayland-0".
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the zero-initialised address
    // supplies.
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only a successful connect counts, and the socket is closed at once.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

bool displayAvailable(const QString& platform)
{
    // An explicit platform overrides QT_QPA_PLATFORM; with neither, X11 or Wayland will do.
    const QString requested = platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platform;
    if (requested.isEmpty())
        return x11DisplayOpens() || waylandDisplayOpens();

    // A list such as "wayland;xcb" is tried in order; "xcb:option" carries plugin options.
    bool needsDesktop = false;
    for (const QString& entry : requested.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == QStringLiteral("xcb")) {
            needsDesktop = true;
            if (x11DisplayOpens())
                return true;
        } else if (name.startsWith(QStringLiteral("wayland"))) {
            needsDesktop = true;
            if (waylandDisplayOpens())
                return true;
        } else {
            // Any other plugin, such as offscreen, needs no desktop, so the first one found
            // succeeds at once.
            return true;
        }
    }
    // False only when every entry named xcb or wayland and none opened; a list with no entries,
    // such as ";", gives true.
    return !needsDesktop;
}
