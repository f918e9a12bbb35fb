// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

// What the engine's requests and its event stream share of libcurl. The library is loaded
// at the first use, not at program start: its dependencies (TLS, Kerberos, LDAP) take tens
// of milliseconds to initialise, which every command and every start would pay, engine or not.
namespace enginecurl {

// The functions used, resolved from libcurl.so.4.
struct Api
{
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    void (*easy_cleanup)(CURL* handle);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready);
    CURLMcode (*multi_wakeup)(CURLM* multi);
    CURLMcode (*multi_cleanup)(CURLM* multi);
};

// libcurl, loaded and initialised once; null where it is not installed (then the docker
// client is asked instead).
const Api* api();

// An easy handle for http://localhost<path> over the unix socket, freed with the object.
class Easy
{
public:
    Easy(const QString& socketPath, const QByteArray& path);
    ~Easy();
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    CURL* get() const { return m_handle; }

private:
    CURL* m_handle = nullptr;
    QByteArray m_socketPath;
};

// The value of header `name` (lower case) in one header line, or empty.
QByteArray headerValue(QByteArrayView line, QByteArrayView name);

} // namespace enginecurl
