// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "platform/LoginItem.h"
#include "settings/GeneralSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

class GeneralSettingsViewTest : public SettingsTest
{
protected:
    // The autostart folder of a user who has none yet.
    QTemporaryDir home;
    // The autostart folder lies inside the temporary dir and does not exist yet. The executable
    // path given here is what the Exec line checked further down must contain.
    LoginItem loginItem{home.filePath(QStringLiteral("autostart")),
                        QStringLiteral("/opt/tw/bin/tarnwick-tray")};

    // Replaces the field's text as a user would and presses Return.
    static void typeAndReturn(QLineEdit* field, const QString& text)
    {
        // Selecting all and then pressing Backspace empties the field, so the typed text replaces
        // the old value rather than being appended to it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        // Return commits the text; without it, nothing would be parsed.
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(GeneralSettingsViewTest, FirstDisplayShowsStoredValuesAndSavesNothing)
{
    GeneralSettingsView view(configuration, loginItem, alerts);
    view.show();
    // The stored interval of 5 shows both as the text and as the placeholder.
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->text(), "5");
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->placeholderText(), "5");
    EXPECT_FALSE(child<QCheckBox>(&view, "notificationsSwitch")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&view, "dockerSwitch")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&view, "loginSwitch")->isChecked());
    // Building and showing the view must not save the configuration.
    EXPECT_EQ(saves.count(), 0);
}

TEST_F(GeneralSettingsViewTest, CommittedTextIsParsedOrPutBack)
{
    struct Case
    {
        // One committed input: the text typed, the interval expected in the configuration, the
        // text the field shows afterwards, and how many saves occur.
        QString typed;
        double stored;
        QString shown;
        int saves;
    };
    // Zero and negatives are stored as typed. Text that does not parse, is empty, NaN or infinite
    // puts "5" back without saving. "5" equals the stored value, so it saves nothing. "10.0" is
    // stored and shown as "10". Under the US locale "1,000" reads as 1000 but keeps its typed
    // form.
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
        // Each case starts from 5.0 with no saves, since the previous case may have changed both.
        configuration.setScanInterval(5.0);
        saves.clear();
        GeneralSettingsView view(configuration, loginItem, alerts);
        // A fixed US locale makes "." the decimal point and "," the group separator for the cases
        // above.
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
    auto* view = new GeneralSettingsView(configuration, loginItem, alerts, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    // The window must be active so that moving the focus delivers focus-out to the field.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = child<QLineEdit>(view, "scanIntervalField");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12");
    // No Return is pressed; losing the focus alone commits "12".
    other->setFocus();
    EXPECT_EQ(configuration.scanInterval(), 12.0);
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(GeneralSettingsViewTest, CommaLocaleShowsAndReadsTheComma)
{
    configuration.setScanInterval(2.5);
    saves.clear();
    GeneralSettingsView view(configuration, loginItem, alerts);
    // Under the German locale the comma is the decimal separator, both when showing and when
    // reading.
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
    GeneralSettingsView view(configuration, loginItem, alerts);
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

    QTest::mouseClick(docker, Qt::LeftButton);
    EXPECT_FALSE(configuration.enableDockerIntegration());
    EXPECT_EQ(saves.count(), 3);
}

TEST_F(GeneralSettingsViewTest, ChangesMadeElsewhereShowAndOnlyRealChangesSave)
{
    GeneralSettingsView view(configuration, loginItem, alerts);
    view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Setting values equal to the stored ones must not save.
    configuration.setScanInterval(5.0); // the value it already has
    configuration.setEnableDockerIntegration(false);
    EXPECT_EQ(saves.count(), 0);

    configuration.setScanInterval(2.5);
    configuration.setEnableNotifications(true);
    EXPECT_EQ(child<QLineEdit>(&view, "scanIntervalField")->text(), "2.5");
    EXPECT_TRUE(child<QCheckBox>(&view, "notificationsSwitch")->isChecked());
    // Two real changes elsewhere give two saves and show up in the open view.
    EXPECT_EQ(saves.count(), 2);
}

TEST_F(GeneralSettingsViewTest, LoginSwitchEndsTheGroupLikeTheOtherSwitches)
{
    GeneralSettingsView view(configuration, loginItem, alerts);
    auto* docker = child<QCheckBox>(&view, "dockerSwitch");
    auto* login = child<QCheckBox>(&view, "loginSwitch");
    ASSERT_TRUE(docker && login);
    EXPECT_STREQ(login->metaObject()->className(), docker->metaObject()->className());
    EXPECT_EQ(login->parentWidget(), docker->parentWidget());
    EXPECT_EQ(login->text(), "Start at Login");
    QStringList texts;
    // The switch's title and explanation are labels inside it, gathered here in child order.
    for (const QLabel* label : login->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_EQ(texts, QStringList({"Start at Login", "Open Tarnwick+ in the status bar when you log in"}));
    // Last in the group: below the Docker switch, nothing below it.
    view.resize(750, 500);
    view.show();
    EXPECT_GT(login->y(), docker->y());
    // Every direct child of the group sits at or above the login switch.
    for (const QWidget* other : docker->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_LE(other->y(), login->y()) << other->objectName().toStdString();
}

TEST_F(GeneralSettingsViewTest, LoginSwitchWritesAndRemovesTheAutostartEntry)
{
    GeneralSettingsView view(configuration, loginItem, alerts);
    view.show();
    auto* login = child<QCheckBox>(&view, "loginSwitch");

    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_TRUE(login->isChecked());
    QFile entry(home.filePath(QStringLiteral("autostart/dev.tarnwick.TarnwickPlus.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The written entry runs the configured executable with --background.
    EXPECT_TRUE(entry.readAll().contains("\nExec=/opt/tw/bin/tarnwick-tray --background\n"));
    entry.close();

    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(entry.exists());
    // The entry is the whole state: the settings file is neither touched nor saved.
    EXPECT_EQ(saves.count(), 0);
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(GeneralSettingsViewTest, LoginSwitchShowsTheEntryAsItIsNow)
{
    // The entry exists before the view is built, so the switch starts checked.
    ASSERT_TRUE(loginItem.setEnabled(true));
    GeneralSettingsView view(configuration, loginItem, alerts);
    auto* login = child<QCheckBox>(&view, "loginSwitch");
    EXPECT_TRUE(login->isChecked());

    // Removed behind the program's back (a desktop's session settings, a shell): the next
    // time the tab shows, so does the switch.
    ASSERT_TRUE(QFile::remove(loginItem.entryPath()));
    // Showing the view reads the entry again, so the switch follows its removal.
    view.show();
    EXPECT_FALSE(login->isChecked());
}

TEST_F(GeneralSettingsViewTest, AnEntryThatCannotBeWrittenIsReportedAndTheSwitchStaysOff)
{
    // A file where the autostart folder should be: nothing can be created inside it.
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    // An empty file named "autostart" takes the folder's place.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    GeneralSettingsView view(configuration, loginItem, alerts);
    view.show();
    auto* login = child<QCheckBox>(&view, "loginSwitch");
    QTest::mouseClick(login, Qt::LeftButton);
    // The failed write leaves the switch unchecked and reports exactly one alert, titled after the
    // switch.
    EXPECT_FALSE(login->isChecked());
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].title, "Start at Login");
    EXPECT_TRUE(alerts.alerts[0].message.startsWith("Could not set up the start at login: "))
        << alerts.alerts[0].message.toStdString();
}

} // namespace
