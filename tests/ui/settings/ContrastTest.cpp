// SPDX-License-Identifier: MIT
// Contrast measured on rendered widgets in the light, dark and system appearances: text 4.5:1,
// disabled text 3:1, the edges of controls and separators 3:1 against the window, and the
// focus ring 3:1 against whatever lies under it.
#include "support/Contrast.h"
#include "SettingsTestSupport.h"

#include "settings/Appearance.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <iostream>

namespace {

// The pixel of a short column across a control's edge that stands out most from `window`:
// the edge itself wherever it is drawn within the column.
double strongestEdge(const QImage& image, QPoint top, const QColor& window)
{
    // Starting at 1.0 means a column where every pixel matches the window still gives a ratio that
    // fails the 3:1 check.
    double best = 1.0;
    // The column runs six pixels, from two rows above `top` to three below it, so an edge drawn a
    // row or two off the widget's top is still found. For example, with top.y() = 40 it samples
    // rows 38 to 43.
    for (int y = top.y() - 2; y <= top.y() + 3; ++y)
        best = std::max(best, contrast::ratio(image.pixelColor(top.x(), y), window));
    return best;
}

// Parameterized on AppearanceMode, so each test below runs once for every mode listed in
// INSTANTIATE_TEST_SUITE_P.
class ContrastTest : public SettingsTest, public ::testing::WithParamInterface<AppearanceMode>
{
protected:
    void SetUp() override
    {
        // The settings view applies the configured mode when shown: the same one.
        configuration.setAppearanceMode(GetParam());
        // The palette is applied and the event queue settled before any test builds widgets, so
        // those widgets take the palette of this mode.
        applyAppearance(GetParam());
        settle();
    }
    void TearDown() override
    {
        // Puts the system appearance back, so whatever runs next does not inherit the dark or
        // light palette of this instance.
        applyAppearance(AppearanceMode::system);
        settle();
    }
    // Prefixes each printed ratio so the log lines of the three modes can be told apart.
    static std::string mode() { return rawText(GetParam()).toStdString(); }
};

TEST_P(ContrastTest, TextEdgesAndSeparatorsRead)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The 20-pixel margins keep pixel (2, 2) in the host's own background, which is read as the
    // window colour further down.
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLineEdit* field = style::textField(QStringLiteral("Start Port"), QStringLiteral("field"));
    QPushButton* button = style::pushButton(QStringLiteral("Add Range"), QStringLiteral("button"));
    auto* picker = new QComboBox;
    picker->addItem(QStringLiteral("npm"));
    auto* off = new style::Switch(QStringLiteral("Start at Login"), QStringLiteral("Open at login"));
    auto* on = new style::Switch(QStringLiteral("Docker Integration"), QStringLiteral("Monitor Docker"));
    on->setChecked(true);
    auto* divider = new style::Divider;
    QLabel* caption = style::caption(QStringLiteral("Note: Process names are case-insensitive"));
    QPushButton* add = style::prominentButton(QStringLiteral("Add"), QStringLiteral("add"));
    // The disabled prominent button is measured like the others, so its edge must also reach 3:1.
    add->setEnabled(false);
    for (QWidget* widget : QList<QWidget*>{field, button, picker, off, on, divider, caption, add})
        column->addWidget(widget);
    host.resize(300, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    settle();
    // All pixel checks read this single grab. Each widget's geometry() is relative to `host`, so
    // it maps directly onto the image.
    const QImage image = host.grab().toImage();
    const QColor window = image.pixelColor(2, 2);
    // If the appearance had not taken effect, every later ratio would be measured against the
    // wrong background; this stops the test first.
    ASSERT_EQ(window, QApplication::palette().color(QPalette::Window));

    // Each point is the top-centre of a control's geometry; strongestEdge scans a short column
    // around it for the drawn border.
    const QList<std::pair<const char*, QPoint>> edges{
        {"text field", {field->geometry().center().x(), field->geometry().top()}},
        {"push button", {button->geometry().center().x(), button->geometry().top()}},
        {"picker", {picker->geometry().center().x(), picker->geometry().top()}},
        {"disabled Add", {add->geometry().center().x(), add->geometry().top()}},
        {"divider", {divider->geometry().center().x(), divider->geometry().top()}},
    };
    for (const auto& [name, at] : edges) {
        const double ratio = strongestEdge(image, at, window);
        std::cout << mode() << ' ' << name << " edge " << ratio << ":1\n";
        EXPECT_GE(ratio, 3.0) << name;
    }
    // The check boxes: their whole box, across its middle.
    for (const style::Switch* box : {off, on}) {
        // Only the indicator is scanned: its width comes from the style's PM_IndicatorWidth, and
        // it runs from the switch's top down to, but not including, its bottom row. The caption to
        // its right is left out. The strongest pixel must reach 3:1 whether the box is checked or
        // not.
        const int size = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box);
        double best = 1.0;
        for (int x = box->geometry().left(); x < box->geometry().left() + size; ++x) {
            for (int y = box->geometry().top(); y < box->geometry().bottom(); ++y)
                best = std::max(best, contrast::ratio(image.pixelColor(x, y), window));
        }
        std::cout << mode() << " check box (" << (box->isChecked() ? "on" : "off") << ") " << best << ":1\n";
        EXPECT_GE(best, 3.0) << box->text().toStdString();
    }

    const QPalette palette = QApplication::palette();
    // These compare palette colours directly rather than pixels. Text and captions need 4.5:1 and
    // disabled text 3:1; the placeholder colour stands for a caption drawn on a list's Base.
    const QList<std::tuple<const char*, QColor, QColor, double>> texts{
        {"caption", caption->palette().color(caption->foregroundRole()), window, 4.5},
        {"caption on a list", palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base), 4.5},
        {"text", palette.color(QPalette::WindowText), window, 4.5},
        {"disabled text", palette.color(QPalette::Disabled, QPalette::WindowText), window, 3.0},
        {"disabled field text", palette.color(QPalette::Disabled, QPalette::Text),
         palette.color(QPalette::Disabled, QPalette::Base), 3.0},
    };
    for (const auto& [name, text, background, least] : texts) {
        const double ratio = contrast::ratio(text, background);
        std::cout << mode() << ' ' << name << ' ' << ratio << ":1\n";
        EXPECT_GE(ratio, least) << name;
    }
}

// A plain menu in the application's style and palette: its disabled rows read at 3:1.
TEST_P(ContrastTest, DisabledMenuRowsRead)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Refresh"));
    QAction* header = menu.addAction(QStringLiteral("Projects"));
    header->setEnabled(false);
    // Gives the menu its size so it can be grabbed without being shown.
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    const QRect place = menu.actionGeometry(header);
    // A 4×4 square near the right end of the disabled row, away from its text on the left. For a
    // row with right() = 199 and centre y = 30, it covers x 191 to 194 and y 28 to 31.
    const QRect background(place.right() - 8, place.center().y() - 2, 4, 4);
    const double ratio =
        contrast::lowestRatio(menu.palette().color(QPalette::Disabled, QPalette::Text), image, background);
    std::cout << mode() << " menu disabled row " << ratio << ":1\n";
    EXPECT_GE(ratio, 3.0);
}

// The ring around a Remove link, a segment and a trash button: 2 pixels wide and 3:1
// against everything it is drawn over.
TEST_P(ContrastTest, TheFocusRingStandsOutFromWhatItCovers)
{
    // One ignored process gives the Processes tab the removeProcessButton0 that the first target
    // needs.
    configuration.setIgnoredProcesses({QStringLiteral("kernel")});
    const QList<std::pair<int, const char*>> targets{
        {2, "removeProcessButton0"}, {4, "appearanceSegmentDark"}, {1, "removePortRangeButton0"}};
    for (const auto& [tab, name] : targets) {
        SCOPED_TRACE(name);
        SettingsView view(configuration, tab, &alerts);
        view.resize(750, 500);
        view.show();
        view.activateWindow();
        // The window must be active for setFocus to move the keyboard focus, and so for the ring
        // to appear.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        settle();
        auto* target = child<QWidget>(&view, QString::fromLatin1(name));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Shift); // the keyboard is in use
        settle();
        QWidget* ring = nullptr;
        for (QWidget* candidate : view.findChildren<QWidget*>(QStringLiteral("focusRing")))
            ring = candidate->isVisible() ? candidate : ring;
        ASSERT_NE(ring, nullptr);
        // The ring's rectangle, in the view's coordinates, so it lines up with the view's grabs.
        const QRect band(ring->mapTo(&view, QPoint(0, 0)), ring->size());
        const QImage withRing = view.grab().toImage();
        // A second grab with the ring hidden shows what the ring covers; the ring is shown again
        // afterwards.
        ring->hide();
        const QImage under = view.grab().toImage();
        ring->show();

        const QColor color = style::focusColor();
        const int width = KeyboardAccess::ringWidth;
        // Each side's band, away from the rounded corners.
        const QList<QRect> sides{
            QRect(band.left() + 6, band.top(), band.width() - 12, width),
            QRect(band.left() + 6, band.bottom() - width + 1, band.width() - 12, width),
            QRect(band.left(), band.top() + 6, width, band.height() - 12),
            QRect(band.right() - width + 1, band.top() + 6, width, band.height() - 12),
        };
        for (const QRect& side : sides) {
            // The exact focus colour at the centre of each side proves the ring is drawn there.
            EXPECT_EQ(withRing.pixelColor(side.center()), color) << "the ring is drawn there";
            const double ratio = contrast::lowestRatio(color, under, side);
            std::cout << mode() << ' ' << name << " ring " << ratio << ":1\n";
            EXPECT_GE(ratio, 3.0);
        }
    }
}

// The name generator puts each mode's text into the test names.
INSTANTIATE_TEST_SUITE_P(Modes, ContrastTest,
                         ::testing::Values(AppearanceMode::light, AppearanceMode::dark,
                                           AppearanceMode::system),
                         [](const ::testing::TestParamInfo<AppearanceMode>& info) {
                             return rawText(info.param).toStdString();
                         });

} // namespace
