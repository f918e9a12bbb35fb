// SPDX-License-Identifier: MIT
#include "settings/AppearanceSettingsView.h"

#include "config/Configuration.h"
#include "settings/Accessibility.h"
#include "settings/Appearance.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// One mode as both the picker and the description list use it: the enum value, the segment text
// (also the suffix of object names such as "appearanceSegmentLight" and "modeDescriptionLight"), a
// symbol name and its colour.
struct ModeRow
{
    AppearanceMode mode;
    const char* segment;
    const char* symbol;
    style::Color color;
};

// The order here is the left-to-right order of the segments and the top-to-bottom order of the
// descriptions; modePicker rounds the first and last entries as the ends of the picker.
constexpr ModeRow modeRows[] = {
    {AppearanceMode::light, "Light", "sun.max", style::Color::orange},
    {AppearanceMode::dark, "Dark", "moon.fill", style::Color::blue},
    {AppearanceMode::system, "System", "circle.lefthalf.filled", style::Color::primary},
};

// One status icon of the legend with the caption beneath it.
struct LegendEntry
{
    const char* symbol;
    style::Color color;
    const char* label;
};

// Shown side by side in this order, centred between two stretches in iconLegend.
constexpr LegendEntry legend[] = {
    {"circle.fill", style::Color::green, "No Processes"},
    {"exclamationmark.circle.fill", style::Color::orange, "1-5 Processes"},
    {"xmark.circle.fill", style::Color::red, "6+ Processes"},
};

// Every mode symbol sits in a frame of this fixed width, so the descriptions beside them start at
// the same x whatever each symbol's own width.
constexpr int modeSymbolWidth = 16;

} // namespace

// Text of the caption beside each mode row, chosen per platform for the system mode.
QString AppearanceSettingsView::modeDescription(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return QStringLiteral("Light mode uses bright colors and light backgrounds");
    case AppearanceMode::dark:
        return QStringLiteral("Dark mode uses darker colors and reduces eye strain");
    case AppearanceMode::system:
#ifdef Q_OS_MACOS
        return QStringLiteral("System mode automatically matches your macOS appearance");
#else
        return QStringLiteral("System mode automatically matches your desktop appearance");
#endif
    }
    // Reached only for a value outside the three enumerators, since each case above returns.
    return {};
}

// m_appearanceMode is read before any signal is connected, so the first appearanceModeChanged
// compares against the mode the tab was built with.
AppearanceSettingsView::AppearanceSettingsView(Configuration& configuration, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_appearanceMode(configuration.appearanceMode())
{
    using namespace style;
    QVBoxLayout* inner = headedSections(
        pageColumn(this), QStringLiteral("Appearance"),
        QStringLiteral("Customize the visual appearance of Tarnwick+ to match your preferences."));

    QGroupBox* theme = groupBox(QStringLiteral("Theme Selection"));
    QVBoxLayout* themeItems = column(theme, standardInset, 16);
    themeItems->addLayout(modePicker());
    themeItems->addLayout(modeDescriptions());
    inner->addWidget(theme);
    inner->addWidget(iconLegend());

    // Checks the stored mode's segment before the idClicked connection exists; the handler below
    // runs only for the user's own clicks on a segment.
    showAppearanceMode();
    // The button id is the enum's integer value, set in modePicker, so casting it back yields the
    // clicked mode.
    connect(m_segments, &QButtonGroup::idClicked, this,
            [this](int id) { chooseAppearanceMode(static_cast<AppearanceMode>(id)); });
    connect(&m_configuration, &Configuration::appearanceModeChanged, this,
            &AppearanceSettingsView::appearanceModeChanged);
    style::followReadingOrder(this);
}

QHBoxLayout* AppearanceSettingsView::modePicker()
{
    using namespace style;
    auto* pickerLine = new QHBoxLayout;
    pickerLine->setSpacing(defaultSpacing);
    pickerLine->addWidget(label(QStringLiteral("Appearance Mode")));
    auto* segmentsLine = new QHBoxLayout;
    segmentsLine->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    // With three rows, index 0 becomes the first segment, 1 the middle and 2 the last; a fourth
    // row would add a second middle segment.
    for (std::size_t index = 0; index < std::size(modeRows); ++index) {
        const ModeRow& row = modeRows[index];
        const Segment::Position position = index == 0                         ? Segment::Position::first
                                           : index + 1 == std::size(modeRows) ? Segment::Position::last
                                                                              : Segment::Position::middle;
        auto* segment = new Segment(QString::fromLatin1(row.segment), position);
        segment->setObjectName(QStringLiteral("appearanceSegment") + QString::fromLatin1(row.segment));
        segment->setMinimumWidth(90);
        // Using the mode's integer value as the id is what lets showAppearanceMode find a segment
        // by mode and the click handler cast an id back.
        m_segments->addButton(segment, static_cast<int>(row.mode));
        segmentsLine->addWidget(segment);
    }
    pickerLine->addLayout(segmentsLine, 1);
    return pickerLine;
}

QVBoxLayout* AppearanceSettingsView::modeDescriptions()
{
    using namespace style;
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const ModeRow& row : modeRows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(defaultSpacing);
        auto* symbolFrame = new QWidget;
        symbolFrame->setFixedWidth(modeSymbolWidth);
        auto* frameLayout = new QHBoxLayout(symbolFrame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(symbolLabel(QString::fromLatin1(row.symbol), row.color), 0, Qt::AlignCenter);
        line->addWidget(symbolFrame, 0, Qt::AlignVCenter);
        QLabel* description = caption(modeDescription(row.mode));
        description->setObjectName(QStringLiteral("modeDescription") + QString::fromLatin1(row.segment));
        line->addWidget(description, 1, Qt::AlignVCenter);
        rows->addLayout(line);
    }
    return rows;
}

QGroupBox* AppearanceSettingsView::iconLegend()
{
    using namespace style;
    QGroupBox* icons = groupBox(QStringLiteral("Status Bar Icons"));
    QVBoxLayout* iconItems = column(icons, standardInset, 12);
    QLabel* legendIntro = caption(
        QStringLiteral("Tarnwick+ displays different icons based on the number of active processes:"));
    legendIntro->setWordWrap(true);
    iconItems->addWidget(legendIntro);
    auto* entries = new QHBoxLayout;
    entries->setSpacing(30);
    entries->addStretch(1);
    for (const LegendEntry& entry : legend) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(symbolLabel(QString::fromLatin1(entry.symbol), entry.color, TextStyle::title2), 0,
                          Qt::AlignHCenter);
        column->addWidget(caption(QString::fromLatin1(entry.label)), 0, Qt::AlignHCenter);
        entries->addLayout(column);
    }
    entries->addStretch(1);
    iconItems->addLayout(entries);
    return icons;
}

// Only hands the new mode to the configuration; redrawing the picker and saving happen in
// appearanceModeChanged once the configuration reports the change.
void AppearanceSettingsView::chooseAppearanceMode(AppearanceMode mode)
{
    if (mode == m_configuration.appearanceMode())
        return;
    m_configuration.setAppearanceMode(mode);
}

// Handles a change from any source, this tab or elsewhere: compares with the last mode seen, shows
// the new one and saves settings, but only on a real change.
void AppearanceSettingsView::appearanceModeChanged()
{
    // Whoever changed it; an assignment of the value already held is no change.
    const AppearanceMode mode = m_configuration.appearanceMode();
    if (mode == m_appearanceMode)
        return;
    m_appearanceMode = mode;
    showAppearanceMode();
    m_configuration.saveSettings();
}

void AppearanceSettingsView::showAppearanceMode()
{
    // button returns null for an id that no segment has; then no segment is checked.
    if (QAbstractButton* segment = m_segments->button(static_cast<int>(m_appearanceMode)))
        segment->setChecked(true);
    // The picker is one stop of the Tab key, at the chosen segment, as a group of radio
    // buttons is; the arrow keys move the focus and the choice (Qt moves the stop along).
    if (!isAncestorOf(focusWidget())) {
        // Left alone while the focus is inside the tab. Otherwise, for example with dark chosen,
        // only the Dark segment takes Tab focus and Light and System take focus by click only.
        for (QAbstractButton* segment : m_segments->buttons())
            segment->setFocusPolicy(segment->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
