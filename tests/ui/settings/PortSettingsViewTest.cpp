// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/PortSettingsView.h"
#include "settings/SettingsWidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString invalidNumbers = "Please enter valid port numbers.";
const QString startAfterEnd = "Start port must be less than or equal to end port.";
const QString rangeBounds = "Port numbers must be between 1 and 65535.";
const QString invalidNumber = "Please enter a valid port number.";
const QString portBounds = "Port number must be between 1 and 65535.";

// Fixture with one shown view over the configuration and alert recorder inherited from
// SettingsTest. Tests that need untouched fields build their own view for each case instead.
class PortSettingsViewTest : public SettingsTest
{
protected:
    // The view is shown so that enabled state, focus and layout queries behave as they would in an
    // open window.
    PortSettingsViewTest()
        : view(configuration, alerts)
    {
        view.show();
    }

    // child<> finds a widget by object name. A misspelt name gives null, which click() asserts
    // against before it dereferences.
    QLineEdit* field(const char* name) { return child<QLineEdit>(&view, name); }
    QPushButton* button(const char* name) { return child<QPushButton>(&view, name); }
    // keyClicks sends real key events, so the text arrives the way a user's typing would and
    // updates the Add buttons as it goes.
    void type(const char* name, const QString& text) { QTest::keyClicks(field(name), text); }
    // Asserts that the target exists and is enabled before clicking. A click on a disabled button
    // does nothing, so without the check a rejection test could pass without the add ever running.
    // settle() then runs before the caller checks anything.
    void click(QAbstractButton* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isEnabled()) << target->objectName().toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }
    // Texts of the row labels in display order. The labels are named with this prefix plus a row
    // index, as portRangeLabel0 is further down.
    QStringList rangeRows() { return labelTexts(&view, "portRangeLabel"); }
    QStringList ignoredRows() { return labelTexts(&view, "ignoredPortLabel"); }

    // Built in the constructor's initializer from the base class's configuration and alerts.
    PortSettingsView view;
};

// A fresh view per case keeps the typed text of one case out of the next.
struct RangeCase
{
    QString start;
    QString end;
    QString message; // empty: accepted
    // Text the new row should show after the seeded 3000 - 9999 row; left empty for rejected
    // cases.
    QString row;
};

// The table shows the order of the checks. Unparseable text wins over everything else. Start after
// end comes next: "70000" to "60000" reports the order, not the bounds. Bounds come last: "-5" to
// "-1" is in order and fails on bounds. A leading '+' is accepted, and any space is not. A
// 20-digit start counts as unparseable, not as out of range.
TEST_F(PortSettingsViewTest, AddRangeChecksInTheirOrder)
{
    const RangeCase cases[] = {
        {"3000", "3000", "", "Port 3000"},
        {"3000", "3005", "", "Ports 3000 - 3005"},
        {"+80", "+90", "", "Ports 80 - 90"},
        {"1", "65535", "", "Ports 1 - 65535"},
        {" 80", "90", invalidNumbers, ""},
        {"80", "90 ", invalidNumbers, ""},
        {"80", "9 0", invalidNumbers, ""},
        {"8a", "90", invalidNumbers, ""},
        {"80", " ", invalidNumbers, ""},
        {"+", "90", invalidNumbers, ""},
        {"99999999999999999999", "1", invalidNumbers, ""},
        {"10", "5", startAfterEnd, ""},
        {"0", "10", rangeBounds, ""},
        {"-5", "-1", rangeBounds, ""},
        {"1", "65536", rangeBounds, ""},
        {"70000", "60000", startAfterEnd, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE((c.start + " to " + c.end).toStdString());
        // Every case starts from the one stored range and a zero save count, so each case measures
        // only its own add.
        configuration.setMonitoredPortRanges({{3000, 9999}});
        saves.clear();
        // A recorder for each case, so alerts from earlier cases cannot satisfy later ones.
        RecordingAlerts caseAlerts;
        PortSettingsView caseView(configuration, caseAlerts);
        QTest::keyClicks(child<QLineEdit>(&caseView, "startPortField"), c.start);
        QTest::keyClicks(child<QLineEdit>(&caseView, "endPortField"), c.end);
        auto* add = child<QPushButton>(&caseView, "addRangeButton");
        // Both fields are non-empty in every case, even " ", so the button is enabled and each
        // rejection comes from validation at click time.
        ASSERT_TRUE(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        settle();
        // Accepted: no alert, the new row is appended after the seeded one, both fields are
        // cleared, and exactly one save happens.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(caseAlerts.alerts.isEmpty());
            EXPECT_EQ(labelTexts(&caseView, "portRangeLabel"), QStringList({"Ports 3000 - 9999", c.row}));
            EXPECT_EQ(child<QLineEdit>(&caseView, "startPortField")->text(), "");
            EXPECT_EQ(child<QLineEdit>(&caseView, "endPortField")->text(), "");
            EXPECT_EQ(saves.count(), 1);
        } else {
            ASSERT_EQ(caseAlerts.alerts.size(), 1);
            EXPECT_EQ(caseAlerts.alerts[0].title, "Invalid Port Range");
            EXPECT_EQ(caseAlerts.alerts[0].message, c.message);
            EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{3000, 9999}}));
            EXPECT_EQ(child<QLineEdit>(&caseView, "startPortField")->text(), c.start);
            EXPECT_EQ(child<QLineEdit>(&caseView, "endPortField")->text(), c.end);
            EXPECT_EQ(saves.count(), 0);
        }
    }
}

// The single-port and ignored-port fields share one parse and bounds rule and report in the
// singular. 65536, 0 and -1 fail on bounds, but a 20-digit value is reported as an invalid number.
TEST_F(PortSettingsViewTest, SinglePortAndIgnoredPortChecks)
{
    struct Case
    {
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"65535", ""},
        {"+8080", ""},
        {"1", ""},
        {"65536", portBounds},
        {"0", portBounds},
        {"-1", portBounds},
        {"abc", invalidNumber},
        {" 80", invalidNumber},
        {"8 0", invalidNumber},
        {"-", invalidNumber},
        {"18446744073709551616", invalidNumber},
    };
    // The structured binding runs the whole case table once for each field and its Add button.
    for (const auto& [fieldName, buttonName] : {std::pair{"singlePortField", "addPortButton"},
                                                std::pair{"ignoredPortField", "addIgnoredPortButton"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((QString(fieldName) + " " + c.typed).toStdString());
            // Both lists start empty, so a rejected add can be checked by both of them staying
            // empty.
            configuration.setMonitoredPortRanges({});
            configuration.setIgnoredPorts({});
            saves.clear();
            RecordingAlerts caseAlerts;
            PortSettingsView caseView(configuration, caseAlerts);
            auto* input = child<QLineEdit>(&caseView, fieldName);
            QTest::keyClicks(input, c.typed);
            // There is no settle() before the checks, so the add, the alert and the save must all
            // happen during the click itself.
            QTest::mouseClick(child<QPushButton>(&caseView, buttonName), Qt::LeftButton);
            if (c.message.isEmpty()) {
                EXPECT_TRUE(caseAlerts.alerts.isEmpty());
                EXPECT_EQ(input->text(), "");
                EXPECT_EQ(saves.count(), 1);
            } else {
                // messages() lists one entry per alert, so this also asserts that exactly one
                // alert was raised.
                EXPECT_EQ(caseAlerts.messages(), QStringList{c.message});
                EXPECT_EQ(input->text(), c.typed);
                EXPECT_TRUE(configuration.monitoredPortRanges().isEmpty());
                EXPECT_TRUE(configuration.ignoredPorts().isEmpty());
                EXPECT_EQ(saves.count(), 0);
            }
        }
    }
}

// Only an empty field disables a button. A lone space enables it, and the text is then rejected
// when the button is pressed.
TEST_F(PortSettingsViewTest, AddButtonsAreDisabledOnlyByEmptyFields)
{
    EXPECT_FALSE(button("addRangeButton")->isEnabled());
    EXPECT_FALSE(button("addPortButton")->isEnabled());
    EXPECT_FALSE(button("addIgnoredPortButton")->isEnabled());

    // A range needs both fields filled: with only the start typed, addRangeButton stays disabled.
    type("startPortField", "3000");
    EXPECT_FALSE(button("addRangeButton")->isEnabled());
    type("endPortField", " ");
    EXPECT_TRUE(button("addRangeButton")->isEnabled());
    click(button("addRangeButton"));
    EXPECT_EQ(alerts.messages(), QStringList{invalidNumbers});

    type("singlePortField", " ");
    EXPECT_TRUE(button("addPortButton")->isEnabled());
    type("ignoredPortField", " ");
    EXPECT_TRUE(button("addIgnoredPortButton")->isEnabled());
    // Backspace deletes the only character, so the field is empty again and the button goes back
    // to disabled.
    QTest::keyClick(field("ignoredPortField"), Qt::Key_Backspace);
    EXPECT_FALSE(button("addIgnoredPortButton")->isEnabled());
}

// showingPortRangeError tracks whether the alert is open. portRangeErrorMessage still returns the
// last message after the alert is closed.
TEST_F(PortSettingsViewTest, AlertStateFollowsTheAlert)
{
    type("singlePortField", "x");
    click(button("addPortButton"));
    EXPECT_TRUE(view.showingPortRangeError());
    EXPECT_EQ(view.portRangeErrorMessage(), invalidNumber);
    alerts.closeAll();
    EXPECT_FALSE(view.showingPortRangeError());
    EXPECT_EQ(view.portRangeErrorMessage(), invalidNumber);
}

// New entries are appended in the order they are added, not sorted, and duplicates are kept. The
// seeded 3000 - 9999, then 8080, then 3000 - 9999 again give three rows. Two dividers for three
// rows means dividers go only between rows.
TEST_F(PortSettingsViewTest, RangesKeepStoredOrderWithDividersBetweenRows)
{
    // Set after the view was built; the rows below show that the view follows changes made to the
    // configuration.
    configuration.setMonitoredPortRanges({{3000, 9999}});
    type("singlePortField", "8080");
    click(button("addPortButton"));
    type("startPortField", "3000");
    type("endPortField", "9999");
    click(button("addRangeButton"));
    EXPECT_EQ(rangeRows(), QStringList({"Ports 3000 - 9999", "Port 8080", "Ports 3000 - 9999"}));
    // The first row label's parent is taken as the list widget, and the dividers are counted
    // within it.
    auto* list = child<QLabel>(&view, "portRangeLabel0")->parentWidget();
    EXPECT_EQ(list->findChildren<style::Divider*>().size(), 2);
}

// Removal goes by the current index. Button 1 on 80, 443, 8080 removes 443. Later the same name
// removes 8080, which is now at index 1, and button 0 then removes 80.
TEST_F(PortSettingsViewTest, TrashRemovesExactlyItsRow)
{
    configuration.setMonitoredPortRanges({{80, 80}, {443, 443}, {8080, 8080}});
    saves.clear();
    click(child<QToolButton>(&view, "removePortRangeButton1"));
    EXPECT_EQ(rangeRows(), QStringList({"Port 80", "Port 8080"}));
    EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{80, 80}, {8080, 8080}}));
    EXPECT_EQ(saves.count(), 1);

    click(child<QToolButton>(&view, "removePortRangeButton1"));
    click(child<QToolButton>(&view, "removePortRangeButton0"));
    EXPECT_TRUE(rangeRows().isEmpty());
    EXPECT_EQ(child<QLabel>(&view, "noPortRangesLabel")->text(),
              "No port ranges configured. Add ranges below.");
}

// Ignored ports are listed in ascending order whatever the order they were added in. Adding 22,
// which is already present, still clears the field and saves but adds no row, so three adds give
// three saves and six rows.
TEST_F(PortSettingsViewTest, IgnoredPortsAreListedAscending)
{
    configuration.setIgnoredPorts(Configuration::defaultIgnoredPorts());
    EXPECT_EQ(ignoredRows(), QStringList({"Port 22", "Port 53", "Port 80", "Port 443"}));
    for (const char* port : {"8080", "1024", "22"}) {
        type("ignoredPortField", port);
        click(button("addIgnoredPortButton"));
        EXPECT_EQ(field("ignoredPortField")->text(), "");
    }
    EXPECT_EQ(ignoredRows(),
              QStringList({"Port 22", "Port 53", "Port 80", "Port 443", "Port 1024", "Port 8080"}));
    EXPECT_EQ(saves.count(), 3);
    // The ignored ports and the monitored ranges are independent settings.
    EXPECT_EQ(configuration.monitoredPortRanges(), Configuration::defaultPortRanges());
}

// Rows are ascending, so button 1 of {22, 80} removes 80. Each removal saves once, and the empty
// list shows the placeholder text.
TEST_F(PortSettingsViewTest, RemovingTheLastIgnoredPortShowsTheEmptyText)
{
    configuration.setIgnoredPorts({22, 80});
    saves.clear();
    click(child<QToolButton>(&view, "removeIgnoredPortButton1"));
    EXPECT_EQ(ignoredRows(), QStringList{"Port 22"});
    click(child<QToolButton>(&view, "removeIgnoredPortButton0"));
    EXPECT_TRUE(configuration.ignoredPorts().isEmpty());
    EXPECT_EQ(child<QLabel>(&view, "noIgnoredPortsLabel")->text(), "No ignored ports configured.");
    EXPECT_EQ(saves.count(), 2);
}

// The web preset appends its three single ports after the existing rows and saves once per port.
// Each press of the development preset appends 3000 - 9999 again, even when it is already listed.
TEST_F(PortSettingsViewTest, QuickSetupPresets)
{
    configuration.setMonitoredPortRanges({{5000, 5000}});
    saves.clear();
    click(button("webPortsButton"));
    EXPECT_EQ(rangeRows(), QStringList({"Port 5000", "Port 80", "Port 443", "Port 8080"}));
    EXPECT_EQ(saves.count(), 3);

    click(button("developmentPortsButton"));
    click(button("developmentPortsButton"));
    // mid(4) skips the four rows from the web step.
    EXPECT_EQ(rangeRows().mid(4), QStringList({"Ports 3000 - 9999", "Ports 3000 - 9999"}));
    EXPECT_EQ(saves.count(), 5);

    // Non-default values in the other settings show that reset touches only the port lists.
    configuration.setIgnoredPorts({1, 2});
    configuration.setIgnoredProcesses({"node"});
    configuration.setScanInterval(9.0);
    saves.clear();
    // Reset replaces the monitored ranges and the ignored ports with their defaults in a single
    // save.
    click(button("resetDefaultsButton"));
    EXPECT_EQ(rangeRows(), QStringList{"Ports 3000 - 9999"});
    // Comparing QSets ignores order, unlike the ascending display.
    EXPECT_EQ(configuration.ignoredPorts(), QSet<qint64>({22, 80, 443, 53}));
    EXPECT_EQ(configuration.ignoredProcesses(), QSet<QString>{"node"});
    EXPECT_EQ(configuration.scanInterval(), 9.0);
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(PortSettingsViewTest, TheTabScrolls)
{
    // Thirty identical rows in a 750 by 450 view cannot fit, so the page's scroll area must have
    // room to scroll.
    configuration.setMonitoredPortRanges(QList<PortRange>(30, {3000, 9999}));
    view.resize(750, 450);
    settle();
    auto* scroll = child<QScrollArea>(&view, "portsScrollArea");
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// After an add the keyboard stays in the field the user typed in, and the page stays where
// it was (it used to scroll down to wherever Qt passed the focus of the disabled button).
TEST_F(PortSettingsViewTest, AddingKeepsTheFocusAndTheScroll)
{
    // Two ranges plus the four default ignored ports in a 420 px high view make the page taller
    // than its viewport, which is asserted below.
    configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}});
    configuration.setIgnoredPorts(Configuration::defaultIgnoredPorts());
    view.resize(750, 420);
    // Focus is reported for an active window only, so the test waits for activation before
    // comparing focusWidget().
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    settle();
    QScrollBar* page = child<QScrollArea>(&view, "portsScrollArea")->verticalScrollBar();
    ASSERT_GT(page->maximum(), 0);

    struct Case
    {
        // Label used for SCOPED_TRACE.
        const char* name;
        QStringList typed; // field names and texts, in pairs
        const char* button;
        // Field that should hold the keyboard focus after the add: the first field of its form.
        const char* focused;
        int scrolled; // the page's position when the user presses Add
    };
    // The first two cases press Add with the page at the top. 10000 is clamped by QScrollBar to
    // its maximum, so the ignored-port case runs at the bottom.
    const Case cases[] = {
        {"Add Port", {"singlePortField", "4000"}, "addPortButton", "singlePortField", 0},
        {"Add Range",
         {"startPortField", "5000", "endPortField", "5010"},
         "addRangeButton",
         "startPortField",
         0},
        {"Add Ignored Port", {"ignoredPortField", "5432"}, "addIgnoredPortButton", "ignoredPortField", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->setValue(c.scrolled);
        // Read after setValue, so the clamped position is the one compared afterwards.
        const int before = page->value();
        // typed holds name and text in pairs. i + 1 < size skips a trailing unpaired entry.
        for (qsizetype i = 0; i + 1 < c.typed.size(); i += 2)
            type(c.typed[i].toLatin1().constData(), c.typed[i + 1]);
        click(button(c.button));
        EXPECT_TRUE(alerts.alerts.isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), field(c.focused));
        EXPECT_EQ(page->value(), before);
        // No selected text, so the next key press adds to the field instead of replacing a
        // selection.
        EXPECT_FALSE(field(c.focused)->hasSelectedText());
    }
    // The Add Port field was used first and is still empty after the two later adds.
    EXPECT_EQ(field("singlePortField")->text(), "");
}

// Return in a field acts only through that field's Add button: while the button is disabled it
// adds nothing and raises no alert.
TEST_F(PortSettingsViewTest, ReturnInAFieldPressesItsAddButtonOnlyWhileEnabled)
{
    configuration.setMonitoredPortRanges({});
    configuration.setIgnoredPorts({});
    saves.clear();
    // Start alone leaves "Add Range" disabled: Return adds nothing.
    type("startPortField", "3000");
    QTest::keyClick(field("startPortField"), Qt::Key_Return);
    EXPECT_TRUE(configuration.monitoredPortRanges().isEmpty());
    QTest::keyClick(field("singlePortField"), Qt::Key_Return);
    QTest::keyClick(field("ignoredPortField"), Qt::Key_Return);
    EXPECT_TRUE(alerts.alerts.isEmpty());
    EXPECT_EQ(saves.count(), 0);

    // Return in the end field adds the range started in the start field.
    type("endPortField", "3005");
    QTest::keyClick(field("endPortField"), Qt::Key_Return);
    type("singlePortField", "8080");
    QTest::keyClick(field("singlePortField"), Qt::Key_Return);
    type("ignoredPortField", "22");
    QTest::keyClick(field("ignoredPortField"), Qt::Key_Return);
    settle();
    EXPECT_EQ(rangeRows(), QStringList({"Ports 3000 - 3005", "Port 8080"}));
    EXPECT_EQ(ignoredRows(), QStringList{"Port 22"});
    EXPECT_EQ(saves.count(), 3);

    // An enabled button with bad text: Return reports it like a click.
    type("singlePortField", "x");
    // Return runs the same validation as a click and raises the same singular message.
    QTest::keyClick(field("singlePortField"), Qt::Key_Return);
    EXPECT_EQ(alerts.messages(), QStringList{invalidNumber});
}

} // namespace
