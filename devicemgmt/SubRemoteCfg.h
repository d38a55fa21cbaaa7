#pragma once
// The remote-configuration host: the main window's page in which the remote-configuration panel
// edits one device's configuration. The panel's callbacks become configuration requests to the
// device logic, and the host waits for each reply in a local event loop that keeps timers,
// queued calls and painting going but takes no user input.
//
// Records of the known commands travel through the host's own buffers: the device logic writes
// a read answer into them and the panel's buffer is filled only when the matching reply came in
// time, so a reply that comes after the wait gave up never touches the panel's memory.
//
// Threads: built and used on the GUI thread (the panel's callbacks run there); OnGetConfigReply
// and OnSetConfigReply are called on the main window's message thread.
#include <QMutex>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace Ui {
class CSubRemoteCfg;
}
class CConfigureHandle;
class QLabel;

class CSubRemoteCfg : public QWidget
{
    Q_OBJECT

public:
    // How long a callback waits for its reply unless a test sets another limit.
    static constexpr int kDefaultReplyWaitMs = 15000;

    // The configuration reads and writes go through the configuration controller given.
    explicit CSubRemoteCfg(CConfigureHandle *configure, QWidget *parent = nullptr);
    ~CSubRemoteCfg() override;

    // The work behind the panel's callbacks: 0 or the reply's result; -1 when the device is not
    // in the store (command 0), the request could not be posted, or no reply came in time;
    // CONFIGURE_NOT_SENT when a field of the record to write was refused (the operator is told
    // which, and nothing is sent).
    int GetConfig(int command, int channel, void *in, void *out, int subIndex);
    int SetConfig(int command, int channel, void *in, int subIndex);

    // Message thread: a reply to a configuration read or write of this host.
    void OnGetConfigReply(int seq, int command, void *buffer, int result);
    void OnSetConfigReply(int seq, int command, void *buffer, int result);

    long DeviceId() const { return m_nDeviceId; }
    int PendingId() const;
    void SetReplyWaitMs(int ms) { m_nReplyWaitMs = ms; }
    // The size of the record of a configuration command, 0 when the host does not know it.
    static int RecordSize(int command);
    // Why a record may not go to the device: the translated message naming the first field
    // that the device would take as something else (an address that is not a dotted IPv4
    // address, a port outside 1 to 65535); empty when the record may go.
    static QString RefusedField(int command, const void *in);

    // What the main window asks through its page links (DeviceManageRegistration.cpp).
    void SetDevice(ulong device);
    void MoveConfigureWindow(bool show);

signals:
    // The awaited reply has arrived.
    void sig_exit();

private:
    using Buffer = std::shared_ptr<std::vector<unsigned char>>;
    // Posts through post() and waits for its reply; the result, or -1 without a reply.
    template <typename Post> int Request(Post post, const Buffer &buffer);
    void OnReply(int seq, int result);

    CConfigureHandle *m_configure;
    Ui::CSubRemoteCfg *m_pUi;
    QLabel *m_pCaption = nullptr;    // names the device shown
    QWidget *m_pPanelArea = nullptr; // the panel's parent, under the caption
    long m_nDeviceId = 0;
    int m_nReplyWaitMs = kDefaultReplyWaitMs;

    mutable QMutex m_mutex; // guards the members below
    int m_nPendingId = 0;
    int m_nResult = 0;
    std::map<int, int> m_replies;      // replies that arrived for the current wait, by id
    std::map<int, Buffer> m_abandoned; // buffers of requests whose wait gave up, by id
};
