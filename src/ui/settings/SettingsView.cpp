// SPDX-License-Identifier: MIT
#include "settings/SettingsView.h"

#include "config/Configuration.h"
#include "platform/Dispatch.h"
#include "settings/Accessibility.h"
#include "settings/AlertPresenter.h"
#include "settings/Appearance.h"
#include "settings/AppearanceSettingsView.h"
#include "settings/FolderPicker.h"
#include "settings/GeneralSettingsView.h"
#include "settings/KeyboardAccess.h"
#include "settings/PortSettingsView.h"
#include "settings/ProcessSettingsView.h"
#include "settings/ProjectSettingsView.h"
#include "settings/SettingsWidgets.h"
#include "settings/SupportSettingsView.h"
#include "settings/TabButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include <iterator>

namespace {

// What the tabs are built from. Every tab takes what it needs from here, so a new shared
// object reaches any tab by adding it in this one place.
struct TabContext
{
    Configuration& configuration;
    AlertPresenter& alerts;
    LoginItem& loginItem;
    ProjectActions* projectActions;
    FolderPicker& folderPicker;
};

// One tab of the bar: its caption, its symbol and how its content is made.
struct Tab
{
    const char* title;
    const char* icon;
    QWidget* (*make)(const TabContext& context);
};

// The tabs in bar order. An index outside the table shows the first one's content.
constexpr Tab tabs[] = {
    {"General", "gear",
     [](const TabContext& c) -> QWidget* {
         return new GeneralSettingsView(c.configuration, c.loginItem, c.alerts);
     }},
    {"Ports", "network",
     [](const TabContext& c) -> QWidget* { return new PortSettingsView(c.configuration, c.alerts); }},
    {"Processes", "cpu",
     [](const TabContext& c) -> QWidget* { return new ProcessSettingsView(c.configuration); }},
    {"Projects", "folder",
     [](const TabContext& c) -> QWidget* {
         return new ProjectSettingsView(c.configuration, c.projectActions, &c.folderPicker);
     }},
    {"Appearance", "paintbrush",
     [](const TabContext& c) -> QWidget* { return new AppearanceSettingsView(c.configuration); }},
    {"Support", "heart.fill", [](const TabContext&) -> QWidget* { return new SupportSettingsView; }},
};

// The title bar is the window manager's own here, not drawn over the content, so the bar
// needs only a small gap below it.
constexpr int tabBarTopInset = 4;
constexpr int tabBarSideInset = 1;

} // namespace

const int SettingsView::tabCount = int(std::size(tabs));

SettingsView::SettingsView(Configuration& configuration, int selectedTab, AlertPresenter* alerts,
                           ProjectActions* projectActions, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_ownAlerts(alerts ? nullptr : std::make_unique<MessageBoxAlertPresenter>())
    , m_alerts(alerts ? alerts : m_ownAlerts.get())
    , m_projectActions(projectActions)
    , m_folderPicker(std::make_unique<FileDialogFolderPicker>())
    , m_selectedTab(selectedTab)
    , m_appearanceMode(configuration.appearanceMode())
{
    setMinimumSize(minimumContentSize);

    m_rootLayout = new QVBoxLayout(this);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("tabBar"));
    accessibility::setRole(bar, QAccessible::PageTabList);
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(tabBarSideInset, tabBarTopInset, tabBarSideInset, 0);
    barLayout->setSpacing(0);
    for (int index = 0; index < tabCount; ++index) {
        auto* button = new TabButton(QString::fromLatin1(tabs[index].title),
                                     QString::fromLatin1(tabs[index].icon), index == m_selectedTab);
        button->setObjectName(QStringLiteral("tabButton%1").arg(index));
        connect(button, &TabButton::clicked, this, [this, index] { setSelectedTab(index); });
        connect(button, &TabButton::stepRequested, this,
                [this, index](int step) { setSelectedTab((index + step + tabCount) % tabCount); });
        barLayout->addWidget(button, 1);
        m_tabButtons.append(button);
    }
    updateFocusStop();
    m_rootLayout->addWidget(bar);
    m_rootLayout->addWidget(new style::Divider);
    showContent();

    connect(&m_configuration, &Configuration::appearanceModeChanged, this,
            &SettingsView::appearanceModeChanged);
    new KeyboardAccess(this);
    addShortcuts();
}

void SettingsView::addShortcuts()
{
    const auto add = [this](std::initializer_list<QKeySequence> keys, auto action) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    const auto step = [this](int by) {
        const int from = m_selectedTab >= 0 && m_selectedTab < tabCount ? m_selectedTab : 0;
        setSelectedTab((from + by + tabCount) % tabCount);
    };
    // Shift+Tab arrives as Backtab, with or without Shift among the modifiers.
    add({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        [step] { step(1); });
    add({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
         QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        [step] { step(-1); });
    add({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { window()->close(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { Q_EMIT refreshRequested(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_Comma)}, [this] { Q_EMIT settingsRequested(); });
    add({QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] { Q_EMIT quitRequested(); });
}

SettingsView::~SettingsView() = default;

void SettingsView::setSelectedTab(int index)
{
    if (index == m_selectedTab)
        return;
    // Focus in the bar or in the content that is about to go moves to the chosen button, so
    // it never stays on (or falls through to) a button that is not selected.
    QWidget* focused = window()->focusWidget();
    const bool focusHere = focused && isAncestorOf(focused);
    m_selectedTab = index;
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setSelected(i == index);
    updateFocusStop();
    if (focusHere)
        focusableTab()->setFocus(Qt::OtherFocusReason);
    showContent();
}

TabButton* SettingsView::focusableTab() const
{
    return m_tabButtons.value(m_selectedTab, m_tabButtons.first());
}

void SettingsView::updateFocusStop()
{
    // One stop for the whole bar; with no tab selected the first button is that stop.
    for (TabButton* button : std::as_const(m_tabButtons))
        button->setFocusPolicy(button == focusableTab() ? Qt::TabFocus : Qt::NoFocus);
}

void SettingsView::showContent()
{
    if (m_content) {
        // Taken out of the window at once; deleted once the event that led here is done.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = makeContent(m_selectedTab);
    m_content->setObjectName(QStringLiteral("tabContent"));
    m_rootLayout->addWidget(m_content, 1);
    // Only now can Tab lead from the bar into the content in its reading order.
    style::followReadingOrder(m_content);
}

QWidget* SettingsView::makeContent(int index)
{
    const TabContext context{m_configuration, *m_alerts, m_loginItem, m_projectActions, *m_folderPicker};
    const Tab& tab = index >= 0 && index < tabCount ? tabs[index] : tabs[0];
    return tab.make(context);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        queueApplyAppearance();
    }
}

void SettingsView::appearanceModeChanged()
{
    const AppearanceMode mode = m_configuration.appearanceMode();
    if (mode == m_appearanceMode)
        return;
    m_appearanceMode = mode;
    queueApplyAppearance();
}

void SettingsView::queueApplyAppearance()
{
    // Never inside the change that triggered it; the mode is read when the work runs.
    dispatch::onMain(this, [this] { applyAppearance(m_configuration.appearanceMode()); });
}
