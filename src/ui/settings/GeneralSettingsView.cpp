// SPDX-License-Identifier: MIT
#include "settings/GeneralSettingsView.h"

#include "config/Configuration.h"
#include "platform/LoginItem.h"
#include "settings/AlertPresenter.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

// The three cached values are snapshots from the configuration, taken before any connection; the
// change handlers compare against them to tell a real change from a repeated one.
GeneralSettingsView::GeneralSettingsView(Configuration& configuration, LoginItem& loginItem,
                                         AlertPresenter& alerts, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_loginItem(loginItem)
    , m_alerts(alerts)
    , m_scanInterval(configuration.scanInterval())
    , m_enableNotifications(configuration.enableNotifications())
    , m_enableDockerIntegration(configuration.enableDockerIntegration())
{
    using namespace style;

    QVBoxLayout* inner =
        headedSections(pageColumn(this), QStringLiteral("Monitoring Settings"),
                       QStringLiteral("Configure how Tarnwick+ monitors your system for running processes."));

    QGroupBox* box = groupBox();
    QVBoxLayout* items = column(box, standardInset, 12);
    inner->addWidget(box);

    items->addLayout(intervalLine());
    items->addWidget(new Divider);
    items->addLayout(switchColumn());

    // The fields are filled before their signals are connected, so putting in the stored values
    // writes nothing back to the configuration.
    showScanInterval();
    m_notificationsSwitch->setChecked(m_enableNotifications);
    m_dockerSwitch->setChecked(m_enableDockerIntegration);
    // The login switch reflects the login item, not the configuration, and is read again every
    // time the tab is shown.
    showLoginItem();

    // Return and focus loss both end an edit.
    connect(m_scanIntervalField, &QLineEdit::editingFinished, this, &GeneralSettingsView::commitScanInterval);
    // The switches write straight to the configuration; saving happens in switchesChanged once the
    // configuration reports the change.
    connect(m_notificationsSwitch, &QCheckBox::toggled, this,
            [this](bool on) { m_configuration.setEnableNotifications(on); });
    connect(m_dockerSwitch, &QCheckBox::toggled, this,
            [this](bool on) { m_configuration.setEnableDockerIntegration(on); });
    connect(m_loginSwitch, &QCheckBox::toggled, this, &GeneralSettingsView::loginSwitchToggled);

    connect(&m_configuration, &Configuration::scanIntervalChanged, this,
            &GeneralSettingsView::scanIntervalChanged);
    connect(&m_configuration, &Configuration::enableNotificationsChanged, this,
            &GeneralSettingsView::switchesChanged);
    connect(&m_configuration, &Configuration::enableDockerIntegrationChanged, this,
            &GeneralSettingsView::switchesChanged);
    style::followReadingOrder(this);
}

QHBoxLayout* GeneralSettingsView::intervalLine()
{
    using namespace style;
    auto* line = new QHBoxLayout;
    line->setSpacing(defaultSpacing);
    auto* intervalText = new QVBoxLayout;
    intervalText->setSpacing(4);
    intervalText->addWidget(headline(QStringLiteral("Scan Interval")));
    intervalText->addWidget(caption(QStringLiteral("How often to check for running processes")));
    line->addLayout(intervalText);
    line->addStretch(1);
    // The field is named "scanIntervalField" so that it can be found by object name.
    m_scanIntervalField = textField(QStringLiteral("5"), QStringLiteral("scanIntervalField"), 60);
    // The unit is a separate label beside the field, so it is also given to the field as its
    // accessible description.
    m_scanIntervalField->setAccessibleName(QStringLiteral("Scan Interval"));
    m_scanIntervalField->setAccessibleDescription(QStringLiteral("seconds"));
    line->addWidget(m_scanIntervalField);
    line->addWidget(label(QStringLiteral("seconds"), TextStyle::body, true));
    return line;
}

QVBoxLayout* GeneralSettingsView::switchColumn()
{
    using namespace style;
    auto* switches = new QVBoxLayout;
    switches->setSpacing(8);
    m_notificationsSwitch =
        new Switch(QStringLiteral("Enable Notifications"),
                   QStringLiteral("Show system notifications when processes are detected"));
    m_notificationsSwitch->setObjectName(QStringLiteral("notificationsSwitch"));
    m_dockerSwitch = new Switch(QStringLiteral("Docker Integration"),
                                QStringLiteral("Monitor Docker containers alongside system processes"));
    m_dockerSwitch->setObjectName(QStringLiteral("dockerSwitch"));
    m_loginSwitch = new Switch(QStringLiteral("Start at Login"),
                               QStringLiteral("Open Tarnwick+ in the status bar when you log in"));
    m_loginSwitch->setObjectName(QStringLiteral("loginSwitch"));
    switches->addWidget(m_notificationsSwitch);
    switches->addWidget(m_dockerSwitch);
    switches->addWidget(m_loginSwitch);
    return switches;
}

// Parses with the field's own locale, so "2,5" in a locale whose decimal separator is the comma
// gives 2.5; text such as "abc" fails to parse and is not stored.
void GeneralSettingsView::commitScanInterval()
{
    bool ok = false;
    const double value = m_scanIntervalField->locale().toDouble(m_scanIntervalField->text(), &ok);
    // Infinity and NaN parse but are no interval; they are refused like any other non-number.
    if (ok && std::isfinite(value))
        m_configuration.setScanInterval(value);
    // Runs whether or not the value was taken: text that was refused goes back to the stored
    // interval, and an accepted "5.0" is shown as "5".
    showScanInterval();
}

void GeneralSettingsView::showScanInterval()
{
    // Shortest form without exponent: 5 shows as 5, 2.5 as 2.5 (2,5 where the comma is the
    // decimal separator).
    m_scanIntervalField->setText(m_scanIntervalField->locale().toString(m_configuration.scanInterval(), 'f',
                                                                        QLocale::FloatingPointShortest));
}

// An exact comparison with the last value seen; only a real change redraws the field and saves
// settings.
void GeneralSettingsView::scanIntervalChanged()
{
    const double value = m_configuration.scanInterval();
    if (value == m_scanInterval)
        return;
    m_scanInterval = value;
    showScanInterval();
    m_configuration.saveSettings();
}

// One handler serves both switch signals and compares both values, so it saves when either one
// changed and does nothing when neither did.
void GeneralSettingsView::switchesChanged()
{
    const bool notifications = m_configuration.enableNotifications();
    const bool docker = m_configuration.enableDockerIntegration();
    if (notifications == m_enableNotifications && docker == m_enableDockerIntegration)
        return;
    m_enableNotifications = notifications;
    m_enableDockerIntegration = docker;
    // Shows a change made elsewhere; a switch set to its own state emits nothing.
    m_notificationsSwitch->setChecked(notifications);
    m_dockerSwitch->setChecked(docker);
    m_configuration.saveSettings();
}

// The switch's new state is a request: if setEnabled fails, an alert with the login item's error
// is shown, and showLoginItem then puts the switch back to the state the login item actually has.
void GeneralSettingsView::loginSwitchToggled(bool on)
{
    QString error;
    if (!m_loginItem.setEnabled(on, &error)) {
        const QString message = on ? QStringLiteral("Could not set up the start at login: %1").arg(error)
                                   : QStringLiteral("Could not turn off the start at login: %1").arg(error);
        // Nothing needs to happen once the alert is dismissed, so the callback is empty.
        m_alerts.show(this, QStringLiteral("Start at Login"), message, [] {});
    }
    showLoginItem();
}

// The signal blocker keeps setChecked from emitting toggled, which would call loginSwitchToggled
// and ask the login item to change again.
void GeneralSettingsView::showLoginItem()
{
    const QSignalBlocker quiet(m_loginSwitch);
    m_loginSwitch->setChecked(m_loginItem.isEnabled());
}

// Reads the login item's state each time the tab is shown, not only when it is built.
void GeneralSettingsView::showEvent(QShowEvent* event)
{
    showLoginItem();
    QWidget::showEvent(event);
}

// After a locale change the field is formatted again, so its decimal separator matches the locale
// that commitScanInterval parses with.
void GeneralSettingsView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        showScanInterval();
    QWidget::changeEvent(event);
}
