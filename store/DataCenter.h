#pragma once
// The client's central in-memory store: devices, groups, the per-device and per-channel
// runtime tables, and (declared by their own block below) users, rights and settings.
//
// Locks: the store lock (recursive) guards the device map, the group map and the group cursor.
// Every other table has a plain mutex of its own, held for one operation and never while
// another table's mutex is held; the store lock may be held while one table mutex is taken.
//
// Device records are handed out with their use count raised, in a CDeviceRef guard that gives
// it back (GetDevice...). Fields of a record that another thread may change (UpdateDevice,
// the login's counts and handle) are read and written consistently only while
// holding the store lock (CDeviceInfoLocker), or through CopyDeviceInfo.
#include "store/DataCenterUsers.h"
#include "store/DeviceRecords.h"
#include "store/StoreTables.h"
#include "store/XMLDeviceInfo.h"
// --- alarm linkage and loading ---
#include "store/AlarmLinkConfig.h"
#include "store/ProcessInfoDb.h"
// --- alarm linkage and loading ---

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CDataCenter
{
public:
    static CDataCenter *GetInstance();
    static void ReleaseInstance();

    // --- devices ---------------------------------------------------------------------------
    // The lookups, each handing out its use in a guard that gives it back by itself; an empty
    // guard when no device matches. GetFirstDevice and GetNextDevice walk the devices in id
    // order with the calling thread's own cursor, so walks on different threads never disturb
    // one another (each step takes the store lock; no lock is held between steps). A walk must
    // not be interleaved with another walk on the same thread.
    CDeviceRef GetDevice(long deviceId) { return CDeviceRef(GetDeviceInfo(deviceId)); }
    CDeviceRef GetDeviceByAddress(const char *addressAndPort)
    {
        return CDeviceRef(GetDeviceInfoByAddress(addressAndPort));
    }
    CDeviceRef GetDeviceByLoginHandle(int loginHandle)
    {
        return CDeviceRef(GetDeviceInfoByLoginHandle(loginHandle));
    }
    CDeviceRef GetDeviceBySerialNo(const char *serialNo)
    {
        return CDeviceRef(GetDeviceInfoBySerialNo(serialNo));
    }
    CDeviceRef GetDeviceByCloudId(const char *cloudId)
    {
        return CDeviceRef(GetDeviceInfoByCloudId(cloudId));
    }
    CDeviceRef GetFirstDevice() { return CDeviceRef(GetFirstDeviceInfo()); }
    CDeviceRef GetNextDevice() { return CDeviceRef(GetNextDeviceInfo()); }

    // Copies the stored record under the store lock (its use count is not touched); false when
    // no device has the id.
    bool CopyDeviceInfo(long deviceId, DEVICE_INFO *out);
    // The store lock, for holders that read or write several fields of a shared record while
    // other threads may update it.
    void LockDevices() { m_StoreLock.lock(); }
    void UnlockDevices() { m_StoreLock.unlock(); }

    // The device and group changes below write data.xml before they return. When it cannot be
    // written they answer DEVICE_FILE_NOT_SAVED and leave the store and the file as they were.
    enum { DEVICE_FILE_NOT_SAVED = XMLDeviceInfo::XML_FILE_ERROR };

    // The new id (positive); 0 when the device file already holds the device; -1 when its
    // group does not exist; DEVICE_FILE_NOT_SAVED.
    int AddDevice(DEVICE_INFO *info);
    // 0; -1 when another device already has the new record's unique key; DEVICE_FILE_NOT_SAVED.
    int UpdateDevice(long deviceId, DEVICE_INFO *info);
    // 0 equal for login purposes, 1 a login field differs, 2 the factory code differs.
    static int CompareDeviceInfo(const DEVICE_INFO &newInfo, const DEVICE_INFO &stored);
    // 0 (also for an id that is not stored), or DEVICE_FILE_NOT_SAVED.
    int DeleteDevice(long deviceId);
    void SaveDeviceInfo(long deviceId);
    int GetDeviceIdsOfGroup(int orgId, std::vector<long> *ids);
    int DeleteDevicesOfGroup(int orgId);

    int GetDeviceState(long deviceId);
    void SetDeviceState(long deviceId, int state);
    void RemoveDeviceState(long deviceId);

    // --- groups ----------------------------------------------------------------------------
    int GetGroup(int orgId, ORG_INFO *out);
    int GetFirstGroup(ORG_INFO *out);
    int GetNextGroup(ORG_INFO *out);
    int HasGroupName(const char *name);
    // The new id, -1 when the file refused the group, or DEVICE_FILE_NOT_SAVED.
    int AddGroup(ORG_INFO *org);
    int UpdateGroup(ORG_INFO org);
    // 0, or DEVICE_FILE_NOT_SAVED (only when inFile).
    int DeleteGroup(int orgId, bool inFile);
    int GetGroupDeviceList(int orgId, std::vector<GROUP_DEVICE_ITEM> *list);

    // --- per-device runtime data ----------------------------------------------------------------
    int SetTalkAudioFormats(long deviceId, const TALK_AUDIO_FORMATS *formats);
    int GetTalkAudioFormats(long deviceId, TALK_AUDIO_FORMATS *out);
    int FindTalkAudioFormat(long deviceId, int codec, TALK_AUDIO_FORMAT *out);
    int SetChannelNameTable(long deviceId, const CHANNEL_NAME_TABLE *table);
    int GetChannelNameTable(long deviceId, CHANNEL_NAME_TABLE *out);
    QString GetChannelName(long deviceId, int channel);
    // Forgets the device's state, talk formats, channel names and channel states.
    void ClearDeviceRuntimeData(long deviceId);

    // --- channels (keys from MakeChannelKey) ----------------------------------------------------
    bool GetChannelState(const std::string &key, CHANNEL_STATE *out);
    void SetChannelState(const std::string &key, const CHANNEL_STATE &state);
    void SetDeviceChannelStates(long deviceId, int playState, int streamType, int wndKindMask,
                                int openReturned);
    int GetChannelRecordFlag(const std::string &key);
    int SetChannelRecordFlag(const std::string &key, int flag);
    int GetFirstChannelRecordFlag(bool *flag, std::string *key);
    int GetNextChannelRecordFlag(bool *flag, std::string *key);
    int GetChannelPtzState(const std::string &key, CHANNEL_PTZ_STATE *out);
    int SetChannelPtzState(const std::string &key, const CHANNEL_PTZ_STATE &state);
    int GetChannelDecodeInfo(long deviceId, int channel, CHANNEL_DECODE_INFO *out);
    void SetChannelDecodeInfo(long deviceId, int channel, const CHANNEL_DECODE_INFO &info);

    // --- PTZ cache: every operation hands out copies --------------------------------------------
    bool HasPtzPresets(const std::string &key);
    void LoadPtzPresets(const std::string &key, const PTZ_PRESET_CONFIG &config);
    void SetPtzPreset(const std::string &key, const PTZ_PRESET_POINT *point);
    void DeletePtzPreset(const std::string &key, const PTZ_PRESET_POINT *point);
    void UpdatePtzPreset(const std::string &key, const PTZ_PRESET_POINT *point);
    bool FindPtzPreset(const std::string &key, int presetNo, PTZ_PRESET_POINT *out);
    bool GetPtzPresetList(const std::string &key, PTZ_PRESET_CONFIG *out);
    bool HasPtzCruises(const std::string &key);
    void LoadPtzCruises(const std::string &key, const PTZ_CRUISE_CONFIG *config);
    void AddPtzCruisePoint(const std::string &key, const PTZ_CRUISE_POINT *point);
    void DeletePtzCruisePoint(const std::string &key, const PTZ_CRUISE_POINT *point, int position);
    void RemovePresetFromPtzCruises(const std::string &key, const PTZ_PRESET_POINT *point);
    void DeletePtzCruise(const std::string &key, int cruiseNo);
    void ClearPtzCruises(const std::string &key);
    void GetPtzCruisePoints(const std::string &key, int cruiseNo, PTZ_CRUISE *out);
    int GetPtzCruisePointList(const std::string &key, int cruiseNo,
                              std::vector<PTZ_PRESET_POINT> *out);
    void ClearAllPtzPresets();
    void ClearAllPtzCruises();

    // --- decoders --------------------------------------------------------------------------------
    void SetDecoderScreenMode(long deviceId, int mode);
    int GetDecoderScreenMode(long deviceId);
    // The ids of the decoders on the TV wall, ascending: the wall sets them when it saves, the
    // alarm linkage lists them. GUI thread only.
    void SetWallDecoders(QList<quint32> decoders);
    const QList<quint32> &WallDecoders() const { return m_wallDecoders; }
    // Fills the map's keys from the user's TVWall.xml (decoders the store knows; no monitors
    // yet), so alarm linkage can name the wall's decoders before the TV wall page exists.
    // 0, or the file's failure (-101 no user folder, -102 unreadable, -1 no root, -401).
    int LoadWallDecoders();

    // --- LAN search results -----------------------------------------------------------------------
    void ClearSearchDevices();
    void AddSearchDevice(DEVICE_SEARCH_INFO info);
    int GetFirstSearchDevice(DEVICE_SEARCH_INFO *out, int fac);
    int GetNextSearchDevice(DEVICE_SEARCH_INFO *out, int fac);
    int GetSearchDeviceByIp(DEVICE_SEARCH_INFO *inout);
    int FillDeviceInfoFromSearch(DEVICE_INFO *inout);
    int UpdateSearchDeviceNetInfo(const char *oldIp, Zelm_NET_CONFIGURE config);
    int UpdateSearchDeviceNetConfig(const char *oldIp, const Zelm_CONFIG_NET_COMMON *config);

    // --- device factories (SDKInfo.xml) ------------------------------------------------------------
    void SetSdkFactory(int fac, SDK_FAC_INFO info);
    int GetSdkFactory(int fac, SDK_FAC_INFO *out);
    int GetFirstSdkFactory(SDK_FAC_INFO *out);
    int GetNextSdkFactory(SDK_FAC_INFO *out);

    // --- the device files --------------------------------------------------------------------
    // The current user's data.xml (its saving thread runs once the user's data is loaded) and
    // the administrator's data.xml, read when the current user is someone else.
    XMLDeviceInfo *GetUserDeviceFile() { return &m_UserDeviceFile; }
    XMLDeviceInfo *GetAdminDeviceFile() { return &m_AdminDeviceFile; }

    // --- users, rights and settings ---
    // The login sets the current user from the name as typed: the user name becomes that name
    // in lower case and the user folder ../User/<the name as the user list spells it>. False,
    // nothing changed, for a name that cannot name a folder (empty, ".", "..", separators,
    // control characters).
    bool SetCurrentUser(const QString &enteredName);
    QString GetUserName() const;
    QString GetUserFolder() const;
    bool IsAdmin() const;
    // The administrator or a user of the system-manager type (UserType 1): who may change the
    // settings that every user shares (the global Config.ini).
    bool IsSystemManager() const;
    // Bit n of the current user's UserPower; the administrator has every right but the
    // decoder right (5), which comes from the administrator's own UserPower.
    bool HasRight(int bit) const;
    XMLUserInfo *GetUserInfo() { return &m_CurrentUser; }
    XMLUserList *GetUserList() { return &m_UserList; }
    // Drops the user's two log tables and removes the id from the user list (not saved here);
    // 0, or -1 when the id is not listed.
    int DeleteUser(uint32_t userId);

    // The settings record. The alarm handle, the recorders and the timers read it on their own
    // threads, so it is only handed out as a copy and changed as a whole, under the settings
    // lock. Any thread.
    SYSTEM_SETTINGS GetSystemSettings() const;
    void SetSystemSettings(const SYSTEM_SETTINGS &settings);
    // Changes fields in place under the lock; edit must not call back into the store.
    void EditSystemSettings(const std::function<void(SYSTEM_SETTINGS &)> &edit);
    bool LoadSettings();
    // Writes both Config.ini files; false when either could not be written. withGlobal false
    // writes the user's own file alone (a save by a user who may not change the shared
    // settings never rewrites the file every user reads).
    bool SaveSettings(bool withGlobal = true);
    // Automatic login on or off: the record's field, and of the global Config.ini that key
    // alone, whoever the user is (a whole save would put back the shared settings as this
    // program read them, over what a system manager changed since). False when the file could
    // not be written.
    bool SaveAutoLogin(bool on);
    // Copies of the storage and log-retention settings for threads other than the GUI's.
    int GetStorageSettings(STORAGE_SETTINGS *out);
    LOG_KEEP_SETTINGS GetLogKeepSettings();

    int LoadUserList();
    // Writes the logged-in user's userlist.xml: 0 (also without a logged-in user, when there
    // is nothing to write), or the list file's result (-102).
    int SaveUserList();
    int LoadUserInfo();
    // Writes userinfo.xml and, unless it is a system manager's save with the password flag,
    // sets "Login/RemeberPW" false in the global Config.ini. -102 (Config.ini untouched) when
    // userinfo.xml cannot be written; -1 when ../User beside the program does not exist.
    int SaveUserInfo(bool savePassword);
    int LoadMonitorScheme();
    int LoadBackupConfig();
    XMLMonitorScheme *GetMonitorScheme() { return &m_MonitorScheme; }
    CXmlBackUpManager *GetBackupManager() { return &m_BackupManager; }
    CXmlBackupPeriodTimeManager *GetBackupPeriodManager() { return &m_BackupPeriods; }
    XMLDrivesInfo *GetDrivesInfo() { return &m_DrivesInfo; }

private:
    // The raw lookups behind the guards: each raises the record's use count, which the caller
    // gives back with ReleaseDeviceInfo.
    DEVICE_INFO *GetDeviceInfo(long deviceId);
    DEVICE_INFO *GetDeviceInfoByAddress(const char *addressAndPort);
    DEVICE_INFO *GetDeviceInfoByLoginHandle(int loginHandle);
    DEVICE_INFO *GetDeviceInfoBySerialNo(const char *serialNo);
    DEVICE_INFO *GetDeviceInfoByCloudId(const char *cloudId);
    DEVICE_INFO *GetFirstDeviceInfo();
    DEVICE_INFO *GetNextDeviceInfo();

    QString UserFilePath(const char *name) const;

    XMLMonitorScheme m_MonitorScheme;
    CXmlBackUpManager m_BackupManager;
    CXmlBackupPeriodTimeManager m_BackupPeriods;
    XMLUserList m_UserList;
    XMLUserInfo m_CurrentUser;
    QString m_strUserName; // lower case
    QString m_strUserFolder;
    XMLDrivesInfo m_DrivesInfo;
    SYSTEM_SETTINGS m_Settings;
    // Guards the user name and folder and the settings while they are loaded, saved or copied
    // for another thread; never held while another lock is taken.
    mutable QMutex m_SettingsLock;

public:
    // --- users, rights and settings ---

private:
    CDataCenter();
    ~CDataCenter();
    CDataCenter(const CDataCenter &) = delete;
    CDataCenter &operator=(const CDataCenter &) = delete;

    DEVICE_INFO *FindDeviceLocked(bool (*match)(const DEVICE_INFO &, const std::string &),
                                  const std::string &key);
    int DeleteGroupLocked(int orgId, std::vector<int> *visited);
    void GetGroupDeviceListLocked(int orgId, std::vector<GROUP_DEVICE_ITEM> *list,
                                  std::vector<int> *visited);

    // Device and group maps (store lock). The administrator's maps are filled once at login.
    std::map<long, DEVICE_INFO *> m_mapDevice;
    std::map<long, DEVICE_INFO> m_mapAdminDevice;
    std::recursive_mutex m_StoreLock;

    // Cursors keep the key they stand on, so that a deletion never leaves them dangling. Each
    // thread walks the devices with a cursor of its own (DataCenter.cpp), which names the store
    // it walks by this serial; the group cursor is the store's one (the GUI thread's).
    const unsigned long long m_nWalkSerial;
    int m_nGroupCursor = 0;
    bool m_bGroupCursorValid = false;

    std::map<int, ORG_INFO> m_mapAdminOrg;
    std::map<int, ORG_INFO> m_mapOrg;

    std::map<long, TALK_AUDIO_FORMATS> m_mapTalkFormats;
    QMutex m_TalkFormatMutex;
    std::map<long, CHANNEL_NAME_TABLE> m_mapChannelNames;
    QMutex m_ChannelNameMutex;
    std::map<long, int> m_mapDeviceState;
    QMutex m_StateMutex;
    std::map<std::string, CHANNEL_STATE> m_mapChannelState;
    QMutex m_ChannelStateMutex;
    std::map<std::string, quint8> m_mapRecordFlag;
    QMutex m_RecordFlagMutex;
    std::string m_recordFlagCursor;
    bool m_bRecordFlagCursorValid = false;
    std::map<std::string, std::vector<PTZ_PRESET_POINT>> m_mapPreset;
    QMutex m_PresetMutex;
    std::map<std::string, std::map<int, std::vector<PTZ_PRESET_POINT>>> m_mapCruise;
    QMutex m_CruiseMutex;
    std::map<int, std::vector<DEVICE_SEARCH_INFO>> m_mapSearch;
    QMutex m_SearchMutex;
    int m_nSearchCursorFac = 0;
    std::size_t m_nSearchCursor = 0;
    bool m_bSearchCursorValid = false;

    XMLDeviceInfo m_AdminDeviceFile;
    XMLDeviceInfo m_UserDeviceFile;

    std::map<std::string, CHANNEL_PTZ_STATE> m_mapChannelPtzState;
    QMutex m_ChannelPtzStateMutex;
    std::map<long, int> m_mapDecoderScreenMode;
    QMutex m_ScreenModeMutex;
    std::map<std::string, CHANNEL_DECODE_INFO> m_mapChannelDecode;
    QMutex m_ChannelDecodeMutex;
    // Written once at start-up; the mutex keeps a late reader on another thread safe too.
    std::map<int, SDK_FAC_INFO> m_mapSdkFactory;
    QMutex m_SdkFactoryMutex;
    int m_nSdkFactoryCursor = 0;
    bool m_bSdkFactoryCursorValid = false;

    // --- alarm linkage and loading ---
public:
    // Loads everything of the logged-in user (set by SetCurrentUser after the login was
    // verified): groups, devices, alarm linkage, monitor scheme, user files, backup plans and
    // settings; opens the log database (a failure is shown once through ShowPrompt) and creates
    // the user's log tables. Nothing happens without a current user. A second call reloads
    // without duplicating anything.
    void LoadAll();
    // Shows the damaged files noted since the last call in one prompt (nothing when none).
    // GUI thread.
    static void ShowDamageNotices();
    void LoadGroups();
    void LoadDevices();
    void LoadAdminGroups();
    void LoadAdminDevices();
    void LoadSubGroups(int parentId, std::vector<int> *children);
    void LoadAdminSubGroups(int parentId, std::vector<int> *children);
    // The caller holds the alarm-link lock or runs before the alarm handle exists. Loading
    // returns 0 whatever the file gives; saving returns 0, or the file's failure (-101, -102).
    int LoadAlarmLink();
    int SaveAlarmLink();
    // Writes the user's data.xml now: 0, -101 or -102.
    int SaveDeviceFile();
    // True when the user's data.xml lacks changes made in memory (its last save failed).
    bool DeviceFileHasUnsavedChanges() const { return m_UserDeviceFile.IsChanged(); }
    // The path of the user's data.xml, for messages; empty before the load.
    QString DeviceFilePath() const { return QString::fromStdString(m_UserDeviceFile.Path()); }
    CAlarmLinkConfig *GetAlarmLinkConfig() { return &m_AlarmLinkConfig; }
    void LockAlarmLinkConfig() { m_AlarmLinkMutex.lock(); }
    void UnlockAlarmLinkConfig() { m_AlarmLinkMutex.unlock(); }
    // The caller holds the alarm-link lock.
    bool HasAlarmLinkEntry(uint32_t devId, int channel, int channelType);
    // The alarm and operation logs of the users.
    CProcessInfoDB *GetProcessInfoDB() { return &m_ProcessInfoDb; }

private:
    QString AdminFolder() const;
    // The administrator's tree without any group gets the root group (after LoadDevices).
    void AddMissingRootGroup();
    void LoadSubGroupsOf(XMLDeviceInfo *file, std::map<int, ORG_INFO> *groups, bool lockStore,
                         int parentId, std::vector<int> *children, std::vector<int> *visited);

    QList<quint32> m_wallDecoders;
    CAlarmLinkConfig m_AlarmLinkConfig;
    std::mutex m_AlarmLinkMutex;
    // Declared last so that it is destroyed first: its purge thread reads the user name and the
    // settings through the store.
    CProcessInfoDB m_ProcessInfoDb{[this] { return GetUserName(); },
                                   [this] { return GetLogKeepSettings(); }};
    // --- alarm linkage and loading ---
};

// Holds the store lock for a scope.
class CDeviceInfoLocker
{
public:
    explicit CDeviceInfoLocker(CDataCenter *store) : m_store(store) { m_store->LockDevices(); }
    ~CDeviceInfoLocker() { m_store->UnlockDevices(); }
    CDeviceInfoLocker(const CDeviceInfoLocker &) = delete;
    CDeviceInfoLocker &operator=(const CDeviceInfoLocker &) = delete;

private:
    CDataCenter *m_store;
};
