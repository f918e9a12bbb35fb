// SPDX-License-Identifier: MIT
#include "monitor/EngineClient.h"

#include "monitor/EngineCurl.h"

namespace {

// What the engine answers: far more than any container list, small enough to bound memory.
constexpr qsizetype kAnswerLimit = qsizetype{32} * 1024 * 1024;

// Carries the reply being filled and the abandon flag to all three callbacks below; it lives on
// engineRequest's stack, which outlasts the transfer because easy_perform returns only when the
// transfer is over.
struct Exchange
{
    EngineReply* reply;
    const std::atomic<bool>* abandon;
};

// Returning anything but the chunk's size makes curl end the transfer with a write error, which
// lands in Outcome::failed. The check runs before appending, so the body never passes
// kAnswerLimit, and what was taken before stays in it.
size_t takeBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (exchange->reply->body.size() + qsizetype(bytes) > kAnswerLimit)
        return 0; // makes curl fail the transfer
    exchange->reply->body.append(data, qsizetype(bytes));
    return bytes;
}

// Called once per header line, the status line included; a later Api-Version line replaces an
// earlier one. Returning the full size lets curl go on.
size_t takeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    const QByteArray version =
        enginecurl::headerValue(QByteArray::fromRawData(data, qsizetype(bytes)), "api-version");
    if (!version.isEmpty())
        exchange->reply->apiVersion = version;
    return bytes;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which becomes
// Outcome::abandoned; a null flag never aborts.
int checkAbandon(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* exchange = static_cast<Exchange*>(user);
    return exchange->abandon && exchange->abandon->load() ? 1 : 0;
}

} // namespace

EngineReply engineRequest(const QString& socketPath, const char* method, const QByteArray& path,
                          std::chrono::milliseconds deadline, const std::atomic<bool>* abandon)
{
    EngineReply reply;
    const enginecurl::Api* curl = enginecurl::api();
    enginecurl::Easy easy(socketPath, path);
    // The two messages tell a missing libcurl from a handle that could not be made.
    if (!curl || !easy) {
        reply.error =
            curl ? QStringLiteral("could not set up a request") : QStringLiteral("libcurl is not installed");
        return reply;
    }
    Exchange exchange{&reply, abandon};
    CURL* handle = easy.get();
    curl->easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    if (qstrcmp(method, "POST") == 0)
        curl->easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
    // The deadline covers the whole exchange, connect included; in libcurl a zero here means no
    // timeout at all.
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(deadline.count()));
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, takeBody);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl->easy_setopt(handle, CURLOPT_HEADERFUNCTION, takeHeader);
    curl->easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    // Without clearing NOPROGRESS curl never calls the transfer-info callback, and `abandon` would
    // go unchecked.
    curl->easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkAbandon);
    curl->easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);

    const CURLcode code = curl->easy_perform(handle);
    switch (code) {
    case CURLE_OK:
        reply.outcome = EngineReply::Outcome::answered;
        // Status is read only for an answer; otherwise it stays 0, so ok() is false.
        curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
        break;
    case CURLE_COULDNT_CONNECT:
        reply.outcome = EngineReply::Outcome::refused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reply.outcome = EngineReply::Outcome::timedOut;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        reply.outcome = EngineReply::Outcome::abandoned;
        break;
    default:
        reply.outcome = EngineReply::Outcome::failed;
        break;
    }
    // Every outcome but answered carries curl's text, refused and timedOut included.
    if (code != CURLE_OK)
        reply.error = QString::fromUtf8(curl->easy_strerror(code));
    return reply;
}
