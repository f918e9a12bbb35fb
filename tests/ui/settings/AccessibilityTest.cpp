// SPDX-License-Identifier: MIT
// What Qt's accessibility layer reports for the settings' own controls: the role that says
// what each is and the state a screen reader reads out. The AT-SPI walk
// (tests/desktop/atspi-settings.sh) checks the same over the desktop's bus.
#include "SettingsTestSupport.h"

#include "settings/SettingsView.h"

#include <QAccessible>
#include <QTest>

namespace {

using AccessibilityTest = SettingsTest;

QAccessibleInterface* face(const QWidget* root, const QString& objectName)
{
    auto* widget = child<QWidget>(root, objectName);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

TEST_F(AccessibilityTest, CustomControlsReportTheirRoleAndState)
{
    configuration.setAppearanceMode(AppearanceMode::dark);
    configuration.setEnableDockerIntegration(true);
    SettingsView view(configuration, 4, &alerts);
    view.show();

    QAccessibleInterface* bar = face(&view, "tabBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);
    for (int index = 0; index < SettingsView::tabCount; ++index) {
        QAccessibleInterface* tab = face(&view, QStringLiteral("tabButton%1").arg(index));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->state().selected, index == 4) << index;
    }
    const QList<std::pair<const char*, bool>> segments{{"Light", false}, {"Dark", true}, {"System", false}};
    for (const auto& [name, checked] : segments) {
        QAccessibleInterface* segment = face(&view, QStringLiteral("appearanceSegment") + name);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton) << name;
        EXPECT_EQ(segment->text(QAccessible::Name), name);
        EXPECT_TRUE(segment->state().checkable);
        EXPECT_EQ(segment->state().checked, checked) << name;
    }

    // Pressed through the accessibility layer, as a screen reader's user does.
    QAccessibleInterface* general = face(&view, "tabButton0");
    ASSERT_NE(general->actionInterface(), nullptr);
    general->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(view.selectedTab(), 0);
    EXPECT_TRUE(general->state().selected);
    QAccessibleInterface* docker = face(&view, "dockerSwitch");
    ASSERT_NE(docker, nullptr);
    EXPECT_EQ(docker->role(), QAccessible::CheckBox);
    EXPECT_EQ(docker->text(QAccessible::Name), "Docker Integration");
    EXPECT_TRUE(docker->state().checked);
    EXPECT_EQ(face(&view, "loginSwitch")->text(QAccessible::Name), "Start at Login");
}

} // namespace
