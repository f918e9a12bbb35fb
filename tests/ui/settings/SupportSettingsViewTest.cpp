// SPDX-License-Identifier: MIT
#include "SeamFakes.h"
#include "SettingsTestSupport.h"

#include "settings/SupportSettingsView.h"

#include <QAbstractButton>
#include <QTest>

namespace {

using SupportSettingsViewTest = SettingsTest;

// The view opens whatever address it was built with, through the recording opener. With no address
// given, it uses buyMeCoffeeAddress.
TEST_F(SupportSettingsViewTest, TheButtonOpensThePageEachTimeItIsPressed)
{
    RecordingUrlOpener opener;
    SupportSettingsView view(&opener);
    view.show();
    EXPECT_EQ(view.buyMeCoffeeURL(), QString::fromLatin1(buyMeCoffeeAddress));
    auto* button = child<QAbstractButton>(&view, "buyMeCoffeeButton");
    EXPECT_EQ(button->text(), "Buy Me a Coffee");
    QTest::mouseClick(button, Qt::LeftButton);
    // Two presses give two opens; nothing stops a second press, and nothing is saved.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], QUrl(QString::fromLatin1(buyMeCoffeeAddress)));
    EXPECT_EQ(opener.opened[0].host(), "example.org");
    EXPECT_EQ(saves.count(), 0);
}

TEST_F(SupportSettingsViewTest, AnAddressThatIsNoWebAddressDoesNothing)
{
    // Blank text, text with no host, a host containing a space, text with no scheme, and the file
    // and javascript schemes are all refused without any call to the opener.
    for (const char* address : {"", "   ", "not an address", "http://", "https://exa mple.org/x",
                                "example.org/page", "file:///etc/passwd", "javascript:alert(1)"}) {
        SCOPED_TRACE(address);
        RecordingUrlOpener opener;
        SupportSettingsView view(&opener, QString::fromLatin1(address));
        view.buyMeCoffee();
        EXPECT_TRUE(opener.opened.isEmpty());
    }
    // A plain http address is accepted as well as https.
    RecordingUrlOpener opener;
    SupportSettingsView view(&opener, QStringLiteral("http://example.org/coffee"));
    view.buyMeCoffee();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("http://example.org/coffee")});
}

} // namespace
