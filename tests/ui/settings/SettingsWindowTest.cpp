// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/TabButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using SettingsWindowTest = SettingsTest;

// The launch window comes back already shown, at 750 by 500 and on General; the unique_ptr owns
// and deletes it.
TEST_F(SettingsWindowTest, LaunchWindowOpensOnGeneral)
{
    std::unique_ptr<SettingsWindow> window(SettingsWindow::createLaunchWindow(configuration));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(750, 500));
    EXPECT_EQ(window->minimumSize(), QSize(750, 500));
    EXPECT_EQ(window->windowTitle(), "Tarnwick+ Settings");
    EXPECT_EQ(window->view()->selectedTab(), 0);
    EXPECT_TRUE(child<TabButton>(window.get(), "tabButton0")->isSelected());
}

// close() hides the window. settle() runs any deferred deletion, so the QPointer would be null
// here if closing deleted the view.
TEST_F(SettingsWindowTest, PresentReusesTheWindowAtItsDefaultSizeInPlace)
{
    SettingsWindow window(configuration);
    window.present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(750, 500));

    window.resize(900, 700);
    window.move(window.pos() + QPoint(40, 30));
    const QPoint placed = window.pos();
    QPointer<SettingsView> view = window.view();
    window.close();
    settle();
    EXPECT_FALSE(window.isVisible());
    ASSERT_FALSE(view.isNull());

    // Presenting again shows the same view and puts back the default size, but keeps the position
    // the user gave the window.
    window.present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(750, 500));
    EXPECT_EQ(window.pos(), placed);
    EXPECT_EQ(window.view(), view.data());
}

// Both windows work on one Configuration, so a change made in either one reaches the other through
// the configuration.
TEST_F(SettingsWindowTest, BothWindowsSeeEachOthersChanges)
{
    std::unique_ptr<SettingsWindow> launch(SettingsWindow::createLaunchWindow(configuration));
    SettingsWindow reusable(configuration, &alerts);
    reusable.present();

    // A switch flipped in one window shows in the other at once.
    QTest::mouseClick(child<QCheckBox>(&reusable, "dockerSwitch"), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(launch.get(), "dockerSwitch")->isChecked());

    // An ignored port added in one window is listed in the other.
    QTest::mouseClick(child<TabButton>(launch.get(), "tabButton1"), Qt::LeftButton);
    QTest::mouseClick(child<TabButton>(&reusable, "tabButton1"), Qt::LeftButton);
    // Emptying the ignored ports first means the other window's list must read exactly the one
    // port that is added.
    configuration.setIgnoredPorts({});
    QTest::keyClicks(child<QLineEdit>(&reusable, "ignoredPortField"), "5432");
    QTest::mouseClick(child<QPushButton>(&reusable, "addIgnoredPortButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(labelTexts(launch.get(), "ignoredPortLabel"), QStringList{"Port 5432"});

    // And a process name removed there is gone here.
    QTest::mouseClick(child<TabButton>(launch.get(), "tabButton2"), Qt::LeftButton);
    QTest::mouseClick(child<TabButton>(&reusable, "tabButton2"), Qt::LeftButton);
    // Removing the first listed process in the launch window must leave the two names asserted
    // below in the reusable window.
    QTest::mouseClick(child<QPushButton>(launch.get(), "removeProcessButton0"), Qt::LeftButton);
    settle();
    EXPECT_EQ(labelTexts(&reusable, "processNameLabel"), QStringList({"launchd", "system"}));
}

} // namespace
