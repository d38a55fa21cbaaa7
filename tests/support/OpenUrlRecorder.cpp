/*
 * Logs every URL given to the open-URL hook and answers each with one fixed result.
 */
#include "OpenUrlRecorder.h"

#include "app/OpenUrlHook.h"

OpenUrlRecorder::OpenUrlRecorder(bool result)
{
    SetOpenUrlHook([this, result](const QUrl &url) {
        m_urls.append(url);
        return result;
    });
}

OpenUrlRecorder::~OpenUrlRecorder()
{
    SetOpenUrlHook(OpenUrlHookFn());
}
