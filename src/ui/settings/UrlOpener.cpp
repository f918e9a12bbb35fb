// SPDX-License-Identifier: MIT
#include "settings/UrlOpener.h"

#include <QDesktopServices>

void DesktopUrlOpener::open(const QUrl& url)
{
    // openUrl's result is discarded, so a failed launch goes unreported.
    QDesktopServices::openUrl(url);
}
