// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Shows an alert with one "OK" button. Views report input errors through it so that tests
// can record alerts instead of showing them.
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert over `parent`'s window and returns at once; `closed` runs when the
    // user dismisses it.
    virtual void show(QWidget* parent, const QString& title, const QString& message,
                      std::function<void()> closed) = 0;
};

// The real alert: a window-modal message box that runs no event loop of its own.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    void show(QWidget* parent, const QString& title, const QString& message,
              std::function<void()> closed) override;
};
