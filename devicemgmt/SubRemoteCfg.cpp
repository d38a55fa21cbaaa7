#include "devicemgmt/SubRemoteCfg.h"
#include "ui_SubRemoteCfg.h"

#include "Configure.h"
#include "OvrelSDK.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "store/DataCenter.h"
#include "widgets/FieldName.h"
#include "widgets/TipsDlg.h"

#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>
#include <QTimer>

#include <cstring>

namespace {

int GetCallback(int command, int channel, void *in, void *out, void *user, int subIndex)
{
    return user ? static_cast<CSubRemoteCfg *>(user)->GetConfig(command, channel, in, out, subIndex)
                : 0;
}

int SetCallback(int command, int channel, void *in, void *user, int subIndex)
{
    return user ? static_cast<CSubRemoteCfg *>(user)->SetConfig(command, channel, in, subIndex) : 0;
}

QString Tr(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// A field's name as the panel's label shows it, without its colon.
QString FieldName(const char *labelKey)
{
    return FieldNameFromLabel(Tr(QString::fromLatin1(labelKey)));
}

// The text of a fixed field, byte by byte: anything outside ASCII fails the address check.
template <std::size_t N> QString FieldLatin1(const char (&field)[N])
{
    return QString::fromLatin1(field, int(qstrnlen(field, N)));
}

// "Remote configuration: Gate NVR (192.168.1.20:37777)"; the bare caption for an unknown device.
QString DeviceCaption(long deviceId)
{
    const QString caption = CInitLanguage::GetInstance()->Translate(
        QStringLiteral("Dev.Remote configuration of the device"));
    DEVICE_INFO device;
    if (deviceId == 0 || !CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return caption;
    const QString address =
        QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress)));
    QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    if (name.isEmpty())
        name = address;
    return QStringLiteral("%1: %2 (%3:%4)").arg(caption, name, address).arg(device.Port);
}

} // namespace

CSubRemoteCfg::CSubRemoteCfg(CConfigureHandle *configure, QWidget *parent)
    : QWidget(parent), m_configure(configure), m_pUi(new Ui::CSubRemoteCfg)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    setMinimumHeight(300);
    setMinimumWidth(300);
    // A caption over the panel names the device whose configuration it shows; the panel takes
    // the rest of the page.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 0, 0);
    layout->setSpacing(0);
    m_pCaption = new QLabel(this);
    m_pCaption->setObjectName(QStringLiteral("m_lbDevice"));
    QFont bold = m_pCaption->font();
    bold.setBold(true);
    m_pCaption->setFont(bold);
    m_pPanelArea = new QWidget(this);
    m_pPanelArea->setObjectName(QStringLiteral("m_panelArea"));
    layout->addWidget(m_pCaption);
    layout->addWidget(m_pPanelArea, 1);
    Configure_Language(CInitLanguage::GetInstance()->GetConfigureLanguage());
    Configure_Init(m_pPanelArea);
    Configure_SetCallbackFunc(&GetCallback, &SetCallback, reinterpret_cast<unsigned long>(this));
    m_nPendingId = 0;
    m_nDeviceId = 0;
    m_nResult = 0;
}

CSubRemoteCfg::~CSubRemoteCfg()
{
    CORVANE_ASSERT_GUI_THREAD();
    Configure_UnInit();
    delete m_pUi;
    // Buffers of requests that never got their reply go with the host: the main window stops
    // the device logic before its pages are destroyed.
}

int CSubRemoteCfg::RecordSize(int command)
{
    switch (command) {
    case DEV_CONFIG_CHANNEL_NAME:
        return 32 * int(sizeof(CHANNEL_NAME_INFO));
    case DEV_CONFIG_SCREEN_DIVISION:
        return DEV_CONFIG_SCREEN_DIVISION_SIZE;
    case DEV_CONFIG_DEVICE_ATTR:
        return 576;
    case DEV_CONFIG_NETWORK:
        return int(sizeof(Zelm_NET_CONFIGURE));
    case DEV_CONFIG_OVERLAY:
        return int(sizeof(CONFIG_OVERLAY));
    case DEV_CONFIG_CHANNEL_TEXT:
    case DEV_CONFIG_CHANNEL_TEXT2:
        return int(sizeof(CONFIG_CHANNEL_TEXTS));
    case DEV_CONFIG_BLOCK45:
    case DEV_CONFIG_BLOCK46:
        return DEV_CONFIG_BLOCK45_SIZE;
    case DEV_CONFIG_DEVICE_TIME:
        return DEV_CONFIG_DEVICE_TIME_SIZE;
    case DEV_CONFIG_SYSTEM_BLOCK:
        return DEV_CONFIG_SYSTEM_BLOCK_SIZE;
    case DEV_CONFIG_DIGI_CH_TOUR:
        return int(sizeof(DIGI_CH_TOUR_CONFIG));
    case DEV_CONFIG_CHANNEL50:
        return DEV_CONFIG_CHANNEL50_SIZE;
    case DEV_CONFIG_BLOCK52:
        return DEV_CONFIG_BLOCK52_SIZE;
    case DEV_CONFIG_SCHEDULE:
        return int(sizeof(CONFIG_SCHEDULE));
    case DEV_CONFIG_CHANNEL101:
        return DEV_CONFIG_CHANNEL101_SIZE;
    case DEV_CONFIG_CHANNEL138:
        return DEV_CONFIG_CHANNEL138_SIZE;
    default:
        return 0;
    }
}

QString CSubRemoteCfg::RefusedField(int command, const void *in)
{
    if (command != DEV_CONFIG_NETWORK || !in)
        return QString();
    // The adapter turns the texts into four bytes without a check of its own: "abc" would reach
    // the device as 0.0.0.0 and "300.1.2.3" as 44.1.2.3.
    Zelm_NET_CONFIGURE net;
    std::memcpy(&net, in, sizeof net);
    const QString address = Tr(QStringLiteral("Tip.Please enter a valid address:"));
    const struct
    {
        QString text;
        const char *label;
    } addresses[] = {{FieldLatin1(net.ip), "Cfg.IP address:"},
                     {FieldLatin1(net.mask), "Cfg.Subnet mask:"},
                     {FieldLatin1(net.gateway), "Cfg.Gateway:"}};
    for (const auto &field : addresses) {
        if (!IsDottedIpv4(field.text))
            return address + QLatin1Char(' ') + FieldName(field.label);
    }
    if (net.port < 1 || net.port > 65535)
        return Tr(QStringLiteral("Tip.Please enter a port from 1 to 65535:")) + QLatin1Char(' ') +
               FieldName("Cfg.Port:");
    return QString();
}

void CSubRemoteCfg::SetDevice(ulong device)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nDeviceId = long(device);
    m_pCaption->setText(DeviceCaption(m_nDeviceId));
    Configure_Refresh();
}

void CSubRemoteCfg::MoveConfigureWindow(bool show)
{
    CORVANE_ASSERT_GUI_THREAD();
    setVisible(true);
    // The panel is a child of the area under the caption and covers all of it.
    QRect area = m_pPanelArea->rect();
    Configure_MoveWindow(&area, show);
}

int CSubRemoteCfg::PendingId() const
{
    QMutexLocker lock(&m_mutex);
    return m_nPendingId;
}

int CSubRemoteCfg::GetConfig(int command, int channel, void *in, void *out, int subIndex)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (command == 0) {
        // The device summary in the layout of a login result, from what the last login kept.
        DEVICE_INFO device;
        if (!out || !CDataCenter::GetInstance()->CopyDeviceInfo(m_nDeviceId, &device))
            return -1;
        DEVICE_LOGIN_RESULT summary{};
        summary.totalChannel = device.TotalChannel;
        summary.alarmChannel = device.AlarmChannel;
        summary.countB = device.AlarmOutChannel;
        summary.countC = device.ExtChannel;
        summary.digitChannel = device.DigitChannel;
        summary.byte32 = device.LoginByte32;
        summary.byte33 = device.LoginByte33;
        std::memcpy(out, &summary, sizeof summary);
        return 0;
    }
    const int size = RecordSize(command);
    Buffer buffer;
    void *target = out;
    if (size > 0 && out) {
        buffer = std::make_shared<std::vector<unsigned char>>(std::size_t(size));
        std::memcpy(buffer->data(), out, std::size_t(size));
        target = buffer->data();
    }
    const long device = m_nDeviceId;
    const int result = Request(
        [&] { return m_configure->GetDevConfig(device, channel, command, in, target, subIndex); },
        buffer);
    if (result == 0 && buffer)
        std::memcpy(out, buffer->data(), buffer->size());
    return result;
}

int CSubRemoteCfg::SetConfig(int command, int channel, void *in, int subIndex)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString refused = RefusedField(command, in);
    if (!refused.isEmpty()) {
        TipsDlg(this).ShowMessage(refused, Tr(QStringLiteral("System.Prompt")), true, 0);
        return CONFIGURE_NOT_SENT;
    }
    const int size = RecordSize(command);
    Buffer buffer;
    void *source = in;
    if (size > 0 && in) {
        buffer = std::make_shared<std::vector<unsigned char>>(
            static_cast<unsigned char *>(in), static_cast<unsigned char *>(in) + size);
        source = buffer->data();
    }
    const long device = m_nDeviceId;
    return Request(
        [&] { return m_configure->SetDevConfig(device, channel, command, source, subIndex); },
        buffer);
}

template <typename Post> int CSubRemoteCfg::Request(Post post, const Buffer &buffer)
{
    // The loop and its quit connection exist before the request is posted, and a reply that is
    // dispatched before the pending id is stored is kept by id: neither order loses it.
    QEventLoop loop;
    connect(this, &CSubRemoteCfg::sig_exit, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        QMutexLocker lock(&m_mutex);
        m_replies.clear();
        m_nPendingId = 0;
    }
    const int seq = post();
    if (seq <= 0)
        return -1;
    {
        QMutexLocker lock(&m_mutex);
        m_nPendingId = seq;
        auto it = m_replies.find(seq);
        if (it != m_replies.end()) {
            m_nResult = it->second;
            m_nPendingId = 0;
            return m_nResult;
        }
    }
    limit.start(m_nReplyWaitMs);
    for (;;) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QMutexLocker lock(&m_mutex);
        auto it = m_replies.find(seq);
        if (it != m_replies.end()) {
            m_nResult = it->second;
            m_nPendingId = 0;
            return m_nResult;
        }
        if (!limit.isActive()) {
            // No reply in time: the device logic may still write into the buffer later, so it
            // is kept until that reply comes.
            m_nPendingId = 0;
            if (buffer)
                m_abandoned[seq] = buffer;
            return -1;
        }
    }
}

void CSubRemoteCfg::OnReply(int seq, int result)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_abandoned.erase(seq) > 0)
            return;
        // A reply of another host's request is no business of this one; an early reply of the
        // request being posted is kept until its id is known.
        if (m_nPendingId != 0 && seq != m_nPendingId)
            return;
        m_replies[seq] = result;
        if (seq != m_nPendingId)
            return;
        m_nResult = result;
    }
    emit sig_exit();
}

void CSubRemoteCfg::OnGetConfigReply(int seq, int, void *, int result)
{
    OnReply(seq, result);
}

void CSubRemoteCfg::OnSetConfigReply(int seq, int, void *, int result)
{
    OnReply(seq, result);
}
