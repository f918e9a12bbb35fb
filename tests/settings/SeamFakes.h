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

// Records what adding a project asks for. Stands in for the status bar and port detection,
// which this test program does not link; `controllerExists` false plays a run without a
// status-bar controller.
class RecordingProjectActions final : public ProjectActions
{
public:
    bool startProject(qsizetype index) override
    {
        if (!controllerExists)
            return false;
        started.append(index);
        return true;
    }
    void scheduleDetection(qsizetype index, const QUuid& id) override { detections.append({index, id}); }

    bool controllerExists = true;
    QList<qsizetype> started;
    QList<std::pair<qsizetype, QUuid>> detections;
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
