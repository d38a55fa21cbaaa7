#include "device/SdkManager.h"

#include "app/LogCategories.h"
#include "store/DataCenter.h"
#include "app/InitLanguage.h"
#include "device/NetSdk.h"
#include "media/PlaySdk.h"
#include "media/PlaySdkList.h"
#include "app/ProgramDir.h"
#include "app/PromptHook.h"
#include "store/StoreText.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

const char kSdkInfoFile[] = "SDKInfo.xml";

// Function tables outlive every manager: the libraries they call into are never unloaded, and
// other threads may still hold a table when a manager goes away. Keeping them reachable from
// here also tells leak checkers that they are kept on purpose.
std::mutex g_keepLock;
std::vector<void *> *g_keep = nullptr;

void KeepForever(void *object)
{
    std::lock_guard<std::mutex> lock(g_keepLock);
    if (!g_keep)
        g_keep = new std::vector<void *>();
    g_keep->push_back(object);
}

QString SdkPath(const QString &sdkFolder, const char *relative)
{
    return sdkFolder + QLatin1Char('/') + QString::fromUtf8(relative);
}

// Loads the file as the parser's own loader does (every line end becomes a line feed), but with
// spare terminators after the text: the parser steps over a whole UTF-8 sequence from its lead
// byte, also over the end of a file that cuts the sequence short, and the loader leaves only one.
bool LoadXmlFile(TiXmlDocument &doc, const std::string &path)
{
    constexpr std::size_t kSlack = 4; // a UTF-8 sequence is at most four bytes
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    std::string text;
    text.reserve(bytes.size() + kSlack);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
            continue;
        }
        text.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    if (text.empty())
        return false;
    text.append(kSlack, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

// The entry's required files: every Filepath child needs a path naming an existing file.
bool RequiredFilesExist(const TiXmlElement *entry, const QString &sdkFolder)
{
    for (const TiXmlElement *file = entry->FirstChildElement("Filepath"); file;
         file = file->NextSiblingElement("Filepath")) {
        const char *path = file->Attribute("path");
        if (!path || !QFileInfo::exists(SdkPath(sdkFolder, path)))
            return false;
    }
    return true;
}

// Walks the entries named `entryName` below root's Total element, as many as its Number says;
// every visited entry counts towards Number, also one that is left out. An entry is left out,
// and allLoaded cleared, when one of its `required` attributes is missing or when its library is
// there but a required file is not (a library that is not there is still listed; its load fails
// later). `accept` gets every entry that is kept.
template <typename Accept>
void ReadSdkEntries(const TiXmlElement *root, const char *entryName,
                    std::initializer_list<const char *> required, const QString &sdkFolder,
                    bool &allLoaded, Accept accept)
{
    const TiXmlElement *total = root->FirstChildElement("Total");
    const char *number = total ? total->Attribute("Number") : nullptr;
    if (!number)
        return;
    const int limit = CSdkInfoReader::ReadNumber(number);
    int visited = 0;
    for (const TiXmlElement *entry = total->FirstChildElement(entryName); entry && visited < limit;
         entry = entry->NextSiblingElement(entryName)) {
        ++visited;
        const bool complete = std::all_of(required.begin(), required.end(), [&](const char *name) {
            return entry->Attribute(name) != nullptr;
        });
        if (!complete || (QFileInfo::exists(SdkPath(sdkFolder, entry->Attribute("path"))) &&
                          !RequiredFilesExist(entry, sdkFolder))) {
            allLoaded = false;
            continue;
        }
        accept(*entry);
    }
}

// Offers an accepted net entry to the data store's list of device factories.
void OfferFactory(const NET_SDK_INFO &info)
{
    SDK_FAC_INFO factory;
    factory.Available = 1;
    factory.fac = info.fac;
    std::memcpy(factory.Info, info.Info, sizeof factory.Info);
    CDataCenter::GetInstance()->SetSdkFactory(info.fac, factory);
}

QString Translate(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// The library of a factory; null when it has none.
template <typename Map> typename Map::mapped_type FindOrNull(const Map &loaded, int fac)
{
    const auto it = loaded.find(fac);
    return it == loaded.end() ? nullptr : it->second;
}

// The library at the cursor, moving the cursor on; null once the walk is past the last one.
template <typename Map>
typename Map::mapped_type TakeNext(const Map &loaded, typename Map::const_iterator &cursor)
{
    if (cursor == loaded.cend())
        return nullptr;
    return (cursor++)->second;
}

std::mutex g_instanceLock;
CSdkManager *g_instance = nullptr;

} // namespace

// ------------------------------------------------------------------------------------------
// CSdkInfoReader
// ------------------------------------------------------------------------------------------

int CSdkInfoReader::ReadNumber(const char *text)
{
    if (!text)
        return 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int>(value);
}

int CSdkInfoReader::ReadSdkInfo(const QString &sdkFolder)
{
    m_FilePath = sdkFolder.isEmpty()
                     ? std::string()
                     : QFile::encodeName(sdkFolder + QLatin1Char('/') + QLatin1String(kSdkInfoFile))
                           .toStdString();
    // A read replaces both lists: a play entry of an earlier read must not outlive it.
    m_NetSdkInfo.clear();
    m_PlaySdkInfo.clear();
    if (m_FilePath.empty())
        return -101;

    TiXmlDocument doc;
    if (!LoadXmlFile(doc, m_FilePath))
        return -102;

    const TiXmlElement *netRoot = doc.FirstChildElement("NetSDK");
    const TiXmlElement *playRoot = doc.FirstChildElement("PlaySDK");
    if (!netRoot || !playRoot)
        return -201;

    ReadSdkEntries(netRoot, "NetSDKName", {"path", "fac", "Dirpath", "Info", "decode"}, sdkFolder,
                   m_bAllLoaded, [&](const TiXmlElement &entry) {
                       NET_SDK_INFO sdk;
                       std::memset(&sdk, 0, sizeof sdk);
                       sdk.fac = ReadNumber(entry.Attribute("fac"));
                       sdk.decode = ReadNumber(entry.Attribute("decode"));
                       StoreSetText(sdk.path, entry.Attribute("path"));
                       StoreSetText(sdk.Dirpath, entry.Attribute("Dirpath"));
                       StoreSetText(sdk.Info, entry.Attribute("Info"));
                       m_NetSdkInfo[sdk.fac] = sdk;
                       OfferFactory(sdk);
                   });
    ReadSdkEntries(playRoot, "PlaySDKName", {"path", "fac", "Dirpath"}, sdkFolder, m_bAllLoaded,
                   [&](const TiXmlElement &entry) {
                       PLAY_SDK_INFO sdk;
                       std::memset(&sdk, 0, sizeof sdk);
                       sdk.fac = ReadNumber(entry.Attribute("fac"));
                       StoreSetText(sdk.path, entry.Attribute("path"));
                       StoreSetText(sdk.Dirpath, entry.Attribute("Dirpath"));
                       m_PlaySdkInfo[sdk.fac] = sdk;
                   });
    return 0;
}

// ------------------------------------------------------------------------------------------
// CSdkManager
// ------------------------------------------------------------------------------------------

CSdkManager *CSdkManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CSdkManager();
    return g_instance;
}

void CSdkManager::ReleaseInstance()
{}

CSdkManager::CSdkManager(const QString &programDirectory)
{
    m_ProgramDir =
        QDir(programDirectory.isEmpty() ? ProgramDirectory() : programDirectory).absolutePath();
    m_SdkDir = m_ProgramDir + QStringLiteral("/SDK");
    m_NetCursor = m_NetSdks.cend();
    m_PlayCursor = m_PlaySdks.cend();

    const int result = ReadSdkInfo(m_SdkDir);
    if (result != 0)
        qCWarning(lcDevice) << "SDK list not read:" << QString::fromStdString(m_FilePath) << result;
    if (!m_bAllLoaded) {
        ShowPrompt(PromptInfo, Translate("System.Prompt"),
                   Translate("System.An error is accured on loading SDK!"));
    }
}

CSdkManager::~CSdkManager()
{
    // The function tables were handed to KeepForever when they were made.
}

void *CSdkManager::LoadOne(const char *path, const char *dirPath, bool isNet)
{
    const QString library = SdkPath(m_SdkDir, path);
    const QString directory = SdkPath(m_SdkDir, dirPath);

    // The library may open its own files relative to its folder while it loads.
    QDir::setCurrent(directory);
    if (isNet)
        qCDebug(lcDevice) << "loading net library" << library << "in" << directory;

    void *module = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *error = dlerror();
        qCWarning(lcDevice).noquote() << (error ? error : "library not loaded");
    }
    QDir::setCurrent(m_ProgramDir);
    return module;
}

void CSdkManager::LoadLibraries()
{
    if (m_bLibrariesLoaded)
        return;
    m_bLibrariesLoaded = true;

    // A factory that already has a library keeps it; one whose library does not load stays out
    // of the table.
    auto load = [this](auto &loaded, const auto &info, bool isNet) {
        using Sdk = std::remove_pointer_t<typename std::decay_t<decltype(loaded)>::mapped_type>;
        if (loaded.count(info.fac))
            return;
        void *module = LoadOne(info.path, info.Dirpath, isNet);
        if (!module)
            return;
        Sdk *sdk = new Sdk(info.fac, module);
        KeepForever(sdk);
        loaded[info.fac] = sdk;
    };
    CPlaySdkList *playList = CPlaySdkList::GetInstance();
    for (const auto &entry : m_NetSdkInfo) {
        m_DecodeFac[entry.second.fac] = entry.second.decode;
        playList->SetDecodeFac(entry.second.fac, entry.second.decode);
        load(m_NetSdks, entry.second, true);
    }
    // The decode channels find their play library through the media layer's list.
    for (const auto &entry : m_PlaySdkInfo) {
        load(m_PlaySdks, entry.second, false);
        auto it = m_PlaySdks.find(entry.second.fac);
        if (it != m_PlaySdks.end())
            playList->Add(it->second);
    }
    m_NetCursor = m_NetSdks.cend();
    m_PlayCursor = m_PlaySdks.cend();
}

void CSdkManager::CancelLogins(bool cancel) const
{
    for (const auto &entry : m_NetSdkInfo) {
        if (CNetSdk *sdk = GetNetSdk(entry.second.fac))
            sdk->CancelLogins(cancel);
    }
}

CNetSdk *CSdkManager::GetNetSdk(int fac) const
{
    return FindOrNull(m_NetSdks, fac);
}

CPlaySdk *CSdkManager::GetPlaySdk(int fac) const
{
    return FindOrNull(m_PlaySdks, fac);
}

int CSdkManager::GetDecodeFac(int netFac) const
{
    const auto it = m_DecodeFac.find(netFac);
    return it == m_DecodeFac.end() ? -1 : it->second;
}

CNetSdk *CSdkManager::FirstNetSdk()
{
    m_NetCursor = m_NetSdks.cbegin();
    return NextNetSdk();
}

CNetSdk *CSdkManager::NextNetSdk()
{
    return TakeNext(m_NetSdks, m_NetCursor);
}

CPlaySdk *CSdkManager::FirstPlaySdk()
{
    m_PlayCursor = m_PlaySdks.cbegin();
    return NextPlaySdk();
}

CPlaySdk *CSdkManager::NextPlaySdk()
{
    return TakeNext(m_PlaySdks, m_PlayCursor);
}
