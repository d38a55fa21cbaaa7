/*
 * The static initialiser scans the bin folder before choosing by Config.ini; callers arriving
 * during the first run wait for its result.
 */
#include "BuiltLanguage.h"

#include "app/InitLanguage.h"

#include <QString>

bool ReadBuiltLanguage()
{
    static const bool read = [] {
        CInitLanguage *language = CInitLanguage::GetInstance();
        const QString dist = qEnvironmentVariable("CORVANE_DIST_DIR");
        language->ScanLanguages(dist + QStringLiteral("/bin"));
        return language->SetLanguage(dist + QStringLiteral("/User/Config.ini"));
    }();
    return read;
}
