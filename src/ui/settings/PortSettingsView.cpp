// SPDX-License-Identifier: MIT
#include "settings/PortSettingsView.h"

#include "config/Configuration.h"
#include "config/StoredSettings.h"
#include "platform/TextRules.h"
#include "settings/AlertPresenter.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

using storedsettings::isPort;
using storedsettings::kHighestPort;
using storedsettings::kLowestPort;

// Shared by the entry lists and the Add Port Range box, both of which pass it to style::column, so
// their contents start at the same inset.
constexpr int listInset = 8;

// Swaps a list's content for a fresh one. The old one leaves the window at once and is
// deleted later, since the click that caused the change may come from one of its buttons.
// Keyboard focus on one of its buttons goes to `focusAfter` rather than wherever Qt's
// focus chain leads.
void replaceList(QVBoxLayout* box, QWidget*& current, QWidget* fresh, QWidget* focusAfter)
{
    // Null on the first call for each list, since the members start null; then the fresh list is
    // only added.
    if (current) {
        // Checked before the old list goes: once hidden, a focused trash button inside it would
        // hand the focus on by itself. Focus anywhere else in the window stays where it is.
        if (current->isAncestorOf(current->window()->focusWidget()))
            focusAfter->setFocus(Qt::OtherFocusReason);
        current->hide();
        // Detaching at once takes the old list out of the box's layout and out of the window, so
        // the fresh list never shows beside it while deletion waits for the event loop.
        current->setParent(nullptr);
        current->deleteLater();
    }
    // Updates the caller's member through the reference, so the next call finds and removes this
    // list.
    current = fresh;
    box->addWidget(fresh);
}

// A section of the page: a headline, a caption where `note` is given, then the section's content.
QVBoxLayout* sectionColumn(QWidget* section, const QString& title, const QString& note = {})
{
    // The returned column is the section's own layout; callers add their content below the
    // headline and the optional caption.
    QVBoxLayout* result = style::column(section, 0, 12);
    result->addWidget(style::headline(title));
    // The default empty note leaves the caption out, as the Quick Setup section does.
    if (!note.isEmpty())
        result->addWidget(style::caption(note));
    return result;
}

// A box in the section for a list of rows, edge to edge; the list goes in the column returned.
QVBoxLayout* listBox(QVBoxLayout* section)
{
    QGroupBox* box = style::groupBox();
    auto* result = new QVBoxLayout(box);
    // No margins, so rows and dividers run to the box's edges; the list's own spacing comes from
    // listInset.
    result->setContentsMargins(0, 0, 0, 0);
    section->addWidget(box);
    return result;
}

// Shown in place of the rows while a list has no entries. The label takes `objectName`, so it can
// be looked up by name just like the row labels.
QWidget* emptyListText(const QString& text, const QString& objectName)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    style::setInsets(layout, style::standardInset);
    QLabel* message = style::label(text, style::TextStyle::body, true);
    message->setObjectName(objectName);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    return holder;
}

// One entry of a list: its text, the object names of its label and trash button, and what
// the trash button does.
struct ListEntry
{
    QString text;
    QString labelName;
    QString removeName;
    QString removeAccessibleName; // what a screen reader says for the trash button
    // Run on each click of the row's trash button; the callers capture the view, together with an
    // index or a port.
    std::function<void()> remove;
};

// The rows of a list: symbol, text, flexible space, trash button; `dividers` draws a line
// between rows. The trash buttons act while `context` lives.
QWidget* entryList(const QList<ListEntry>& entries, const QString& symbol, style::Color symbolColor,
                   bool dividers, QObject* context)
{
    auto* list = new QWidget;
    QVBoxLayout* rows = style::column(list, listInset, 8);
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const ListEntry& entry = entries[index];
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(style::defaultSpacing);
        row->addWidget(style::symbolLabel(symbol, symbolColor));
        QLabel* text = style::label(entry.text);
        text->setObjectName(entry.labelName);
        row->addWidget(text);
        row->addStretch(1);
        QToolButton* trash =
            style::symbolButton(QStringLiteral("trash"), style::Color::red, entry.removeName);
        trash->setToolTip(QStringLiteral("Remove"));
        trash->setAccessibleName(entry.removeAccessibleName);
        // With `context` as receiver, Qt drops the connection once `context` is destroyed, so a
        // late click never reaches a deleted view.
        QObject::connect(trash, &QToolButton::clicked, context, entry.remove);
        row->addWidget(trash);
        rows->addLayout(row);
        // Only between rows: three entries get dividers after the first and the second, two in
        // all, and none after the last.
        if (dividers && index < entries.size() - 1)
            rows->addWidget(new style::Divider);
    }
    return list;
}

} // namespace

// Builds the three sections top to bottom, then draws both lists from the configuration and sets
// up the Add buttons. From then on the lists redraw only through the configuration's change
// signals.
PortSettingsView::PortSettingsView(Configuration& configuration, AlertPresenter& alerts, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_alerts(alerts)
{
    QVBoxLayout* sections = style::scrollingPage(this, QStringLiteral("portsScrollArea"));
    // Found by the name given to style::scrollingPage; addDone reads and restores this scroll
    // area's position.
    m_page = findChild<QScrollArea*>(QStringLiteral("portsScrollArea"));
    sections->addWidget(makeRangesSection());
    sections->addWidget(new style::Divider);
    sections->addWidget(makeIgnoredSection());
    sections->addWidget(makeQuickSetupSection());
    sections->addStretch(1);

    // None of the add and remove methods redraws a list itself. The on-screen lists follow the
    // configuration through these two signals, which is what makes replaceList run after each
    // change.
    connect(&m_configuration, &Configuration::monitoredPortRangesChanged, this,
            &PortSettingsView::showRanges);
    connect(&m_configuration, &Configuration::ignoredPortsChanged, this, &PortSettingsView::showIgnoredPorts);
    // Runs after every section exists, because replaceList may move the focus to m_startPortField
    // or m_ignoredPortField.
    showRanges();
    showIgnoredPorts();
    // All fields start empty, so this first call disables all three Add buttons.
    fieldsEdited();
}

QWidget* PortSettingsView::makeRangesSection()
{
    using namespace style;
    auto* section = new QWidget;
    QVBoxLayout* layout =
        sectionColumn(section, QStringLiteral("Monitored Port Ranges"),
                      QStringLiteral("Define which ports or port ranges to monitor for running processes."));

    m_rangesBox = listBox(layout);

    QGroupBox* addBox = groupBox(QStringLiteral("Add Port Range"));
    QVBoxLayout* lines = column(addBox, listInset, 12);

    m_startPortField = textField(QStringLiteral("Start Port"), QStringLiteral("startPortField"), 100);
    m_endPortField = textField(QStringLiteral("End Port"), QStringLiteral("endPortField"), 100);
    m_addRangeButton = pushButton(QStringLiteral("Add Range"), QStringLiteral("addRangeButton"));
    lines->addLayout(row({m_startPortField, label(QStringLiteral("to")), m_endPortField, m_addRangeButton},
                         RowAlignment::centred));

    QLabel* orText = caption(QStringLiteral("OR"));
    orText->setAlignment(Qt::AlignCenter);
    lines->addWidget(orText);

    m_singlePortField = textField(QStringLiteral("Single Port"), QStringLiteral("singlePortField"), 100);
    m_addPortButton = pushButton(QStringLiteral("Add Port"), QStringLiteral("addPortButton"));
    lines->addLayout(row({m_singlePortField, m_addPortButton}, RowAlignment::centred));
    layout->addWidget(addBox);

    // Any edit re-evaluates all three Add buttons, not only the one that belongs to the edited
    // field.
    for (QLineEdit* field : {m_startPortField, m_endPortField, m_singlePortField})
        connect(field, &QLineEdit::textChanged, this, &PortSettingsView::fieldsEdited);
    // Both range fields lead to Add Range, so Return in either one tries the whole range.
    pressOnReturn(m_startPortField, m_addRangeButton);
    pressOnReturn(m_endPortField, m_addRangeButton);
    pressOnReturn(m_singlePortField, m_addPortButton);
    connect(m_addRangeButton, &QPushButton::clicked, this, &PortSettingsView::addPortRange);
    connect(m_addPortButton, &QPushButton::clicked, this, &PortSettingsView::addSinglePort);
    return section;
}

QWidget* PortSettingsView::makeIgnoredSection()
{
    using namespace style;
    auto* section = new QWidget;
    QVBoxLayout* layout =
        sectionColumn(section, QStringLiteral("Ignored Ports"),
                      QStringLiteral("Ports that should be excluded from monitoring (e.g., system ports)."));

    m_ignoredBox = listBox(layout);

    m_ignoredPortField = textField(QStringLiteral("Port Number"), QStringLiteral("ignoredPortField"), 100);
    m_ignoredPortField->setAccessibleName(QStringLiteral("Ignored Port Number"));
    m_addIgnoredPortButton =
        pushButton(QStringLiteral("Add Ignored Port"), QStringLiteral("addIgnoredPortButton"));
    layout->addLayout(row({m_ignoredPortField, m_addIgnoredPortButton}, RowAlignment::leading));

    connect(m_ignoredPortField, &QLineEdit::textChanged, this, &PortSettingsView::fieldsEdited);
    style::pressOnReturn(m_ignoredPortField, m_addIgnoredPortButton);
    connect(m_addIgnoredPortButton, &QPushButton::clicked, this, &PortSettingsView::addIgnoredPort);
    return section;
}

QWidget* PortSettingsView::makeQuickSetupSection()
{
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionColumn(section, QStringLiteral("Quick Setup"));

    QPushButton* development = style::pushButton(QStringLiteral("Development Ports (3000-9999)"),
                                                 QStringLiteral("developmentPortsButton"));
    QPushButton* web =
        style::pushButton(QStringLiteral("Web Ports (80, 443, 8080)"), QStringLiteral("webPortsButton"));
    QPushButton* reset =
        style::pushButton(QStringLiteral("Reset to Defaults"), QStringLiteral("resetDefaultsButton"));
    layout->addLayout(style::row({development, web, reset}, style::RowAlignment::leading));

    connect(development, &QPushButton::clicked, this, &PortSettingsView::addDevelopmentPorts);
    connect(web, &QPushButton::clicked, this, &PortSettingsView::addWebPorts);
    connect(reset, &QPushButton::clicked, this, &PortSettingsView::resetPortDefaults);
    return section;
}

void PortSettingsView::showRanges()
{
    const QList<PortRange> ranges = m_configuration.monitoredPortRanges();
    QList<ListEntry> entries;
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        const PortRange& range = ranges[index];
        // Equal bounds read as one port: {80, 80} gives "Port 80", while {3000, 9999} gives "Ports
        // 3000 - 9999". The spoken name uses an en dash instead.
        entries.append(
            {range.lowerBound == range.upperBound
                 ? QStringLiteral("Port %1").arg(range.lowerBound)
                 : QStringLiteral("Ports %1 - %2").arg(range.lowerBound).arg(range.upperBound),
             QStringLiteral("portRangeLabel%1").arg(index),
             QStringLiteral("removePortRangeButton%1").arg(index),
             range.lowerBound == range.upperBound
                 ? QStringLiteral("Delete port %1").arg(range.lowerBound)
                 : QStringLiteral("Delete range %1–%2").arg(range.lowerBound).arg(range.upperBound),
             [this, index] { m_configuration.removePortRange(index); }});
    }
    // If a focused trash button disappears with the old rows, the keyboard lands on the Start Port
    // field.
    replaceList(m_rangesBox, m_rangesList,
                entries.isEmpty()
                    ? emptyListText(QStringLiteral("No port ranges configured. Add ranges below."),
                                    QStringLiteral("noPortRangesLabel"))
                    : entryList(entries, QStringLiteral("network"), style::Color::blue, true, this),
                m_startPortField);
    // New trash buttons were created, so the Tab order is rebuilt to follow the page's layouts
    // again.
    style::followReadingOrder(this);
}

void PortSettingsView::showIgnoredPorts()
{
    const QSet<qint64> portSet = m_configuration.ignoredPorts();
    // The set has no order, so it is sorted for display: {443, 22, 80} shows as 22, 80, 443.
    QList<qint64> ports(portSet.cbegin(), portSet.cend());
    std::sort(ports.begin(), ports.end());
    QList<ListEntry> entries;
    for (qsizetype index = 0; index < ports.size(); ++index) {
        const qint64 port = ports[index];
        entries.append({QStringLiteral("Port %1").arg(port), QStringLiteral("ignoredPortLabel%1").arg(index),
                        QStringLiteral("removeIgnoredPortButton%1").arg(index),
                        QStringLiteral("Delete ignored port %1").arg(port),
                        [this, port] { removeIgnoredPort(port); }});
    }
    replaceList(m_ignoredBox, m_ignoredList,
                entries.isEmpty()
                    ? emptyListText(QStringLiteral("No ignored ports configured."),
                                    QStringLiteral("noIgnoredPortsLabel"))
                    : entryList(entries, QStringLiteral("eye.slash"), style::Color::orange, false, this),
                m_ignoredPortField);
    style::followReadingOrder(this);
}

QString PortSettingsView::newPortRangeStart() const
{
    return m_startPortField->text();
}

QString PortSettingsView::newPortRangeEnd() const
{
    return m_endPortField->text();
}

QString PortSettingsView::newSinglePort() const
{
    return m_singlePortField->text();
}

QString PortSettingsView::newIgnoredPort() const
{
    return m_ignoredPortField->text();
}

void PortSettingsView::fieldsEdited()
{
    // Only an empty field disables; a field of spaces is text, and the check reports it.
    m_addRangeButton->setEnabled(!newPortRangeStart().isEmpty() && !newPortRangeEnd().isEmpty());
    // Only an empty field disables its button; anything else is left for checkedPort or
    // addPortRange to judge.
    m_addPortButton->setEnabled(!newSinglePort().isEmpty());
    m_addIgnoredPortButton->setEnabled(!newIgnoredPort().isEmpty());
}

void PortSettingsView::reportError(const QString& message)
{
    // Kept for the public getters; the flag stays true until the alert's completion callback runs.
    m_portRangeErrorMessage = message;
    m_showingPortRangeError = true;
    // The QPointer lets the callback run safely even if the view was destroyed while the alert was
    // still open.
    m_alerts.show(this, QStringLiteral("Invalid Port Range"), message, [view = QPointer(this)] {
        if (view)
            view->m_showingPortRangeError = false;
    });
}

void PortSettingsView::addPortRange()
{
    // Both fields are parsed before any check, so one bad field gives the same message as two.
    const std::optional<qint64> start = text::parseInteger(newPortRangeStart());
    const std::optional<qint64> end = text::parseInteger(newPortRangeEnd());
    if (!start || !end) {
        reportError(QStringLiteral("Please enter valid port numbers."));
        return;
    }
    // Order is checked before bounds: "70000" to "5" reports the order message, while "5" to
    // "70000" passes the order check and fails the bounds check.
    if (*end < *start) {
        reportError(QStringLiteral("Start port must be less than or equal to end port."));
        return;
    }
    if (!isPort(*start) || !isPort(*end)) {
        reportError(
            QStringLiteral("Port numbers must be between %1 and %2.").arg(kLowestPort).arg(kHighestPort));
        return;
    }
    // Reached only when all three checks pass; every early return leaves both fields as typed.
    appendRange({*start, *end});
    addDone(m_startPortField, {m_startPortField, m_endPortField});
}

// Shared by the single-port and ignored-port adds, so both show the same messages for the same
// text.
std::optional<qint64> PortSettingsView::checkedPort(const QString& text)
{
    const std::optional<qint64> port = text::parseInteger(text);
    if (!port) {
        reportError(QStringLiteral("Please enter a valid port number."));
        return std::nullopt;
    }
    if (!isPort(*port)) {
        reportError(
            QStringLiteral("Port number must be between %1 and %2.").arg(kLowestPort).arg(kHighestPort));
        return std::nullopt;
    }
    return port;
}

void PortSettingsView::appendRange(const PortRange& range)
{
    // A read-modify-write on a copy: the whole list is handed back and then saved.
    QList<PortRange> ranges = m_configuration.monitoredPortRanges();
    ranges.append(range);
    m_configuration.setMonitoredPortRanges(ranges);
    m_configuration.saveSettings();
}

void PortSettingsView::addDone(QLineEdit* typing, std::initializer_list<QLineEdit*> cleared)
{
    // Emptied fields disable their Add button. Were that button focused (it was just
    // clicked), Qt would pass the focus down the chain and scroll the page to wherever it
    // lands; so the focus goes back to the field first.
    const int scrolled = m_page->verticalScrollBar()->value();
    typing->setFocus(Qt::OtherFocusReason);
    for (QLineEdit* field : cleared)
        field->clear();
    // Put back after the fields are cleared, undoing any scrolling that setFocus or the disabled
    // button caused.
    m_page->verticalScrollBar()->setValue(scrolled);
}

void PortSettingsView::addSinglePort()
{
    const std::optional<qint64> port = checkedPort(newSinglePort());
    if (!port)
        return;
    // A single port is stored as a range with equal bounds, which showRanges then lists as "Port
    // N".
    appendRange({*port, *port});
    addDone(m_singlePortField, {m_singlePortField});
}

void PortSettingsView::addIgnoredPort()
{
    const std::optional<qint64> port = checkedPort(newIgnoredPort());
    if (!port)
        return;
    QSet<qint64> ports = m_configuration.ignoredPorts();
    // Inserting a port that is already in the set changes nothing in it, though the set is still
    // saved.
    ports.insert(*port);
    m_configuration.setIgnoredPorts(ports);
    m_configuration.saveSettings();
    addDone(m_ignoredPortField, {m_ignoredPortField});
}

void PortSettingsView::removeIgnoredPort(qint64 port)
{
    QSet<qint64> ports = m_configuration.ignoredPorts();
    // Removing an absent port leaves the set as it was.
    ports.remove(port);
    m_configuration.setIgnoredPorts(ports);
    m_configuration.saveSettings();
}

void PortSettingsView::addDevelopmentPorts()
{
    // Added like a typed range, with no checks: the bounds are fixed and lie within the port
    // range.
    appendRange({3000, 9999});
}

void PortSettingsView::addWebPorts()
{
    // Three separate changes, each saved on its own.
    for (const qint64 port : {80, 443, 8080})
        appendRange({port, port});
}

void PortSettingsView::resetPortDefaults()
{
    // Both lists are replaced before the single save that covers them.
    m_configuration.setMonitoredPortRanges(Configuration::defaultPortRanges());
    m_configuration.setIgnoredPorts(Configuration::defaultIgnoredPorts());
    m_configuration.saveSettings();
}
