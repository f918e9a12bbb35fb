// SPDX-License-Identifier: MIT
#include "monitor/EngineCurl.h"

#include <curl/curl.h>

#include <mutex>

namespace enginecurl {

Easy::Easy(const QString& socketPath, const QByteArray& path)
    : m_socketPath(socketPath.toLocal8Bit())
{
    // libcurl's global set-up must run once before any handle, and not on two threads at once.
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_NOTHING); });
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    const QByteArray url = QByteArrayLiteral("http://localhost") + path;
    curl_easy_setopt(m_handle, CURLOPT_UNIX_SOCKET_PATH, m_socketPath.constData());
    curl_easy_setopt(m_handle, CURLOPT_URL, url.constData());
    // Worker threads: no signal may interrupt them, and curl must not use any.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    // The engine is local: no proxy from the environment applies.
    curl_easy_setopt(m_handle, CURLOPT_NOPROXY, "*");
}

Easy::~Easy()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

QByteArray headerValue(QByteArrayView line, QByteArrayView name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return {};
    return line.sliced(colon + 1).trimmed().toByteArray();
}

} // namespace enginecurl
