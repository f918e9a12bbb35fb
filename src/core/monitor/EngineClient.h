// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

// One HTTP request to a container engine over its unix socket, through libcurl: a maintained
// client that speaks HTTP over a unix socket (CURLOPT_UNIX_SOCKET_PATH), so no HTTP is parsed
// here.
struct EngineReply
{
    enum class Outcome {
        answered,  // an HTTP answer came: see status
        refused,   // no engine behind the socket (missing, or nobody accepts)
        timedOut,  // the engine did not answer before the deadline
        failed,    // the exchange broke off: see error
        abandoned, // the program is quitting
    };
    Outcome outcome = Outcome::failed;
    long status = 0;
    QByteArray body;
    QByteArray apiVersion; // the Api-Version header, when the engine sent one
    QString error;

    bool ok() const { return outcome == Outcome::answered && status >= 200 && status < 300; }
};

// Sends `method path` (path starting with "/") and waits for the whole answer, never past
// deadline. A set `abandon` ends the wait early (checked several times a second).
EngineReply engineRequest(const QString& socketPath, const char* method, const QByteArray& path,
                          std::chrono::milliseconds deadline, const std::atomic<bool>* abandon = nullptr);
