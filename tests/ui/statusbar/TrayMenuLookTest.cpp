// SPDX-License-Identifier: MIT
#include "settings/Appearance.h"
#include "settings/ReadableStyle.h"
#include "statusbar/TrayMenu.h"
#include "support/Contrast.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QSet>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// The program's style with the etching of disabled text turned off.
class WithoutEtching final : public QProxyStyle
{
public:
    // Hands a new ReadableStyle to QProxyStyle as the base style. QProxyStyle owns its base style,
    // so the base is deleted along with this proxy.
    WithoutEtching()
        : QProxyStyle(new ReadableStyle)
    {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only this one hint differs from the program's style. If a menu grabbed with this style
        // differs from the same menu grabbed normally, the disabled text was drawn with an etched
        // second copy.
        if (hint == SH_EtchDisabledText)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// adjustSize runs first, so the grab covers the size the current actions need. Each call grabs
// afresh, so images taken before and after a style change can be compared.
QImage drawn(QMenu* menu)
{
    menu->adjustSize();
    return menu->grab().toImage();
}

class TrayMenuLook : public ::testing::TestWithParam<AppearanceMode>
{
protected:
    // Puts the system appearance back after each run, so a light or dark parameter does not carry
    // into later tests.
    void TearDown() override { applyAppearance(AppearanceMode::system); }
};

// The disabled rows ("Projects", the header, a project's "Running on port" line) are drawn
// once, not doubled, and read at 3:1 against the menu.
TEST_P(TrayMenuLook, DisabledRowsAreDrawnOnceAndReadable)
{
    applyAppearance(GetParam());
    WithoutEtching plain; // outlives the menu that uses it
    ProjectConfig project;
    project.name = QStringLiteral("web");
    project.isRunning = true;
    project.port = 3000;
    ProcessInfo process;
    process.pid = 4242;
    process.name = QStringLiteral("node");
    process.port = 3000;
    process.protocolType = QStringLiteral("TCP");

    TrayMenu tray;
    tray.rebuild({process}, {project});
    QMenu* menu = tray.menu();
    // Action 3 is the project's row. Before it come Refresh, a separator and the disabled
    // "Projects" header.
    QMenu* submenu = menu->actions().at(3)->menu();
    ASSERT_NE(submenu, nullptr);
    // For both the top menu and the project submenu, the normal image must equal the image drawn
    // without etching. setStyle(nullptr) then returns the menu to the application style for the
    // grabs that follow.
    for (QMenu* shown : {menu, submenu}) {
        const QImage asDrawn = drawn(shown);
        shown->setStyle(&plain);
        EXPECT_EQ(drawn(shown), asDrawn) << shown->title().toStdString();
        shown->setStyle(nullptr);
    }

    // Shown to the eye by scripts/settings-screenshots.sh.
    if (const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // Each file is named by the appearance mode, so the light, dark and system runs do not
        // overwrite each other.
        drawn(menu).save(folder + QStringLiteral("/%1-tray-menu.png").arg(rawText(GetParam())));
        drawn(submenu).save(folder + QStringLiteral("/%1-tray-submenu.png").arg(rawText(GetParam())));
    }

    const QImage image = drawn(menu);
    const QColor text = menu->palette().color(QPalette::Disabled, QPalette::Text);
    // With one project, action 2 is the "Projects" header. Action 6 is the process-count header
    // that follows the project row and two separators.
    for (QAction* row : {menu->actions().at(2), menu->actions().at(6)}) {
        ASSERT_FALSE(row->isEnabled()) << row->text().toStdString();
        // The background at the row's far end, past its text.
        const QRect place = menu->actionGeometry(row);
        // A 4x4 square set 8 px in from the row's right edge, at its middle. For a row spanning x
        // 0–199 and y 40–59 it covers x 191–194 and y 47–50.
        const QRect background(place.right() - 8, place.center().y() - 2, 4, 4);
        // The palette's disabled text colour is measured against pixels the style actually
        // painted, not against a palette colour.
        const double lowest = contrast::lowestRatio(text, image, background);
        // Printing each ratio shows how close a passing mode comes to the limit.
        std::cout << rawText(GetParam()).toStdString() << " menu, \"" << row->text().toStdString() << "\" "
                  << lowest << ":1\n";
        EXPECT_GE(lowest, 3.0) << row->text().toStdString();
    }
}

} // namespace

namespace {

// Separators stand 3:1 off the menu, or the sections run into each other.
TEST_P(TrayMenuLook, SeparatorsAreVisible)
{
    applyAppearance(GetParam());
    TrayMenu tray;
    // Even with no processes and no projects, action 1 is a separator, the one after Refresh.
    tray.rebuild({}, {});
    QMenu* menu = tray.menu();
    const QImage image = drawn(menu);
    // The background is sampled 4 px left of and 1 px below the Refresh row's top-right corner,
    // past its text.
    const QColor background =
        image.pixelColor(menu->actionGeometry(menu->actions().at(0)).topRight() + QPoint(-4, 1));
    QAction* separator = menu->actions().at(1);
    ASSERT_TRUE(separator->isSeparator());
    const QRect place = menu->actionGeometry(separator);
    double highest = 1.0;
    // One pixel column down the middle of the separator's whole height is scanned, keeping the
    // best ratio. The line may be drawn at any height within the row.
    for (int y = place.top(); y <= place.bottom(); ++y)
        highest = std::max(highest, contrast::ratio(background, image.pixelColor(place.center().x(), y)));
    std::cout << rawText(GetParam()).toStdString() << " menu, separator " << highest << ":1\n";
    EXPECT_GE(highest, 3.0);
}

// 60 rows and a name of 120 characters: one column no taller than the screen (it scrolls),
// no wider than a shortened title needs.
TEST_P(TrayMenuLook, ALongMenuScrollsInOneColumnOfBoundedWidth)
{
    applyAppearance(GetParam());
    QList<ProcessInfo> processes;
    // Sixty processes with PIDs 5000–5059 and ports 3000–3059, far more rows than fit without
    // scrolling.
    for (int i = 0; i < 60; ++i) {
        ProcessInfo process;
        process.pid = 5000 + i;
        process.name = QStringLiteral("node");
        process.port = 3000 + i;
        process.protocolType = QStringLiteral("TCP");
        processes << process;
    }
    ProjectConfig project;
    // 120 'w' characters, much longer than kMenuTitleLength, so the title has to be shortened.
    project.name = QString(120, u'w');

    TrayMenu tray;
    tray.rebuild(processes, {project});
    QMenu* menu = tray.menu();
    const QRect screen = menu->screen()->availableGeometry();
    // The menu is shown and exposed on a real screen so its geometry reflects the actual layout,
    // including scrolling or column splitting.
    menu->popup(screen.topLeft());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

    EXPECT_LE(menu->height(), screen.height());
    QSet<int> columns;
    for (QAction* row : menu->actions())
        columns.insert(menu->actionGeometry(row).left());
    EXPECT_EQ(columns.size(), 1);
    const QFontMetrics metrics(menu->font());
    // Being narrower than the full name proves it was shortened. The next bound allows the width
    // of kMenuTitleLength 'w's plus 120 pixels of slack.
    EXPECT_LT(menu->width(), metrics.horizontalAdvance(project.name));
    EXPECT_LE(menu->width(), metrics.horizontalAdvance(QString(kMenuTitleLength, u'w')) + 120);
    // The last rows are reached by scrolling.
    const QList<QAction*> rows = menu->actions();
    // Activating the last row scrolls it into view, after which its geometry must fall inside the
    // menu.
    menu->setActiveAction(rows.last());
    EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(rows.last())));
    // Closes the popup so it does not stay open into the next parameter.
    menu->hide();
}

} // namespace

// Runs every TrayMenuLook test in light, dark and system modes, each named by rawText of its mode.
INSTANTIATE_TEST_SUITE_P(Modes, TrayMenuLook,
                         ::testing::Values(AppearanceMode::light, AppearanceMode::dark,
                                           AppearanceMode::system),
                         [](const ::testing::TestParamInfo<AppearanceMode>& info) {
                             return rawText(info.param).toStdString();
                         });
