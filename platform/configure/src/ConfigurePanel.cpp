/*
 * Shows a device's summary, network settings, channel names and clock on four tabs, and writes
 * back the network settings and the clock. All device access goes through Get and Set, which call
 * the host's callbacks. Refresh empties the fields and reads the summary first, then the other
 * records, and each successful read fills its tab and enables the button that depends on it. The
 * network record is kept as raw bytes in m_network, the base of the next save. Texts are looked up
 * by key, so RetranslateUi can renew the labels, buttons and headings whenever the language file
 * changes.
 */
#include "ConfigurePanel.h"

#include "OvrelSDK.h"

#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kSummaryCommand = 0;
constexpr int kSummarySize = sizeof(DEVICE_LOGIN_RESULT);
// Entries in the buffer for the channel name record, and so also the upper limit of m_nChannels.
constexpr int kChannelNames = 32;

// Offsets of the device clock record of command 47.
struct DeviceTime
{
    // Copied byte for byte from the front of the clock record, so the order and the 32-bit width
    // of these eight fields are the layout and must not change.
    int32_t year, month, day, weekday, hour, minute, second, daylightSaving;
};

// The length is bounded by N, so a field filled to its last byte without a terminating zero is
// still read correctly.
template <size_t N> QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

// Zeroing the whole field first removes the rest of a longer old value and leaves a terminator. At
// most N - 1 bytes are copied: a 16-byte field takes 15 and keeps its last byte zero.
template <size_t N> void SetField(char (&field)[N], const QString &text)
{
    const QByteArray utf8 = text.trimmed().toLatin1();
    std::memset(field, 0, N);
    std::memcpy(field, utf8.constData(), size_t(qMin(utf8.size(), int(N) - 1)));
}

// The label starts without text or parent. RetranslateUi finds it through the captions list and
// fills it from its textKey property; the form layout it is added to gives it a parent.
QLabel *Caption(QList<QLabel *> *captions, const char *key)
{
    auto *label = new QLabel;
    label->setProperty("textKey", QString::fromLatin1(key));
    captions->append(label);
    return label;
}

QLabel *Value(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit *Edit(const char *name, int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    edit->setMaximumWidth(220);
    return edit;
}

} // namespace

CConfigurePanel::CConfigurePanel(QWidget *host) : QWidget(host)
{
    setObjectName(QStringLiteral("ConfigurePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("m_tabs"));
    layout->addWidget(m_tabs);

    auto *device = new QWidget;
    auto *deviceForm = new QFormLayout(device);
    m_valChannels = Value("m_valChannels");
    m_valAlarmIn = Value("m_valAlarmIn");
    m_valAlarmOut = Value("m_valAlarmOut");
    m_valDigital = Value("m_valDigital");
    deviceForm->addRow(Caption(&m_captions, "Cfg.Video channels:"), m_valChannels);
    deviceForm->addRow(Caption(&m_captions, "Cfg.Digital channels:"), m_valDigital);
    deviceForm->addRow(Caption(&m_captions, "Cfg.Alarm inputs:"), m_valAlarmIn);
    deviceForm->addRow(Caption(&m_captions, "Cfg.Alarm outputs:"), m_valAlarmOut);
    // The tabs get no title here. RetranslateUi sets the titles by index, 0 to 3, so the order of
    // the addTab calls must match it.
    m_tabs->addTab(device, QString());

    auto *network = new QWidget;
    auto *networkForm = new QFormLayout(network);
    m_edIp = Edit("m_edIp", 15);
    m_edMask = Edit("m_edMask", 15);
    m_edGateway = Edit("m_edGateway", 15);
    m_edPort = Edit("m_edPort", 5);
    m_edPort->setValidator(new QIntValidator(1, 65535, m_edPort));
    m_btnSaveNet = new QPushButton;
    m_btnSaveNet->setObjectName(QStringLiteral("m_btnSaveNet"));
    m_btnSaveNet->setProperty("textKey", QStringLiteral("Cfg.Save"));
    networkForm->addRow(Caption(&m_captions, "Cfg.IP address:"), m_edIp);
    networkForm->addRow(Caption(&m_captions, "Cfg.Subnet mask:"), m_edMask);
    networkForm->addRow(Caption(&m_captions, "Cfg.Gateway:"), m_edGateway);
    networkForm->addRow(Caption(&m_captions, "Cfg.Port:"), m_edPort);
    networkForm->addRow(QString(), m_btnSaveNet);
    m_tabs->addTab(network, QString());

    auto *channels = new QWidget;
    auto *channelsLayout = new QVBoxLayout(channels);
    // Two columns, number and name; the rows are made by ReadChannelNames once the channel count
    // is known.
    m_tableChannels = new QTableWidget(0, 2);
    m_tableChannels->setObjectName(QStringLiteral("m_tableChannels"));
    m_tableChannels->verticalHeader()->hide();
    m_tableChannels->horizontalHeader()->setStretchLastSection(true);
    m_tableChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
    channelsLayout->addWidget(m_tableChannels);
    m_tabs->addTab(channels, QString());

    auto *time = new QWidget;
    auto *timeForm = new QFormLayout(time);
    m_valTime = Value("m_valTime");
    m_btnSyncTime = new QPushButton;
    m_btnSyncTime->setObjectName(QStringLiteral("m_btnSyncTime"));
    m_btnSyncTime->setProperty("textKey", QStringLiteral("Cfg.Set to this computer's time"));
    timeForm->addRow(Caption(&m_captions, "Cfg.Device time:"), m_valTime);
    timeForm->addRow(QString(), m_btnSyncTime);
    m_tabs->addTab(time, QString());

    auto *bottom = new QHBoxLayout;
    m_lbStatus = new QLabel;
    m_lbStatus->setObjectName(QStringLiteral("m_lbStatus"));
    m_btnRefresh = new QPushButton;
    m_btnRefresh->setObjectName(QStringLiteral("m_btnRefresh"));
    m_btnRefresh->setProperty("textKey", QStringLiteral("Cfg.Refresh"));
    bottom->addWidget(m_lbStatus, 1);
    bottom->addWidget(m_btnRefresh);
    layout->addLayout(bottom);

    for (QPushButton *button : {m_btnSaveNet, m_btnSyncTime})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_btnSaveNet, &QPushButton::clicked, this, &CConfigurePanel::slot_SaveNetwork);
    connect(m_btnSyncTime, &QPushButton::clicked, this, &CConfigurePanel::slot_SyncTime);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CConfigurePanel::Refresh);
    // Lets eventFilter see the host's resize events. The host is used without a check, so it must
    // not be null; Configure_Init refuses a null one.
    host->installEventFilter(this);
    // Must come after all widgets are built, as it touches the tabs, captions, buttons and table
    // header. ClearFields then leaves both write buttons disabled until a read succeeds.
    RetranslateUi();
    ClearFields();
}

// An empty name or a file that cannot be opened leaves the table of texts empty, and Translate
// then falls back to the keys.
void CConfigurePanel::SetLanguageFile(const QString &file)
{
    // Plain "key=text" lines of the group String; the keys hold spaces and colons, which the
    // INI reader of Qt would not keep as written.
    m_texts.clear();
    QFile in(file);
    if (!file.isEmpty() && in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&in);
        bool inStrings = false;
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            // Every line that starts with a bracket counts as a group header, so a group after
            // String switches the collecting off again.
            if (line.startsWith(QLatin1Char('['))) {
                inStrings = line.trimmed() == QLatin1String("[String]");
                continue;
            }
            // Splits at the first equals sign: a text may contain further ones, a key may not.
            // Nothing is trimmed, so spaces around the sign become part of the key or the text. A
            // line that begins with the sign has no key and is skipped.
            const int eq = line.indexOf(QLatin1Char('='));
            if (inStrings && eq > 0)
                m_texts.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    RetranslateUi();
}

// An empty text counts as missing. The fallback cuts the key after its first dot: for "Cfg.Save"
// the dot is at 3, so the rest from 4 gives "Save". A key without a dot gives -1 + 1 = 0 and comes
// back whole.
QString CConfigurePanel::Translate(const QString &key) const
{
    const QString text = m_texts.value(key);
    if (!text.isEmpty())
        return text;
    // Without a language file the English text after the family name stands.
    return key.mid(key.indexOf(QLatin1Char('.')) + 1);
}

void CConfigurePanel::RetranslateUi()
{
    m_tabs->setTabText(0, Translate(QStringLiteral("Cfg.Device")));
    m_tabs->setTabText(1, Translate(QStringLiteral("Cfg.Network")));
    m_tabs->setTabText(2, Translate(QStringLiteral("Cfg.Channel names")));
    m_tabs->setTabText(3, Translate(QStringLiteral("Cfg.Time")));
    for (QLabel *label : std::as_const(m_captions))
        label->setText(Translate(label->property("textKey").toString()));
    for (QPushButton *button : {m_btnSaveNet, m_btnSyncTime, m_btnRefresh})
        button->setText(Translate(button->property("textKey").toString()));
    m_tableChannels->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Cfg.Channel")), Translate(QStringLiteral("Cfg.Name"))});
}

// Nothing is read from the device here; the new callbacks serve from the next Get or Set on.
void CConfigurePanel::SetCallbacks(CONFIGURE_GET_CALLBACK get, CONFIGURE_SET_CALLBACK set,
                                   void *user)
{
    m_get = get;
    m_set = set;
    m_user = user;
}

// No size is passed along, so out must have room for the full record of the command. Without a
// callback the result is -1, which callers treat like any other failed read.
int CConfigurePanel::Get(int command, int channel, void *out)
{
    return m_get ? m_get(command, channel, nullptr, out, m_user, 0) : -1;
}

// The record may be null, as slot_SyncTime passes it for the clock. Without a callback the result
// is -1.
int CConfigurePanel::Set(int command, int channel, void *in)
{
    return m_set ? m_set(command, channel, in, m_user, 0) : -1;
}

// Takes a text key, not a finished text. The error property records the outcome beside the colour,
// so it can be queried without parsing the style sheet.
void CConfigurePanel::ShowStatus(const QString &key, bool error)
{
    m_lbStatus->setProperty("error", error);
    m_lbStatus->setStyleSheet(error ? QStringLiteral("color:#ff6060;") : QString());
    m_lbStatus->setText(Translate(key));
}

// Brings back the state before any read. The emptied m_network makes slot_SaveNetwork return at
// once, and the disabled buttons come back only with ReadNetwork and ReadTime.
void CConfigurePanel::ClearFields()
{
    for (QLabel *label : {m_valChannels, m_valAlarmIn, m_valAlarmOut, m_valDigital, m_valTime})
        label->clear();
    for (QLineEdit *edit : {m_edIp, m_edMask, m_edGateway, m_edPort})
        edit->clear();
    m_tableChannels->setRowCount(0);
    m_network.clear();
    m_nChannels = 0;
    m_btnSaveNet->setEnabled(false);
    m_btnSyncTime->setEnabled(false);
}

void CConfigurePanel::ClearStatus()
{
    // The line tells the outcome of the last action that ended: while another one runs (the host
    // may wait for the device, or ask the operator to correct a field first) it tells nothing.
    m_lbStatus->setProperty("error", false);
    m_lbStatus->setStyleSheet(QString());
    m_lbStatus->clear();
}

void CConfigurePanel::Refresh()
{
    ClearStatus();
    // Cleared before reading, so that a record which fails now does not leave the values of an
    // earlier read on display.
    ClearFields();
    // Comes first because ReadChannelNames needs the m_nChannels set here. If the summary fails,
    // the other records are not asked for.
    if (!ReadSummary()) {
        ShowStatus(QStringLiteral("Cfg.No device chosen"), true);
        return;
    }
    // Each record is read on its own: a device that refuses one still shows the others.
    bool ok = ReadNetwork();
    // The call stands to the left of && on purpose: with ok first, a failed network read would
    // short-circuit and the names would not be read at all.
    ok = ReadChannelNames() && ok;
    ok = ReadTime() && ok;
    ShowStatus(ok ? QStringLiteral("Cfg.Loaded") : QStringLiteral("Cfg.Read failed"), !ok);
}

bool CConfigurePanel::ReadSummary()
{
    DEVICE_LOGIN_RESULT summary{};
    if (Get(kSummaryCommand, 0, &summary) != 0)
        return false;
    // The table is limited to the 32 names of the buffer while the label shows the device's own
    // figure: for 64 channels the label says 64 and the table gets 32 rows. A negative count
    // becomes 0.
    m_nChannels = qBound(0, int(summary.totalChannel), kChannelNames);
    m_valChannels->setText(QString::number(summary.totalChannel));
    m_valDigital->setText(QString::number(summary.digitChannel));
    m_valAlarmIn->setText(QString::number(summary.alarmChannel));
    m_valAlarmOut->setText(QString::number(summary.countB));
    return true;
}

bool CConfigurePanel::ReadNetwork()
{
    Zelm_NET_CONFIGURE net{};
    if (Get(DEV_CONFIG_NETWORK, -1, &net) != 0)
        return false;
    // The whole record is kept, not just the four fields shown, because a save sends all of it
    // back.
    m_network.assign(reinterpret_cast<const unsigned char *>(&net),
                     reinterpret_cast<const unsigned char *>(&net) + sizeof net);
    m_edIp->setText(FieldText(net.ip));
    m_edMask->setText(FieldText(net.mask));
    m_edGateway->setText(FieldText(net.gateway));
    m_edPort->setText(QString::number(net.port));
    m_btnSaveNet->setEnabled(true);
    return true;
}

bool CConfigurePanel::ReadChannelNames()
{
    // Always room for all 32 entries, whatever the channel count, since the callback is not told
    // how large the buffer is.
    std::vector<CHANNEL_NAME_INFO> names(kChannelNames);
    if (Get(DEV_CONFIG_CHANNEL_NAME, -1, names.data()) != 0)
        return false;
    // The rows must exist before setItem can place anything in them. The table owns the items and
    // deletes them when the rows go.
    m_tableChannels->setRowCount(m_nChannels);
    for (int i = 0; i < m_nChannels; ++i) {
        m_tableChannels->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        m_tableChannels->setItem(i, 1, new QTableWidgetItem(FieldText(names[size_t(i)].name)));
    }
    m_tableChannels->resizeColumnToContents(0);
    return true;
}

bool CConfigurePanel::ReadTime()
{
    // Sized for the full record, though only the part that DeviceTime covers is used below.
    std::vector<unsigned char> record(DEV_CONFIG_DEVICE_TIME_SIZE, 0);
    if (Get(DEV_CONFIG_DEVICE_TIME, 0, record.data()) != 0)
        return false;
    DeviceTime t;
    // A copy rather than a cast of the pointer, as the byte buffer holds no DeviceTime object.
    std::memcpy(&t, record.data(), sizeof t);
    // Zero-padded decimal numbers: year 2024, month 3, day 5, 7 hours, 8 minutes and 9 seconds
    // read "2024-03-05 07:08:09".
    m_valTime->setText(QStringLiteral("%1-%2-%3 %4:%5:%6")
                           .arg(t.year, 4, 10, QLatin1Char('0'))
                           .arg(t.month, 2, 10, QLatin1Char('0'))
                           .arg(t.day, 2, 10, QLatin1Char('0'))
                           .arg(t.hour, 2, 10, QLatin1Char('0'))
                           .arg(t.minute, 2, 10, QLatin1Char('0'))
                           .arg(t.second, 2, 10, QLatin1Char('0')));
    m_btnSyncTime->setEnabled(true);
    return true;
}

void CConfigurePanel::slot_SaveNetwork()
{
    // Empty until ReadNetwork succeeds. Without a record as the base, the fields not shown would
    // have no values to send.
    if (m_network.size() != sizeof(Zelm_NET_CONFIGURE))
        return;
    // The record as read, with the four edited fields: what the device does not show here
    // (MAC, interface flags) goes back unchanged.
    Zelm_NET_CONFIGURE net;
    std::memcpy(&net, m_network.data(), sizeof net);
    SetField(net.ip, m_edIp->text());
    SetField(net.mask, m_edMask->text());
    SetField(net.gateway, m_edGateway->text());
    net.port = m_edPort->text().toInt();
    ClearStatus();
    const int result = Set(DEV_CONFIG_NETWORK, -1, &net);
    if (result != 0) {
        // The fields stay as typed for a correction.
        ShowStatus(result == CONFIGURE_NOT_SENT ? QStringLiteral("Cfg.Not sent")
                                                : QStringLiteral("Cfg.Save failed"),
                   true);
        return;
    }
    // Only an accepted record becomes the new base. After a failure m_network still holds the last
    // one read or saved, and the next attempt starts from that.
    m_network.assign(reinterpret_cast<const unsigned char *>(&net),
                     reinterpret_cast<const unsigned char *>(&net) + sizeof net);
    ShowStatus(QStringLiteral("Cfg.Saved"), false);
}

void CConfigurePanel::slot_SyncTime()
{
    // The device takes this computer's clock; the record read afterwards shows the result.
    ClearStatus();
    // No record goes along: the host's callback receives a null pointer for this command.
    if (Set(DEV_CONFIG_DEVICE_TIME, 0, nullptr) != 0) {
        ShowStatus(QStringLiteral("Cfg.Save failed"), true);
        return;
    }
    // Its result is not used: the status below speaks of the setting alone, and if this read fails
    // the label keeps the time shown before.
    ReadTime();
    ShowStatus(QStringLiteral("Cfg.Saved"), false);
}

// The area is in the host's coordinates. Raising puts the panel above its sibling widgets, which
// matters only while it is shown.
void CConfigurePanel::Place(const QRect &area, bool show)
{
    setGeometry(area);
    setVisible(show);
    if (show)
        raise();
}

bool CConfigurePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The panel covers its host: it follows the host's size between two placements.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
    // The base class returns false, so the host still handles its own resize event.
    return QWidget::eventFilter(watched, event);
}
