// SPDX-License-Identifier: MIT
// Not a test: renders every settings tab and the port alert to PNG files and prints the
// window's footprint. Run by scripts/settings-screenshots.sh under a virtual X display.
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"

#include "settings/SettingsWindow.h"
#include "settings/TabButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <iostream>

namespace {

// Reads the VmRSS line of the process status file, which gives the resident size in kilobytes:
// "VmRSS:   12345 kB" loses its six-character prefix, is trimmed to "12345 kB", and the first
// space-separated field becomes 12345.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Returns -1 where the file cannot be opened, as on systems without /proc; the same -1 comes
    // back when no VmRSS line is found.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The DISABLED_ prefix keeps GoogleTest from running this by default; it runs only when disabled
// tests are asked for.
TEST_F(SettingsTest, DISABLED_Screenshots)
{
    const qint64 before = residentKilobytes();
    // Three monitored ranges give the ports tab several rows to draw in its screenshot.
    configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}, {5173, 5180}});
    SettingsWindow window(configuration);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pump();

    const char* names[] = {"general", "ports", "processes", "projects", "appearance", "support"};
    QList<qint64> switchTimes;
    for (int round = 0; round < 5; ++round) {
        // The window opens on General, and pressing the tab already shown changes nothing, so the
        // order starts at 1 and ends at 0. That makes each click a real switch, including the
        // first click of the next round.
        for (int index : {1, 2, 3, 4, 5, 0}) {
            auto* tab = child<TabButton>(&window, QStringLiteral("tabButton%1").arg(index));
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(tab, Qt::LeftButton);
            window.repaint(); // the switch is done once the new tab is painted
            // Stored in microseconds. The 30 entries hold 5 rounds of 6 switches, and the first 6
            // are the first visit to each tab.
            switchTimes.append(timer.nsecsElapsed() / 1000);
            pump();
            if (round == 0)
                saveScreenshot(window.grab(),
                               QStringLiteral("settings-tab%1-%2").arg(index).arg(names[index]));
        }
    }
    const qint64 open = residentKilobytes();

    // The ports tab scrolled to its end, and with both lists empty.
    QTest::mouseClick(child<TabButton>(&window, "tabButton1"), Qt::LeftButton);
    pump();
    // A value beyond the maximum is clamped by the scroll bar, so this scrolls to the end.
    child<QScrollArea>(&window, "portsScrollArea")->verticalScrollBar()->setValue(10000);
    pump();
    saveScreenshot(window.grab(), "settings-tab1-ports-scrolled");
    // The open ports tab follows the configuration, so clearing both lists shows its empty state
    // without another click; the defaults are put back afterwards.
    configuration.setMonitoredPortRanges({});
    configuration.setIgnoredPorts({});
    pump();
    saveScreenshot(window.grab(), "settings-tab1-ports-empty");
    configuration.setMonitoredPortRanges(Configuration::defaultPortRanges());
    configuration.setIgnoredPorts(Configuration::defaultIgnoredPorts());

    // The alert, through the real message box.
    QTest::keyClicks(child<QLineEdit>(&window, "startPortField"), "10");
    // A start of 10 with an end of 5 is meant to bring up the invalid-range alert as a real
    // message box, since no recording alerts are passed to the window.
    QTest::keyClicks(child<QLineEdit>(&window, "endPortField"), "5");
    QTest::mouseClick(child<QPushButton>(&window, "addRangeButton"), Qt::LeftButton);
    pump();
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    pump();
    saveScreenshot(box->grab(), "settings-alert-invalid-port-range");
    // grabWindow(0) grabs the whole screen, so the box appears over the window; this is skipped
    // when the window has no screen.
    if (QScreen* screen = window.screen())
        saveScreenshot(screen->grabWindow(0), "settings-alert-over-window");
    box->accept();
    pump();

    // Many ignored processes: the list scrolls within its height.
    QSet<QString> names2 = configuration.ignoredProcesses();
    for (const char* name : {"node", "postgres", "redis-server", "nginx", "python3", "ruby", "java", "vite"})
        names2.insert(QString::fromLatin1(name));
    configuration.setIgnoredProcesses(names2);
    QTest::mouseClick(child<TabButton>(&window, "tabButton2"), Qt::LeftButton);
    pump();
    saveScreenshot(window.grab(), "settings-tab2-processes-long");

    // Wider window: the six buttons widen equally.
    window.resize(1000, 560);
    pump();
    saveScreenshot(window.grab(), "settings-wide");

    // The maxima are taken over the first six switch times for first visits and over the remaining
    // 24 for later ones, then converted from microseconds to milliseconds.
    std::cout << "resident memory: " << before / 1024 << " MB before the window, " << open / 1024
              << " MB with it open after visiting every tab\n"
              << "tab switch, click to painted: first visits up to "
              << *std::max_element(switchTimes.cbegin(), switchTimes.cbegin() + 6) / 1000.0
              << " ms, later up to "
              << *std::max_element(switchTimes.cbegin() + 6, switchTimes.cend()) / 1000.0 << " ms\n";
}

} // namespace
