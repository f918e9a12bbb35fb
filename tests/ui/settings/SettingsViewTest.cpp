// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/GeneralSettingsView.h"
#include "settings/PortSettingsView.h"
#include "settings/ProcessSettingsView.h"
#include "settings/SettingsView.h"
#include "settings/SymbolIcons.h"
#include "settings/TabButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// Adds lookups for the tab bar's buttons, which carry the object names tabButton0 up to
// tabButton(tabCount-1).
class SettingsViewTest : public SettingsTest
{
protected:
    static TabButton* tab(const QWidget* view, int index)
    {
        return child<TabButton>(view, QStringLiteral("tabButton%1").arg(index));
    }
    // Gives each button's selection state in index order, so a whole bar can be compared against
    // one list.
    static QList<bool> highlighted(const QWidget* view)
    {
        QList<bool> result;
        for (int index = 0; index < SettingsView::tabCount; ++index)
            result.append(tab(view, index)->isSelected());
        return result;
    }
};

// A view built with only the configuration starts on tab 0, with General content and a minimum
// size of 750 by 500.
TEST_F(SettingsViewTest, OpensOnGeneralWithOnlyItsButtonHighlighted)
{
    SettingsView view(configuration);
    EXPECT_EQ(view.selectedTab(), 0);
    EXPECT_EQ(highlighted(&view), QList<bool>({true, false, false, false, false, false}));
    EXPECT_NE(qobject_cast<GeneralSettingsView*>(view.content()), nullptr);
    EXPECT_EQ(view.minimumSize(), QSize(750, 500));

    // Titles and icon names are matched to buttons by index, so the order of the bar is checked as
    // well.
    const QStringList titles{"General", "Ports", "Processes", "Projects", "Appearance", "Support"};
    const QStringList icons{"gear", "network", "cpu", "folder", "paintbrush", "heart.fill"};
    for (int index = 0; index < SettingsView::tabCount; ++index) {
        EXPECT_EQ(tab(&view, index)->title(), titles[index]);
        EXPECT_EQ(tab(&view, index)->iconName(), icons[index]);
    }
}

TEST_F(SettingsViewTest, PressingATabReplacesTheContent)
{
    // The second argument is the tab shown first.
    SettingsView view(configuration, 0, &alerts);
    view.show();
    QTest::mouseClick(tab(&view, 1), Qt::LeftButton);
    EXPECT_EQ(highlighted(&view), QList<bool>({false, true, false, false, false, false}));
    QWidget* ports = view.content();
    EXPECT_NE(qobject_cast<PortSettingsView*>(ports), nullptr);

    // The tab already shown is left as it is.
    QTest::mouseClick(tab(&view, 1), Qt::LeftButton);
    // The pointer is unchanged, so pressing the shown tab does not rebuild its content.
    EXPECT_EQ(view.content(), ports);

    QTest::mouseClick(tab(&view, 2), Qt::LeftButton);
    EXPECT_NE(qobject_cast<ProcessSettingsView*>(view.content()), nullptr);
    for (int index : {3, 4, 5}) {
        QTest::mouseClick(tab(&view, index), Qt::LeftButton);
        EXPECT_EQ(view.selectedTab(), index);
        EXPECT_NE(view.content(), nullptr);
    }
    // Switching tabs only changes what is shown and never writes the configuration.
    EXPECT_EQ(saves.count(), 0);
}

// Each switch builds the tab's content anew, so text typed and not added is lost. settle() runs
// the deferred deletions first; otherwise findChild could still return the old field.
TEST_F(SettingsViewTest, SwitchingTabsDiscardsTypedText)
{
    SettingsView view(configuration, 1, &alerts);
    view.show();
    QTest::keyClicks(child<QLineEdit>(&view, "startPortField"), "3000");
    QTest::keyClicks(child<QLineEdit>(&view, "ignoredPortField"), "99");
    QTest::mouseClick(tab(&view, 2), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(&view, "processNameField"), "node");
    QTest::mouseClick(tab(&view, 1), Qt::LeftButton);
    settle();
    EXPECT_EQ(child<QLineEdit>(&view, "startPortField")->text(), "");
    EXPECT_EQ(child<QLineEdit>(&view, "ignoredPortField")->text(), "");
    QTest::mouseClick(tab(&view, 2), Qt::LeftButton);
    settle();
    EXPECT_EQ(child<QLineEdit>(&view, "processNameField")->text(), "");
    // Only the shown tab's widgets remain.
    EXPECT_EQ(view.findChildren<QLineEdit*>("processNameField").size(), 1);
    EXPECT_EQ(view.findChildren<QLineEdit*>("startPortField").size(), 0);
}

// Index 7 is outside the six tabs. The view falls back to General content but selects no button,
// and pressing button 0 then counts as a real choice.
TEST_F(SettingsViewTest, AnUnknownTabShowsGeneralWithNothingHighlighted)
{
    SettingsView view(configuration, 7);
    EXPECT_EQ(highlighted(&view), QList<bool>(SettingsView::tabCount, false));
    EXPECT_NE(qobject_cast<GeneralSettingsView*>(view.content()), nullptr);
    QTest::mouseClick(tab(&view, 0), Qt::LeftButton);
    EXPECT_TRUE(tab(&view, 0)->isSelected());
}

TEST_F(SettingsViewTest, TabButtonsShareTheWidthEqually)
{
    SettingsView view(configuration);
    for (int width : {750, 1013}) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        view.show();
        settle();
        for (int index = 1; index < SettingsView::tabCount; ++index)
            EXPECT_NEAR(tab(&view, index)->width(), tab(&view, 0)->width(), 1);
        // Allows up to 2 pixels plus one per button of slack: at 750 wide, six buttons need button
        // 0 to be at least 742 / 6, so 124 pixels once rounded up.
        EXPECT_GE(tab(&view, 0)->width() * SettingsView::tabCount, width - 2 - SettingsView::tabCount);
    }
}

// Keyboard focus in the bar is on the selected button only: it used to stay on a button
// after another was chosen, and to fall to an unselected one when a tab's content went.
TEST_F(SettingsViewTest, FocusInTheBarIsOnlyEverOnTheSelectedButton)
{
    // The window must be active for setFocus and the key clicks to move keyboard focus.
    SettingsView view(configuration, 1, &alerts);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const auto focusedTab = [] { return qobject_cast<TabButton*>(QApplication::focusWidget()); };

    // Tab from a field of the content reaches the bar at the selected button, and only there.
    auto* field = child<QLineEdit>(&view, "startPortField");
    field->setFocus(Qt::OtherFocusReason);
    // Thirty Tab presses cycle through the content and the bar several times; whenever focus lands
    // on a button, it must be the selected one.
    for (int press = 0; press < 30; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (TabButton* button = focusedTab()) {
            EXPECT_TRUE(button->isSelected()) << button->title().toStdString();
        }
    }

    // Choosing another tab with the mouse while typing in the content.
    QTest::mouseClick(tab(&view, 1), Qt::LeftButton); // already shown: nothing changes
    child<QLineEdit>(&view, "startPortField")->setFocus(Qt::OtherFocusReason);
    // The field holding focus goes away with the Ports content, and focus must move to the newly
    // selected button, not to any other.
    QTest::mouseClick(tab(&view, 3), Qt::LeftButton);
    settle();
    EXPECT_EQ(focusedTab(), tab(&view, 3));

    // The arrow keys walk the bar, the focus with the selection.
    QTest::keyClick(tab(&view, 3), Qt::Key_Right);
    EXPECT_EQ(view.selectedTab(), 4);
    EXPECT_EQ(focusedTab(), tab(&view, 4));
    QTest::keyClick(tab(&view, 4), Qt::Key_Left);
    QTest::keyClick(tab(&view, 3), Qt::Key_Left);
    EXPECT_EQ(view.selectedTab(), 2);
    EXPECT_EQ(focusedTab(), tab(&view, 2));
    // Every button except the selected one refuses focus, which is how Tab can never stop on an
    // unselected one.
    for (int index = 0; index < SettingsView::tabCount; ++index)
        EXPECT_EQ(tab(&view, index)->focusPolicy() == Qt::NoFocus, index != 2) << index;
}

TEST(SymbolIconsTest, EveryNameTheSettingsUseHasAnIcon)
{
    const QStringList names{"gear",
                            "network",
                            "cpu",
                            "folder",
                            "paintbrush",
                            "heart.fill",
                            "trash",
                            "eye.slash",
                            "folder.badge.plus",
                            "cube.box",
                            "yarn",
                            "speedometer",
                            "bolt",
                            "sun.max",
                            "moon.fill",
                            "circle.lefthalf.filled",
                            "circle.fill",
                            "exclamationmark.circle.fill",
                            "xmark.circle.fill",
                            "cup.and.saucer.fill",
                            "checkmark.circle.fill"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Tinted red, so every drawn pixel can be checked against one colour.
        const QIcon icon = symbolIcon(name, Qt::red);
        ASSERT_FALSE(icon.isNull());
        // Drawn, and drawn only in the tint: an icon engine that silently draws nothing
        // (no SVG support) fails here.
        const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                ++painted;
                // The mask drops the alpha byte and compares only red, green and blue.
                EXPECT_EQ(pixel.rgb() & 0xffffff, QColor(Qt::red).rgb() & 0xffffff) << x << "," << y;
            }
        }
        // More than 32 of the 1024 pixels must be drawn, which rules out an icon that is empty or
        // almost empty.
        EXPECT_GT(painted, 32);
    }
    // A name with no icon yields a null icon, and the tint argument can be left out.
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

} // namespace
