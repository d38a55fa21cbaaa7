#pragma once
// The device and play libraries of the client.
//
// SDK/SDKInfo.xml in the program directory names every net library (Ovrel_ family) and play
// library (PlayApi_ family) with the factory code it serves:
//
//   <NetSDK><Total Number="1">
//     <NetSDKName path="libOvrelSDK.so" fac="1" Dirpath="." Info="Ovrel" decode="1">
//       <Filepath path="..."/>   (files that must exist for the entry to be used)
//     </NetSDKName>
//   </Total></NetSDK>
//   <PlaySDK><Total Number="1">
//     <PlaySDKName path="libPlayApi.so" fac="1" Dirpath="."/>
//   </Total></PlaySDK>
//
// Paths are relative to the SDK folder. CSdkManager reads the list once, loads every library
// once (dlopen, local symbols) and hands out one function table per library by factory code.
// Libraries are never unloaded or uninitialised: the tables live until the process ends.
#include <QString>

#include <cstdint>
#include <map>
#include <string>

class CNetSdk;
class CPlaySdk;

// One accepted net entry.
struct NET_SDK_INFO
{
    int32_t fac;
    int32_t decode;    // factory code of the play library that decodes this library's streams
    char path[256];    // library file, relative to the SDK folder
    char Dirpath[256]; // directory made current while the library loads
    char Info[256];    // the factory's display text (also a translation key)
};
static_assert(sizeof(NET_SDK_INFO) == 776, "NET_SDK_INFO is 776 bytes");

// One accepted play entry.
struct PLAY_SDK_INFO
{
    int32_t fac;
    char path[256];
    char Dirpath[256];
};
static_assert(sizeof(PLAY_SDK_INFO) == 516, "PLAY_SDK_INFO is 516 bytes");

class CSdkInfoReader
{
public:
    CSdkInfoReader() = default;

    // Reads sdkFolder/SDKInfo.xml: 0 when read (entries may still have been skipped, see
    // IsAllLoaded), -101 for an empty folder, -102 when the file cannot be loaded, -201 when
    // NetSDK or PlaySDK is missing. Accepted net entries are also offered to the data store
    // as device factories.
    int ReadSdkInfo(const QString &sdkFolder);

    const std::map<int, NET_SDK_INFO> &GetNetSdkInfos() const { return m_NetSdkInfo; }
    const std::map<int, PLAY_SDK_INFO> &GetPlaySdkInfos() const { return m_PlaySdkInfo; }
    const std::string &GetFilePath() const { return m_FilePath; }
    // False once an entry was left out for a missing attribute or a missing required file.
    bool IsAllLoaded() const { return m_bAllLoaded; }

    // A number of the file: optional sign and leading decimal digits; 0 for no number.
    static int ReadNumber(const char *text);

protected:
    std::map<int, NET_SDK_INFO> m_NetSdkInfo;
    std::map<int, PLAY_SDK_INFO> m_PlaySdkInfo;
    std::string m_FilePath;
    bool m_bAllLoaded = true;
};

class CSdkManager : public CSdkInfoReader
{
public:
    // The process-wide manager; built on first call (after the application object exists), which
    // reads SDKInfo.xml of the program directory.
    static CSdkManager *GetInstance();
    // Does nothing: the libraries stay until the process ends.
    static void ReleaseInstance();

    // Reads programDirectory/SDK/SDKInfo.xml (an empty directory: ProgramDirectory()) and,
    // when an entry had to be left out, tells the operator once.
    explicit CSdkManager(const QString &programDirectory = QString());
    // Leaves every loaded library and function table in place.
    ~CSdkManager();
    CSdkManager(const CSdkManager &) = delete;
    CSdkManager &operator=(const CSdkManager &) = delete;

    // Loads every net library, then every play library, in ascending factory code; a net
    // library is initialised with its factory code. Runs once; the current directory is the
    // program directory afterwards. Called before any device-logic thread starts.
    void LoadLibraries();
    // Every loaded net library's logins: cancelled (those under way give up at once) or allowed
    // again. Any thread.
    void CancelLogins(bool cancel) const;

    CNetSdk *GetNetSdk(int fac) const;
    CPlaySdk *GetPlaySdk(int fac) const;
    bool HasNetSdk(int fac) const { return GetNetSdk(fac) != nullptr; }
    bool HasPlaySdk(int fac) const { return GetPlaySdk(fac) != nullptr; }
    // The play library's factory code for a net factory code; -1 when no entry gave one.
    int GetDecodeFac(int netFac) const;
    int GetNetSdkCount() const { return static_cast<int>(m_NetSdks.size()); }

    // Iteration in ascending factory code, null at the end. One cursor of each kind per
    // manager: an iteration must end before another of the same kind begins.
    CNetSdk *FirstNetSdk();
    CNetSdk *NextNetSdk();
    CPlaySdk *FirstPlaySdk();
    CPlaySdk *NextPlaySdk();

    QString GetSdkDirectory() const { return m_SdkDir; }
    QString GetProgramDirectory() const { return m_ProgramDir; }

private:
    // dlopen with the entry's directory current; null when the library does not load.
    void *LoadOne(const char *path, const char *dirPath, bool isNet);

    std::map<int, CNetSdk *> m_NetSdks;
    std::map<int, CNetSdk *>::const_iterator m_NetCursor;
    std::map<int, CPlaySdk *> m_PlaySdks;
    std::map<int, CPlaySdk *>::const_iterator m_PlayCursor;
    QString m_SdkDir;
    QString m_ProgramDir;
    std::map<int, int> m_DecodeFac; // net factory code -> play factory code
    bool m_bLibrariesLoaded = false;
};
