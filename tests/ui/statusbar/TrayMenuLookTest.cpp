// SPDX-License-Identifier: MIT
#include "settings/Appearance.h"
#include "statusbar/TrayMenu.h"
#include "support/Contrast.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// The same style with the etching of disabled text turned off.
class WithoutEtching final : public QProxyStyle
{
public:
    WithoutEtching()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_EtchDisabledText)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QImage drawn(QMenu* menu)
{
    menu->adjustSize();
    return menu->grab().toImage();
}

class TrayMenuLook : public ::testing::TestWithParam<AppearanceMode>
{
protected:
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
    QMenu* submenu = menu->actions().at(3)->menu();
    ASSERT_NE(submenu, nullptr);
    for (QMenu* shown : {menu, submenu}) {
        const QImage asDrawn = drawn(shown);
        shown->setStyle(&plain);
        EXPECT_EQ(drawn(shown), asDrawn) << shown->title().toStdString();
        shown->setStyle(nullptr);
    }

    // Shown to the eye by scripts/settings-screenshots.sh.
    if (const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR"); !folder.isEmpty()) {
        drawn(menu).save(folder + QStringLiteral("/%1-tray-menu.png").arg(rawText(GetParam())));
        drawn(submenu).save(folder + QStringLiteral("/%1-tray-submenu.png").arg(rawText(GetParam())));
    }

    const QImage image = drawn(menu);
    const QColor text = menu->palette().color(QPalette::Disabled, QPalette::Text);
    for (QAction* row : {menu->actions().at(2), menu->actions().at(6)}) {
        ASSERT_FALSE(row->isEnabled()) << row->text().toStdString();
        // The background at the row's far end, past its text.
        const QRect place = menu->actionGeometry(row);
        const QRect background(place.right() - 8, place.center().y() - 2, 4, 4);
        const double lowest = contrast::lowestRatio(text, image, background);
        std::cout << rawText(GetParam()).toStdString() << " menu, \"" << row->text().toStdString() << "\" "
                  << lowest << ":1\n";
        EXPECT_GE(lowest, 3.0) << row->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TrayMenuLook, ::testing::Values(AppearanceMode::light, AppearanceMode::dark),
                         [](const ::testing::TestParamInfo<AppearanceMode>& info) {
                             return rawText(info.param).toStdString();
                         });

} // namespace
