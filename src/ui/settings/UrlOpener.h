// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

// Opens an address in the user's browser. Views go through it so that tests can record the
// request instead of starting a browser.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Fire and forget: the outcome is not reported.
    virtual void open(const QUrl& url) = 0;
};

// The real one, through the desktop's default handler.
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl& url) override;
};
