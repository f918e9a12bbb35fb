// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

// Shows a failure to the user. Behind an interface so that tests record alerts instead of
// opening windows.
class ErrorPresenter
{
public:
    virtual ~ErrorPresenter() = default;
    // Shows one alert for one failure; returns at once.
    virtual void showError(const QString& description) = 0;
    // A scan has succeeded since: a failure that comes back is news again.
    virtual void scanSucceeded() {}
};

// The real alert: a warning box titled "Error" with the failure's description. It blocks
// nothing: the tray menu opens while it shows, and opening it never runs a nested event loop.
// One box at a time: a failure that arrives while one is open replaces its text, so a lasting
// failure does not stack up a box every refresh. Once the user has dismissed a failure, the
// same text is not shown again until a scan has succeeded in between.
class MessageBoxErrorPresenter final : public ErrorPresenter
{
public:
    MessageBoxErrorPresenter() = default;
    ~MessageBoxErrorPresenter() override;
    MessageBoxErrorPresenter(const MessageBoxErrorPresenter&) = delete;
    MessageBoxErrorPresenter& operator=(const MessageBoxErrorPresenter&) = delete;

    void showError(const QString& description) override;
    void scanSucceeded() override;

    // The box on screen, if any (tests).
    QMessageBox* openAlert() const { return m_open; }

private:
    QPointer<QMessageBox> m_open;
    std::optional<QString> m_dismissed; // the text the user closed, while it lasts
};
