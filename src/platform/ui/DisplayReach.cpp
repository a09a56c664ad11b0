// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DisplayReach.h"

#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The names Qt tries in order: the -platform argument over QT_QPA_PLATFORM, each name without
// the plugin's own options ("offscreen:configfile=...").
QStringList PlatformNames(const QStringList& Arguments, const QProcessEnvironment& Environment) {
    QString names = Environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (qsizetype i = 1; i + 1 < Arguments.size(); ++i)
        if (Arguments[i] == QLatin1String("-platform") ||
            Arguments[i] == QLatin1String("--platform"))
            names = Arguments[i + 1];
    QStringList platforms;
    for (const QString& name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << name.section(QLatin1Char(':'), 0, 0);
    return platforms;
}

// libxcb is what Qt's X11 platform connects with: where it cannot be loaded, Qt cannot reach
// X11 either. The handshake also settles the authorisation, as Qt's own connection would.
bool X11Reachable(const QString& Display) {
    if (Display.isEmpty())
        return false;
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    const auto connectTo = reinterpret_cast<decltype(&xcb_connect)>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<decltype(&xcb_connection_has_error)>(
        dlsym(library, "xcb_connection_has_error"));
    const auto disconnect =
        reinterpret_cast<decltype(&xcb_disconnect)>(dlsym(library, "xcb_disconnect"));
    bool reachable = false;
    if (connectTo != nullptr && hasError != nullptr && disconnect != nullptr) {
        xcb_connection_t* connection = connectTo(Display.toLocal8Bit().constData(), nullptr);
        reachable = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(library);
    return reachable;
}

// The compositor's socket, named as libwayland names it: relative names live in
// $XDG_RUNTIME_DIR.
bool WaylandReachable(const QString& Name, const QProcessEnvironment& Environment) {
    if (Name.isEmpty())
        return false;
    const QString runtime = Environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!Name.startsWith(QLatin1Char('/')) && runtime.isEmpty())
        return false;
    const QByteArray path =
        (Name.startsWith(QLatin1Char('/')) ? Name : runtime + QLatin1Char('/') + Name)
            .toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const bool reachable =
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return reachable;
}

bool PlatformReachable(const QString& Platform, const QProcessEnvironment& Environment) {
    if (Platform == QLatin1String("xcb"))
        return X11Reachable(Environment.value(QStringLiteral("DISPLAY")));
    if (Platform.startsWith(QLatin1String("wayland")))
        return WaylandReachable(
            Environment.value(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")),
            Environment);
    return true;
}

} // namespace

bool IsDisplayReachable(const QStringList& Arguments, const QProcessEnvironment& Environment) {
    const QStringList platforms = PlatformNames(Arguments, Environment);
    // Without a choice, Qt takes the session's own: a Wayland compositor only when one is named.
    if (platforms.isEmpty())
        return X11Reachable(Environment.value(QStringLiteral("DISPLAY"))) ||
               WaylandReachable(Environment.value(QStringLiteral("WAYLAND_DISPLAY")), Environment);
    for (const QString& platform : platforms)
        if (PlatformReachable(platform, Environment))
            return true;
    return false;
}
