// SPDX-License-Identifier: MIT
// The tray program's delegate, built from its own source, on the parts the status bar tests
// build (a real monitor watching one free port only).
#include "support/MemorySettingsStore.h"
#include "support/TestSupport.h"
#include "ui/statusbar/ControllerParts.h"

#include "settings/SettingsWindow.h"
#include "statusbar/ErrorPresenter.h"
#include "tray/AppDelegate.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class RecordingPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override { shown.append(description); }
    QStringList shown;
};

QList<SettingsWindow*> shownSettingsWindows()
{
    QList<SettingsWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<SettingsWindow*>(widget); window != nullptr && window->isVisible())
            windows.append(window);
    }
    return windows;
}

// The delegate as the program has it once launched, with its launch window open; its
// monitor watches one free port only.
struct Launched
{
    Launched()
    {
        const quint16 port = testsupport::freeLoopbackPort();
        configuration.setMonitoredPortRanges({PortRange{port, port}});
        delegate.applicationDidFinishLaunching();
        delegate.openLaunchWindow();
    }

    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    RecordingPresenter presenter;
    ControllerParts parts{configuration, presenter};
    AppDelegate delegate{parts.parts()};
};

} // namespace

// A second start brings the settings window already on screen to the front, whichever it
// is, minimised or not; only when none shows does one open.
TEST(AppDelegate, ASecondStartRaisesTheSettingsWindowAlreadyShown)
{
    enum class Shown { launchWindow, minimisedLaunchWindow, settingsWindow, minimisedSettingsWindow, none };
    struct Case
    {
        const char* what;
        Shown shown;
    };
    const Case cases[] = {
        {"the launch window", Shown::launchWindow},
        {"the launch window, minimised", Shown::minimisedLaunchWindow},
        {"the window Settings opened", Shown::settingsWindow},
        {"the window Settings opened, minimised", Shown::minimisedSettingsWindow},
        {"none", Shown::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launched launched;
        AppDelegate& delegate = launched.delegate;
        SettingsWindow* expected = delegate.launchWindow();
        if (c.shown == Shown::settingsWindow || c.shown == Shown::minimisedSettingsWindow ||
            c.shown == Shown::none) {
            delegate.launchWindow()->close();
        }
        if (c.shown == Shown::settingsWindow || c.shown == Shown::minimisedSettingsWindow) {
            delegate.statusBarController()->openSettings();
            expected = delegate.settingsWindow();
        }
        if (c.shown == Shown::minimisedLaunchWindow || c.shown == Shown::minimisedSettingsWindow)
            expected->setWindowState(Qt::WindowMinimized);
        const QSize size(800, 600);
        if (c.shown != Shown::none) {
            expected->resize(size);
            ASSERT_EQ(shownSettingsWindows(), QList<SettingsWindow*>{expected});
        } else {
            ASSERT_TRUE(shownSettingsWindows().isEmpty());
        }

        delegate.activateRequested();
        const QList<SettingsWindow*> shown = shownSettingsWindows();
        ASSERT_EQ(shown.size(), 1);
        if (c.shown == Shown::none) {
            EXPECT_EQ(shown.first(), delegate.settingsWindow());
        } else {
            EXPECT_EQ(shown.first(), expected);
            EXPECT_FALSE(expected->windowState() & Qt::WindowMinimized);
            EXPECT_EQ(expected->size(), size); // as the user left it
        }
        // Asked again, still the one window.
        delegate.activateRequested();
        EXPECT_EQ(shownSettingsWindows(), shown);
        delegate.applicationWillTerminate();
        for (SettingsWindow* window : shownSettingsWindows())
            window->close();
    }
}

// The menu's keys work in the launch window as in the one "Settings" opens: Ctrl+, there
// opens the reusable window through the controller.
TEST(AppDelegate, TheLaunchWindowFollowsTheMenuKeys)
{
    Launched launched;
    AppDelegate& delegate = launched.delegate;
    ASSERT_EQ(delegate.settingsWindow(), nullptr);

    Q_EMIT delegate.launchWindow()->view()->settingsRequested();
    ASSERT_NE(delegate.settingsWindow(), nullptr);
    EXPECT_TRUE(delegate.settingsWindow()->isVisible());

    delegate.applicationWillTerminate();
    for (SettingsWindow* window : shownSettingsWindows())
        window->close();
}
