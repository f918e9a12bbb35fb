// SPDX-License-Identifier: MIT
#pragma once

#include "config/Configuration.h"
#include "settings/AlertPresenter.h"
#include "support/MemorySettingsStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

// Records alerts instead of showing them; closeAll() plays the user pressing "OK".
class RecordingAlerts final : public AlertPresenter
{
public:
    struct Alert
    {
        QString title;
        QString message;
    };

    void show(QWidget*, const QString& title, const QString& message, std::function<void()> closed) override
    {
        alerts.append({title, message});
        m_pending.append(std::move(closed));
    }

    void closeAll()
    {
        const auto pending = std::exchange(m_pending, {});
        for (const auto& closed : pending)
            closed();
    }

    QStringList messages() const
    {
        QStringList result;
        for (const Alert& alert : alerts)
            result.append(alert.message);
        return result;
    }

    QList<Alert> alerts;

private:
    QList<std::function<void()>> m_pending;
};

// A configuration on a fresh in-memory store, counting saves.
class SettingsTest : public ::testing::Test
{
protected:
    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    QSignalSpy saves{&configuration, &Configuration::saved};
    RecordingAlerts alerts;

    // Runs deferred deletions, so replaced rows are really gone.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// The widget of that type and name below root; fails the test when there is none.
template <typename T>
T* child(const QWidget* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// The texts of the labels named prefix0, prefix1, ... in index order.
inline QStringList labelTexts(const QWidget* root, const QString& prefix)
{
    QStringList texts;
    for (int index = 0;; ++index) {
        const auto* text = root->findChild<QLabel*>(prefix + QString::number(index));
        if (!text)
            return texts;
        texts.append(text->text());
    }
}
