// SPDX-License-Identifier: MIT
#pragma once

#include "settings/FolderPicker.h"
#include "settings/ProjectActions.h"
#include "settings/UrlOpener.h"

#include <QList>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <utility>

// Records what adding a project asks for. Stands in for the launcher and port detection,
// which this test program does not link; `canStart` false plays actions that cannot start
// a server.
class RecordingProjectActions final : public ProjectActions
{
public:
    bool startProject(const QUuid& id) override
    {
        if (!canStart)
            return false;
        started.append(id);
        return true;
    }
    void scheduleDetection(const QUuid& id) override { detections.append(id); }

    bool canStart = true;
    QList<QUuid> started;
    QList<QUuid> detections;
};

// Answers each request at once with the next queued answer; with none queued, keeps the
// request pending until answer() is called.
class FakeFolderPicker final : public FolderPicker
{
public:
    void pickFolder(QWidget*, Done done) override
    {
        ++requests;
        if (answers.empty()) {
            m_pending = std::move(done);
            return;
        }
        const std::optional<QString> folder = answers.front();
        answers.pop_front();
        done(folder);
    }

    void answer(const std::optional<QString>& folder)
    {
        if (Done done = std::exchange(m_pending, {}))
            done(folder);
    }

    std::deque<std::optional<QString>> answers;
    int requests = 0;

private:
    Done m_pending;
};

class RecordingUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};
