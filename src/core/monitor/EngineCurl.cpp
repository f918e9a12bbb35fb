// SPDX-License-Identifier: MIT
#include "monitor/EngineCurl.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace enginecurl {

namespace {

// Short-circuiting in load() stops at the first missing name, leaving the later pointers null.
template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Api> load()
{
    // RTLD_NOW resolves every symbol now, so an incomplete library fails here and not at a later
    // call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    // Value-initialised, so any pointer not resolved is null.
    Api api{};
    const bool complete = resolve(library, "curl_global_init", api.global_init) &&
                          resolve(library, "curl_easy_init", api.easy_init) &&
                          resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                          resolve(library, "curl_easy_perform", api.easy_perform) &&
                          resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                          resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                          resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                          resolve(library, "curl_multi_init", api.multi_init) &&
                          resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
                          resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                          resolve(library, "curl_multi_perform", api.multi_perform) &&
                          resolve(library, "curl_multi_poll", api.multi_poll) &&
                          resolve(library, "curl_multi_wakeup", api.multi_wakeup) &&
                          resolve(library, "curl_multi_cleanup", api.multi_cleanup);
    // An older libcurl without curl_multi_wakeup (before 7.68) is not used. The library stays
    // loaded for the program's life either way.
    if (!complete || api.global_init(CURL_GLOBAL_NOTHING) != CURLE_OK)
        return std::nullopt;
    return api;
}

} // namespace

// A failed load is remembered too: std::call_once runs load() once, so libcurl installed later is
// not seen by this process.
const Api* api()
{
    // Loaded and initialised once, never on two threads at once.
    static std::once_flag loaded;
    static std::optional<Api> library;
    std::call_once(loaded, [] { library = load(); });
    return library ? &*library : nullptr;
}

// The socket path is stored in the local 8-bit encoding and kept with the object for as long as
// the handle lives.
Easy::Easy(const QString& socketPath, const QByteArray& path)
    : m_socketPath(socketPath.toLocal8Bit())
{
    const Api* curl = api();
    if (!curl)
        return;
    // When easy_init fails the handle stays null, operator bool is false, and every caller returns
    // early.
    m_handle = curl->easy_init();
    if (!m_handle)
        return;
    const QByteArray url = QByteArrayLiteral("http://localhost") + path;
    curl->easy_setopt(m_handle, CURLOPT_UNIX_SOCKET_PATH, m_socketPath.constData());
    curl->easy_setopt(m_handle, CURLOPT_URL, url.constData());
    // Worker threads: no signal may interrupt them, and curl must not use any.
    curl->easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    // The engine is local: no proxy from the environment applies.
    curl->easy_setopt(m_handle, CURLOPT_NOPROXY, "*");
}

// A handle exists only when api() returned a table, so api() is non-null here.
Easy::~Easy()
{
    if (m_handle)
        api()->easy_cleanup(m_handle);
}

// For "Api-Version: 1.43\r\n" and "api-version" this gives "1.43": the name compares without case
// and trimming drops the CRLF. A line without a colon, such as "HTTP/1.1 200 OK", gives empty.
QByteArray headerValue(QByteArrayView line, QByteArrayView name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return {};
    return line.sliced(colon + 1).trimmed().toByteArray();
}

} // namespace enginecurl
