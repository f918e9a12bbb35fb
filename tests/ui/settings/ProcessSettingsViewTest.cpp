// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/ProcessSettingsView.h"
#include "settings/SettingsView.h"
#include "settings/TabButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Fixture with one shown view over the shared configuration. This view gets no alert recorder:
// blank input is ignored without any message.
class ProcessSettingsViewTest : public SettingsTest
{
protected:
    ProcessSettingsViewTest() { view.show(); }

    QLineEdit* nameField() { return child<QLineEdit>(&view, "processNameField"); }
    // Sets the text, presses Add and settles, so each call is one complete add.
    void add(const QString& typed)
    {
        nameField()->setText(typed); // setText, since a line edit takes no typed newline
        QTest::mouseClick(child<QPushButton>(&view, "addProcessButton"), Qt::LeftButton);
        settle();
    }
    // Texts of the process name labels, in display order.
    QStringList rows() { return labelTexts(&view, "processNameLabel"); }

    // Member initializer, run after the base class, so the configuration already exists when the
    // view is built.
    ProcessSettingsView view{configuration};
};

// The default ignored processes are listed alphabetically, and building the view saves nothing.
TEST_F(ProcessSettingsViewTest, DefaultsAreListedSorted)
{
    EXPECT_EQ(rows(), QStringList({"kernel", "launchd", "system"}));
    EXPECT_EQ(saves.count(), 0);
}

// Names are trimmed of whitespace, including tab, newline, no-break space and line separator, and
// then lowercased. Re-adding a name already listed ("Node", "\tSYSTEM\n") adds no row but still
// clears the field and saves, so saves rise by one per case.
TEST_F(ProcessSettingsViewTest, NamesAreTrimmedAndLowerCased)
{
    struct Case
    {
        QString typed;
        QStringList rows;
    };
    const Case cases[] = {
        {"  Node  ", {"kernel", "launchd", "node", "system"}},
        {"Node", {"kernel", "launchd", "node", "system"}},
        {"My App", {"kernel", "launchd", "my app", "node", "system"}},
        {"\tSYSTEM\n", {"kernel", "launchd", "my app", "node", "system"}},
        {QString::fromUtf8("\u00a0Äpfel\u2028"),
         {"kernel", "launchd", "my app", "node", "system", QString::fromUtf8("äpfel")}},
    };
    int expectedSaves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        add(c.typed);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(nameField()->text(), "");
        EXPECT_EQ(saves.count(), ++expectedSaves);
    }
}

// Empty and whitespace-only input: the text stays in the field, and no row, save or alert follows.
TEST_F(ProcessSettingsViewTest, BlankInputIsIgnoredSilently)
{
    for (const QString& blank : {QString(), QString("   "), QString(" \t ")}) {
        add(blank);
        EXPECT_EQ(nameField()->text(), blank);
    }
    EXPECT_EQ(rows(), QStringList({"kernel", "launchd", "system"}));
    EXPECT_EQ(saves.count(), 0);
}

TEST_F(ProcessSettingsViewTest, RemoveTakesOutItsRowAndSaves)
{
    // Index 2 is the third sorted row, "system".
    QTest::mouseClick(child<QPushButton>(&view, "removeProcessButton2"), Qt::LeftButton);
    settle();
    EXPECT_EQ(rows(), QStringList({"kernel", "launchd"}));
    EXPECT_EQ(configuration.ignoredProcesses(), QSet<QString>({"kernel", "launchd"}));
    EXPECT_EQ(saves.count(), 1);
}

// Stored capitals are shown unchanged. "Docker" sorts before "node" because upper case comes first
// by code point, and remove button 0 takes it out.
TEST_F(ProcessSettingsViewTest, ANameStoredWithCapitalsIsListedAsStoredAndRemovable)
{
    configuration.setIgnoredProcesses({"Docker", "node"});
    EXPECT_EQ(rows(), QStringList({"Docker", "node"}));
    QTest::mouseClick(child<QPushButton>(&view, "removeProcessButton0"), Qt::LeftButton);
    settle();
    EXPECT_EQ(rows(), QStringList{"node"});
}

TEST_F(ProcessSettingsViewTest, SortsByCodePoint)
{
    // UTF-16 order would put the astral letter before the fullwidth one.
    const QString astral = QString::fromUcs4(U"\U0001D49C");
    const QString fullwidth = QString::fromUtf8("ｚ");
    const QString accented = QString::fromUtf8("é");
    // The expected order: "Z" before "a", "a" before "ab", then é, the fullwidth letter and the
    // astral letter.
    EXPECT_EQ(ProcessSettingsView::sortedNames({astral, fullwidth, accented, "a", "Z", "ab"}),
              QStringList({"Z", "a", "ab", accented, fullwidth, astral}));
}

// Forty names overflow a list held at 200 px, which scrolls instead. The name field is measured
// before the names are set and must not move, so the list does not grow with its content.
TEST_F(ProcessSettingsViewTest, LongListsScrollInsideTheirFixedHeight)
{
    QSet<QString> names;
    for (int i = 0; i < 40; ++i)
        names.insert(QStringLiteral("process%1").arg(i));
    auto* list = child<QScrollArea>(&view, "ignoredProcessList");
    const int fieldTop = nameField()->mapTo(&view, QPoint()).y();
    configuration.setIgnoredProcesses(names);
    settle();
    EXPECT_EQ(list->height(), 200);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(nameField()->mapTo(&view, QPoint()).y(), fieldTop);
}

// A 115-character name is shortened when drawn. The list's content is no wider than its viewport,
// and both Remove buttons lie entirely in view. The rows stay sorted, so "node" comes first.
TEST_F(ProcessSettingsViewTest, ALongNameIsShortenedAndKeepsRemoveInView)
{
    const QString longName = QString(115, 'x');
    configuration.setIgnoredProcesses({longName, "node"});
    settle();
    auto* list = child<QScrollArea>(&view, "ignoredProcessList");
    EXPECT_LE(list->widget()->width(), list->viewport()->width());
    for (const char* remove : {"removeProcessButton0", "removeProcessButton1"}) {
        const auto* button = child<QPushButton>(&view, remove);
        const QRect place(button->mapTo(list->viewport(), QPoint()), button->size());
        EXPECT_TRUE(list->viewport()->rect().contains(place)) << remove;
    }
    EXPECT_EQ(rows(), QStringList({"node", longName}));
}

// Return adds like the button and clears the field. Whitespace followed by Return leaves the text
// in place and does not save.
TEST_F(ProcessSettingsViewTest, ReturnInTheNameFieldAdds)
{
    QTest::keyClicks(nameField(), "Node");
    QTest::keyClick(nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(rows(), QStringList({"kernel", "launchd", "node", "system"}));
    EXPECT_EQ(nameField()->text(), "");
    QTest::keyClicks(nameField(), "  ");
    QTest::keyClick(nameField(), Qt::Key_Return);
    EXPECT_EQ(nameField()->text(), "  ");
    EXPECT_EQ(saves.count(), 1);
}

// In the whole window, so that the tab bar is there to take the focus: it used to get it,
// and the list jumped back to its top.
TEST_F(ProcessSettingsViewTest, RemoveKeepsTheListWhereItWasAndTheFocusInTheTab)
{
    QSet<QString> names;
    for (int i = 0; i < 40; ++i)
        names.insert(QStringLiteral("process%1").arg(i, 2, 10, QLatin1Char('0')));
    configuration.setIgnoredProcesses(names);
    SettingsView window(configuration, 2, &alerts);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    auto* list = child<QScrollArea>(&window, "ignoredProcessList");
    QScrollBar* bar = list->verticalScrollBar();
    // More than 100 px of range, so the middle position differs clearly from both ends.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // A row in view, pressed with the mouse.
    QPushButton* remove = nullptr;
    // Takes the first Remove button that lies wholly inside the viewport.
    for (int index = 0; index < 40 && !remove; ++index) {
        auto* candidate = child<QPushButton>(&window, QStringLiteral("removeProcessButton%1").arg(index));
        if (list->viewport()->rect().contains(
                QRect(candidate->mapTo(list->viewport(), QPoint()), candidate->size())))
            remove = candidate;
    }
    ASSERT_NE(remove, nullptr);
    // mid(19) drops "removeProcessButton" and keeps the index, which names the label in the same
    // row.
    const QString removed =
        child<QLabel>(remove->parentWidget(), "processNameLabel" + remove->objectName().mid(19))->text();
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_FALSE(configuration.ignoredProcesses().contains(removed));
    // After the removal, the list keeps its scroll position and the focus is on the name field,
    // not on a tab button.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(&window, "processNameField"));
    EXPECT_EQ(qobject_cast<TabButton*>(QApplication::focusWidget()), nullptr);
}

} // namespace
