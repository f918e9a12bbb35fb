// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "settings/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real picker, answered by the test through its dialog: titled for what it does, it opens
// in the home folder and later where the user last chose.
TEST(FolderPickerTest, OpensAtHomeThenInTheFolderLastChosen)
{
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    QWidget window;
    window.show();
    FileDialogFolderPicker picker;
    const auto open = [&](std::optional<QString>& answer) {
        picker.pickFolder(&window, [&answer](const std::optional<QString>& folder) { answer = folder; });
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("folderPickerDialog"));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    };

    std::optional<QString> answer;
    QFileDialog* dialog = open(answer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose Project Folder");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
    dialog->setDirectory(chosen.path());
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's own "Choose" does
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<QFileDialog*>() == nullptr; }, 5000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(QDir(*answer).canonicalPath(), QDir(chosen.path()).canonicalPath());

    std::optional<QString> again = QStringLiteral("unanswered");
    dialog = open(again);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(chosen.path()).canonicalPath());
    dialog->reject();
    EXPECT_FALSE(again.has_value());
}

} // namespace
