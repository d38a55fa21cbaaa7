/*
 * Runs the TV wall page: the layout is left to CTVWall, while the tour of a decoder's output
 * channels is read, edited and written here. Focusing a channel queues a read or logs the decoder
 * in first; requests go out one at a time through m_pLent, and the handle's signals bring the
 * answers. m_pTour is the working copy that the panels edit, and m_pStored keeps what the decoder
 * last reported, for Cancel. Edits stay in m_pTour until Apply queues a write, and a successful
 * write is followed by a new read.
 */
#include "plans/TVWallPage.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "app/OperationLog.h"
#include "mainwindow/Tree_Item_Node.h"
#include "plans/MyTreeForChTour.h"
#include "plans/TVWall.h"
#include "store/DataCenter.h"
#include "store/StoreText.h"
#include "widgets/ElidedNames.h"
#include "widgets/FieldName.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include "ui_TVWallPage.h"

#include <QIntValidator>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kEntries = 32; // output channels of the tour record
constexpr int kSources = 32; // sources of an entry
// ShowWallLabels puts texts on this many screens, taken from the first entries of the tour record.
constexpr int kWallScreens = 4;
constexpr int kStateOnline = 2;
constexpr int kPortMax = 65535;

// The source types the type list offers, with the code a source keeps. These are the codes the
// adapter has a decoder protocol for (0 a device of the client's own store, then the three kinds
// of other sources); a type without one would reach the decoder as no protocol at all.
struct SourceType
{
    const char *key;
    int code;
};
// A type's code is not its position in the list: the multicast entry stands at position 3 but has
// code 5. The combo box therefore carries the code as item data, and stored codes are looked up by
// that data.
constexpr SourceType kSourceTypes[] = {
    {"IPC", 0}, {"Rtsp", 1}, {"TVWall.Rtsp over TCP", 2}, {"TVWall.Rtsp multicast", 5}};

// True for the codes in the table above, so 5 passes and 3 does not.
bool SendableType(int code)
{
    for (const SourceType &type : kSourceTypes) {
        if (type.code == code)
            return true;
    }
    return false;
}

QString Tr(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

int ShowMessage(QWidget *parent, const QString &text, const QString &title, int icon)
{
    return TipsDlg(parent).ShowMessage(text, title, true, icon);
}

// A source count the record has room for.
int SourceCount(const DIGI_CH_TOUR_CHANNEL &entry)
{
    // The count comes from the record and is used as a loop limit over Items: -1 becomes 0 and 40
    // becomes 32, which keeps the loops inside the array.
    return qBound(0, int(entry.ItemCount), kSources);
}

template <std::size_t N> QString FieldUtf8(const char (&field)[N])
{
    return QString::fromUtf8(StoreFieldText(field).c_str());
}

// Latin-1 maps each byte to one character, so an account reads back just as it was stored; decoded
// as UTF-8, bytes above 0x7F would not.
template <std::size_t N> QString FieldLatin1(const char (&field)[N])
{
    const std::string text = StoreFieldText(field);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// A source's texts go into fixed fields that keep a terminating zero: the name as UTF-8, the
// account as Latin-1, one byte a character.
constexpr int kNameBytes = int(sizeof(DIGI_CH_TOUR_ITEM::Name)) - 1;
constexpr int kUserBytes = int(sizeof(DIGI_CH_TOUR_ITEM::UserName)) - 1;
constexpr int kPasswordBytes = int(sizeof(DIGI_CH_TOUR_ITEM::PassWord)) - 1;

bool IsLatin1(const QString &text)
{
    // Latin-1 ends at U+00FF: "é" (U+00E9) passes, the euro sign (U+20AC) does not.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// The address in its plain dotted form ("192.168.001.020" gives "192.168.1.20"), or an empty
// text when it is not four numbers from 0 to 255. The address field takes digits only, so a host
// name is never one.
QString DottedAddress(const QString &text)
{
    if (!IsDottedIpv4(text))
        return QString();
    QStringList plain;
    // toInt reads base 10, so the leading zero in "020" does not turn the number into octal 16.
    for (const QString &part : text.split(QLatin1Char('.')))
        plain << QString::number(part.toInt());
    return plain.join(QLatin1Char('.'));
}

// "address:channel" of a source.
QString SourceText(const DIGI_CH_TOUR_ITEM &item)
{
    // Channels are stored from 0 and shown from 1: stored channel 0 reads as ":1".
    return QStringLiteral("%1:%2").arg(FieldLatin1(item.Address)).arg(item.Channel + 1);
}

// The device's shown name: its name, else its address.
QString DeviceText(const DEVICE_INFO &info)
{
    const QString name = FieldUtf8(info.DevName);
    return name.isEmpty() ? FieldUtf8(info.Adress) : name;
}

} // namespace

CTVWallPage::CTVWallPage(CConfigureHandle *configure, QWidget *parent)
    : QWidget(parent), m_configure(configure), m_pUi(new Ui::CTVWallPage),
      m_pTour(new DIGI_CH_TOUR_CONFIG()), m_pLent(std::make_shared<DIGI_CH_TOUR_CONFIG>()),
      m_pStored(new DIGI_CH_TOUR_CONFIG())
{
    // -1 marks a channel whose tour has not been read from any decoder yet, so there is nothing
    // for Cancel to go back to.
    std::fill(std::begin(m_storedDecoder), std::end(m_storedDecoder), -1L);
    m_pUi->setupUi(this);
    // The tick and number fit their column; the sources take the rest, whole on hover.
    FitTreeNamesToView(m_pUi->m_treeChannelList, 1);
    // Drops arrive on the list's viewport.
    m_pUi->m_treeChannelList->setAcceptDrops(true);
    m_pUi->m_treeChannelList->viewport()->setAcceptDrops(true);

    // Loaded before the wall's signals are connected, so nothing it emits while it is being built
    // reaches this page.
    m_pUi->m_TVWall->loadFromXML(UserLayoutPath());

    // These validators only guide typing: an empty field is still possible, and 999 is far above
    // the number of sources. Apply and Determine therefore check the values again.
    m_pUi->m_leCfgNum->setValidator(new QIntValidator(1, 999, this));
    m_pUi->m_lePort->setValidator(new QIntValidator(1, 65535, this));
    m_pUi->m_lePreset->setValidator(new QIntValidator(1, 99999, this));

    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->rightStack->setStyleSheet(
        QStringLiteral("QWidget#stackpage1{\tborder-left:1px solid #b2b2b2;%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"),
                                        QStringLiteral("OEMStyle.conf"))));
    for (CPictureButton *button :
         {m_pUi->m_determineBtn, m_pUi->m_cancelBtn, m_pUi->m_saveBtn, m_pUi->m_applyBtn,
          m_pUi->m_tourCancelBtn, m_pUi->m_remoteCancelBtn})
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                        QStringLiteral("PicSetting.Conf"));
    for (CPictureButton *button : {m_pUi->m_presetEnable, m_pUi->m_checkable}) {
        button->setCheckable(true);
        ApplyButtonSkin(button, QStringLiteral("MainWig_onOFF_Chk"),
                        QStringLiteral("PicSetting.Conf"));
    }

    connect(m_pUi->m_TVWall, &CTVWall::channelFocused, this, &CTVWallPage::changeFocusedChannel);
    connect(m_pUi->m_TVWall, &CTVWall::screenNumChanged, this, &CTVWallPage::screenNumChanged);
    CConfigureHandle *handle = m_configure;
    connect(handle, &CConfigureHandle::updateDigiChTourCfg, this, &CTVWallPage::updateDigiChTour);
    connect(handle, &CConfigureHandle::sig_deviceLogined, this, &CTVWallPage::deviceLogined);
    connect(handle, &CConfigureHandle::digiChTourSeted, this, &CTVWallPage::digiChTourCfgSeted);
    connect(handle, &CConfigureHandle::refreshDecodeScreenDiv, this,
            &CTVWallPage::refreshDecodeScreenDiv);
    connect(m_pUi->m_treeChannelList, &CMyTreeForChTour::itemDroped, this,
            &CTVWallPage::onDropEvent);
    connect(m_pUi->m_treeChannelList, &QTreeWidget::doubleClicked, this,
            &CTVWallPage::onRomoteChannelModeUI);
    connect(m_pUi->m_treeChannelList, &QTreeWidget::itemClicked, this,
            &CTVWallPage::OnTreeItemClicked);
    connect(m_pUi->m_cbLinkMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CTVWallPage::onLinkModeChanged);
    connect(m_pUi->m_cbRmDev, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CTVWallPage::onRomoteDeviceSelected);

    FillLists();
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage1);
    // Called directly so that the visible fields match the mode even if filling the list signalled
    // no change of index.
    onLinkModeChanged(m_pUi->m_cbLinkMode->currentIndex());
    changeEditMode(EDITMODE_WALL);
    SetTexts();
}

CTVWallPage::~CTVWallPage()
{
    delete m_pUi;
}

CTVWall *CTVWallPage::Wall() const
{
    return m_pUi->m_TVWall;
}

// Without a user folder the result is a null string, not just an empty one. CTVWall tests for
// null: it then loads nothing, and on a save it only hands its decoders to the store.
QString CTVWallPage::UserLayoutPath() const
{
    const QString folder = CDataCenter::GetInstance()->GetUserFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TVWall.xml");
}

// Apart from the source type, the position in a list is the stored value, or is shifted by a
// constant for the decode policy. Inserting or reordering entries changes what is sent to the
// decoder.
void CTVWallPage::FillLists()
{
    for (const SourceType &type : kSourceTypes)
        m_pUi->m_cbDevType->addItem(Tr(QString::fromLatin1(type.key)), type.code);
    m_pUi->m_cbDevType->setCurrentIndex(0);
    for (const char *policy :
         {"The real-time", "Real-time", "Defalut", "Fluent", "The most fluent"})
        m_pUi->m_cbDecodePolicy->addItem(Tr(QString::fromLatin1(policy)));
    // Position 2 is the stored policy 0, since the record keeps the position minus 2.
    m_pUi->m_cbDecodePolicy->setCurrentIndex(2);
    for (const char *decode : {"Only Video", "Only Audio", "Video & Audio"})
        m_pUi->m_cbAVDecode->addItem(Tr(QString::fromLatin1(decode)));
    for (const char *mode : {"Single", "multiple"})
        m_pUi->m_cbLinkMode->addItem(Tr(QString::fromLatin1(mode)));
    for (const char *stream : {"MainStream", "SubStream"})
        m_pUi->m_cbStreamType->addItem(Tr(QString::fromLatin1(stream)));
    m_pUi->m_cbProtocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
}

void CTVWallPage::SetTexts()
{
    Ui::CTVWallPage *ui = m_pUi;
    ui->m_saveBtn->setText(Tr(QStringLiteral("TVWall.Save")));
    ui->m_cancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
    ui->m_lbEnable->setText(Tr(QStringLiteral("TVWall.Enable")));
    ui->m_lbDecodePolicy->setText(Tr(QStringLiteral("TVWall.Decode policy")));
    ui->m_lbAVDecode->setText(Tr(QStringLiteral("TVWall.AVDecode")));
    ui->m_lbLinkMode->setText(Tr(QStringLiteral("TVWall.Link mode")));
    ui->m_lbCfgNum->setText(Tr(QStringLiteral("TVWall.No.")));
    ui->m_lbStayTime->setText(Tr(QStringLiteral("TVWall.StayTime(s)")));
    // The link mode shows either "No." or the stay time below the Enable switch; their column
    // keeps the width of the widest of its labels and the fields' column takes the rest, so the
    // switch does not move between modes.
    int labelWidth = 0;
    for (QLabel *label : {ui->m_lbEnable, ui->m_lbCfgNum, ui->m_lbStayTime}) {
        // Polishing applies the style's font first; a size hint taken before that could be too
        // narrow.
        label->ensurePolished();
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    ui->channelGrid->setColumnMinimumWidth(0, labelWidth);
    ui->channelGrid->setColumnStretch(1, 1);
    ui->m_spStayTime->setSizePolicy(QSizePolicy::Expanding,
                                    ui->m_spStayTime->sizePolicy().verticalPolicy());
    ui->m_lbChannelList->setText(Tr(QStringLiteral("TVWall.Remote channel")));
    ui->m_applyBtn->setText(Tr(QStringLiteral("TVWall.Apply")));
    ui->m_tourCancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
    ui->m_lbRemotCfg->setText(Tr(QStringLiteral("TVWall.RemoteConfigure:")));
    ui->m_lbCfgName->setText(Tr(QStringLiteral("TVWall.ConfigureName:")));
    ui->m_lbDevType->setText(Tr(QStringLiteral("TVWall.DeviceType:")));
    ui->m_lbRmDev->setText(Tr(QStringLiteral("TVWall.DeviceName:")));
    ui->m_lbIP->setText(Tr(QStringLiteral("TVWall.IPAddress:")));
    ui->m_lbPort->setText(Tr(QStringLiteral("TVWall.Port:")));
    ui->m_lbRmChannel->setText(Tr(QStringLiteral("TVWall.RemoteChannel:")));
    ui->m_lbStreamType->setText(Tr(QStringLiteral("TVWall.StreamType:")));
    ui->m_lbProtocol->setText(Tr(QStringLiteral("TVWall.Protocol:")));
    ui->m_lbPreset->setText(Tr(QStringLiteral("TVWall.Preset:")));
    ui->m_lbUserName->setText(Tr(QStringLiteral("TVWall.UserName:")));
    ui->m_lbPassword->setText(Tr(QStringLiteral("TVWall.Password:")));
    ui->m_determineBtn->setText(Tr(QStringLiteral("TVWall.Determine")));
    ui->m_remoteCancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
}

// --- modes and focus ------------------------------------------------------------------------

void CTVWallPage::changeEditMode(EDITMODE mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool wall = mode == EDITMODE_WALL;
    // One flag drives both sides, so the wall can be edited exactly when the tour panel with its
    // Apply and Cancel buttons is hidden.
    m_pUi->m_TVWall->changeEditMode(wall);
    m_pUi->bottom->setVisible(wall);
    m_pUi->rightStack->setVisible(!wall);
    m_pUi->m_applyBtn->setVisible(!wall);
    m_pUi->m_tourCancelBtn->setVisible(!wall);
}

// Resets the widgets and leaves m_pTour alone. The sources' rows go too, so ShowTourRows has to
// run again before the list shows anything.
void CTVWallPage::ClearChannelPanel()
{
    m_pUi->m_checkable->setChecked(false);
    m_pUi->m_cbAVDecode->setCurrentIndex(2);
    m_pUi->m_cbDecodePolicy->setCurrentIndex(2);
    m_pUi->m_cbLinkMode->setCurrentIndex(0);
    m_pUi->m_spStayTime->setValue(0);
    m_pUi->m_leCfgNum->clear();
    m_pUi->m_treeChannelList->clear();
}

// Clears the panel for the newly focused channel and starts fetching its tour. The fields are
// filled later, when updateDigiChTour brings the answer.
void CTVWallPage::changeFocusedChannel(int decoder, int channel)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage1);
    ClearChannelPanel();
    if (decoder == -1) {
        m_pUi->m_lbtagetChannel->clear();
        return;
    }
    // Set before any request or login, because deviceLogined drops devices other than the focused
    // one and the answers are shown for this focus.
    m_nFocusDecoder = decoder;
    m_nFocusChannel = channel;
    DEVICE_INFO device;
    const bool known = CDataCenter::GetInstance()->CopyDeviceInfo(decoder, &device);
    const QString who = known ? DeviceText(device) : QString::number(decoder);
    m_pUi->m_lbtagetChannel->setText(
        QStringLiteral("%1:%2 %3%4")
            .arg(Tr(QStringLiteral("Device")), who, Tr(QStringLiteral("Channel")))
            .arg(channel + 1));
    // Locked until updateDigiChTour arrives, so that nobody edits values that the answer is about
    // to replace. For a decoder the store does not know, no request follows and the panel stays
    // locked.
    m_pUi->rightStack->setEnabled(false);
    if (!known)
        return;
    // A decoder that is logged in needs one read for this channel. Otherwise the login comes
    // first, and deviceLogined then queues a read for each of its channels.
    if (device.LoginHandle != 0)
        QueueRequest(false, decoder, channel);
    else
        m_configure->LoginDevice(decoder);
}

// Returns a reference into the working copy, so what a caller assigns is an edit at once. The
// record is indexed by channel alone, not by decoder; the clamp keeps an unset or too large focus
// inside the 32 entries.
DIGI_CH_TOUR_CHANNEL &CTVWallPage::FocusedEntry()
{
    return m_pTour->channels[qBound(0, m_nFocusChannel, kEntries - 1)];
}

// --- the tour requests ------------------------------------------------------------------------

void CTVWallPage::QueueRequest(bool write, long device, int channel)
{
    // The record holds 32 entries; nothing outside them can be asked for.
    if (channel < 0 || channel >= kEntries)
        return;
    // Requests wait in order and one is under way at a time. All share the m_pLent record, and the
    // answering signals carry just a success flag, so two open requests could not be told apart.
    m_requests.enqueue(TourRequest{write, device, channel});
    if (!m_bRequestOut)
        SendNextRequest();
}

// Sends the oldest request but leaves it at the head of the queue: the answer slots find out there
// which device and channel they belong to, and remove it.
void CTVWallPage::SendNextRequest()
{
    if (m_requests.isEmpty()) {
        m_bRequestOut = false;
        return;
    }
    m_bRequestOut = true;
    const TourRequest &request = m_requests.head();
    CConfigureHandle *handle = m_configure;
    if (request.write) {
        // The entry is copied now, not when the write was queued, so edits made while it waited go
        // out with it.
        m_pLent->channels[request.channel] = m_pTour->channels[request.channel];
        handle->SetDigiChTourCfg(request.device, request.channel, m_pLent);
    } else {
        handle->GetDigiChTourCfg(request.device, request.channel, m_pLent);
    }
}

void CTVWallPage::deviceLogined(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Logins of other devices are signalled as well; their tours would overwrite the entries of
    // the focused decoder.
    if (device != m_nFocusDecoder)
        return;
    DEVICE_INFO info;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
        return;
    // Limited to the entries of the record: a decoder that reports 40 channels gets 32 reads, one
    // that reports 0 gets none.
    const int count = qMin(int(info.DigitChannel), kEntries);
    for (int channel = 0; channel < count; ++channel)
        QueueRequest(false, device, channel);
}

// Takes the answer to a read, stores it, redraws the focused channel and sends the next request.
// The signal names no request, so it is matched to the head of the queue, and only when that head
// is a read.
void CTVWallPage::updateDigiChTour(bool ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bRequestOut && !m_requests.isEmpty() && !m_requests.head().write) {
        const TourRequest request = m_requests.dequeue();
        if (ok) {
            // The working copy and the reported copy start out equal; later edits change the first
            // alone. The device is noted as well, because the same channel number may belong to
            // another decoder later. A failed read leaves all three as they were.
            m_pTour->channels[request.channel] = m_pLent->channels[request.channel];
            m_pStored->channels[request.channel] = m_pLent->channels[request.channel];
            m_storedDecoder[request.channel] = request.device;
        }
        // Cleared before the panel is redrawn and a message may appear, so a request queued from
        // then on is sent at once.
        m_bRequestOut = false;
    }
    ShowChannelEntry();
    // ShowTourRows appends, so without this the sources would be listed once more for each answer.
    m_pUi->m_treeChannelList->clear();
    ShowWallLabels();
    ShowTourRows();
    m_pUi->m_treeChannelList->SetReady(ok);
    if (!ok)
        ShowMessage(this, Tr(QStringLiteral("Tip.Get digital Channel Tour failed!")),
                    Tr(QStringLiteral("Prompt")), 0);
    // Unlocked after a failure too; otherwise one failed read would leave the panel locked.
    m_pUi->rightStack->setEnabled(true);
    // Tested again because QueueRequest may have sent something in the meantime; a second request
    // would share the lent record with the first.
    if (!m_bRequestOut)
        SendNextRequest();
}

void CTVWallPage::digiChTourCfgSeted(bool ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bRequestOut && !m_requests.isEmpty() && m_requests.head().write) {
        m_requests.dequeue();
        m_bRequestOut = false;
    }
    // The written tour is read back instead of being taken as stored: m_pStored changes through
    // that read alone. After a failure the operator's edits remain in m_pTour for another Apply.
    if (ok)
        QueueRequest(false, m_nFocusDecoder, m_nFocusChannel);
    else
        ShowMessage(this, Tr(QStringLiteral("Set digital channel tour configure failed!")),
                    Tr(QStringLiteral("error")), 1);
    if (!m_bRequestOut)
        SendNextRequest();
}

// --- the channel panel ------------------------------------------------------------------------

void CTVWallPage::ShowChannelEntry()
{
    const DIGI_CH_TOUR_CHANNEL &e = FocusedEntry();
    m_pUi->m_checkable->setChecked(e.Enable != 0);
    m_pUi->m_cbAVDecode->setCurrentIndex(e.AVDecode);
    // The stored policy runs from -2 to 2 and the list from 0 to 4; Apply subtracts the 2 again.
    m_pUi->m_cbDecodePolicy->setCurrentIndex(e.DecodePolicy + 2);
    m_pUi->m_cbLinkMode->setCurrentIndex(e.LinkMode);
    m_pUi->m_leCfgNum->setText(QString::number(e.CurIndex + 1));
    m_pUi->m_spStayTime->setValue(e.StayTime);
}

// Names the source that each of the first screens shows, for the focused decoder. It reads the
// working copy, so edits not yet sent appear in the labels when they are next redrawn.
void CTVWallPage::ShowWallLabels()
{
    for (int screen = 0; screen < kWallScreens; ++screen) {
        const DIGI_CH_TOUR_CHANNEL &entry = m_pTour->channels[screen];
        QString text;
        if (entry.LinkMode != 0)
            text = Tr(QStringLiteral("multiple"));
        else if (entry.CurIndex >= 0 && entry.CurIndex < kSources &&
                 entry.Items[entry.CurIndex].Address[0] != '\0')
            text = SourceText(entry.Items[entry.CurIndex]);
        else // a channel not read yet, or a source without an address: no source to name (not ":1")
            text = Tr(QStringLiteral("TVWall.NO Message"));
        m_pUi->m_TVWall->setShowMessage(text, m_nFocusDecoder, screen);
    }
}

// Adds one row per source to a list that the caller has cleared. Row k stands for Items[k]; the
// click, double-click and drop handlers rely on that, so the rows must not be sorted or filtered.
void CTVWallPage::ShowTourRows()
{
    const DIGI_CH_TOUR_CHANNEL &e = FocusedEntry();
    const int count = SourceCount(e);
    for (int k = 0; k < count; ++k) {
        const DIGI_CH_TOUR_ITEM &source = e.Items[k];
        // Passing the tree as parent appends the row and hands its ownership to the tree.
        auto *row = new QTreeWidgetItem(m_pUi->m_treeChannelList);
        row->setCheckState(0, source.Enable != 0 ? Qt::Checked : Qt::Unchecked);
        row->setText(0, QStringLiteral("%1").arg(k + 1));
        const QString name = FieldUtf8(source.Name);
        row->setText(1, name.isEmpty() ? SourceText(source) : name);
    }
}

void CTVWallPage::onLinkModeChanged(int mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A stored mode that the list does not offer deselects the box and arrives as -1; the fields
    // then stay as they were.
    if (mode != 0 && mode != 1)
        return;
    const bool single = mode == 0;
    m_pUi->m_lbCfgNum->setVisible(single);
    m_pUi->m_leCfgNum->setVisible(single);
    m_pUi->m_lbStayTime->setVisible(!single);
    m_pUi->m_spStayTime->setVisible(!single);
}

// Returns the reason why an entry cannot be sent, or an empty text when it can. shownIndex counts
// from 0: with 3 sources 0 to 2 pass, and 3, typed as No. 4, is refused with the range 1 to 3.
// Without sources only index 0 passes.
QString CTVWallPage::UnfitEntryText(const DIGI_CH_TOUR_CHANNEL &e, int shownIndex) const
{
    const int count = SourceCount(e);
    // The number of the source shown in single mode names one of the output's sources (an
    // output without sources takes the first number only). In tour mode the No. is hidden and
    // not checked (shownIndex -1).
    if (shownIndex >= qMax(1, count))
        return Tr(QStringLiteral("TVWall.The No. must be from 1 to %1, a source of this output."))
            .arg(qMax(1, count));
    // Sources that are switched off are checked too, because the whole entry is sent.
    for (int k = 0; k < count; ++k) {
        const DIGI_CH_TOUR_ITEM &source = e.Items[k];
        if (!SendableType(source.DevType))
            return Tr(QStringLiteral("TVWall.Source %1: its type (code %2) cannot be sent to "
                                     "the decoder. Choose one of the types offered."))
                .arg(k + 1)
                .arg(source.DevType);
        // A source in use needs a port; one not in use may have none (0).
        const int low = source.Enable != 0 ? 1 : 0;
        if (source.Port < low || source.Port > kPortMax)
            return Tr(QStringLiteral("TVWall.Source %1: the port must be from 1 to 65535."))
                .arg(k + 1);
    }
    return QString();
}

void CTVWallPage::on_m_applyBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    DIGI_CH_TOUR_CHANNEL &e = FocusedEntry();
    // The No. shows in single mode only: in tour mode what it still holds is neither checked nor
    // taken, and the output keeps the shown source it had.
    const bool single = m_pUi->m_cbLinkMode->currentIndex() == 0;
    // Typed "7" gives index 6. An empty field converts to 0, and qMax turns the resulting -1 into
    // the first source, which keeps it apart from the -1 that stands for tour mode.
    const int shownIndex = single ? qMax(0, m_pUi->m_leCfgNum->text().toInt() - 1) : -1;
    // What the decoder cannot take is refused here, before anything is sent or stored.
    const QString unfit = UnfitEntryText(e, shownIndex);
    if (!unfit.isEmpty()) {
        ShowMessage(this, unfit, Tr(QStringLiteral("Prompt")), 0);
        return;
    }
    // Assigned after the check, so a refused Apply leaves these values of the entry untouched.
    // Ticks, drops and source edits are already in it.
    e.Enable = m_pUi->m_checkable->isChecked() ? 1 : 0;
    e.AVDecode = m_pUi->m_cbAVDecode->currentIndex();
    e.DecodePolicy = m_pUi->m_cbDecodePolicy->currentIndex() - 2;
    e.LinkMode = m_pUi->m_cbLinkMode->currentIndex();
    e.StayTime = m_pUi->m_spStayTime->value();
    if (single)
        e.CurIndex = shownIndex;
    // Queued, not yet sent: if another request is open, this one waits for its answer.
    QueueRequest(true, m_nFocusDecoder, m_nFocusChannel);
}

void CTVWallPage::OnTreeItemClicked(QTreeWidgetItem *item, int column)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(column)
    const int row = m_pUi->m_treeChannelList->indexOfTopLevelItem(item);
    if (row < 0 || row >= kSources)
        return;
    // Changes the working copy only; the tick reaches the decoder with the next Apply. Rows beyond
    // the 32 sources, and an item not found at the top level (-1), were turned away above.
    FocusedEntry().Items[row].Enable = item->checkState(0) == Qt::Checked ? 1 : 0;
}

// Puts the dropped device channel into the first source that is switched off, replacing what it
// held. With three sources of which the second is off, Items[1] is filled. The number of sources
// does not grow, so when all are in use the drop changes nothing.
void CTVWallPage::onDropEvent(Tree_Item_Node *node)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!node)
        return;
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(node->id, &device))
        return;
    DIGI_CH_TOUR_CHANNEL &e = FocusedEntry();
    const int count = SourceCount(e);
    for (int k = 0; k < count; ++k) {
        DIGI_CH_TOUR_ITEM &source = e.Items[k];
        if (source.Enable != 0)
            continue;
        source.Enable = 1;
        source.Preset = 0;
        source.StreamType = 0;
        source.Channel = node->channel;
        source.Port = device.Port;
        StoreSetText(source.Address, device.Adress);
        StoreSetText(source.UserName, device.UserName);
        StoreSetText(source.PassWord, device.PassWord);
        // Code 0 fits here because the device was just found in the client's own store.
        source.DevType = 0;
        const QString text =
            QStringLiteral("%1:%2").arg(FieldUtf8(device.Adress)).arg(node->channel + 1);
        StoreSetText(source.Name, text.toUtf8().constData());
        // Updates the existing row in place, using the rule that row k shows Items[k].
        if (QTreeWidgetItem *row = m_pUi->m_treeChannelList->topLevelItem(k)) {
            row->setText(1, text);
            row->setCheckState(0, Qt::Checked);
        }
        return;
    }
}

// --- the remote channel panel -----------------------------------------------------------------

void CTVWallPage::ClearRemotePanel()
{
    m_pUi->m_cbDevType->setCurrentIndex(0);
    for (QLineEdit *edit : {m_pUi->m_leCfgName, m_pUi->m_leIP, m_pUi->m_lePort, m_pUi->m_lePreset,
                            m_pUi->m_leUserName, m_pUi->m_lePassword})
        edit->clear();
    m_pUi->m_cbRmChannel->clear();
    m_pUi->m_cbRmChannel->setEditText(QString());
    // 0 says that no channel list is known, so the check of a typed channel has no upper limit.
    m_nRemoteChannels = 0;
    m_pUi->m_cbStreamType->setCurrentIndex(0);
    m_pUi->m_cbProtocol->setCurrentIndex(0);
    m_pUi->m_presetEnable->setChecked(false);
}

void CTVWallPage::showEvent(QShowEvent *event)
{
    QComboBox *devices = m_pUi->m_cbRmDev;
    // Clearing and refilling would otherwise signal index changes and run onRomoteDeviceSelected
    // for them.
    QSignalBlocker block(devices);
    devices->clear();
    // Takes position 0, which is why onRomoteDeviceSelected ignores that position. The devices
    // after it carry their address as item data; the list is rebuilt whenever the page is shown.
    devices->addItem(Tr(QStringLiteral("Select Device")));
    CDataCenter *store = CDataCenter::GetInstance();
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice()) {
        const QString text = DeviceText(*info);
        devices->addItem(text, FieldUtf8(info->Adress));
        devices->setItemData(devices->count() - 1, text, Qt::ToolTipRole);
    }
    devices->setCurrentIndex(0);
    QWidget::showEvent(event);
}

void CTVWallPage::onRomoteDeviceSelected(int position)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Copies just the address. m_shown was taken when the panel opened, so an address that differs
    // from it counts as the operator's change and is stored by Determine.
    if (position > 0)
        m_pUi->m_leIP->setText(m_pUi->m_cbRmDev->itemData(position).toString());
}

// Fills the remote channel panel from the double-clicked source and switches to it. Nothing is
// stored until Determine; the values shown are remembered so that Determine can tell what was
// changed.
void CTVWallPage::onRomoteChannelModeUI(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Comes first because the channel numbers below are appended to the list.
    ClearRemotePanel();
    m_nSelectedItem = index.row();
    if (m_nSelectedItem >= 0 && m_nSelectedItem < kSources) {
        const DIGI_CH_TOUR_ITEM &item = FocusedEntry().Items[m_nSelectedItem];
        // The list holds each type with its code; a code it does not offer selects nothing,
        // and OK keeps that code unless another type is chosen.
        m_pUi->m_cbDevType->setCurrentIndex(m_pUi->m_cbDevType->findData(int(item.DevType)));
        m_pUi->m_leCfgName->setText(FieldUtf8(item.Name));
        m_pUi->m_leIP->setText(FieldLatin1(item.Address));
        m_pUi->m_lePort->setText(QString::number(item.Port));
        const QString key = QStringLiteral("%1:%2").arg(FieldLatin1(item.Address)).arg(item.Port);
        const CDeviceRef device =
            CDataCenter::GetInstance()->GetDeviceByAddress(key.toUtf8().constData());
        QComboBox *channels = m_pUi->m_cbRmChannel;
        // The list of channels is known only for a source whose address and port match a device of
        // the store. For others the count stays 0 and any number from 1 can be typed.
        m_nRemoteChannels = device ? qMax(0, int(device->TotalChannel)) : 0;
        for (int i = 1; i <= m_nRemoteChannels; ++i)
            channels->addItem(QString::number(i));
        // The stored channel is shown whether or not the list holds it (a source that is none
        // of the client's devices has no list).
        if (item.Channel >= 0 && item.Channel < m_nRemoteChannels)
            channels->setCurrentIndex(item.Channel);
        else
            channels->setEditText(QString::number(qint64(item.Channel) + 1));
        m_pUi->m_cbStreamType->setCurrentIndex(item.StreamType);
        m_pUi->m_cbProtocol->setCurrentIndex(item.Protocol);
        m_pUi->m_presetEnable->setChecked(item.PresetEnable != 0);
        m_pUi->m_lePreset->setText(QString::number(item.Preset));
        m_pUi->m_leUserName->setText(FieldLatin1(item.UserName));
        // A stored password is never shown; an empty field keeps it on Determine.
    }
    // Has to follow the last field that is set, or the filling itself would count as a change. A
    // value that a list does not offer leaves index -1 here; if it is still -1 on Determine, the
    // stored value is kept.
    m_shown = RemotePanelValues();
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage2);
}

// Reads the widgets without converting anything, so that the values before and after editing can
// be compared exactly. A new field has to be added here as well, or its changes go unnoticed.
CTVWallPage::RemotePanel CTVWallPage::RemotePanelValues() const
{
    const Ui::CTVWallPage *ui = m_pUi;
    RemotePanel v;
    v.type = ui->m_cbDevType->currentIndex();
    v.name = ui->m_leCfgName->text();
    v.address = ui->m_leIP->text();
    v.port = ui->m_lePort->text();
    v.channel = ui->m_cbRmChannel->currentText();
    v.stream = ui->m_cbStreamType->currentIndex();
    v.protocol = ui->m_cbProtocol->currentIndex();
    v.presetOn = ui->m_presetEnable->isChecked();
    v.preset = ui->m_lePreset->text();
    v.user = ui->m_leUserName->text();
    v.password = ui->m_lePassword->text();
    return v;
}

// Returns the reason why the panel cannot be stored, or an empty text. Apart from the password,
// which counts once something is typed, a field is checked only if it differs from m_shown, so an
// unusual stored value does not block other edits.
QString CTVWallPage::UnfitRemotePanelText(const RemotePanel &now) const
{
    const Ui::CTVWallPage *ui = m_pUi;
    // A text that does not fit its field is refused, not cut: a cut password would reach the
    // decoder as another one, and a cut name would be stored other than it was typed.
    if (now.name != m_shown.name && now.name.toUtf8().size() > kNameBytes)
        return Tr(QStringLiteral("TVWall.%1 is too long for the decoder: at most %2 bytes, and a "
                                 "character outside English takes two to four."))
            .arg(FieldNameFromLabel(ui->m_lbCfgName->text()))
            .arg(kNameBytes);
    if (now.address != m_shown.address && DottedAddress(now.address).isEmpty())
        return Tr(QStringLiteral("Tip.Please enter a valid address:")) + QLatin1Char(' ') +
               FieldNameFromLabel(ui->m_lbIP->text());
    if (now.port != m_shown.port) {
        bool ok = false;
        const int port = now.port.toInt(&ok);
        if (!ok || port < 1 || port > kPortMax)
            return Tr(QStringLiteral("TVWall.The port must be from 1 to 65535."));
    }
    if (now.channel != m_shown.channel) {
        bool ok = false;
        const int channel = now.channel.trimmed().toInt(&ok);
        // With a list of 16 channels, 17 is refused. Without a list only the lower limit below
        // applies, because the source's real channel count is unknown.
        if (m_nRemoteChannels > 0 && (!ok || channel < 1 || channel > m_nRemoteChannels))
            return Tr(QStringLiteral("TVWall.The channel must be from 1 to %1."))
                .arg(m_nRemoteChannels);
        if (!ok || channel < 1)
            return Tr(QStringLiteral("TVWall.The channel must be a number from 1."));
    }
    // The account goes as Latin-1: any other character would reach the decoder as '?'.
    const struct
    {
        bool changed;
        // References into now and the label pointers are enough, since the table does not outlive
        // this call.
        const QString &text;
        int bytes;
        const QLabel *label;
    } accounts[] = {{now.user != m_shown.user, now.user, kUserBytes, ui->m_lbUserName},
                    {!now.password.isEmpty(), now.password, kPasswordBytes, ui->m_lbPassword}};
    for (const auto &field : accounts) {
        if (!field.changed)
            continue;
        // Checked before the length: once the text is pure Latin-1, its number of characters is
        // also its number of bytes.
        if (!IsLatin1(field.text))
            return Tr(QStringLiteral("TVWall.%1 holds a character the decoder cannot take: only "
                                     "letters, digits and signs of Western European languages."))
                .arg(FieldNameFromLabel(field.label->text()));
        if (field.text.size() > field.bytes)
            return Tr(QStringLiteral("TVWall.%1 is too long for the decoder: at most %2 "
                                     "characters."))
                .arg(FieldNameFromLabel(field.label->text()))
                .arg(field.bytes);
    }
    return QString();
}

// Takes the operator's changes into the selected source of the working copy and returns to the
// channel panel. Nothing is sent here; that happens with Apply. If a text is refused, the panel
// stays open with what was typed and nothing is stored.
void CTVWallPage::on_m_determineBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nSelectedItem >= 0 && m_nSelectedItem < kSources) {
        // Only what the operator changed is stored: a field left as it was shown keeps the
        // source's value exactly (a channel outside the list, a code the type list does not
        // offer, texts the fields cannot show as stored).
        const RemotePanel now = RemotePanelValues();
        const QString unfit = UnfitRemotePanelText(now);
        if (!unfit.isEmpty()) {
            ShowMessage(this, unfit, Tr(QStringLiteral("Prompt")), 0);
            return;
        }
        DIGI_CH_TOUR_ITEM &item = FocusedEntry().Items[m_nSelectedItem];
        // Index -1 means that no type is selected, so there is no code to fetch.
        if (now.type != m_shown.type && now.type >= 0)
            item.DevType = m_pUi->m_cbDevType->itemData(now.type).toInt();
        if (now.name != m_shown.name)
            StoreSetText(item.Name, now.name.toUtf8().constData());
        if (now.address != m_shown.address)
            StoreSetText(item.Address, DottedAddress(now.address).toLatin1().constData());
        // The conversions of port and channel need no check of their own, because
        // UnfitRemotePanelText has already refused what is not a number in range.
        if (now.port != m_shown.port)
            item.Port = now.port.toInt();
        // Back to counting from 0: typed "7" is stored as 6.
        if (now.channel != m_shown.channel)
            item.Channel = now.channel.trimmed().toInt() - 1;
        if (now.stream != m_shown.stream)
            item.StreamType = now.stream;
        if (now.protocol != m_shown.protocol)
            item.Protocol = now.protocol;
        if (now.presetOn != m_shown.presetOn)
            item.PresetEnable = now.presetOn ? 1 : 0;
        // An emptied preset field converts to 0.
        if (now.preset != m_shown.preset)
            item.Preset = now.preset.toInt();
        if (now.user != m_shown.user)
            StoreSetText(item.UserName, now.user.toLatin1().constData());
        if (!now.password.isEmpty())
            StoreSetText(item.PassWord, now.password.toLatin1().constData());
    }
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage1);
}

void CTVWallPage::on_m_remoteCancelBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Leaving the panel is enough: its edits exist in the widgets alone until Determine, and the
    // next double-click fills them anew.
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage1);
}

// --- screen division and saving ---------------------------------------------------------------

void CTVWallPage::screenNumChanged(ulong decoder, int screens)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An online decoder is asked to change its division; the wall is redrawn later by
    // refreshDecodeScreenDiv. Otherwise nothing is sent, and the operator is told to log the
    // device in.
    if (CDataCenter::GetInstance()->GetDeviceState(long(decoder)) == kStateOnline) {
        m_configure->SetDecodeScreenDiv(long(decoder), screens, 0);
        return;
    }
    ShowMessage(this,
                Tr(QStringLiteral("The device has been dropped or logined out!")) +
                    QLatin1Char('\n') + Tr(QStringLiteral("Please login the device first!")),
                Tr(QStringLiteral("Prompt")), 0);
    // Mode 0 puts the monitor back to the division the store holds, since the requested one was
    // not sent.
    m_pUi->m_TVWall->changeScreenNum(decoder, 0);
}

void CTVWallPage::refreshDecodeScreenDiv(ulong decoder)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The store's division is the result to show; 0 means that it has none for this decoder, and
    // the monitor is left as it is.
    if (CDataCenter::GetInstance()->GetDecoderScreenMode(long(decoder)) != 0)
        m_pUi->m_TVWall->changeScreenNum(decoder, 0);
    else
        ShowMessage(this, Tr(QStringLiteral("Get screen division failed!")),
                    Tr(QStringLiteral("error")), 1);
}

void CTVWallPage::on_m_saveBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pUi->m_TVWall->savetoXML(UserLayoutPath())) {
        // The wall keeps the operator's layout for another try; nothing is logged as edited.
        ShowMessage(this, Tr(QStringLiteral("Tip.Save TVwall configure failed!")),
                    Tr(QStringLiteral("Prompt")), 0);
        return;
    }
    // Announced after the save, because savetoXML has by then handed the wall's decoders to the
    // store.
    emit updateDecorderSetting();
    PostOperationLog(Tr(QStringLiteral("Tip.Edit TVwall configure!")));
}

void CTVWallPage::on_m_cancelBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The wall goes back to the layout of TVWall.xml; unsaved monitors and moves are dropped.
    m_pUi->m_TVWall->restoreSavedLayout();
}

void CTVWallPage::on_m_tourCancelBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The focused channel's panel, sources and ticks go back to the tour the decoder last
    // reported; nothing is sent.
    const int channel = qBound(0, m_nFocusChannel, kEntries - 1);
    // The sign is tested first because an unread channel holds -1 and would match an unset focus.
    // The comparison covers the case where the entry was read from decoder 5 while 7 is focused:
    // then nothing is restored.
    if (m_nFocusDecoder < 0 || m_storedDecoder[channel] != m_nFocusDecoder)
        return;
    // Restores this one channel; unsent edits of other channels stay in the working copy.
    m_pTour->channels[channel] = m_pStored->channels[channel];
    m_pUi->rightStack->setCurrentWidget(m_pUi->stackpage1);
    ShowChannelEntry();
    // The labels and rows are drawn from m_pTour, so the list is emptied and refilled after the
    // copy above.
    m_pUi->m_treeChannelList->clear();
    ShowWallLabels();
    ShowTourRows();
}

void CTVWallPage::updateDecordercfg()
{}
