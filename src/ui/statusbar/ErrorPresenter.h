// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

// Shows a failure to the user. Behind an interface so that tests record alerts instead of
// opening windows.
class ErrorPresenter
{
public:
    virtual ~ErrorPresenter() = default;
    // Shows one alert for one failure; returns at once.
    virtual void showError(const QString& description) = 0;
};

// The real alert: a warning box titled "Error" with the failure's description. It is
// application-modal for the user, but opening it never runs a nested event loop. One box at
// a time: a failure that arrives while one is open replaces its text, so a lasting failure
// does not stack up a box every refresh.
class MessageBoxErrorPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override;

    // The box on screen, if any (tests).
    QMessageBox* openAlert() const { return m_open; }

private:
    QPointer<QMessageBox> m_open;
};
