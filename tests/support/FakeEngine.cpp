// SPDX-License-Identifier: MIT
#include "support/FakeEngine.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Gives a unix stream socket bound to `path` that closes on exec, or -1 if creating or binding
// fails.
int boundSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Copying one byte short of the zero-filled buffer always leaves a terminating zero; a longer
    // path is cut short.
    std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
    // A file left at the path would make bind fail, so it is removed first.
    QFile::remove(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take fewer bytes than asked; it gives up quietly on an error or a closed
// peer, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

// response(404, "{}") gives "HTTP/1.1 404 Fake", the Api-Version header, any extraHeaders (each
// ending in CRLF), "Content-Length: 2", "Connection: close", a blank line, then "{}".
QByteArray response(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nApi-Version: 1.41\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// Binding without listening leaves a socket file on which connecting is refused; the file stays
// after the descriptor is closed.
bool makeDeadSocket(const QString& path)
{
    const int fd = boundSocket(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

FakeEngine::FakeEngine(const QString& socketPath, Behaviour behaviour)
    : m_behaviour(behaviour)
{
    m_listenFd = boundSocket(socketPath);
    // On any failure the listening descriptor stays -1 and no thread starts, so listening()
    // reports false.
    if (m_listenFd < 0 || ::listen(m_listenFd, 16) != 0 || ::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

FakeEngine::~FakeEngine()
{
    // Set before the wake byte is written, so run() sees it as soon as poll returns.
    m_stopping = true;
    if (m_thread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFds[1], &byte, 1);
        m_thread.join();
    }
    // Closed only after the join, once the serving thread can no longer add to these lists.
    for (const int fd : std::as_const(m_streams) + m_held)
        ::close(fd);
    for (const int fd : {m_listenFd, m_wakeFds[0], m_wakeFds[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FakeEngine::setContainers(const QByteArray& json)
{
    std::lock_guard lock(m_mutex);
    m_containers = json;
}

void FakeEngine::setStopStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_stopStatus = status;
}

void FakeEngine::pushEvent(const QByteArray& line)
{
    std::lock_guard lock(m_mutex);
    for (const int fd : std::as_const(m_streams))
        sendAll(fd, line + '\n');
}

void FakeEngine::closeEvents()
{
    std::lock_guard lock(m_mutex);
    for (const int fd : std::as_const(m_streams))
        ::close(fd);
    m_streams.clear();
}

int FakeEngine::requests(const QByteArray& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

int FakeEngine::openStreams() const
{
    std::lock_guard lock(m_mutex);
    return int(m_streams.size());
}

void FakeEngine::run()
{
    while (!m_stopping) {
        // Polling the pipe as well lets the destructor end a poll that otherwise waits forever.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        // A failed poll, as when a signal interrupts it, simply retries.
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents || m_stopping)
            return;
        // Each connection is answered in full on this one thread before the next is accepted, so a
        // slow client delays the others.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            answer(fd);
    }
}

void FakeEngine::answer(int fd)
{
    // A hanging engine keeps the connection open, unread and unanswered, until it is destroyed.
    if (m_behaviour == Behaviour::hang) {
        std::lock_guard lock(m_mutex);
        m_held.append(fd);
        return;
    }
    // The program's requests are small and sent at once: read up to the end of the headers.
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    // "GET /v1.41/containers/json?all=1 HTTP/1.1" gives method "GET" and path
    // "/v1.41/containers/json" once the query is cut off below.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray method = words.value(0);
    QByteArray path = words.value(1);
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    // Held while answering, so the count, the canned texts and the stream list do not change
    // mid-reply.
    std::lock_guard lock(m_mutex);
    ++m_requests[path];
    if (m_behaviour == Behaviour::fail) {
        sendAll(fd, response(500, R"({"message":"fake engine failure"})"));
    } else if (path == "/_ping") {
        sendAll(fd, response(200, "OK"));
    } else if (path == "/v1.41/containers/json") {
        sendAll(fd, response(200, m_containers, "Content-Type: application/json\r\n"));
    } else if (path == "/v1.41/events") {
        // Headers now, events as they are pushed, until closed.
        sendAll(fd, "HTTP/1.1 200 OK\r\nApi-Version: 1.41\r\nContent-Type: application/json\r\n\r\n");
        // This descriptor stays open: pushEvent writes to it, and closeEvents or the destructor
        // closes it.
        m_streams.append(fd);
        return;
    } else if (method == "POST" && path.endsWith("/stop")) {
        // Any POST whose path ends in "/stop" gets the status set by setStopStatus, with an empty
        // body.
        sendAll(fd, response(m_stopStatus, {}));
    } else {
        sendAll(fd, response(404, R"({"message":"page not found"})"));
    }
    ::close(fd);
}
