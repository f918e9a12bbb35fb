// SPDX-License-Identifier: MIT
#include "statusbar/ErrorPresenter.h"

#include <QMessageBox>

MessageBoxErrorPresenter::~MessageBoxErrorPresenter()
{
    // A box left open outlives us; closing it later must not reach back here.
    if (m_open)
        QObject::disconnect(m_open, &QMessageBox::finished, nullptr, nullptr);
}

void MessageBoxErrorPresenter::showError(const QString& description)
{
    if (m_open && m_open->isVisible()) {
        m_open->setInformativeText(description);
        return;
    }
    // A lasting failure the user has seen and closed would otherwise come back every cycle.
    if (m_dismissed == description)
        return;
    m_dismissed.reset();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Error"),
                                QMessageBox::Ok);
    box->setInformativeText(description);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the menu stays usable (Refresh, Settings, Quit) while the failure shows.
    box->setWindowModality(Qt::NonModal);
    // Whatever closes it (OK, Escape, the window's close button) dismisses the text it
    // shows then, the newest one.
    QObject::connect(box, &QMessageBox::finished, box, [this, box] { m_dismissed = box->informativeText(); });
    // show(), not exec(): the main loop keeps running scans and timers.
    box->show();
    m_open = box;
    box->raise();
    box->activateWindow();
}

void MessageBoxErrorPresenter::scanSucceeded()
{
    m_dismissed.reset();
}
