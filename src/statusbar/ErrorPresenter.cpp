// SPDX-License-Identifier: MIT
#include "statusbar/ErrorPresenter.h"

#include <QMessageBox>

void MessageBoxErrorPresenter::showError(const QString& description)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Error"),
                                QMessageBox::Ok);
    box->setInformativeText(description);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // show(), not exec(): the box blocks input like a modal alert while the main loop keeps
    // running scans and timers. Each failure gets its own box.
    box->show();
    box->raise();
    box->activateWindow();
}
