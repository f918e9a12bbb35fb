// SPDX-License-Identifier: MIT
#include "statusbar/ErrorPresenter.h"

#include <QMessageBox>

void MessageBoxErrorPresenter::showError(const QString& description)
{
    if (m_open && m_open->isVisible()) {
        m_open->setInformativeText(description);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Error"),
                                QMessageBox::Ok);
    box->setInformativeText(description);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // show(), not exec(): the box blocks input like a modal alert while the main loop keeps
    // running scans and timers.
    box->show();
    m_open = box;
    box->raise();
    box->activateWindow();
}
