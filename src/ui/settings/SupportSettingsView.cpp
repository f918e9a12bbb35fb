// SPDX-License-Identifier: MIT
#include "settings/SupportSettingsView.h"

#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"
#include "settings/SymbolIcons.h"
#include "settings/UrlOpener.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

// Only a complete web address is handed to the browser.
std::optional<QUrl> webAddress(const QString& text)
{
    // Strict mode rejects text that tolerant parsing would repair.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

SupportSettingsView::SupportSettingsView(UrlOpener* opener, const QString& buyMeCoffeeURL, QWidget* parent)
    : QWidget(parent)
    , m_ownOpener(opener ? nullptr : std::make_unique<DesktopUrlOpener>())
    , m_opener(opener ? opener : m_ownOpener.get())
    , m_buyMeCoffeeURL(buyMeCoffeeURL)
{
    using namespace style;
    // Every block below goes into the column returned here, under the page heading and its
    // subtitle.
    QVBoxLayout* content = headedSections(
        scrollingPage(this, QStringLiteral("supportScrollArea")), QStringLiteral("Support Development"),
        QStringLiteral("Help support the continued development of Tarnwick+ by buying me a coffee!"));

    QGroupBox* box = groupBox(QStringLiteral("Buy Me a Coffee"));
    QVBoxLayout* blocks = column(box, standardInset, 20);

    auto* appeal = new QVBoxLayout;
    appeal->setSpacing(12);
    // A 48-pixel symbol centred above the title.
    appeal->addWidget(symbolLabel(QStringLiteral("cup.and.saucer.fill"), Color::brown, designPixels(48)), 0,
                      Qt::AlignHCenter);
    appeal->addWidget(label(QStringLiteral("☕ Support Tarnwick+"), TextStyle::title3), 0, Qt::AlignHCenter);
    QLabel* why = label(QStringLiteral("Your support helps keep this app free and enables new features!"),
                        TextStyle::body, true);
    why->setAlignment(Qt::AlignHCenter);
    why->setWordWrap(true);
    // Side insets keep the wrapped text off the group box's edges.
    why->setContentsMargins(standardInset, 0, standardInset, 0);
    appeal->addWidget(why);
    blocks->addLayout(appeal);

    // Created without a parent; adding it to the column reparents it into the box.
    auto* button = new GradientButton(QStringLiteral("Buy Me a Coffee"));
    button->setObjectName(QStringLiteral("buyMeCoffeeButton"));
    blocks->addWidget(button, 0, Qt::AlignHCenter);

    blocks->addWidget(new Divider);

    auto* reasons = new QVBoxLayout;
    reasons->setSpacing(8);
    reasons->addWidget(headline(QStringLiteral("Why support Tarnwick+?")));
    auto* reasonRows = new QVBoxLayout;
    reasonRows->setSpacing(4);
    // Each reason becomes a row: a green check symbol, then the text with stretch 1, so the text
    // takes all the remaining width and the symbols stay in one column.
    for (const char* reason : {"Keep the app completely free", "Fund new features and improvements",
                               "Support independent development"}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(defaultSpacing);
        row->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), Color::green));
        row->addWidget(label(QString::fromUtf8(reason)), 1);
        reasonRows->addLayout(row);
    }
    reasons->addLayout(reasonRows);
    blocks->addLayout(reasons);
    content->addWidget(box);

    connect(button, &QAbstractButton::clicked, this, &SupportSettingsView::buyMeCoffee);
    // Called last, once every child widget of the page exists.
    style::followReadingOrder(this);
}

// Defined here, where the opener type is complete, so the unique_ptr can delete a
// DesktopUrlOpener. The header only forward-declares UrlOpener.
SupportSettingsView::~SupportSettingsView() = default;

void SupportSettingsView::buyMeCoffee()
{
    // An address that fails webAddress is dropped without any message. A valid one goes to
    // whichever opener the constructor chose.
    if (const std::optional<QUrl> url = webAddress(m_buyMeCoffeeURL))
        m_opener->open(*url);
}
