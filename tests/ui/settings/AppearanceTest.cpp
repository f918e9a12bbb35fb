// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"
#include "support/Contrast.h"

#include "settings/Appearance.h"
#include "settings/AppearanceSettingsView.h"
#include "settings/ProjectRowView.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <iostream>

namespace {

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Window);
}

// Runs queued work until the application palette has the window colour (palette changes
// reach widgets through posted events).
bool waitForWindowColor(const QColor& color)
{
    const bool reached = QTest::qWaitFor([&] { return windowColor() == color; }, 5000);
    QCoreApplication::processEvents();
    return reached;
}

// The palette of the system mode where the platform names none: the style's standard one,
// and in it the roles that would not read lifted (the style's disabled text is 1.9:1).
QPalette systemPalette()
{
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette lifted = readableRoles(standard);
    EXPECT_NE(lifted.resolveMask(), 0u);
    return lifted.resolve(standard);
}

bool iconThemeInstalled(const QString& name)
{
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFile::exists(folder + '/' + name + "/index.theme"))
            return true;
    }
    return false;
}

class AppearanceTest : public SettingsTest
{
protected:
    // Each test runs in a process of its own, but leave the application as found anyway.
    void TearDown() override
    {
        applyAppearance(AppearanceMode::system);
        settle();
    }

    static QPushButton* segment(const QWidget* view, const char* name)
    {
        return child<QPushButton>(view, QStringLiteral("appearanceSegment") + QString::fromLatin1(name));
    }
};

TEST_F(AppearanceTest, SavesOnEveryChangeToAnotherValueAndNotOnFirstDisplay)
{
    configuration.setAppearanceMode(AppearanceMode::dark);
    AppearanceSettingsView view(configuration);
    view.show();
    settle();
    EXPECT_EQ(saves.count(), 0);
    EXPECT_TRUE(segment(&view, "Dark")->isChecked());

    QTest::mouseClick(segment(&view, "Light"), Qt::LeftButton);
    EXPECT_EQ(configuration.appearanceMode(), AppearanceMode::light);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(store->text(QStringLiteral("appearanceMode")), QStringLiteral("light"));

    // The segment already chosen changes nothing.
    QTest::mouseClick(segment(&view, "Light"), Qt::LeftButton);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_TRUE(segment(&view, "Light")->isChecked());

    // A change made elsewhere (the other window) is shown and saved; the same value again is not.
    configuration.setAppearanceMode(AppearanceMode::system);
    EXPECT_TRUE(segment(&view, "System")->isChecked());
    EXPECT_EQ(saves.count(), 2);
    configuration.setAppearanceMode(AppearanceMode::system);
    EXPECT_EQ(saves.count(), 2);
}

TEST_F(AppearanceTest, ModeRowsAndLegendTexts)
{
    AppearanceSettingsView view(configuration);
    EXPECT_EQ(child<QLabel>(&view, "modeDescriptionLight")->text(),
              "Light mode uses bright colors and light backgrounds");
    EXPECT_EQ(child<QLabel>(&view, "modeDescriptionDark")->text(),
              "Dark mode uses darker colors and reduces eye strain");
    EXPECT_EQ(child<QLabel>(&view, "modeDescriptionSystem")->text(),
              "System mode automatically matches your desktop appearance");
    QStringList shown;
    for (const QLabel* text : view.findChildren<QLabel*>())
        shown.append(text->text());
    for (const char* expected :
         {"Appearance", "No Processes", "1-5 Processes", "6+ Processes",
          "Tarnwick+ displays different icons based on the number of active processes:"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(AppearanceTest, TheThreeModesSetTheApplicationPalette)
{
    QLabel* running =
        style::coloredLabel(QStringLiteral("Running"), style::TextStyle::caption, style::Color::green);
    running->show();

    applyAppearance(AppearanceMode::dark);
    settle();
    // Fusion, behind the proxy that draws readable control edges.
    const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name().toLower(), "fusion");
    EXPECT_EQ(windowColor(), darkAppearancePalette().color(QPalette::Window));
    EXPECT_TRUE(isDarkPalette(QApplication::palette()));
    if (iconThemeInstalled("breeze-dark")) {
        EXPECT_EQ(QIcon::themeName(), "breeze-dark");
    }
    // Colours set by hand take the dark shade.
    EXPECT_EQ(running->palette().color(QPalette::WindowText), style::green());
    const QColor darkGreen = style::green();

    applyAppearance(AppearanceMode::light);
    settle();
    EXPECT_EQ(windowColor(), lightAppearancePalette().color(QPalette::Window));
    EXPECT_FALSE(isDarkPalette(QApplication::palette()));
    if (iconThemeInstalled("breeze")) {
        EXPECT_EQ(QIcon::themeName(), "breeze");
    }
    EXPECT_EQ(running->palette().color(QPalette::WindowText), style::green());
    EXPECT_NE(style::green(), darkGreen);

    // System hands the palette back: this platform names none, so the style's own, with
    // only the text lifted that would not read.
    applyAppearance(AppearanceMode::system);
    settle();
    EXPECT_EQ(QApplication::palette(), systemPalette());
    delete running;
}

TEST_F(AppearanceTest, TheSettingsViewAppliesTheModeAfterShowingAndOnEveryChange)
{
    configuration.setAppearanceMode(AppearanceMode::dark);
    SettingsView first(configuration, 4, &alerts);
    SettingsView second(configuration, 0, &alerts);
    const QColor before = windowColor();
    first.show();
    second.show();
    // Queued, never applied inside the showing itself.
    EXPECT_EQ(windowColor(), before);
    EXPECT_TRUE(waitForWindowColor(darkAppearancePalette().color(QPalette::Window)));

    QTest::mouseClick(segment(&first, "Light"), Qt::LeftButton);
    EXPECT_EQ(windowColor(), darkAppearancePalette().color(QPalette::Window));
    EXPECT_TRUE(waitForWindowColor(lightAppearancePalette().color(QPalette::Window)));
    // Both windows follow.
    for (const SettingsView* view : {&first, &second})
        EXPECT_EQ(view->palette().color(QPalette::Window), lightAppearancePalette().color(QPalette::Window));
    EXPECT_EQ(saves.count(), 1);

    QTest::mouseClick(segment(&first, "System"), Qt::LeftButton);
    EXPECT_TRUE(waitForWindowColor(QApplication::style()->standardPalette().color(QPalette::Window)));
    EXPECT_EQ(QApplication::palette(), systemPalette());
}

TEST_F(AppearanceTest, DisabledAndRunningTextReadInBothModes)
{
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        SCOPED_TRACE(rawText(mode).toStdString());
        applyAppearance(mode);
        settle();

        // Disabled buttons as the tabs show them: text against the face the style draws.
        QWidget host;
        auto* line = new QHBoxLayout(&host);
        QPushButton* plain = style::pushButton(QStringLiteral("Add Range"), QStringLiteral("plain"));
        QPushButton* prominent = style::prominentButton(QStringLiteral("Add"), QStringLiteral("prominent"));
        for (QPushButton* button : {plain, prominent}) {
            button->setEnabled(false);
            line->addWidget(button);
        }
        host.show();
        settle();
        for (QPushButton* button : {plain, prominent}) {
            const QImage face = button->grab().toImage();
            const QColor text = button->palette().color(QPalette::Disabled, QPalette::ButtonText);
            // A strip of the face left of the caption, clear of the frame and the rounding.
            const QRect strip(3, face.height() / 2 - 4, 2, 8);
            const double lowest = contrast::lowestRatio(text, face, strip);
            std::cout << rawText(mode).toStdString() << " disabled " << button->objectName().toStdString()
                      << " button text " << lowest << ":1\n";
            EXPECT_GE(lowest, 3.0) << button->objectName().toStdString();
        }
        const QPalette palette = QApplication::palette();
        const double onWindow = contrast::ratio(palette.color(QPalette::Disabled, QPalette::WindowText),
                                                palette.color(QPalette::Active, QPalette::Window));
        std::cout << rawText(mode).toStdString() << " disabled text on the window " << onWindow << ":1\n";
        EXPECT_GE(onWindow, 3.0);

        // "Running" in a project row is small text: 4.5:1 against the row.
        ProjectConfig project;
        project.name = QStringLiteral("web");
        project.isRunning = true;
        ProjectRowView row(project, configuration);
        row.show();
        settle();
        const auto* running = child<QLabel>(&row, "projectRunningLabel");
        const double runningRatio = contrast::ratio(running->palette().color(QPalette::WindowText),
                                                    row.palette().color(QPalette::Base));
        std::cout << rawText(mode).toStdString() << " Running " << runningRatio << ":1\n";
        EXPECT_GE(runningRatio, 4.5);
    }
}

} // namespace
