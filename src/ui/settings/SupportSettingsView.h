// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class UrlOpener;

// PLACEHOLDER: the donation page is not chosen yet. Replace with the real page's address;
// example.org is reserved and leads nowhere.
inline constexpr char buyMeCoffeeAddress[] = "https://example.org/tarnwick-plus/support";

// The "Support" tab: an appeal and the "Buy Me a Coffee" button that opens the donation page.
// It reads and writes no settings.
class SupportSettingsView final : public QWidget
{
    Q_OBJECT

public:
    // `opener` opens the page; without one, the desktop's browser.
    explicit SupportSettingsView(UrlOpener* opener = nullptr,
                                 const QString& buyMeCoffeeURL = QString::fromLatin1(buyMeCoffeeAddress),
                                 QWidget* parent = nullptr);
    ~SupportSettingsView() override;

    // "Buy Me a Coffee": opens the page when its address is a web address; otherwise does
    // nothing and says nothing.
    void buyMeCoffee();

    QString buyMeCoffeeURL() const { return m_buyMeCoffeeURL; }

private:
    std::unique_ptr<UrlOpener> m_ownOpener;
    UrlOpener* m_opener;
    const QString m_buyMeCoffeeURL;
};
