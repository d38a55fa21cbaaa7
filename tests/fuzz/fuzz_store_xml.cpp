// The XML files of the store, through the loaders' public calls: data.xml, userlist.xml,
// userinfo.xml, the monitor scheme, the backup plans and periods, the drive list and the alarm
// links. They live in the user's folder, where other programs, crashes and hands can leave any
// bytes. Every file must load without a fault, and what a loader took from a file must be
// written back as a file that loads again.
//
// Input: one byte choosing the file kind, then the file.
#include "FuzzCheck.h"
#include "FuzzTarget.h"

#include "store/AlarmLinkConfig.h"
#include "store/XMLBackupPlan.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLDrivesInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLUserInfo.h"
#include "store/XMLUserList.h"

#include <QLoggingCategory>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

enum Kind {
    kDeviceFile,
    kUserList,
    kUserInfo,
    kMonitorScheme,
    kBackupPlan,
    kBackupPeriods,
    kDrives,
    kAlarmLink,
    kKinds
};

std::string g_folder, g_in, g_out;

// Each input starts in an empty folder: what one input left there (last good copies, files kept
// aside as damaged) would change how the next one loads, and the folder would grow without end.
void FreshFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    std::filesystem::create_directory(g_folder, ec);
}

void WriteInput(const std::string &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Loads the file with a fresh object of the kind; saves what was loaded (to *saved, or over the
// input for kinds that save to the path they loaded from). Returns the load's result.
template <typename T, typename Save> int LoadAndSave(const std::string &path, Save save, int *saved)
{
    T object;
    const int loaded = object.LoadFile(path.c_str());
    *saved = loaded == 0 ? save(object) : -1;
    return loaded;
}

int Run(Kind kind, const std::string &path, bool save)
{
    int saved = -1;
    int loaded = 0;
    auto noSave = [](auto &) { return -1; };
    switch (kind) {
    case kDeviceFile: {
        XMLDeviceInfo file;
        file.SetFullRecords(true);
        loaded = file.LoadFile(path.c_str());
        saved = save && loaded == 0 ? file.SaveFile() : -1;
        file.Stop();
        break;
    }
    case kUserList:
        loaded = save ? LoadAndSave<XMLUserList>(
                            path, [](XMLUserList &o) { return o.SaveFile(g_out.c_str()); }, &saved)
                      : LoadAndSave<XMLUserList>(path, noSave, &saved);
        break;
    case kUserInfo:
        loaded = save ? LoadAndSave<XMLUserInfo>(
                            path, [](XMLUserInfo &o) { return o.SaveFile(g_out.c_str()); }, &saved)
                      : LoadAndSave<XMLUserInfo>(path, noSave, &saved);
        break;
    case kMonitorScheme:
        loaded = save ? LoadAndSave<XMLMonitorScheme>(
                            path, [](XMLMonitorScheme &o) { return o.SaveFile(); }, &saved)
                      : LoadAndSave<XMLMonitorScheme>(path, noSave, &saved);
        break;
    case kBackupPlan:
        loaded = save ? LoadAndSave<CXmlBackUpManager>(
                            path, [](CXmlBackUpManager &o) { return o.SaveFile(); }, &saved)
                      : LoadAndSave<CXmlBackUpManager>(path, noSave, &saved);
        break;
    case kBackupPeriods:
        loaded =
            save ? LoadAndSave<CXmlBackupPeriodTimeManager>(
                       path, [](CXmlBackupPeriodTimeManager &o) { return o.SaveFile(); }, &saved)
                 : LoadAndSave<CXmlBackupPeriodTimeManager>(path, noSave, &saved);
        break;
    case kDrives:
        loaded = save
                     ? LoadAndSave<XMLDrivesInfo>(
                           path, [](XMLDrivesInfo &o) { return o.SaveFile(g_out.c_str()); }, &saved)
                     : LoadAndSave<XMLDrivesInfo>(path, noSave, &saved);
        break;
    case kAlarmLink:
        loaded =
            save ? LoadAndSave<CAlarmLinkConfig>(
                       path, [](CAlarmLinkConfig &o) { return o.SaveFile(g_out.c_str()); }, &saved)
                 : LoadAndSave<CAlarmLinkConfig>(path, noSave, &saved);
        break;
    case kKinds:
        break;
    }
    return save ? saved : loaded;
}

// Kinds that save over the file they loaded.
bool SavesInPlace(Kind k)
{
    return k == kDeviceFile || k == kMonitorScheme || k == kBackupPlan || k == kBackupPeriods;
}

} // namespace

void FuzzSetUp()
{
    // Nearly every input is a damaged file, and each one would log its warning: that text would
    // cost more than the load and bury the fuzzer's own output.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    g_folder = FuzzScratchDir() + "/user";
    g_in = g_folder + "/input.xml";
    g_out = g_folder + "/saved.xml";
    FreshFolder();
}

std::vector<std::string> FuzzSeeds()
{
    const std::string src = FuzzSourceDir();
    const std::string user = src + "/runtime/User/admin/";
    const std::string data = src + "/tests/store/data/";
    const std::pair<Kind, std::string> files[] = {
        {kDeviceFile, user + "data.xml"},
        {kUserList, user + "userlist.xml"},
        {kUserInfo, user + "userinfo.xml"},
        {kMonitorScheme, data + "monitorscheme_gaps.xml"},
        {kBackupPlan, data + "backup_input.xml"},
        {kBackupPlan, data + "backup_resaved.xml"},
        {kBackupPlan, data + "backup_new_install.xml"},
        {kBackupPeriods, data + "backupPeriod_week.xml"},
    };
    std::vector<std::string> seeds;
    for (const auto &f : files)
        seeds.push_back(std::string(1, static_cast<char>(f.first)) + FuzzReadFile(f.second));
    // The writers' own output for the kinds without a fixture of their own.
    FuzzSetUp();
    {
        XMLDrivesInfo drives;
        drives.AddDrive(QStringLiteral("/media/disk1"));
        drives.AddDrive(QStringLiteral("/media/disk2"));
        drives.SaveFile(g_out.c_str());
        seeds.push_back(std::string(1, static_cast<char>(kDrives)) + FuzzReadFile(g_out));
    }
    {
        CAlarmLinkConfig links;
        links.SaveFile(g_out.c_str());
        seeds.push_back(std::string(1, static_cast<char>(kAlarmLink)) + FuzzReadFile(g_out));
    }
    {
        XMLUserList list;
        USER_LIST_ITEM item;
        std::snprintf(item.UserName, sizeof item.UserName, "operator");
        list.AddUser(item);
        list.SaveFile(g_out.c_str());
        seeds.push_back(std::string(1, static_cast<char>(kUserList)) + FuzzReadFile(g_out));
    }
    std::remove(g_out.c_str());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Kind kind = static_cast<Kind>(data[0] % kKinds);
    FreshFolder();
    WriteInput(g_in, data + 1, size - 1);
    const int saved = Run(kind, g_in, true);
    if (saved == 0) {
        // What was saved must load again.
        const int again = Run(kind, SavesInPlace(kind) ? g_in : g_out, false);
        FUZZ_CHECK(again != -102);
    }
    return 0;
}
