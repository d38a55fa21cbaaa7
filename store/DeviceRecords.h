#pragma once
// The records of managed devices and groups that the data store owns and every other part of
// the client reads: DEVICE_INFO (reference counted), ORG_INFO, GROUP_DEVICE_ITEM, the device
// connection states and the login types.
#include <QtGlobal>

#include <atomic>
#include <vector>

// Connection state of a device in the store's state table. A device without an entry is 0.
enum DEVICE_STATE {
    DEVICE_STATE_LOGGED_OUT = 0,
    DEVICE_STATE_ONLINE = 2,
    DEVICE_STATE_RECONNECT = 3, // connection lost or login failed; a reconnect is pending
};

// How a device is reached: the values of DEVICE_INFO::bIp.
enum LOGIN_TYPE {
    LOGIN_TYPE_IP = 0,           // IP address in Adress, Port
    LOGIN_TYPE_DOMAIN = 1,       // domain name in Adress, Port
    LOGIN_TYPE_SERIAL = 2,       // serial number in MAC, resolved through the dynamic-DNS server
    LOGIN_TYPE_CLOUD_ID = 3,     // cloud id in Adress
    LOGIN_TYPE_TUNNEL = 4,       // passed on to the adapter as its tunnel-port login
    LOGIN_TYPE_PORT_MAPPING = 5, // passed on to the adapter as its port-mapping login
};

// Every field of a device record but its use count. Texts are zero-terminated UTF-8; a longer
// text is cut to the field (StoreSetText).
struct DEVICE_INFO_FIELDS
{
    long ID = 0;             // device id; 0 in a record that is not stored yet
    char DevName[64] = {};   // display name
    char Adress[256] = {};   // IP address, domain name or cloud id (see bIp)
    char UserName[64] = {};  // device login name
    char PassWord[64] = {};  // device password
    char MAC[40] = {};       // MAC address, or the serial number for login type 2
    int TotalChannel = 0;    // video channels (analog and digital), from the login
    int AlarmChannel = 0;    // alarm inputs, from the login
    int AlarmOutChannel = 0; // alarm outputs, from the login
    int ExtChannel = 0;      // the further channel count of the login
    int DigitChannel = 0;    // digital (network) channels, from the login
    int TalkChannel = 0;     // two-way audio channels, from the login
    int LoginHandle = 0;     // handle of the current login; 0 when not logged in
    int Port = 0;
    int OrgID = 0;          // the device's group
    int DevType = 0;        // DEVICE_TYPE code of the adapter family
    int DevFac = 0;         // factory code of the net library that serves the device
    int bIp = 0;            // LOGIN_TYPE
    quint8 LoginByte33 = 0; // flag bytes of the login result, kept and handed back
    quint8 LoginByte32 = 0;
};

// One managed device. Records handed out by the store carry a use count: every lookup raises
// it and the holder gives it back (CDeviceRef does so by itself); the last release frees the
// record.
struct DEVICE_INFO : DEVICE_INFO_FIELDS
{
    std::atomic<int> UseCount{0};

    DEVICE_INFO() = default;
    DEVICE_INFO(const DEVICE_INFO &other)
        : DEVICE_INFO_FIELDS(other), UseCount(other.UseCount.load())
    {}
    DEVICE_INFO &operator=(const DEVICE_INFO &other)
    {
        DEVICE_INFO_FIELDS::operator=(other);
        UseCount.store(other.UseCount.load());
        return *this;
    }

    // Every field to zero, the use count included.
    void Clear()
    {
        DEVICE_INFO_FIELDS::operator=(DEVICE_INFO_FIELDS());
        UseCount.store(0);
    }
    // Every field of the other record, but this record keeps its own use count.
    void Assign(const DEVICE_INFO &other) { DEVICE_INFO_FIELDS::operator=(other); }
};

// Device types 2 and 3 are cameras: their only video channel is the device itself (one item in
// the device tree, camera icons).
inline bool IsCameraType(int devType)
{
    return devType == 2 || devType == 3;
}

// Raises the use count; returns the new count.
int AddRefDeviceInfo(DEVICE_INFO *info);
// Lowers the use count and frees the record when it reaches 0; returns the new count (0 when
// the record was freed, also for a null record). Safe on any thread.
int ReleaseDeviceInfo(DEVICE_INFO *info);

// One use of a device record, given back when the guard goes (or is reset or assigned). The
// store's lookups hand these out so that no path out of a caller can forget the release.
// Move-only: a second use is a second lookup. Safe on any thread; the fields of the record
// still follow the store's locking rules.
class CDeviceRef
{
public:
    CDeviceRef() noexcept = default;
    // Takes over a use the caller already holds (a raised count), without raising it again.
    explicit CDeviceRef(DEVICE_INFO *held) noexcept : m_info(held) {}
    ~CDeviceRef() { ReleaseDeviceInfo(m_info); }
    CDeviceRef(CDeviceRef &&other) noexcept : m_info(other.m_info) { other.m_info = nullptr; }
    CDeviceRef &operator=(CDeviceRef &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    CDeviceRef(const CDeviceRef &) = delete;
    CDeviceRef &operator=(const CDeviceRef &) = delete;

    DEVICE_INFO *get() const noexcept { return m_info; }
    DEVICE_INFO *operator->() const noexcept { return m_info; }
    DEVICE_INFO &operator*() const noexcept { return *m_info; }
    explicit operator bool() const noexcept { return m_info != nullptr; }

    // Gives back the held use (if any) and holds `held` instead.
    void reset(DEVICE_INFO *held = nullptr) noexcept
    {
        DEVICE_INFO *old = m_info;
        m_info = held;
        ReleaseDeviceInfo(old);
    }
    // Hands the use to the caller, who must give it back with ReleaseDeviceInfo.
    DEVICE_INFO *release() noexcept
    {
        DEVICE_INFO *held = m_info;
        m_info = nullptr;
        return held;
    }

private:
    DEVICE_INFO *m_info = nullptr;
};

// One group of the organisation tree. The root group is its own parent.
struct ORG_INFO
{
    int OrgID = 0;             // parent group id
    int ID = 0;                // group id, from the same sequence as the device ids
    char OrgName[64] = {};     // UTF-8
    std::vector<int> Children; // ids of the direct sub-groups, in order

    void Clear() { *this = ORG_INFO(); }
};

// One entry of a group's device list.
struct GROUP_DEVICE_ITEM
{
    int DevID = 0;
    int OrgID = 0; // the group that was asked for
    int LoginHandle = 0;
    int DevFac = 0;
    int State = 0; // DEVICE_STATE
};
