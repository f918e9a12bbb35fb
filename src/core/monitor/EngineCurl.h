// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

typedef void CURL;

// What the engine's requests and its event stream share of libcurl.
namespace enginecurl {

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
    QByteArray m_socketPath; // curl copies strings, but keep them for the handle's life anyway
};

// The value of header `name` (lower case) in one header line, or empty.
QByteArray headerValue(QByteArrayView line, QByteArrayView name);

} // namespace enginecurl
