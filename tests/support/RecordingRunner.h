// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ChildProcess.h"

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <optional>

// A ProcessRunner that records every ProcessSpec it is given, from any thread, and answers with
// canned results (or forwards to a real runner, to record what real children were run).
class RecordingRunner final : public ProcessRunner
{
public:
    using Responder = std::function<ProcessResult(const ProcessSpec&)>;

    RecordingRunner() = default;
    explicit RecordingRunner(ProcessRunner& forwardTo)
        : m_forwardTo(&forwardTo)
    {}

    // Answers runs from now on; without one, every run launches and exits 0 silently.
    void setResponder(Responder responder)
    {
        QMutexLocker lock(&m_mutex);
        m_responder = std::move(responder);
    }

    QList<ProcessSpec> runs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_runs;
    }

    // Each run as one list: the executable followed by its arguments.
    QList<QStringList> commandLines() const
    {
        QList<QStringList> lines;
        for (const ProcessSpec& plan : runs())
            lines.append(commandLine(plan));
        return lines;
    }

    static QStringList commandLine(const ProcessSpec& plan)
    {
        return QStringList{plan.executable} + plan.arguments;
    }

    static ProcessResult exited(int status, const QByteArray& output = {})
    {
        ProcessResult result;
        result.launched = true;
        result.exitStatus = status;
        result.output = output;
        return result;
    }

    static ProcessResult launchFailure(const QString& error)
    {
        ProcessResult result;
        result.error = error;
        return result;
    }

    // A run that was killed at its deadline (or for another reason) with this description.
    static ProcessResult stopped(const QString& error, RunEnd end = RunEnd::timedOut)
    {
        ProcessResult result;
        result.launched = true;
        result.end = end;
        result.exitStatus = 128 + 9;
        result.error = error;
        return result;
    }

    // Without forwarding, every tool is found in /fake/bin (absolute names as given) except
    // the ones named here.
    void setMissingTools(const QStringList& names)
    {
        QMutexLocker lock(&m_mutex);
        m_missing = names;
    }

    // Every run gets `answer`; without one, `tool` is not installed.
    void answerEveryRunOrLack(const std::optional<ProcessResult>& answer, const QString& tool)
    {
        if (answer)
            setResponder([answer = *answer](const ProcessSpec&) { return answer; });
        else
            setMissingTools({tool});
    }

    std::optional<QString> findExecutable(const QString& name, const QString& pathPrefix) const override
    {
        if (m_forwardTo)
            return m_forwardTo->findExecutable(name, pathPrefix);
        QMutexLocker lock(&m_mutex);
        if (m_missing.contains(name))
            return std::nullopt;
        return name.startsWith(u'/') ? name : QStringLiteral("/fake/bin/") + name;
    }

    ProcessResult run(const ProcessSpec& plan) override
    {
        Responder responder;
        {
            QMutexLocker lock(&m_mutex);
            m_runs.append(plan);
            responder = m_responder;
        }
        if (m_forwardTo)
            return m_forwardTo->run(plan);
        return responder ? responder(plan) : exited(0);
    }

    std::shared_ptr<RunningChild> start(const ProcessSpec& plan, QString* error) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_runs.append(plan);
        }
        if (m_forwardTo)
            return m_forwardTo->start(plan, error);
        if (error)
            *error = QStringLiteral("RecordingRunner starts no lasting children");
        return nullptr;
    }

private:
    ProcessRunner* m_forwardTo = nullptr;
    mutable QMutex m_mutex;
    QList<ProcessSpec> m_runs;
    Responder m_responder;
    QStringList m_missing;
};
