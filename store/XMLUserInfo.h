#pragma once
// One user's record and its file userinfo.xml: name, password cipher text, picture, phone,
// type, rights, and the devices carried along in the file.
//
// Threads: one thread at a time; the data store's settings lock guards the current user's.
#include <cstdint>
#include <list>

// A permitted device of a user, copied by value.
struct USER_DEVICE
{
    char DeviceName[256];
    char DeviceIP[256]; // the device address
    int32_t DevicePort;
    int32_t DeviceType;
    uint32_t ID; // the device id of the data store

    USER_DEVICE();
};

class XMLUserInfo
{
public:
    XMLUserInfo();
    XMLUserInfo(const XMLUserInfo &) = delete;
    XMLUserInfo &operator=(const XMLUserInfo &) = delete;

    // Replaces the record by the file's. 0; -101 null path; -102 the file cannot be loaded
    // (the record is unchanged); -201, -401, -402 as the reader stops (partial results stay).
    int LoadFile(const char *path);
    // Writes the record; the file is owner-only since it holds the password cipher text.
    // 0; -101 null path; -102 the file cannot be written.
    int SaveFile(const char *path) const;

    bool HasDeviceIp(const char *ip) const;
    int AddDevice(const USER_DEVICE &device);    // -1 when the address is listed already
    int UpdateDevice(const USER_DEVICE &device); // -1 when the address is not listed
    void RemoveDevice(uint32_t id);
    void RemoveDeviceByAddress(const char *ipAndPort); // "address:port"
    void ClearDevices();
    int GetFirstDevice(USER_DEVICE &out);
    int GetNextDevice(USER_DEVICE &out);
    int DeviceCount() const { return static_cast<int>(m_devices.size()); }

    int CopyFrom(const XMLUserInfo *other);
    XMLUserInfo *Clone() const;

    // Setters that cut a text to its field at a character boundary.
    void SetUserName(const char *text);
    void SetUserPassword(const char *text);
    void SetPicturePath(const char *text);
    void SetUserPhone(const char *text);

    uint32_t UserID;
    char UserName[256];
    char UserPassword[256]; // password cipher text (upper-case hexadecimal)
    char PicturePath[256];
    char UserPhone[128];
    int32_t UserType;  // 1 system manager, anything else a normal user
    int32_t UserPower; // rights mask, bit n is right n

private:
    using DeviceList = std::list<USER_DEVICE>;
    DeviceList::iterator Erase(DeviceList::iterator it);

    DeviceList m_devices;
    DeviceList::iterator m_cursor;
};
