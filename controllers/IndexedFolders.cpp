/*
 * Checks a folder against the longest file name, in bytes, that the recording or snapshot class
 * itself reports.
 */
#include "controllers/IndexedFolders.h"

#include "app/IndexedPath.h"
#include "device/RealPlayMdl.h"
#include "device/RealPlaySession.h"

bool RecordFolderFitsItsFiles(const QString &folder)
{
    return FolderFitsIndexedNames(folder, CRealPlaySession::LongestRecordFileNameBytes());
}

bool PictureFolderFitsItsFiles(const QString &folder)
{
    return FolderFitsIndexedNames(folder, CRealPlayMdl::LongestSnapshotNameBytes());
}
