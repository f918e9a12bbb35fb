// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/GeneralSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Tests the general settings view against the configuration from the SettingsTest fixture, which
// records each save in saves. The view shows the scan interval in a line edit and two checkbox
// switches, found by object name; the text commits on Return or on focus loss and is read in the
// view's locale, while each switch click is stored at once. The tests check that only real changes
// are stored and saved, that text that cannot be read puts the stored value back, and that changes
// made directly on the configuration show up in the view.
class GeneralSettingsViewTest : public SettingsTest
{
protected:
    // Replaces the field's text as a user would and presses Return.
    static void typeAndReturn(QLineEdit* field, const QString& text)
    {
        // Select-all then Backspace empties the field, so the typed text replaces the old value;
        // for an empty text only Return is sent.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(GeneralSettingsViewTest, FirstDisplayShowsStoredValuesAndSavesNothing)
{
    GeneralSettingsView view(configuration);
    view.show();
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->text(), "5");
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->placeholderText(), "5");
    EXPECT_FALSE(child<QCheckBox>(&view, "notificationsSwitch")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&view, "dockerSwitch")->isChecked());
    EXPECT_EQ(saves.count(), 0);
}

TEST_F(GeneralSettingsViewTest, CommittedTextIsParsedOrPutBack)
{
    struct Case
    {
        QString typed;
        double stored;
        QString shown;
        int saves;
    };
    // Text that cannot be read, including nan, inf and the empty string, keeps 5 and saves
    // nothing, as does typing the stored value itself. Zero and negatives are accepted. 10.0 is
    // shown back as 10, and in US English 1,000 reads as 1000 and is shown as 1,000.
    const Case cases[] = {
        {"10", 10.0, "10", 1},
        {"2.5", 2.5, "2.5", 1},
        {"0", 0.0, "0", 1},
        {"-3", -3.0, "-3", 1},
        {"10.0", 10.0, "10", 1},
        {"abc", 5.0, "5", 0},
        {"", 5.0, "5", 0},
        {"5", 5.0, "5", 0},
        {"nan", 5.0, "5", 0},
        {"inf", 5.0, "5", 0},
        {"1,000", 1000.0, "1,000", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Resets the interval and clears saves, so each case counts only the saves its own typing
        // causes.
        configuration.setScanInterval(5.0);
        saves.clear();
        GeneralSettingsView view(configuration);
        // The locale is fixed so that the decimal point and the comma grouping in the cases are
        // read the same on every machine.
        view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* field = child<QLineEdit>(&view, "scanIntervalField");
        typeAndReturn(field, c.typed);
        EXPECT_EQ(configuration.scanInterval(), c.stored);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(saves.count(), c.saves);
    }
}

TEST_F(GeneralSettingsViewTest, FocusLossCommitsLikeReturn)
{
    QWidget window;
    auto* view = new GeneralSettingsView(configuration, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    // Focus changes reach only widgets of the active window, so the test waits for activation
    // before moving focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = child<QLineEdit>(view, "scanIntervalField");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12");
    // Moving focus to the other field commits 12 with no Return pressed.
    other->setFocus();
    EXPECT_EQ(configuration.scanInterval(), 12.0);
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(GeneralSettingsViewTest, CommaLocaleShowsAndReadsTheComma)
{
    configuration.setScanInterval(2.5);
    saves.clear();
    GeneralSettingsView view(configuration);
    // After the locale changes the field shows the stored 2.5 with a decimal comma, and typed text
    // is read with a comma too.
    view.setLocale(QLocale(QLocale::German, QLocale::Germany));
    auto* field = child<QLineEdit>(&view, "scanIntervalField");
    EXPECT_EQ(field->text(), "2,5");
    typeAndReturn(field, "7,5");
    EXPECT_EQ(configuration.scanInterval(), 7.5);
    EXPECT_EQ(field->text(), "7,5");
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(GeneralSettingsViewTest, SwitchesStoreAndSaveEachChange)
{
    GeneralSettingsView view(configuration);
    view.show();
    auto* notifications = child<QCheckBox>(&view, "notificationsSwitch");
    auto* docker = child<QCheckBox>(&view, "dockerSwitch");

    QTest::mouseClick(notifications, Qt::LeftButton);
    EXPECT_TRUE(configuration.enableNotifications());
    EXPECT_EQ(saves.count(), 1);

    // The caption beside the box is part of the click target.
    QTest::mouseClick(docker, Qt::LeftButton, {}, QPoint(docker->width() - 5, docker->height() / 2));
    EXPECT_TRUE(configuration.enableDockerIntegration());
    EXPECT_EQ(saves.count(), 2);

    // A second click unchecks the box, stores false and saves once more.
    QTest::mouseClick(docker, Qt::LeftButton);
    EXPECT_FALSE(configuration.enableDockerIntegration());
    EXPECT_EQ(saves.count(), 3);
}

TEST_F(GeneralSettingsViewTest, ChangesMadeElsewhereShowAndOnlyRealChangesSave)
{
    GeneralSettingsView view(configuration);
    view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Neither call changes a value, so the count must stay at 0.
    configuration.setScanInterval(5.0); // the value it already has
    configuration.setEnableDockerIntegration(false);
    EXPECT_EQ(saves.count(), 0);

    configuration.setScanInterval(2.5);
    configuration.setEnableNotifications(true);
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->text(), "2.5");
    EXPECT_TRUE(child<QCheckBox>(&view, "notificationsSwitch")->isChecked());
    // Two real changes give two saves, and the view updates both widgets without adding a save of
    // its own.
    EXPECT_EQ(saves.count(), 2);
}

} // namespace
