// SPDX-License-Identifier: MIT
#include "ProjectsTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <cstdlib>

namespace {

// Adds finders for the sheet's fields and buttons, by object name, to the projects fixture. The
// fixture supplies openSheet, view, configuration, folders, saves and actions.
class AddProjectSheetTest : public ProjectsTest
{
protected:
    static QLineEdit* nameField(const QWidget* sheet) { return child<QLineEdit>(sheet, "projectNameField"); }
    static QLineEdit* pathField(const QWidget* sheet) { return child<QLineEdit>(sheet, "projectPathField"); }
    static QPushButton* addButton(const QWidget* sheet) { return child<QPushButton>(sheet, "addButton"); }
    // Each click asks folders for a path. A queued answer is taken at once. With none queued, the
    // picker stays open until folders.answer is called.
    static void browse(const QWidget* sheet)
    {
        QTest::mouseClick(child<QPushButton>(sheet, "browseButton"), Qt::LeftButton);
    }
};

TEST_F(AddProjectSheetTest, AFreshSheetIsEmptyWithNpmAndAddDisabled)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view->showingAddProject());
    // The sheet has a fixed 500 x 450 size and is window-modal, so it blocks only the settings
    // window it belongs to.
    EXPECT_EQ(sheet->size(), QSize(500, 450));
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(nameField(sheet)->text(), "");
    EXPECT_EQ(nameField(sheet)->placeholderText(), "My Project");
    EXPECT_EQ(pathField(sheet)->text(), "");
    EXPECT_EQ(pathField(sheet)->placeholderText(), "/path/to/project");
    EXPECT_EQ(child<QComboBox>(sheet, "packageManagerPicker")->currentText(), "npm");
    EXPECT_EQ(child<QLabel>(sheet, "commandPreviewLabel")->text(), "npm run dev");
    EXPECT_FALSE(addButton(sheet)->isEnabled());

    // The shortcut of a disabled "Add" does nothing.
    QTest::keyClick(nameField(sheet), Qt::Key_Return, Qt::ControlModifier);
    QTest::qWait(300); // longer than a shortcut's animated press
    // The sheet is still open and nothing was added, because the disabled Add ignored Ctrl+Return.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(configuration.projects().isEmpty());
}

TEST_F(AddProjectSheetTest, AddIsEnabledOnlyWithANameAndAPath)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(nameField(sheet), "web");
    EXPECT_FALSE(addButton(sheet)->isEnabled());
    QTest::keyClicks(pathField(sheet), "/srv/web");
    EXPECT_TRUE(addButton(sheet)->isEnabled());
    // Clearing either field disables Add again, whichever field was filled first.
    nameField(sheet)->clear();
    EXPECT_FALSE(addButton(sheet)->isEnabled());
    // Spaces are text.
    QTest::keyClicks(nameField(sheet), "  ");
    EXPECT_TRUE(addButton(sheet)->isEnabled());
    pathField(sheet)->clear();
    EXPECT_FALSE(addButton(sheet)->isEnabled());
}

TEST_F(AddProjectSheetTest, ChoosingAFolderSetsThePathAndTheNameOnlyWhileItIsEmpty)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // There is one answer per browse, used in order, and std::nullopt stands for a cancelled
    // picker. An empty name takes the folder's last path component, so /home/dev/code/web-client
    // gives web-client.
    folders.answers = {QStringLiteral("/home/dev/code/web-client"), QStringLiteral("/home/dev/code/api"),
                       std::nullopt, QStringLiteral("/home/dev/code/docs")};

    browse(sheet);
    EXPECT_EQ(nameField(sheet)->text(), "web-client");
    EXPECT_EQ(pathField(sheet)->text(), "/home/dev/code/web-client");
    EXPECT_TRUE(addButton(sheet)->isEnabled());
    // The view holds the form's texts as well, which is how a reopened sheet shows what was typed
    // before.
    EXPECT_EQ(view->newProjectName(), "web-client");
    EXPECT_EQ(view->newProjectPath(), "/home/dev/code/web-client");

    browse(sheet); // the name is no longer empty
    EXPECT_EQ(nameField(sheet)->text(), "web-client");
    EXPECT_EQ(pathField(sheet)->text(), "/home/dev/code/api");

    browse(sheet); // cancelled: nothing changes
    EXPECT_EQ(nameField(sheet)->text(), "web-client");
    EXPECT_EQ(pathField(sheet)->text(), "/home/dev/code/api");

    nameField(sheet)->clear();
    browse(sheet);
    EXPECT_EQ(nameField(sheet)->text(), "docs");
    EXPECT_EQ(pathField(sheet)->text(), "/home/dev/code/docs");
    // Every browse counts as a request, the cancelled one included.
    EXPECT_EQ(folders.requests, 4);
}

TEST_F(AddProjectSheetTest, ANameTypedWhileThePickerIsOpenIsKept)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // No answer is queued, so the picker stays open. The name was empty at the click, but what is
    // typed meanwhile must win over the folder's name.
    browse(sheet);
    EXPECT_TRUE(sheet->showingPathPicker());
    QTest::keyClicks(nameField(sheet), "Mine");
    folders.answer(QStringLiteral("/srv/web-client"));
    EXPECT_FALSE(sheet->showingPathPicker());
    EXPECT_EQ(nameField(sheet)->text(), "Mine");
    EXPECT_EQ(pathField(sheet)->text(), "/srv/web-client");
}

TEST_F(AddProjectSheetTest, ThePreviewFollowsThePicker)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* picker = child<QComboBox>(sheet, "packageManagerPicker");
    const QStringList names{"npm", "yarn", "pnpm", "bun"};
    // The items run npm, yarn, pnpm, bun, each with an icon. The cancel test relies on index 3
    // being bun.
    for (int item = 0; item < picker->count(); ++item) {
        EXPECT_EQ(picker->itemText(item), names[item]);
        EXPECT_FALSE(picker->itemIcon(item).isNull());
    }
    // Only npm needs "run" before dev. Every other manager previews as its name followed by dev.
    const std::pair<PackageManager, const char*> cases[] = {
        {PackageManager::bun, "bun dev"},
        {PackageManager::yarn, "yarn dev"},
        {PackageManager::pnpm, "pnpm dev"},
        {PackageManager::npm, "npm run dev"},
    };
    for (const auto& [manager, preview] : cases) {
        // Selecting by rawText's result also checks that it matches the item texts. The view's
        // selectedPackageManager follows the picker at once.
        picker->setCurrentIndex(picker->findText(rawText(manager)));
        EXPECT_EQ(child<QLabel>(sheet, "commandPreviewLabel")->text(), preview);
        EXPECT_EQ(view->selectedPackageManager(), manager);
    }
}

TEST_F(AddProjectSheetTest, CancellingKeepsTheFormByButtonOrKey)
{
    struct Case
    {
        const char* how;
        std::function<void(AddProjectSheet*)> cancel;
    };
    const Case cases[] = {
        {"Cancel",
         [](AddProjectSheet* s) {
             QTest::mouseClick(child<QPushButton>(s, "cancelButton"), Qt::LeftButton);
         }},
        {"Ctrl+Escape",
         [](AddProjectSheet* s) { QTest::keyClick(nameField(s), Qt::Key_Escape, Qt::ControlModifier); }},
        {"Escape", [](AddProjectSheet* s) { QTest::keyClick(nameField(s), Qt::Key_Escape); }},
    };
    // The name grows by one x per case, since each sheet opens with the name left by the cancelled
    // one. After the three cases it reads xxx.
    QString typed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        AddProjectSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(nameField(sheet)->text(), typed); // what was typed before the last cancel
        typed += QStringLiteral("x");
        QTest::keyClicks(nameField(sheet), "x");
        QTest::keyClicks(pathField(sheet), "p");
        // Index 3 is bun, and after the cancel the view still reports bun.
        child<QComboBox>(sheet, "packageManagerPicker")->setCurrentIndex(3);
        // The sheet deletes itself once closed, possibly while the test waits.
        const QPointer<AddProjectSheet> closing(sheet);
        c.cancel(sheet);
        // A shortcut presses its button the way a click does, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }, 5000));
        EXPECT_FALSE(view->showingAddProject());
        settle();
        // Once the sheet's deferred deletion has run, the view no longer holds it.
        EXPECT_EQ(view->addProjectSheet(), nullptr);
        EXPECT_EQ(view->newProjectName(), typed);
        EXPECT_EQ(view->selectedPackageManager(), PackageManager::bun);
    }
    // The path field accumulated the same way, one p per case.
    EXPECT_EQ(view->newProjectPath(), "ppp");
    // A cancel adds no project, saves nothing and starts no detection.
    EXPECT_TRUE(configuration.projects().isEmpty());
    EXPECT_EQ(saves.count(), 0);
    EXPECT_TRUE(actions.detections.isEmpty());
}

TEST_F(AddProjectSheetTest, AddHandsOverTheTextsAsTypedAndClearsTheForm)
{
    struct Case
    {
        const char* how;
        std::function<void(AddProjectSheet*)> add;
    };
    const Case cases[] = {
        {"Add", [](AddProjectSheet* s) { QTest::mouseClick(addButton(s), Qt::LeftButton); }},
        {"Ctrl+Return",
         [](AddProjectSheet* s) { QTest::keyClick(pathField(s), Qt::Key_Return, Qt::ControlModifier); }},
        // Return in a field presses the sheet's default button, "Add".
        {"Return", [](AddProjectSheet* s) { QTest::keyClick(pathField(s), Qt::Key_Return); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        AddProjectSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // Leading and trailing spaces are typed on purpose: Add must pass both texts through
        // untrimmed.
        QTest::keyClicks(nameField(sheet), " My App ");
        QTest::keyClicks(pathField(sheet), "/srv/my app/ ");
        // Index 2 is pnpm.
        child<QComboBox>(sheet, "packageManagerPicker")->setCurrentIndex(2);

        const QPointer<AddProjectSheet> closing(sheet);
        c.add(sheet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }, 5000));
        // Each add appends, so the newest project is the last in the configuration's list.
        const ProjectConfig added = configuration.projects().constLast();
        EXPECT_EQ(added.name, " My App ");
        EXPECT_EQ(added.path, "/srv/my app/ ");
        EXPECT_EQ(added.packageManager, PackageManager::pnpm);
        // A new project starts not running and with no port.
        EXPECT_FALSE(added.isRunning);
        EXPECT_FALSE(added.port.has_value());

        EXPECT_FALSE(view->showingAddProject());
        // Unlike a cancel, Add resets the form to empty texts and npm.
        EXPECT_EQ(view->newProjectName(), "");
        EXPECT_EQ(view->newProjectPath(), "");
        EXPECT_EQ(view->selectedPackageManager(), PackageManager::npm);
        // This lets the closed sheet be deleted before the next case opens another one.
        settle();
    }
    // The same name and path three times: three projects, told apart by id.
    ASSERT_EQ(configuration.projects().size(), 3);
    EXPECT_NE(configuration.projects()[0].id, configuration.projects()[1].id);
    EXPECT_NE(configuration.projects()[1].id, configuration.projects()[2].id);

    // A sheet opened after an Add starts from the reset form.
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(nameField(sheet)->text(), "");
    EXPECT_EQ(child<QComboBox>(sheet, "packageManagerPicker")->currentText(), "npm");
    EXPECT_FALSE(addButton(sheet)->isEnabled());
}

} // namespace

namespace {

TEST_F(AddProjectSheetTest, TheTabCanGoWhileItsSheetIsOpen)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    const QPointer<AddProjectSheet> open(sheet);
    QTest::keyClicks(nameField(sheet), "web");
    // The settings window closing with the sheet up: the sheet holds nothing of the tab's.
    view.reset();
    settle();
    // The sheet was destroyed with the view that opened it, and the typed name was never added.
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(configuration.projects().isEmpty());
}

// A dialog of the settings window: framed and titled by the window manager, modal to that
// window only, centred on it and following it when it moves, closed by Escape.
TEST_F(AddProjectSheetTest, IsAWindowModalDialogOfTheSettingsWindow)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Add Project");
    EXPECT_FALSE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(sheet->windowType(), Qt::Dialog);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet sits in the settings window's widget tree, which is what lets WindowModal block
    // that window.
    EXPECT_EQ(sheet->parentWidget()->window(), view->window());
    // Frame on frame, to the pixel that halving an odd size leaves.
    const auto centred = [&] {
        // Frame centres are compared, so window-manager decorations count on both sides. A
        // one-pixel difference is allowed on each axis.
        const QPoint off = sheet->frameGeometry().center() - view->window()->frameGeometry().center();
        return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    };
    EXPECT_TRUE(centred());

    // The sheet recentres after the window moves rather than instantly, hence the wait.
    view->window()->move(view->window()->pos() + QPoint(120, 70));
    EXPECT_TRUE(QTest::qWaitFor(centred, 5000));

    QTest::keyClicks(nameField(sheet), "web");
    // Plain Escape closes the sheet and, like Cancel, leaves the typed name in the view.
    QTest::keyClick(nameField(sheet), Qt::Key_Escape);
    EXPECT_FALSE(view->showingAddProject());
    EXPECT_EQ(view->newProjectName(), "web");
}

// Return in a field presses "Add" while it is enabled; on a focused button it presses that
// button, never "Add" behind it.
TEST_F(AddProjectSheetTest, ReturnPressesAddFromTheFieldsOnlyWhenEnabled)
{
    AddProjectSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(nameField(sheet), "web");
    // With only a name, Add is disabled, so Return does nothing and the sheet stays open.
    QTest::keyClick(nameField(sheet), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(configuration.projects().isEmpty());

    QTest::keyClicks(pathField(sheet), "/srv/web");
    auto* cancel = child<QPushButton>(sheet, "cancelButton");
    // Return on the focused Cancel presses Cancel, even though Add is enabled and is the default
    // button.
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_FALSE(view->showingAddProject());
    EXPECT_TRUE(configuration.projects().isEmpty());

    // The reopened sheet keeps web and /srv/web from the cancelled one, so Add is enabled at once.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Keypad Enter acts like Return and adds one project with the kept name.
    QTest::keyClick(pathField(sheet), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(configuration.projects().size(), 1);
    EXPECT_EQ(configuration.projects().first().name, "web");
    EXPECT_FALSE(view->showingAddProject());
}

} // namespace
