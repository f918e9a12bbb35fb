// SPDX-License-Identifier: MIT
#include "platform/LoginItem.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(LoginItem, TheAutostartFolderFollowsXdgConfigHome)
{
    {
        // An absolute XDG_CONFIG_HOME is used as given, with "autostart" added.
        testsupport::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", QByteArray("/srv/someone/cfg"));
        EXPECT_EQ(LoginItem::defaultAutostartDirectory(), "/srv/someone/cfg/autostart");
        // The entry always has this fixed .desktop file name inside that folder.
        EXPECT_EQ(LoginItem().entryPath(), "/srv/someone/cfg/autostart/dev.tarnwick.TarnwickPlus.desktop");
    }
    // Under the XDG base directory rules, an unset value and a relative value are both ignored, so
    // both fall back to ~/.config/autostart.
    for (const std::optional<QByteArray>& unusable :
         {std::optional<QByteArray>(), std::optional(QByteArray("rel/dir"))}) {
        testsupport::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(LoginItem::defaultAutostartDirectory(), QDir::homePath() + "/.config/autostart");
    }
}

TEST(LoginItem, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Case
    {
        QString argument;
        QString written;
    };
    // The expected values are C++ literals. For "/opt/$HOME/x" the file holds "/opt/\\$HOME/x" in
    // quotes: the dollar sign is escaped with a backslash, and that backslash is doubled again by
    // the string escaping. A literal backslash becomes four backslashes. A percent sign is doubled
    // without quoting. A space or apostrophe forces quotes.
    const Case cases[] = {
        {"/usr/bin/tarnwick-tray", "/usr/bin/tarnwick-tray"},
        {"/home/a b/tarnwick-tray", "\"/home/a b/tarnwick-tray\""},
        {"/opt/$HOME/x", "\"/opt/\\\\$HOME/x\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/x", "/opt/100%%/x"},
        {"/opt/it's", "\"/opt/it's\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginItem::execArgument(c.argument), c.written) << c.argument.toStdString();
}

TEST(LoginItem, TheEntryPassesTheDesktopEntryValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator skips the test instead of failing it.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QString& program :
         {QStringLiteral("/usr/bin/tarnwick-tray"), QStringLiteral("/home/a b/$x/100%/tray")}) {
        // The folder lies in a temporary directory, so the user's own autostart entries are never
        // touched.
        const LoginItem item(home.filePath(QStringLiteral("autostart")), program);
        ASSERT_TRUE(item.setEnabled(true));
        QProcess check;
        check.start(validator, {item.entryPath()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0)
            << program.toStdString() << ": " << check.readAllStandardOutput().toStdString();
        QFile entry(item.entryPath());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        // The Exec line ends with --background after the quoted program.
        EXPECT_TRUE(entry.readAll().contains(" --background\n"));
    }
}

TEST(LoginItem, OnAndOffAreTheEntryAndNothingElse)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // "deep/autostart" does not exist yet, so enabling must create both levels.
    const LoginItem item(home.filePath(QStringLiteral("deep/autostart")),
                         QStringLiteral("/usr/bin/tarnwick-tray"));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)); // nothing to remove is no failure
    ASSERT_TRUE(item.setEnabled(true));  // the folder is created on the way
    EXPECT_TRUE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true)); // again: still one entry, rewritten
    // Enabling twice leaves exactly one file, not a second copy.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("deep/autostart"))).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("deep/autostart"))).isEmpty());
}

} // namespace
